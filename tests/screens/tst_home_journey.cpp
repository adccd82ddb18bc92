// The home section on two computers against the loopback backend, driven by clicks: a mood picked on one
// reaches the other with one frame, the backdrop and the set mood send nothing, a mood picked offline waits
// and goes later; sealed zuvmotions hang as magnets and lead to the inbox; a sent one's card turns to its
// read receipt; the daily note follows both answers and leads to play; closing the popover closes what was
// open; a room without mood sharing disables the creature; a popover at its shortest scrolls the door. The
// steps run in order and build on one another.
#include "ScreenTestKit.h"

#include "TestBackendProcess.h"
#include "kit/OverlayHost.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeParts.h"
#include "screens/home/HomeSection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

using namespace screentest;

namespace {

// One computer's popover showing the home section, open.
struct HomeScreen
{
    // The computer must outlive this screen: the model is held by reference, and the timers and
    // clock are handed over as plain pointers. Home is selected before the root is built, so the
    // popover has it as its section from the start, and popoverShown() comes last, once the window
    // has its size and is showing.
    explicit HomeScreen(Computer& computer) : model(*computer.model)
    {
        model.setSelectedSection(AppSection::home);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context.timers = &computer.timers;
        parts.context.clock = &computer.clock;
        root = std::make_unique<PopoverRoot>(model, std::move(parts));
        root->resize(popoverSize);
        root->show();
        root->popoverShown();
    }

    // Asking for the view also changes state: if a click has led to another section, this goes
    // back to home first. So a step that checks where a click led must read selectedSection()
    // before it calls this. The result is null when no visible home section is found.
    FridgeHomeView* view()
    {
        if (model.selectedSection() != AppSection::home)
            model.setSelectedSection(AppSection::home);
        auto* section = visible<HomeSection>(root.get(), QStringLiteral("homeView"));
        return section ? section->view() : nullptr;
    }
    template <class T = QWidget> T* find(const QString& name) { return visible<T>(root.get(), name); }
    bool click(const QString& name) { return screentest::click(root.get(), name); }
    // Clicks the own creature, then waits until the ring exists, the overlay host has settled it
    // and the picker has reached past 0.999 of its way. A mood clicked earlier could still be
    // moving. Returns false when the click fails or the wait times out, so callers wrap it in
    // QVERIFY.
    bool openRing()
    {
        if (!click(QStringLiteral("ownCreature")))
            return false;
        FridgeHomeView* home = view();
        return QTest::qWaitFor([home] {
            return home->moodRing() && home->overlays()->isSettled(home->moodRing()) &&
                   home->moodRing()->picker()->reach() > 0.999;
        });
    }
    // A missing note gives a text of its own, so a comparison fails with a readable message and no
    // null button is touched.
    QString note()
    {
        auto* button = find<PressButton>(QStringLiteral("dailyNote"));
        return button ? button->accessibleName() : QStringLiteral("<no note>");
    }

    AppModel& model;
    std::unique_ptr<PopoverRoot> root;
};

} // namespace

// Ada and Bo, their computers and the backend are the test's own members.
class HomeJourneyTest : public QObject, ConnectedPair
{
    Q_OBJECT

    std::unique_ptr<HomeScreen> adaScreen;
    std::unique_ptr<HomeScreen> boScreen;
    int sent = 0;

    // Reads from the backend the moods it has received from Ada, who is the pair's creator. The
    // list is never reset, so it grows through the whole run: one entry after the first step that
    // picks a mood, two after the next, three after the offline one, and still three at the end.
    QStringList adaMoodFrames()
    {
        QStringList moods;
        for (const QJsonObject& frame : backend.receivedFrames(pair.creator.id, QStringLiteral("updateMood")))
            moods << frame.value(u"mood").toString();
        return moods;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The look is fixed to light because the short popover step compares a pixel with the card
        // colour resolved for the light scheme.
        setLook(ColorScheme::light);
        QVERIFY2(startPair(), qPrintable(backend.errorString()));
        // Both sides must know each other's name before the screens are made, as later steps
        // compare texts such as "ada is happy".
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->partnerName(), QStringLiteral("Ada"), networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->partnerName(), QStringLiteral("Bo"), networkWaitMs);
        adaScreen = std::make_unique<HomeScreen>(*ada);
        boScreen = std::make_unique<HomeScreen>(*bo);
    }

    void cleanupTestCase()
    {
        // The screens go before the pair, since they refer to the models, timers and clocks of the
        // computers.
        adaScreen.reset();
        boScreen.reset();
        QVERIFY(stopPair());
    }

    void anEmptyHome()
    {
        QVERIFY(adaScreen->view());
        QCOMPARE(adaScreen->view()->moodLineText(), QStringLiteral("how are you, zuv?"));
        QVERIFY(adaScreen->find<PressButton>(QStringLiteral("ownCreature"))->isEnabled());
        QVERIFY(!adaScreen->find(QStringLiteral("unreadButton")));
        QVERIFY(adaScreen->view()->magnets().isEmpty());
        snapshot(adaScreen->root.get(), QStringLiteral("home-01-empty"));
    }

    void aMoodTravelsWithOneFrame()
    {
        QVERIFY(adaScreen->openRing());
        snapshot(adaScreen->root.get(), QStringLiteral("home-02-ring"));
        QVERIFY(adaScreen->click(QStringLiteral("mood-happy")));
        // The ring counts as closed as soon as the mood is clicked, so this is checked without
        // waiting. The mood line may follow on a later turn, and Bo's has to cross the backend,
        // hence the longer wait there.
        QVERIFY(!adaScreen->view()->isMoodRingOpen());
        QCOMPARE(toastText(*ada->model), QStringLiteral("Mood set to Happy"));
        QTRY_COMPARE(adaScreen->view()->moodLineText(), QStringLiteral("you're happy"));
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->view()->moodLineText(), QStringLiteral("ada is happy"),
                                  networkWaitMs);
        // The whole list is compared, so a second frame with the same mood would fail here just as
        // a wrong mood would.
        QCOMPARE(adaMoodFrames(), QStringList{QStringLiteral("happy")});
        // Bo sees when it changed.
        QVERIFY(boScreen->click(QStringLiteral("partnerCreature")));
        QVERIFY(boScreen->view()->isPartnerDetailShown());
        // Only the start of the text is compared, as the rest depends on the time of the run.
        QVERIFY(boScreen->find(QStringLiteral("partnerMoodTime"))
                    ->accessibleName()
                    .startsWith(QStringLiteral("updated ")));
        snapshot(boScreen->root.get(), QStringLiteral("home-03-partner-mood"));
    }

    void theBackdropAndTheSetMoodSendNothing()
    {
        QVERIFY(adaScreen->openRing());
        FridgeHomeView* home = adaScreen->view();
        QTest::mouseClick(home->moodRing()->backdrop(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!home->isMoodRingOpen());
        // Closed does not yet mean gone: the overlay host may still be presenting the ring as it
        // leaves. Waiting for that keeps the next openRing() from meeting the old one.
        QTRY_VERIFY(!home->overlays()->isPresenting());
        QVERIFY(adaScreen->openRing());
        QVERIFY(adaScreen->click(QStringLiteral("mood-happy")));
        QVERIFY(!home->isMoodRingOpen());
        QTRY_VERIFY(!home->overlays()->isPresenting());
        // A later pick is the next frame the server hears: nothing went between.
        QVERIFY(adaScreen->openRing());
        QVERIFY(adaScreen->click(QStringLiteral("mood-sad")));
        QTRY_COMPARE_WITH_TIMEOUT(adaMoodFrames().size(), 2, networkWaitMs);
        // Had the set mood been sent again, the list would begin happy, happy and this would fail,
        // even if the wait above had ended at two entries.
        QCOMPARE(adaMoodFrames(), (QStringList{QStringLiteral("happy"), QStringLiteral("sad")}));
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->view()->moodLineText(), QStringLiteral("ada is sad"),
                                  networkWaitMs);
    }

    void aMoodPickedOfflineGoesLater()
    {
        QVERIFY(dropConnections(backend, pair.creator.id));
        // The model has to notice the lost connection before the mood is picked, or the toast
        // would not say that it is waiting to sync.
        QTRY_VERIFY_WITH_TIMEOUT(!ada->model->isSocketOnline(), networkWaitMs);
        // The step before ended without waiting for its ring to leave, so that is done here before
        // a new one is opened.
        QTRY_VERIFY(!adaScreen->view()->overlays()->isPresenting());
        QVERIFY(adaScreen->openRing());
        QVERIFY(adaScreen->click(QStringLiteral("mood-chill")));
        QCOMPARE(toastText(*ada->model), QStringLiteral("Mood set to Chill · waiting to sync"));
        QTRY_COMPARE(adaScreen->view()->moodLineText(), QStringLiteral("you're chill"));
        // Still happy and sad: Ada's own line already shows chill, but the backend has not heard
        // of it.
        QCOMPARE(adaMoodFrames().size(), 2);
        // The reconnection waits on the computer's own timers.
        QVERIFY(QTest::qWaitFor(
            [this] {
                // Each poll moves Ada's timers on by one second, so a delay of several seconds
                // passes in as many polls and not in real time. The count must be exactly three: a
                // mood sent twice could step over it and time out.
                ada->timers.advance(std::chrono::seconds(1));
                return adaMoodFrames().size() == 3;
            },
            networkWaitMs));
        QCOMPARE(adaMoodFrames().last(), QStringLiteral("chill"));
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->view()->moodLineText(), QStringLiteral("ada is chill"),
                                  networkWaitMs);
    }

    void sealedZuvmotionsHangAndLeadToTheInbox()
    {
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->isSocketOnline(), networkWaitMs);
        for (int i = 0; i < 2; ++i) {
            ada->timers.advance(std::chrono::milliseconds(800));
            ada->model->send(RorazodovDefinition::defaults().at(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->view()->magnets().size(), 2, networkWaitMs);
        for (MagnetButton* magnet : boScreen->view()->magnets())
            QVERIFY(magnet->isSealed());
        QCOMPARE(boScreen->find<PressButton>(QStringLiteral("unreadButton"))->accessibleName(),
                 QStringLiteral("2 waiting in the basin"));
        // What Ada sent hangs on her own door too, and the read receipt step later starts from her
        // first magnet.
        QTRY_COMPARE_WITH_TIMEOUT(adaScreen->view()->magnets().size(), 2, networkWaitMs);
        snapshot(boScreen->root.get(), QStringLiteral("home-04-sealed"));
        // The name is taken before the click, because the click leaves the section the magnet
        // hangs in.
        const QString first = boScreen->view()->magnets().first()->objectName();
        QVERIFY(boScreen->click(first));
        QCOMPARE(bo->model->selectedSection(), AppSection::inbox);
        // This brings Bo back from the inbox to home, where the later steps need him.
        QVERIFY(boScreen->view());
    }

    // In a popover at its shortest the door keeps its least height and the section scrolls: the keyboard
    // brings the own creature into sight whole, the wheel scrolls back; at the full height nothing scrolls.
    // Pictured at 1x and 2x, scrolled to the creature.
    void aShortPopoverScrollsItsDoor()
    {
        HomeScreen& screen = *adaScreen;
        FridgeHomeView* home = screen.view();
        screen.root->resize(popoverSize.width(), 300);
        QCoreApplication::processEvents();
        auto* scroll = screen.find<QScrollArea>(QStringLiteral("homeContent"));
        QVERIFY(scroll);
        // One pixel either way is allowed for rounding in the layout.
        QVERIFY2(std::abs(home->fridgeArea()->height() - home_metrics::doorMinimumHeight) <= 1,
                 qPrintable(QString::number(home->fridgeArea()->height())));
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // The page starts at the top, so the focus change below is what has to scroll it.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        // The bar stands over the page: the page keeps the section's whole width.
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QCOMPARE(home->width(), scroll->width());

        auto* own = screen.find<PressButton>(QStringLiteral("ownCreature"));
        QVERIFY(own);
        // A widget gets the keyboard focus only in an active window, so the window is activated
        // and waited for first.
        screen.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.root.get()));
        own->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // The creature's rectangle is put into the viewport's coordinates. Containing it whole is
        // required, so a creature cut off at one edge fails.
        const QRect ownInView(own->mapTo(scroll->viewport(), QPoint()), own->size());
        QVERIFY2(scroll->viewport()->rect().contains(ownInView),
                 qPrintable(QStringLiteral("%1..%2 in %3")
                                .arg(ownInView.top())
                                .arg(ownInView.bottom())
                                .arg(scroll->viewport()->height())));
        // Beside the creature, inside the door's edge, the door's card shows in either picture.
        const QPoint besideOwn = home->fridgeArea()->mapTo(screen.root.get(), QPoint(8, 0)) +
                                 QPoint(0, own->mapTo(home->fridgeArea(), own->rect().center()).y());
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = pictureAt(screen.root.get(), ratio);
            QVERIFY(
                picture.save(artifactDir() + QStringLiteral("/home-short-popover-at-%1x.png").arg(ratio)));
            // The point is in logical coordinates and the picture in pixels, so it is scaled by
            // the ratio: a point at 20, 100 is read at 40, 200 in the 2x picture.
            const QColor shown = picture.pixelColor((QPointF(besideOwn) * ratio).toPoint());
            const QColor card = ZuvColor::card.resolve(ColorScheme::light);
            // The differences of the three channels are added up and must stay below 24: a colour
            // off by 7 in each gives 21 and passes, one off by 8 in each gives 24 and fails.
            QVERIFY2(std::abs(shown.red() - card.red()) + std::abs(shown.green() - card.green()) +
                             std::abs(shown.blue() - card.blue()) <
                         24,
                     qPrintable(shown.name() + QStringLiteral(" at %1x").arg(ratio)));
        }

        // A notch of the wheel turned up over the creature, handed on as the application hands it on (to the
        // widget under the pointer, then to its parents while they ignore it), scrolls the page up.
        const int scrolled = scroll->verticalScrollBar()->value();
        QWidget* window = own->window();
        const QPoint at = own->mapTo(window, own->rect().center());
        for (QWidget* under = window->childAt(at); under; under = under->parentWidget()) {
            // Each widget gets a fresh event with the position in its own coordinates, while the
            // global position stays the same. A positive vertical angle means the wheel is turned
            // up.
            QWheelEvent wheel(under->mapFrom(window, at), window->mapToGlobal(at), QPoint(),
                              QPoint(0, QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(under, &wheel);
            // Going on after a widget has accepted the notch would give the same notch to its
            // parents as well.
            if (wheel.isAccepted())
                break;
        }
        QVERIFY2(
            scroll->verticalScrollBar()->value() < scrolled,
            qPrintable(QStringLiteral("%1, was %2").arg(scroll->verticalScrollBar()->value()).arg(scrolled)));

        // The full size is restored for the steps that follow, which use this same popover.
        screen.root->resize(popoverSize);
        QCoreApplication::processEvents();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(home->fridgeArea()->height() > home_metrics::doorMinimumHeight);
        own->clearFocus();
    }

    void aSentCardTurnsToItsReadReceipt()
    {
        FridgeHomeView* home = adaScreen->view();
        QVERIFY(!home->magnets().isEmpty());
        MagnetButton* magnet = home->magnets().first();
        QVERIFY(!magnet->isSealed());
        // Kept as a copy and handed to Bo's model below, so he reads the very message whose card
        // Ada has open.
        const RorazodovMessage message = magnet->message();
        QVERIFY(adaScreen->click(magnet->objectName()));
        auto* card = adaScreen->find<PressButton>(QStringLiteral("magnetCard"));
        QVERIFY(card);
        QVERIFY2(card->accessibleName().contains(QStringLiteral("Sent \u00B7 ")),
                 qPrintable(card->accessibleName()));
        QTRY_VERIFY(home->isCardSettled());
        bo->model->markRead(message);
        // The check goes through the same card pointer as before, so the open card itself has to
        // change its text and not be replaced by another.
        QTRY_VERIFY_WITH_TIMEOUT(card->accessibleName().contains(QStringLiteral("Read by Bo \u00B7 ")),
                                 networkWaitMs);
        snapshot(adaScreen->root.get(), QStringLiteral("home-05-read-card"));
        // Bo's magnet opened: it shows its card now, not the inbox.
        QTRY_VERIFY_WITH_TIMEOUT(!boScreen->view()->magnets().first()->isSealed(), networkWaitMs);
        // This takes Bo's first magnet to be the message that was Ada's first.
        QVERIFY(boScreen->click(boScreen->view()->magnets().first()->objectName()));
        QCOMPARE(bo->model->selectedSection(), AppSection::home);
        QVERIFY(boScreen->find(QStringLiteral("magnetCard")));
    }

    void closingThePopoverClosesWhatWasOpen()
    {
        FridgeHomeView* home = adaScreen->view();
        // The card is still open from the step before. With the partner's mood time and the ring
        // opened below, three things are open when the popover hides.
        QVERIFY(home->selectedMagnetID());
        QVERIFY(boScreen->openRing());
        QVERIFY(boScreen->click(QStringLiteral("mood-excited")));
        // Only the end is compared, as Ada has a mood of her own by now.
        QTRY_VERIFY_WITH_TIMEOUT(home->moodLineText().endsWith(QStringLiteral("bo is excited")),
                                 networkWaitMs);
        QVERIFY(adaScreen->click(QStringLiteral("partnerCreature")));
        QVERIFY(home->isPartnerDetailShown());
        QVERIFY(adaScreen->openRing());
        adaScreen->root->popoverHidden();
        QVERIFY(!home->isMoodRingOpen());
        QVERIFY(!home->selectedMagnetID());
        QVERIFY(!home->isPartnerDetailShown());
        adaScreen->root->popoverShown();
        QTRY_VERIFY(!home->overlays()->isPresenting());
        // Happy, sad and chill: a ring closed by hiding the popover picks nothing.
        QCOMPARE(adaMoodFrames().size(), 3);
    }

    void theDailyNoteOnBothSides()
    {
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->dailyZuv().has_value() && bo->model->dailyZuv().has_value(),
                                 networkWaitMs);
        QCOMPARE(adaScreen->note(), QStringLiteral("Daily Zuv note: do today's zuv together"));
        QCOMPARE(boScreen->note(), QStringLiteral("Daily Zuv note: do today's zuv together"));
        // The prompt is copied before anyone answers, so both answers come from the same list of
        // choices.
        const DailyPrompt prompt = ada->model->dailyZuv()->prompt;
        QVERIFY(!prompt.choices.isEmpty());
        ada->model->answerDaily(prompt.choices.first());
        QTRY_COMPARE_WITH_TIMEOUT(adaScreen->note(), QStringLiteral("Daily Zuv note: waiting for bo"),
                                  networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            boScreen->note(), QStringLiteral("Daily Zuv note: ada answered \u2014 your turn"), networkWaitMs);
        // With more than one choice the two answers differ, and the note is expected to reveal
        // them all the same.
        bo->model->answerDaily(prompt.choices.last());
        const QString revealed = QStringLiteral("Daily Zuv note: revealed \u2014 capsule earned \u2726");
        QTRY_COMPARE_WITH_TIMEOUT(adaScreen->note(), revealed, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->note(), revealed, networkWaitMs);
        snapshot(boScreen->root.get(), QStringLiteral("home-06-note"));
        QVERIFY(boScreen->click(QStringLiteral("dailyNote")));
        QCOMPARE(bo->model->selectedSection(), AppSection::play);
    }

    void aRoomWithoutMoodSharingDisablesTheCreature()
    {
        QVERIFY(adaScreen->find<PressButton>(QStringLiteral("ownCreature"))->isEnabled());
        // The backend's own snapshot of the room, as Ada sees it, is the base, so that the
        // capability taken out below is the only change. The local name hides the kit's snapshot()
        // function, so no picture can be taken by that name in this step.
        QJsonObject snapshot =
            backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), pair.roomCode},
                                                              {QStringLiteral("viewer"), pair.creator.id}});
        QJsonArray capabilities;
        for (const QJsonValue& capability : snapshot.value(u"capabilities").toArray())
            if (capability.toString() != QStringLiteral("mood-v1"))
                capabilities.append(capability);
        // Inserting under an existing key replaces its value, so the shortened list takes the
        // place of the full one.
        snapshot.insert(QStringLiteral("capabilities"), capabilities);
        const QJsonObject frame{{QStringLiteral("type"), QStringLiteral("snapshot")},
                                {QStringLiteral("snapshot"), snapshot}};
        // The status only tells that the backend took the request. That the frame has reached
        // Ada's model is waited for next.
        QCOMPARE(
            backend.sendRawFrame(pair.creator.id, QJsonDocument(frame).toJson(QJsonDocument::Compact)).status,
            200);
        QTRY_VERIFY_WITH_TIMEOUT(!ada->model->moodFeatureAvailable(), networkWaitMs);
        auto* own = adaScreen->find<PressButton>(QStringLiteral("ownCreature"));
        // The view hears of the model's change on a later turn.
        QTRY_VERIFY_WITH_TIMEOUT(!own->isEnabled(), networkWaitMs);
        QTest::mouseClick(own, Qt::LeftButton, {}, own->rect().center());
        QVERIFY(!adaScreen->view()->isMoodRingOpen());
        // The mood count has not moved since the offline pick, so the click on the disabled
        // creature sent nothing either.
        QCOMPARE(adaMoodFrames().size(), 3);
    }
};

// Qt Test runs the private slots in the order they are declared. Moving or removing a step shifts
// the frame counts, the open card and the selected sections that later steps start from.
QTEST_MAIN(HomeJourneyTest)
#include "tst_home_journey.moc"
