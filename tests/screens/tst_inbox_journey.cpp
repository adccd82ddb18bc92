// The inbox driven as two people would, against the loopback backend: Ada sends, Bo's basin fills with sealed
// balls, Bo cracks them by click and by keyboard (the server hears each "markRead", the reveal card shows,
// the row moves to "opened today") and Ada's "launched today" row turns to "Read by Bo"; the card closes by
// Escape and by the backdrop; "Open all" empties the basin; the lists follow the colour scheme; leaving the
// section right after a crack loses nothing; and once the motion has ended only the changing times repaint.
// Every stage is pictured in both looks. The steps run in order and build on one another.
#include "ScreenTestKit.h"

#include "TestBackendProcess.h"
#include "domain/json/DateCoding.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/RorazodovArtworkViews.h"
#include "kit/TimeFormat.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/ScrollArea.h"
#include "kit/creatures/CreatureDrawing.h"
#include "screens/inbox/BasinInboxView.h"
#include "screens/inbox/BasinView.h"

#include <QAccessible>
#include <QJsonArray>

using namespace screentest;

namespace {

constexpr int networkWaitMs = 15000;

RorazodovDefinition builtIn(int index)
{
    const QList<RorazodovDefinition>& all = RorazodovDefinition::defaults();
    return all.at(index % all.size());
}

// One computer's popover showing the inbox section, open (so the section is active and may animate).
struct InboxScreen
{
    explicit InboxScreen(Computer& computer) : model(*computer.model)
    {
        model.setSelectedSection(AppSection::inbox);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context.timers = &computer.timers;
        root = std::make_unique<PopoverRoot>(model, std::move(parts));
        root->resize(popoverSize);
        root->show();
        root->popoverShown();
    }

    BasinInboxView* view()
    {
        if (model.selectedSection() != AppSection::inbox)
            model.setSelectedSection(AppSection::inbox);
        return visible<BasinInboxView>(root.get(), QStringLiteral("inboxView"));
    }
    BasinView* basin() { return view()->basin(); }
    void activate()
    {
        root->activateWindow();
        if (!QTest::qWaitForWindowActive(root.get()))
            qWarning("the popover did not become the active window");
    }
    // The point of a widget in the popover's picture.
    QPointF inPicture(QWidget* widget, const QPointF& point) const
    {
        return QPointF(widget->mapTo(root.get(), QPoint(0, 0))) + point;
    }

    AppModel& model;
    std::unique_ptr<PopoverRoot> root;
};

QStringList idsOf(const QList<RorazodovMessage>& messages)
{
    QStringList ids;
    for (const RorazodovMessage& message : messages)
        ids.append(message.id);
    return ids;
}

QStringList markedRead(const QList<QJsonObject>& frames)
{
    QStringList ids;
    for (const QJsonObject& frame : frames)
        for (const QJsonValue& id : frame.value(u"messageIDs").toArray())
            ids.append(id.toString());
    return ids;
}

QColor pixel(const QImage& image, const QPointF& logical)
{
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * dpr), int(logical.y() * dpr));
}

int countNear(const QImage& image, const QRectF& logical, const QColor& color, int tolerance)
{
    const qreal dpr = image.devicePixelRatio();
    const QRect pixels = QRectF(logical.topLeft() * dpr, logical.size() * dpr).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance &&
                std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Counts the paint events of a set of widgets.
class PaintCounter : public QObject
{
public:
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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts[static_cast<QWidget*>(watched)];
        return false;
    }

private:
    QHash<QWidget*, int> counts;
};

} // namespace

class InboxJourneyTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;
    std::unique_ptr<Computer> ada;
    std::unique_ptr<Computer> bo;
    std::unique_ptr<InboxScreen> adaScreen;
    std::unique_ptr<InboxScreen> boScreen;
    int sent = 0;

    // Ada sends one more zuvmotion; the double-send guard of a definition lasts 0.7 s, so her clock moves on.
    void adaSends()
    {
        ada->timers.advance(std::chrono::milliseconds(800));
        ada->model->send(builtIn(sent++));
    }

    QList<QJsonObject> boMarkReadFrames()
    {
        return backend.receivedFrames(pair.partner.id, QStringLiteral("markRead"));
    }

    // Waits until Bo's basin holds `count` sealed balls at rest.
    bool boHasSealed(int count)
    {
        return QTest::qWaitFor(
            [&] { return boScreen->basin()->sealedIDs().size() == count && !boScreen->basin()->isMoving(); },
            networkWaitMs);
    }

    // Bo cracks a ball by click; the card arrives.
    RorazodovMessage boCracksByClick(int index)
    {
        BasinView* basin = boScreen->basin();
        const QString id = basin->sealedIDs().at(index);
        PressButton* ball = basin->ballButton(id);
        if (!ball)
            return {};
        RorazodovMessage message;
        for (const RorazodovMessage& unread : bo->model->unreadMessages())
            if (unread.id == id)
                message = unread;
        QTest::mouseClick(ball, Qt::LeftButton, {}, ball->rect().center());
        return message;
    }

    // Moves the backend's clock to noon of its day (it still runs on from there) and answers its time then.
    std::optional<QDateTime> pinBackendAtNoon()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime noon(now.date(), QTime(12, 0), Qt::UTC);
        const HttpAnswer answer =
            backend.control(QStringLiteral("clock"), {{QStringLiteral("offsetSeconds"), now.secsTo(noon)}});
        if (answer.status != 200)
            return std::nullopt;
        return DateCoding::parse(answer.json().value(u"now").toString());
    }

    // Sets Bo's clock to a time told by the server's stamps (a jump the pending timers do not notice): the
    // computers' clocks stand still while the server's runs, so the test says where Bo's stands.
    void setBoClock(const QDateTime& time)
    {
        bo->clock.jump(std::chrono::milliseconds(bo->clock.now().msecsTo(time)));
    }

    bool cardSettled()
    {
        BasinInboxView* view = boScreen->view();
        return QTest::qWaitFor(
            [view] { return view->revealCard() && view->overlays()->isSettled(view->revealCard()); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        setLook(ColorScheme::light);
        // The backend's day is pinned at its noon, so no run crosses midnight and every message of the
        // journey belongs to today on both computers; each computer's clock starts at the backend's own time.
        const std::optional<QDateTime> backendNow = pinBackendAtNoon();
        QVERIFY(backendNow);
        pair = backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
        ada = std::make_unique<Computer>(*backendNow);
        bo = std::make_unique<Computer>(*backendNow);
        startConnected(*ada, backend, pair.creator, pair.roomCode);
        startConnected(*bo, backend, pair.partner, pair.roomCode);
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->partnerName(), QStringLiteral("Ada"), networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->partnerName(), QStringLiteral("Bo"), networkWaitMs);
        adaScreen = std::make_unique<InboxScreen>(*ada);
        boScreen = std::make_unique<InboxScreen>(*bo);
    }

    void cleanupTestCase()
    {
        adaScreen.reset();
        boScreen.reset();
        ada.reset();
        bo.reset();
        QVERIFY(backend.stop());
    }

    void anEmptyDay()
    {
        BasinInboxView* view = boScreen->view();
        QVERIFY(view);
        QVERIFY(view->emptyDay()->isVisible());
        QVERIFY(!view->scrollArea()->isVisible());
        QCOMPARE(view->header()->accessibleName(), QStringLiteral("From Ada"));
        QCOMPARE(view->header()->accessibleDescription(), QStringLiteral("All caught up. Cozy."));
        QVERIFY(!view->header()->openAllButton()->isVisible());
        QCOMPARE(view->emptyDay()->accessibleDescription(),
                 QStringLiteral("Today's feelings from Ada will land here."));
        snapshot(boScreen->root.get(), QStringLiteral("inbox-01-empty-day"));
        // The own creature, in the neutral colour of no mood, stands in the middle of the empty day.
        const QImage picture = boScreen->root->grab().toImage();
        QWidget* creature = view->emptyDay()->creature();
        QVERIFY(countNear(picture, QRectF(boScreen->inPicture(creature, {}), QSizeF(creature->size())),
                          creature_design::neutralBody.resolve(ColorScheme::light), 8) > 200);
    }

    void aZuvmotionArrivesSealed()
    {
        adaSends();
        QVERIFY(boHasSealed(1));
        BasinInboxView* view = boScreen->view();
        QVERIFY(!view->emptyDay()->isVisible());
        QVERIFY(view->scrollArea()->isVisible());
        QCOMPARE(view->header()->accessibleDescription(), QStringLiteral("1 sealed ball to crack open"));
        QVERIFY(view->header()->openAllButton()->isVisible());
        QCOMPARE(view->basin()->accessibleName(), QStringLiteral("Catch basin, 1 sealed"));
        QCOMPARE(view->basin()->sealedIDs(), idsOf(bo->model->unreadMessages()));
        // Neither list yet: nothing opened, nothing sent by Bo.
        QVERIFY(!view->openedList()->isVisible());
        QVERIFY(!view->launchedList()->isVisible());
        // Ada's inbox shows what she launched, sent and not yet read.
        BasinInboxView* adaView = adaScreen->view();
        QTRY_COMPARE_WITH_TIMEOUT(adaView->launchedList()->rowIDs().size(), 1, networkWaitMs);
        const InboxRowContent row =
            adaView->launchedList()->row(adaView->launchedList()->rowIDs().first())->content();
        QVERIFY2(row.detail.startsWith(QStringLiteral("Sent · ")), qPrintable(row.detail));
        QVERIFY(!row.readByPartner);
        snapshot(boScreen->root.get(), QStringLiteral("inbox-02-one-sealed"));
        snapshot(adaScreen->root.get(), QStringLiteral("inbox-02-ada-launched"));
        // The sealed ball's heart in the partner colour where the basin places it.
        const QImage picture = boScreen->root->grab().toImage();
        const QPointF place = InboxRules::sealedBallCenter(0, view->basin()->sealedIDs().first(),
                                                           view->basin()->basinRect().size());
        QVERIFY(countNear(picture,
                          QRectF(boScreen->inPicture(view->basin(), place) - QPointF(6, 6), QSizeF(12, 12)),
                          ZuvColor::them.resolve(ColorScheme::light), 50) > 20);
    }

    void crackingOpensTheCardAndTellsTheSender()
    {
        boScreen->activate();
        // Bo's clock lags the server's: the message's send time lies ahead of it.
        const QList<RorazodovMessage> unread = bo->model->unreadMessages();
        QCOMPARE(unread.size(), 1);
        setBoClock(unread.first().sentAt.addMSecs(-1500));
        const RorazodovMessage cracked = boCracksByClick(0);
        QVERIFY(!cracked.id.isEmpty());
        BasinInboxView* view = boScreen->view();
        // At once the model has it read and the card shows it; the basin lets it go by the next turn.
        QVERIFY(bo->model->unreadMessages().isEmpty());
        QCOMPARE(view->openedMessage()->id, cracked.id);
        QVERIFY(view->revealCard());
        QCOMPARE(view->revealCard()->content().phrase, cracked.text);
        QCOMPARE(view->revealCard()->content().byline,
                 QStringLiteral("Ada · ") + TimeFormat::shortTime(cracked.sentAt, bo->clock));
        QTRY_VERIFY(view->basin()->sealedIDs().isEmpty());
        QVERIFY(!view->basin()->scene().anythingSealed);
        QCOMPARE(view->openedList()->rowIDs(), QStringList{cracked.id});
        QVERIFY(view->openedList()->isVisible());
        // The server's send time lies ahead of Bo's clock: the row reads no time at all, not a time to come.
        QCOMPARE(view->openedList()->row(cracked.id)->content().detail, QStringLiteral("0 sec"));
        QCOMPARE(view->header()->accessibleDescription(), QStringLiteral("All caught up. Cozy."));
        QVERIFY(!view->header()->openAllButton()->isVisible());
        // Motion is reduced here: no puff.
        QCOMPARE(view->basin()->liveBursts(), 0);
        // The server hears one "markRead" naming the message.
        QTRY_COMPARE_WITH_TIMEOUT(boMarkReadFrames().size(), 1, networkWaitMs);
        QCOMPARE(markedRead(boMarkReadFrames()), QStringList{cracked.id});
        // Ada's row turns to "Read by Bo · <time>" with the eye.
        BasinInboxView* adaView = adaScreen->view();
        QTRY_VERIFY_WITH_TIMEOUT(adaView->launchedList()->row(cracked.id)->content().readByPartner,
                                 networkWaitMs);
        const InboxRowContent row = adaView->launchedList()->row(cracked.id)->content();
        QVERIFY2(row.detail.startsWith(QStringLiteral("Read by Bo · ")), qPrintable(row.detail));
        QCOMPARE(InboxRowDrawing::markSymbol(row), QStringLiteral("eye.fill"));
        QCOMPARE(adaView->launchedList()->row(cracked.id)->accessibleName(),
                 cracked.text + QStringLiteral(", ") + row.detail);

        QVERIFY(cardSettled());
        snapshot(boScreen->root.get(), QStringLiteral("inbox-03-reveal-card"));
        snapshot(adaScreen->root.get(), QStringLiteral("inbox-03-ada-read-by"));
        // The dimmed inbox around the card: the section's corner is darker than the wallpaper alone.
        const QImage dimmed = boScreen->root->grab().toImage();
        RevealCard* card = view->revealCard();
        const QRectF cardShape =
            card->cardRect().translated(QPointF(card->mapTo(boScreen->root.get(), QPoint())));
        QVERIFY(countNear(dimmed, cardShape.adjusted(6, 0, -6, 0),
                          ZuvColor::cardRaised.resolve(ColorScheme::light), 2) > 500);
        // A screen reader hears the card as a dialog with the phrase and the byline.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(accessible->role(), QAccessible::Dialog);
        QCOMPARE(accessible->text(QAccessible::Name), cracked.text);
    }

    void escapeClosesTheCard()
    {
        BasinInboxView* view = boScreen->view();
        QPointer<RevealCard> card = view->revealCard();
        // The arrived card has the keyboard, so Escape reaches it.
        QTRY_VERIFY(card && card->hasFocus());
        QTest::keyClick(card, Qt::Key_Escape);
        QVERIFY(!view->openedMessage());
        QTRY_VERIFY(card.isNull());
        QVERIFY(!view->overlays()->isPresenting());
    }

    void theBackdropClosesTheCardButTheCardDoesNot()
    {
        adaSends();
        QVERIFY(boHasSealed(1));
        const RorazodovMessage cracked = boCracksByClick(0);
        QVERIFY(cardSettled());
        BasinInboxView* view = boScreen->view();
        QPointer<RevealCard> card = view->revealCard();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center().toPoint());
        QVERIFY(view->overlays()->isSettled(card));
        QCOMPARE(view->openedMessage()->id, cracked.id);
        // The dimmed area above the card is the backdrop.
        QTest::mouseClick(view->overlays(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!view->openedMessage());
        QTRY_VERIFY(card.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(markedRead(boMarkReadFrames()).size(), 2, networkWaitMs);
    }

    void theKeyboardReachesAndCracksABall()
    {
        adaSends();
        QVERIFY(boHasSealed(1));
        boScreen->activate();
        BasinInboxView* view = boScreen->view();
        // From "Open all", Tab goes on to the sealed ball.
        view->header()->openAllButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        PressButton* ball = view->basin()->ballButton(view->basin()->sealedIDs().first());
        QVERIFY(ball->hasFocus());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ball);
        QCOMPARE(accessible->text(QAccessible::Name),
                 QStringLiteral("Sealed zuvmotion from Ada. Press to crack it open."));
        const QString id = view->basin()->sealedIDs().first();
        QTest::keyClick(ball, Qt::Key_Space);
        QCOMPARE(view->openedMessage()->id, id);
        QVERIFY(cardSettled());
        QCOMPARE(QApplication::focusWidget(), view->revealCard());
        QTest::keyClick(view->revealCard(), Qt::Key_Escape);
        QVERIFY(!view->openedMessage());
        QTRY_VERIFY(!view->overlays()->isPresenting());
        // A control has the focus with its ring: the ball that opened the card while it leaves, then, as it
        // was the last ball, the control after the section.
        const auto focusShows = [this] {
            auto* focused = qobject_cast<PressButton*>(QApplication::focusWidget());
            return focused && boScreen->root->isAncestorOf(focused) && focused->showsFocusRing();
        };
        QTRY_VERIFY(focusShows());
        QTRY_COMPARE_WITH_TIMEOUT(markedRead(boMarkReadFrames()).size(), 3, networkWaitMs);
        // Once the opened ball has left the basin too.
        QTRY_VERIFY(!view->basin()->ballButton(id));
        QTRY_VERIFY(focusShows());
        // Nothing is left to press in the section: the focus is on the tab bar after it, not the header.
        QVERIFY(boScreen->root->tabBarWidget()->isAncestorOf(QApplication::focusWidget()));
    }

    void theListsFollowTheColourScheme_data()
    {
        QTest::addColumn<InboxColorScheme>("scheme");
        QTest::newRow("sunset") << InboxColorScheme::sunset;
        QTest::newRow("meadow") << InboxColorScheme::meadow;
        QTest::newRow("custom") << InboxColorScheme::custom;
        QTest::newRow("back to classic") << InboxColorScheme::zuvClassic;
    }
    void theListsFollowTheColourScheme()
    {
        QFETCH(InboxColorScheme, scheme);
        bo->model->setInboxColorScheme(scheme);
        BasinInboxView* view = boScreen->view();
        const QStringList ids = view->openedList()->rowIDs();
        QCOMPARE(ids.size(), 3);
        const InboxCustomPalette palette = bo->model->inboxCustomPalette();
        // The lists follow once the turn that changed the scheme is over.
        QTRY_COMPARE(view->openedList()->row(ids[0])->content().tint,
                     InboxRules::rowTint(scheme, 0, palette));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(view->openedList()->row(ids[i])->content().tint,
                     InboxRules::rowTint(scheme, i, palette));
        snapshot(boScreen->root.get(), QStringLiteral("inbox-04-lists-%1").arg(json::rawValue(scheme)));
        // The first row's tint over the card colour, left of its ball.
        const QImage picture = boScreen->root->grab().toImage();
        InboxRowView* first = view->openedList()->row(ids[0]);
        const QPointF probe =
            boScreen->inPicture(first, {today_lists::rowPadding / 2, first->height() / 2.0});
        const QColor tint = InboxRules::rowTint(scheme, 0, palette);
        const QColor card = ZuvColor::card.resolve(ColorScheme::light);
        const auto blend = [&](float top, float bottom) {
            return top * tint.alphaF() + bottom * (1 - tint.alphaF());
        };
        const QColor expected =
            QColor::fromRgbF(blend(tint.redF(), card.redF()), blend(tint.greenF(), card.greenF()),
                             blend(tint.blueF(), card.blueF()));
        const QColor seen = pixel(picture, probe);
        QVERIFY2(std::abs(seen.red() - expected.red()) <= 3 &&
                     std::abs(seen.green() - expected.green()) <= 3 &&
                     std::abs(seen.blue() - expected.blue()) <= 3,
                 qPrintable(seen.name() + QStringLiteral(" expected ") + expected.name()));
    }

    void sevenThenTwentySealed()
    {
        for (int i = 0; i < 7; ++i)
            adaSends();
        QVERIFY(boHasSealed(7));
        BasinInboxView* view = boScreen->view();
        QCOMPARE(view->header()->accessibleDescription(), QStringLiteral("7 sealed balls to crack open"));
        QCOMPARE(view->basin()->sealedIDs(), idsOf(bo->model->unreadMessages()));
        snapshot(boScreen->root.get(), QStringLiteral("inbox-05-seven-sealed"));
        for (int i = 0; i < 13; ++i)
            adaSends();
        QVERIFY(boHasSealed(20));
        QCOMPARE(view->basin()->accessibleName(), QStringLiteral("Catch basin, 20 sealed"));
        snapshot(boScreen->root.get(), QStringLiteral("inbox-06-twenty-sealed"));
        // Every ball has its button, in the basin's order, the newest first.
        for (const QString& id : view->basin()->sealedIDs())
            QVERIFY(view->basin()->ballButton(id));
    }

    // In the shortest popover the header scrolls with the lists, so the basin is not left a sliver under it;
    // at the usual height, and on an empty day, it stays above them.
    void aShortPopoverScrollsTheHeaderWithTheLists()
    {
        BasinInboxView* view = boScreen->view();
        const auto headerScrolls = [view] {
            return view->scrollArea()->widget()->isAncestorOf(view->header());
        };
        QVERIFY(!headerScrolls());

        boScreen->root->resize(popoverSize.width(), 300);
        QTRY_VERIFY(headerScrolls());
        QVERIFY(view->header()->isVisible());
        QTRY_VERIFY2(view->scrollArea()->height() >= view->height() - 1,
                     qPrintable(QStringLiteral("lists %1 of a %2-point section")
                                    .arg(view->scrollArea()->height())
                                    .arg(view->height())));
        snapshot(boScreen->root.get(), QStringLiteral("inbox-06b-shortest-popover"));

        boScreen->root->resize(popoverSize);
        QTRY_VERIFY(!headerScrolls());
        QVERIFY(view->header()->isVisible());
    }

    void openAllEmptiesTheBasin()
    {
        BasinInboxView* view = boScreen->view();
        const QStringList sealed = view->basin()->sealedIDs();
        QVERIFY(screentest::click(boScreen->root.get(), QStringLiteral("openAllButton")));
        QVERIFY(bo->model->unreadMessages().isEmpty());
        QTRY_VERIFY(view->basin()->sealedIDs().isEmpty());
        QCOMPARE(view->header()->accessibleDescription(), QStringLiteral("All caught up. Cozy."));
        QVERIFY(!view->header()->openAllButton()->isVisible());
        QCOMPARE(view->openedList()->rowIDs().size(), 23);
        // One more "markRead" names all twenty.
        QTRY_COMPARE_WITH_TIMEOUT(boMarkReadFrames().size(), 4, networkWaitMs);
        QStringList named = markedRead({boMarkReadFrames().last()});
        named.sort();
        QStringList expected = sealed;
        expected.sort();
        QCOMPARE(named, expected);
        QTRY_VERIFY(!view->basin()->isMoving());
        snapshot(boScreen->root.get(), QStringLiteral("inbox-07-all-opened"));
        // Beside the basin the wallpaper shows through the scrolling column, dark in the dark look.
        setLook(ColorScheme::dark);
        QCoreApplication::processEvents();
        const QImage dark = boScreen->root->grab().toImage();
        setLook(ColorScheme::light);
        const QColor beside =
            pixel(dark, boScreen->inPicture(view->basin(), {-7, basin_metrics::height / 2}));
        QVERIFY2(beside.lightness() < 60, qPrintable(beside.name()));
    }

    void leavingRightAfterACrackLosesNothing()
    {
        adaSends();
        QVERIFY(boHasSealed(1));
        const QString id = boScreen->basin()->sealedIDs().first();
        // The puff shows when motion is not reduced.
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.reduceMotion = false;
        KitEnvironment::shared().setAppearance(appearance);
        boCracksByClick(0);
        QPointer<BasinInboxView> cracking = boScreen->view();
        QCOMPARE(cracking->basin()->liveBursts(), 1);
        QVERIFY(cracking->openedMessage());
        // At once the popover closes: the card and the puff go, the section stops animating.
        boScreen->root->popoverHidden();
        QVERIFY(!cracking->isActive());
        QVERIFY(!cracking->openedMessage());
        QCOMPARE(cracking->basin()->liveBursts(), 0);
        QVERIFY(!cracking->basin()->isMoving());
        // And the section is left for another.
        bo->model->setSelectedSection(AppSection::home);
        setLook(ColorScheme::light);
        QTRY_VERIFY_WITH_TIMEOUT(markedRead(boMarkReadFrames()).contains(id), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->state().pendingActions.isEmpty(), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(adaScreen->view()->launchedList()->row(id)->content().readByPartner,
                                 networkWaitMs);
        boScreen->root->popoverShown();
        BasinInboxView* view = boScreen->view();
        QVERIFY(!view->openedMessage());
        // Among the opened (several were sent within one second, which orders them by id).
        QVERIFY(view->openedList()->rowIDs().contains(id));
        QCOMPARE(view->openedList()->rowIDs().size(), 24);
    }

    void onceStillOnlyTheTimesRepaint()
    {
        BasinInboxView* view = boScreen->view();
        QTRY_VERIFY(!view->basin()->isMoving());
        // Two minutes after the last was sent the times count up by the second.
        QDateTime latest;
        for (const RorazodovMessage& message : bo->model->recentInbox())
            latest = latest.isValid() ? std::max(latest, message.sentAt) : message.sentAt;
        setBoClock(latest.addSecs(120));
        bo->timers.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        PaintCounter paints;
        paints.watch(view->header());
        paints.watch(view->basin());
        const QStringList opened = view->openedList()->rowIDs();
        for (const QString& id : opened)
            paints.watch(view->openedList()->row(id));
        QTest::qWait(100);
        paints.reset();
        // Three seconds on Bo's timers: each shown "… sec" changes three times.
        const QString firstDetail = view->openedList()->row(opened.first())->content().detail;
        for (int second = 0; second < 3; ++second) {
            bo->timers.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        QCOMPARE(paints.of(view->header()), 0);
        QCOMPARE(paints.of(view->basin()), 0);
        QVERIFY(view->openedList()->row(opened.first())->content().detail != firstDetail);
        InboxRowView* first = view->openedList()->row(opened.first());
        QVERIFY2(paints.of(first) >= 1 && paints.of(first) <= 3,
                 qPrintable(QString::number(paints.of(first))));
        // Nothing animates: no frame is asked for.
        QVERIFY(!view->basin()->isMoving());
    }
};

QTEST_MAIN(InboxJourneyTest)
#include "tst_inbox_journey.moc"
