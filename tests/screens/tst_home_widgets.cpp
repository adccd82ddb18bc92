// The home section's view driven with clicks and keys over a model a test sets: the mood ring, the partner's
// mood time, the magnets and their card, the note, the way to the inbox, resetting and what a screen reader
// is told.
#include "HomeTestKit.h"

#include "kit/KitEnvironment.h"
#include "kit/creatures/CreatureView.h"
#include "model/Clock.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeParts.h"
#include "screens/home/HomeRules.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace hometest;

namespace {

// Time stands still at 16:00 UTC, so what the view takes from this clock depends on neither the
// machine's time nor its zone.
class UtcClock final : public Clock
{
public:
    QDateTime now() const override { return at(16, 0); }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
};

// Counts the paint events of the widgets it watches, and what they repainted.
class PaintCounter : public QObject
{
public:
    // The filter sees events handled from now on, so paints from before don't count. Watching a
    // widget a second time starts its count again from 0.
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        counts[widget] = 0;
    }
    int of(QWidget* widget) const { return counts.value(widget); }
    void reset()
    {
        for (auto it = counts.begin(); it != counts.end(); ++it)
            it.value() = 0;
    }

protected:
    // Returning false lets the event go on to the widget, which paints as it would unwatched. The
    // casts hold because watch() installs the filter on widgets alone and Qt sends a paint event
    // as a QPaintEvent.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++counts[static_cast<QWidget*>(watched)];
            regions[static_cast<QWidget*>(watched)] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QHash<QWidget*, int> counts;

public:
    // A widget's regions are added up over its paints, in that widget's own coordinates, so a
    // child's region has to be moved before it is compared with a rectangle on the door.
    QHash<QWidget*, QRegion> regions;
};

// Stands for the popover around the view: counts the Escapes that reach it (each would close the popover).
class EscapeCounter : public QWidget
{
public:
    int escapes = 0;

protected:
    // Qt hands a key press on to the parent when the widget with the focus leaves it unhandled. An
    // Escape is thus counted when nothing inside the view took it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
};

// The name is asked for the way a screen reader gets it, through the accessibility interface and
// not from the widget's property. A missing interface shows by its marker text in a failed
// comparison.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

class HomeWidgetsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HomeModel> model;
    // The view is built on *model and &clock, so it has to go before them; cleanup() sees to that
    // after each test.
    std::unique_ptr<FridgeHomeView> view;
    UtcClock clock;
    int inboxOpened = 0;
    int playOpened = 0;

    // A test sets up the model first and calls this afterwards, so the view starts from that
    // state; later changes are followed by announce(). The two callbacks count the ways out to the
    // inbox and to play.
    void build()
    {
        view = std::make_unique<FridgeHomeView>(
            *model, [this] { ++inboxOpened; }, [this] { ++playOpened; }, nullptr, &clock);
        view->resize(390, 470);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // A widget that was closed may still exist, hidden, under the same name. Hidden ones are
    // passed over, and null means that nothing of that name and type is showing.
    template <class T = QWidget> T* find(const QString& name) const
    {
        for (T* widget : view->findChildren<T*>(name))
            if (widget->isVisibleTo(view.get()))
                return widget;
        return nullptr;
    }
    // False means that the button is missing, hidden or disabled, and then no click is sent. True
    // says that the click was sent, not that it did something. Without a point the button's centre
    // is clicked; a QPoint of 0, 0 counts as none.
    bool click(const QString& name, QPoint point = {})
    {
        auto* button = find<QAbstractButton>(name);
        if (!button || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton, {}, point.isNull() ? button->rect().center() : point);
        return true;
    }
    void openRing()
    {
        QVERIFY(click(QStringLiteral("ownCreature")));
        QVERIFY(view->isMoodRingOpen());
        // The mood buttons travel outwards while the ring opens. The waits for the overlay and for
        // the reach make sure that they stand at their final places before a test clicks or
        // measures them.
        QTRY_VERIFY(view->overlays()->isSettled(view->moodRing()));
        QTRY_VERIFY(view->moodRing()->picker()->reach() > 0.999);
    }

private Q_SLOTS:
    void initTestCase()
    {
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        // Motion is reduced for the tests at large; the two about breathing turn it on for
        // themselves and reduce it again towards their end.
        appearance.reduceMotion = true;
        appearance.colorScheme = ColorScheme::light;
        KitEnvironment::shared().setAppearance(appearance);
    }

    void init()
    {
        // Each test and each data row gets a fresh model. The view isn't made here, so that a test
        // can fill the model before build().
        model = std::make_unique<HomeModel>();
        inboxOpened = 0;
        playOpened = 0;
    }

    void cleanup()
    {
        // The view goes first, as it was built on a reference to the model. QTest calls this after
        // a failed test too.
        view.reset();
        model.reset();
    }

    void moodLineFollowsTheModel()
    {
        build();
        QCOMPARE(view->moodLineText(), QStringLiteral("how are you, zuv?"));
        QCOMPARE(accessibleName(find(QStringLiteral("moodLineHeading"))),
                 QStringLiteral("how are you, zuv?"));
        QCOMPARE(QAccessible::queryAccessibleInterface(find(QStringLiteral("moodLineHeading")))->role(),
                 QAccessible::Heading);
        model->theirMood = MemberMood{QStringLiteral("them"), MoodKind::sad, at(9, 0), 1};
        model->announce();
        QCOMPARE(view->moodLineText(), QStringLiteral("bo is sad"));
        model->mood = MoodKind::excited;
        model->announce();
        QCOMPARE(view->moodLineText(), QStringLiteral("you're excited \u00B7 bo is sad"));
        QCOMPARE(find(QStringLiteral("ownCaption"))->accessibleName(), QStringLiteral("ada"));
        QCOMPARE(find<PressButton>(QStringLiteral("ownCreature"))->accessibleName(),
                 QStringLiteral("Your creature, feeling excited"));
        QCOMPARE(find<PressButton>(QStringLiteral("partnerCreature"))->accessibleName(),
                 QStringLiteral("Bo's creature, feeling sad"));
    }

    void ownCreatureOpensTheRingAndAPickSetsTheMood()
    {
        model->mood = MoodKind::content;
        build();
        openRing();
        MoodRingPicker* picker = view->moodRing()->picker();
        QVERIFY(picker->button(MoodKind::content)->isSelected());
        QVERIFY(!picker->button(MoodKind::sad)->isSelected());
        // The moods stand on the ring: happy's creature over its word, straight above the centre, the ring's
        // point between the creature's top and the word's foot.
        const QPointF centre = QRectF(picker->rect()).center();
        const QRectF happy = picker->button(MoodKind::happy)->geometry();
        const QRectF happyWord = picker->labelRect(MoodKind::happy);
        QVERIFY(qAbs(happy.center().x() - centre.x()) <= 1);
        QVERIFY(qAbs(happyWord.center().x() - centre.x()) <= 1);
        // 83 is the radius the rules test expects for the ring: the happy button's top has to lie
        // above that point and its word's foot below it.
        QVERIFY(happy.top() < centre.y() - 83 && centre.y() - 83 < happyWord.bottom());
        QVERIFY(happy.bottom() <= happyWord.top());
        QVERIFY(click(QStringLiteral("mood-sad")));
        QCOMPARE(model->moodsSet, QList<MoodKind>{MoodKind::sad});
        QVERIFY(!view->isMoodRingOpen());
    }

    // The word under a mood's creature picks it too.
    void aClickOnAMoodsWordPicksIt()
    {
        build();
        openRing();
        MoodRingPicker* picker = view->moodRing()->picker();
        // The click goes to the picker and not to a button, since the word stands outside the
        // button's rectangle: the picker itself has to find the mood the point belongs to.
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->labelRect(MoodKind::angry).center().toPoint());
        QCOMPARE(model->moodsSet, QList<MoodKind>{MoodKind::angry});
        QVERIFY(!view->isMoodRingOpen());
    }

    void pickingTheSetMoodStillAsksAndCloses()
    {
        model->mood = MoodKind::happy;
        build();
        openRing();
        QVERIFY(click(QStringLiteral("mood-happy")));
        QCOMPARE(model->moodsSet, QList<MoodKind>{MoodKind::happy});
        QVERIFY(!view->isMoodRingOpen());
    }

    void theBackdropClosesTheRingAndSetsNothing()
    {
        build();
        openRing();
        QVERIFY(click(QStringLiteral("moodRingBackdrop"), QPoint(4, 4)));
        QVERIFY(!view->isMoodRingOpen());
        // The ring counts as closed at once, while its overlay may still be leaving. It must be
        // wholly gone before openRing() is called again below.
        QTRY_VERIFY(!view->overlays()->isPresenting());
        QVERIFY(model->moodsSet.isEmpty());
        // Escape closes it too.
        openRing();
        // The key goes to one of the mood buttons, so the ring has to act on an Escape sent to a
        // button inside it.
        QTest::keyClick(view->moodRing()->picker()->button(MoodKind::happy), Qt::Key_Escape);
        QTRY_VERIFY(!view->overlays()->isPresenting());
        QVERIFY(model->moodsSet.isEmpty());
    }

    void withoutMoodSharingTheRingStaysShut()
    {
        model->moodAvailable = false;
        build();
        auto* own = find<PressButton>(QStringLiteral("ownCreature"));
        QVERIFY(own);
        QVERIFY(!own->isEnabled());
        // The click is sent straight to the widget because click() refuses a disabled button and
        // would test nothing.
        QTest::mouseClick(own, Qt::LeftButton, {}, own->rect().center());
        QVERIFY(!view->isMoodRingOpen());
        // The caption still invites.
        QCOMPARE(find(QStringLiteral("ownCaption"))->accessibleName(),
                 QStringLiteral("tap to set your mood"));
        model->moodAvailable = true;
        model->announce();
        // The pointer from before announce() is used again: the view updates the creature's button
        // and doesn't put a new one in its place.
        QVERIFY(own->isEnabled());
    }

    void thePartnersCreatureTogglesTheMoodTime()
    {
        model->theirMood = MemberMood{QStringLiteral("them"), MoodKind::chill, at(15, 41), 1};
        build();
        QVERIFY(!view->isPartnerDetailShown());
        QVERIFY(click(QStringLiteral("partnerCreature")));
        QVERIFY(view->isPartnerDetailShown());
        // The expected text is made with the same function and no locale given, so the check
        // doesn't hang on the language the machine is set to.
        QCOMPARE(find(QStringLiteral("partnerMoodTime"))->accessibleName(),
                 home_texts::moodUpdatedText(at(15, 41), QTimeZone::utc()));
        QVERIFY(click(QStringLiteral("partnerCreature")));
        QVERIFY(!view->isPartnerDetailShown());
        // Without a partner mood a click shows nothing.
        model->theirMood.reset();
        model->announce();
        // click() returns true, so the creature is still an enabled button with a partner but no
        // mood; just the time stays hidden.
        QVERIFY(click(QStringLiteral("partnerCreature")));
        QVERIFY(!view->isPartnerDetailShown());
    }

    void withoutAPartnerTheirCreatureWaits()
    {
        model->partnerID.reset();
        build();
        auto* partner = find<PressButton>(QStringLiteral("partnerCreature"));
        QVERIFY(!partner->isEnabled());
        QCOMPARE(partner->accessibleName(), QStringLiteral("Waiting for your zuv to join"));
        QCOMPARE(find(QStringLiteral("partnerCaption"))->accessibleName(),
                 QStringLiteral("waiting for your zuv"));
    }

    void magnetsHangByTimeAndSealedOnesLeadToTheInbox()
    {
        model->fill();
        build();
        const QList<MagnetButton*> magnets = view->magnets();
        QCOMPARE(magnets.size(), 12);
        QCOMPARE(magnets.first()->objectName(), QStringLiteral("magnet-z00"));
        QCOMPARE(magnets.last()->objectName(), QStringLiteral("magnet-z11"));
        QVERIFY(magnets.first()->isSealed());
        QCOMPARE(magnets.first()->accessibleName(),
                 QStringLiteral("Sealed zuvmotion 1 of 4 from Bo. Opens in the inbox."));
        // The sealed ones, alike to the eye, are told apart by their names.
        QSet<QString> sealedNames;
        // The plain count is kept beside the set of names: two equal names would make the set
        // smaller than the count.
        int sealed = 0;
        for (MagnetButton* magnet : magnets)
            if (magnet->isSealed()) {
                ++sealed;
                sealedNames.insert(magnet->accessibleName());
            }
        QCOMPARE(sealed, 4);
        QCOMPARE(sealedNames.size(), sealed);
        QVERIFY(click(QStringLiteral("magnet-z00")));
        // A sealed magnet leads to the inbox and opens no card, so nothing may be selected
        // afterwards.
        QCOMPARE(inboxOpened, 1);
        QVERIFY(!view->selectedMagnetID());
        QVERIFY(!find(QStringLiteral("magnetCard")));
        QCOMPARE(find<PressButton>(QStringLiteral("unreadButton"))->accessibleName(),
                 QStringLiteral("4 waiting in the basin"));
        QVERIFY(click(QStringLiteral("unreadButton")));
        QCOMPARE(inboxOpened, 2);
    }

    void anOpenedMagnetTogglesItsCard()
    {
        model->fill();
        build();
        QVERIFY(click(QStringLiteral("magnet-z01")));
        QCOMPARE(view->selectedMagnetID(), std::optional<QString>(QStringLiteral("z01")));
        auto* card = find<PressButton>(QStringLiteral("magnetCard"));
        QVERIFY(card);
        QVERIFY(card->accessibleName().startsWith(QStringLiteral("you're my favourite. Bo \u00B7 ")));
        QVERIFY(click(QStringLiteral("magnet-z01")));
        QVERIFY(!view->selectedMagnetID());
        // It fades out, taking no clicks meanwhile, then is gone.
        QTRY_VERIFY(!find(QStringLiteral("magnetCard")));
        // Another opened magnet switches the card; a click on the card closes it.
        QVERIFY(click(QStringLiteral("magnet-z01")));
        QVERIFY(click(QStringLiteral("magnet-z02")));
        QCOMPARE(view->selectedMagnetID(), std::optional<QString>(QStringLiteral("z02")));
        QVERIFY(click(QStringLiteral("magnetCard")));
        QVERIFY(!view->selectedMagnetID());
        QCOMPARE(inboxOpened, 0);
    }

    void escapeClosesTheCardAlone_data()
    {
        // Escape is tried with the focus on the card and on the magnet that opened it; both must
        // lead to the same end.
        QTest::addColumn<QString>("focused");
        QTest::newRow("on the card") << QStringLiteral("magnetCard");
        QTest::newRow("on its magnet") << QStringLiteral("magnet-z01");
    }

    // As with every other overlay, Escape closes the open magnet's card and leaves the popover open; the
    // focus stays on the magnet the card came from. With nothing open, Escape goes on to the popover.
    void escapeClosesTheCardAlone()
    {
        QFETCH(QString, focused);
        model->fill();
        EscapeCounter popover;
        // build() would show the view as a window of its own; here it has to sit inside the
        // popover so that an unused Escape has somewhere to go.
        view = std::make_unique<FridgeHomeView>(
            *model, [this] { ++inboxOpened; }, [this] { ++playOpened; }, nullptr, &clock);
        view->setParent(&popover);
        // The view goes before the popover that holds it, however the test ends.
        const auto dropView = qScopeGuard([this] { view.reset(); });
        popover.resize(390, 470);
        view->resize(390, 470);
        view->show();
        popover.show();
        popover.activateWindow();
        // QApplication::focusWidget() tells the focus of the active window, so the focus checks
        // below need this wait.
        QVERIFY(QTest::qWaitForWindowActive(&popover));
        auto* magnet = find<PressButton>(QStringLiteral("magnet-z01"));
        QVERIFY(magnet);
        // The Tab reason makes this a focus by keyboard, and Space opens the card in place of a
        // click, so the focus ring is due when the focus returns.
        magnet->setFocus(Qt::TabFocusReason);
        QTest::keyClick(magnet, Qt::Key_Space);
        QVERIFY(view->selectedMagnetID());
        auto* holder = find<PressButton>(focused);
        QVERIFY(holder);
        holder->setFocus(Qt::TabFocusReason);

        QTest::keyClick(holder, Qt::Key_Escape);

        QVERIFY(!view->selectedMagnetID());
        QCOMPARE(popover.escapes, 0);
        QCOMPARE(QApplication::focusWidget(), magnet);
        // With its ring: the person closed the card by a key and goes on from the magnet.
        QVERIFY(magnet->showsFocusRing());
        QTest::keyClick(magnet, Qt::Key_Escape);
        // The count goes from 0 to 1: the first Escape was used up by the card, and the second
        // found nothing open and went on.
        QCOMPARE(popover.escapes, 1);
    }

    void theCardReadsItsMessageAfresh()
    {
        model->sent = {model->outgoing(QStringLiteral("s1"), at(9, 15), false)};
        build();
        QVERIFY(click(QStringLiteral("magnet-s1")));
        auto* card = find<PressButton>(QStringLiteral("magnetCard"));
        QVERIFY(card->accessibleName().contains(QStringLiteral("Sent \u00B7 ")));
        // The message is changed in the model's list and the card isn't opened anew: the same card
        // must now show the read receipt in place of the sent one.
        model->sent[0].readAt = at(9, 20);
        model->announce();
        QVERIFY2(card->accessibleName().contains(QStringLiteral("Read by Bo \u00B7 ")),
                 qPrintable(card->accessibleName()));
        // Gone from today's lists, it stays as it was until closed.
        model->sent.clear();
        model->announce();
        QVERIFY(find(QStringLiteral("magnetCard")));
        QVERIFY(card->accessibleName().contains(QStringLiteral("Read by Bo")));
    }

    void aMessageToOneselfIsOneMagnet()
    {
        RorazodovMessage self = model->received(QStringLiteral("self"), at(9, 0), true);
        self.senderID = *model->selfID;
        model->inbox = {self};
        model->sent = {self};
        build();
        QCOMPARE(view->magnets().size(), 1);
        // The first count is the view's own list; this one counts the widgets that exist, so a
        // second magnet left over behind it would show.
        QCOMPARE(view->findChildren<MagnetButton*>().size(), 1);
    }

    void theNoteLeadsToPlay()
    {
        build();
        QVERIFY(!find(QStringLiteral("dailyNote")));
        model->daily = DailyZuvState{};
        model->daily->partnerResponded = true;
        model->announce();
        auto* note = find<PressButton>(QStringLiteral("dailyNote"));
        QVERIFY(note);
        QCOMPARE(note->accessibleName(), QStringLiteral("Daily Zuv note: bo answered \u2014 your turn"));
        QVERIFY(click(QStringLiteral("dailyNote")));
        QCOMPARE(playOpened, 1);
        // The note sits in the door's top-trailing corner.
        const QRect door = view->fridgeArea()->rect();
        QVERIFY(note->geometry().right() > door.width() * 2 / 3);
        QVERIFY(note->geometry().top() < door.height() / 4);
    }

    void resettingClosesEverythingOpen()
    {
        model->fill();
        build();
        QVERIFY(click(QStringLiteral("partnerCreature")));
        QVERIFY(click(QStringLiteral("magnet-z01")));
        openRing();
        view->resetTransientState();
        QVERIFY(!view->isMoodRingOpen());
        QVERIFY(!view->selectedMagnetID());
        QVERIFY(!view->isPartnerDetailShown());
        QTRY_VERIFY(!view->overlays()->isPresenting());
        QVERIFY(model->moodsSet.isEmpty());
    }

    void keyboardReachesAndPresses()
    {
        model->fill();
        build();
        auto* own = find<PressButton>(QStringLiteral("ownCreature"));
        own->setFocus(Qt::TabFocusReason);
        QTest::keyClick(own, Qt::Key_Space);
        QVERIFY(view->isMoodRingOpen());
        QTRY_VERIFY(view->overlays()->isSettled(view->moodRing()));
        PressButton* sad = view->moodRing()->picker()->button(MoodKind::sad);
        QTRY_VERIFY(sad->isVisible());
        sad->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sad, Qt::Key_Return);
        QCOMPARE(model->moodsSet, QList<MoodKind>{MoodKind::sad});
        // The walk below starts when the ring is gone, so that Tab moves over the door and not
        // among the moods.
        QTRY_VERIFY(!view->overlays()->isPresenting());
        // Every control of the door is reachable with Tab, and named.
        QSet<QString> reached;
        QWidget* start = find(QStringLiteral("unreadButton"));
        start->setFocus(Qt::TabFocusReason);
        // Forty steps are more than the twelve magnets and the four other controls the checks
        // below draw on, and a set takes repeats without harm when the focus comes round again.
        for (int i = 0; i < 40; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (focused) {
                reached.insert(focused->objectName());
                QVERIFY2(!accessibleName(focused).isEmpty(),
                         qPrintable(focused->objectName() + QLatin1Char(' ') +
                                    QString::fromLatin1(focused->metaObject()->className())));
            }
            QTest::keyClick(focused ? focused : view.get(), Qt::Key_Tab);
        }
        for (const QString& name :
             {QStringLiteral("ownCreature"), QStringLiteral("partnerCreature"), QStringLiteral("dailyNote"),
              QStringLiteral("unreadButton"), QStringLiteral("magnet-z00"), QStringLiteral("magnet-z11")})
            QVERIFY2(reached.contains(name), qPrintable(name));
        QAccessibleInterface* ring = nullptr;
        openRing();
        ring = QAccessible::queryAccessibleInterface(view->moodRing()->picker());
        QCOMPARE(ring->text(QAccessible::Name), QStringLiteral("Mood ring"));
        QCOMPARE(accessibleName(view->moodRing()->backdrop()), QStringLiteral("Close the mood ring"));
        // The way out stands beside the moods, not around them: a screen reader finds no button in a button.
        QCOMPARE(QAccessible::queryAccessibleInterface(view->moodRing()->backdrop())->childCount(), 0);
        for (const MoodKind mood : allMoodKinds)
            QVERIFY(!view->moodRing()->backdrop()->isAncestorOf(view->moodRing()->picker()->button(mood)));
        QCOMPARE(accessibleName(view->moodRing()->picker()->button(MoodKind::chill)),
                 QStringLiteral("Set mood to chill"));
        QAccessibleInterface* chill =
            QAccessible::queryAccessibleInterface(view->moodRing()->picker()->button(MoodKind::chill));
        // The press comes through the accessibility interface, the way a screen reader does it,
        // with no mouse or key.
        chill->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(model->moodsSet.last(), MoodKind::chill);
    }

    void longNamesStayOnTheDoor()
    {
        model->name = QStringLiteral("Ada Augusta King Countess of Lovelace and Friend of Engines");
        model->partner = QStringLiteral("Bo Bartholomew Bernadotte the Very Long Named Partner");
        model->mood = MoodKind::happy;
        // Eight repeats of 45 characters give 360, which the card can't show whole at full size,
        // as the layout check at the end asks.
        const QString longText = QStringLiteral("this is a rather long phrase from the server ").repeated(8);
        model->sent = {model->outgoing(QStringLiteral("s1"), at(9, 15), true, longText)};
        build();
        const QRect door = view->fridgeArea()->rect();
        for (const QString& name : {QStringLiteral("ownCaption"), QStringLiteral("partnerCaption")}) {
            QWidget* caption = find(name);
            QVERIFY2(door.contains(caption->geometry()), qPrintable(name));
            QVERIFY(caption->width() <= door.width() / 2);
        }
        QVERIFY(!find(QStringLiteral("ownCaption"))
                     ->geometry()
                     .intersects(find(QStringLiteral("partnerCaption"))->geometry()));
        QVERIFY(click(QStringLiteral("magnet-s1")));
        QWidget* card = find(QStringLiteral("magnetCard"));
        QVERIFY(card);
        QVERIFY2(door.contains(card->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(card->x())
                                                                 .arg(card->y())
                                                                 .arg(card->width())
                                                                 .arg(card->height())));
        const CardLayout layout =
            cardLayout(longText, QStringLiteral("Read by ") + model->partner, QSizeF(door.size()));
        QVERIFY(layout.text.cut || layout.text.scale < 1);
        // The whole "Read by" line with this name would have 61 characters; it has to end in an
        // ellipsis (U+2026) or be under 20 characters long, so the uncut name fails.
        QVERIFY(layout.receipt.endsWith(QChar(0x2026)) || layout.receipt.size() < 20);
    }

    void onlyTheBreathingCreatureRepaintsAtMostThirtyTimesASecond()
    {
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.reduceMotion = false;
        KitEnvironment::shared().setAppearance(appearance);
        FrameClock frames;
        // The clock moves by advance() alone, and time is the variable now, in seconds, so the
        // test runs its frames without waiting for real ones.
        frames.setManual(true);
        double now = 100;
        frames.setTimeSource([&now] { return now; });
        model->fill();
        view = std::make_unique<FridgeHomeView>(
            *model, [] {}, [] {}, nullptr, &clock, &frames);
        view->resize(390, 470);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        CreatureView* creature = view->ownCreatureView();
        // The creature reads the time through a source of its own, so it is given the same
        // variable; otherwise it could go by another time than the frames.
        creature->setTimeSource([&now] { return now; });
        // Let the magnets' arrival end first.
        for (int i = 0; i < 120; ++i) {
            now += 1.0 / 60;
            frames.advance();
        }
        // Paints still waiting from the arrival are handled before the counting begins.
        QCoreApplication::processEvents();
        PaintCounter paints;
        paints.watch(creature);
        paints.watch(view->fridgeArea());
        paints.watch(find(QStringLiteral("moodLine")));
        for (MagnetButton* magnet : view->magnets())
            paints.watch(magnet);
        // One second of frames at 60 a second.
        for (int i = 0; i < 60; ++i) {
            now += 1.0 / 60;
            frames.advance();
            // Qt merges repaints that are asked for before events are handled. Handling them after
            // each frame lets 60 frames show as up to 60 paints, so a creature that ignored the
            // limit would be caught.
            QCoreApplication::processEvents();
        }
        // At thirty a second, one second gives 30 paints, and 31 leaves room for one at the edge.
        // The lower bound of 10 catches a creature that hardly moves.
        QVERIFY2(paints.of(creature) >= 10 && paints.of(creature) <= 31,
                 qPrintable(QString::number(paints.of(creature))));
        // The door under the creature shows through it, so only that rectangle of it is drawn again.
        const QRect under(creature->mapTo(view->fridgeArea(), QPoint()), creature->size());
        QVERIFY(paints.of(view->fridgeArea()) <= paints.of(creature));
        QVERIFY(paints.of(view->fridgeArea()) == 0 ||
                under.contains(paints.regions.value(view->fridgeArea()).boundingRect()));
        QCOMPARE(paints.of(find(QStringLiteral("moodLine"))), 0);
        // A magnet's region is in its own coordinates; adding its position brings it onto the
        // door, where the creature's rectangle was measured. A magnet under the creature may be
        // redrawn in that part.
        for (MagnetButton* magnet : view->magnets())
            QVERIFY2(
                paints.of(magnet) == 0 ||
                    under.contains(paints.regions.value(magnet).translated(magnet->pos()).boundingRect()),
                qPrintable(magnet->objectName()));
        // Inactive (the popover hidden) or with reduced motion, nothing runs on the clock.
        view->setAnimating(false);
        QCOMPARE(frames.registeredCount(), 0);
        view->setAnimating(true);
        QVERIFY(frames.registeredCount() > 0);
        appearance.reduceMotion = true;
        KitEnvironment::shared().setAppearance(appearance);
        QCOMPARE(frames.registeredCount(), 0);
        // frames and now are locals of this test while the view is a member, so the view has to be
        // dropped here, before they go out of scope.
        view.reset();
    }

    void theOwnCreatureBreathesOnlyWhileShown()
    {
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.reduceMotion = false;
        KitEnvironment::shared().setAppearance(appearance);
        // build() passes no frame clock, so the view runs on its default one; the checks ask for
        // the creature's state and don't count frames.
        build();
        QVERIFY(view->ownCreatureView()->isAnimating());
        view->setAnimating(false);
        QVERIFY(!view->ownCreatureView()->isAnimating());
        view->setAnimating(true);
        QVERIFY(view->ownCreatureView()->isAnimating());
        // The new appearance is set while the view is open and has to stop the creature by itself.
        // It also brings back the reduced motion that initTestCase() chose.
        appearance.reduceMotion = true;
        KitEnvironment::shared().setAppearance(appearance);
        QVERIFY(!view->ownCreatureView()->isAnimating());
    }
};

// The macro's main makes the QApplication that widgets need. The moc file is included below
// because the class with Q_OBJECT lives in this source file and not in a header.
QTEST_MAIN(HomeWidgetsTest)
#include "tst_home_widgets.moc"
