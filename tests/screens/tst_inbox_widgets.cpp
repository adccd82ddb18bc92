// The inbox section's widgets on their own, on a frame clock the test moves: the basin's keyed balls (placed,
// dropping in, sliding, popping, fading under reduce motion), its puffs and their lifetime, what a press on a
// ball reports (mouse, Space, Enter), the header's "Open all", the lists' rows kept by message and repainted
// only when they change, and the reveal card's clicks.
#include "../kit/FakeCoupleModel.h"
#include "../kit/KitTestSupport.h"
#include "InboxTestKit.h"

#include "screens/inbox/BasinView.h"
#include "screens/inbox/InboxWidgets.h"

#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/RorazodovArtworkViews.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/ScrollArea.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// Lets a message travel in a QVariant, so that the press test can read the first signal argument
// back with value<RorazodovMessage>(). The macro has to stand outside any namespace and ahead of
// that use.
Q_DECLARE_METATYPE(RorazodovMessage)

namespace {

using inboxtest::message;

// The kit's helper takes its ids as one comma-joined string. The order given is kept as the
// basin's order; the tests put the newest ball first.
QList<RorazodovMessage> messages(const QStringList& ids)
{
    return inboxtest::messages(ids.join(QLatin1Char(',')));
}

// Replaces the whole shared appearance, with everything except reduce motion at its default. The
// environment is shared by the process, so the setting outlasts the test that made it until init()
// runs again.
void setReduceMotion(bool reduce)
{
    SystemAppearance appearance;
    appearance.reduceMotion = reduce;
    KitEnvironment::shared().setAppearance(appearance);
}

// A basin of the popover's content width, shown, on the test's clock.
struct Basin
{
    // The view is handed a pointer to the test's clock, so each test declares its ManualClock
    // before its Basin: locals are destroyed in reverse order, and the view then goes first.
    explicit Basin(kittest::ManualClock& clock) : view(nullptr, &clock.clock)
    {
        view.resize(362, view.sizeHint().height());
        view.setPartnerName(QStringLiteral("Sam"));
        view.show();
    }

    // Reads the index from the view's current list, so the answer changes with every setSealed().
    // In {b, a} ball "b" has index 0, in {c, b, a} index 1. For an id no longer listed indexOf()
    // gives -1, so the place of a ball about to leave must be taken before the new list is set.
    QPointF placeOf(const QString& id) const
    {
        return InboxRules::sealedBallCenter(int(view.sealedIDs().indexOf(id)), id, view.basinRect().size());
    }

    BasinView view;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    // Installed as an event filter, the counter sees each event before the widget does. It does
    // not own the widget, and Qt drops a filter object that is destroyed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on; true would swallow the paint and the widget would
        // never draw.
        return false;
    }
};

// The colour is fixed, so two calls with the same id and time describe the same row. The repaint
// test relies on this when it hands the list the same rows again.
InboxRowContent openedRow(const QString& id, const QString& time)
{
    return InboxRowContent::opened(message(id, true), time, QColor(0x3A, 0x9E, 0xBF, 50));
}

} // namespace

// QtTest runs each private slot as one test. A slot whose name ends in _data is not a test itself:
// it supplies the rows for the slot named without that ending.
class InboxWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so the reduce motion that
    // reducedMotionOnlyFades() turns on cannot leak into the tests after it.
    void init() { setReduceMotion(false); }

    void ballsArePlacedWithTheirButtons()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        const QStringList ids{"g", "f", "e", "d", "c", "b", "a"};
        // With false as second argument the balls stand at their places at once; with true the
        // change from the previous list is animated.
        basin.view.setSealed(messages(ids), false);
        QCOMPARE(basin.view.sealedIDs(), ids);
        QCOMPARE(basin.view.accessibleName(), QStringLiteral("Catch basin, 7 sealed"));
        const BasinScene scene = basin.view.scene();
        QVERIFY(scene.anythingSealed);
        QCOMPARE(int(scene.balls.size()), 7);
        // The scene lists the balls in the order of the ids, so index i names the same ball in the
        // scene, in the list and in the placing rule.
        for (int i = 0; i < 7; ++i) {
            const QPointF place = InboxRules::sealedBallCenter(i, ids[i], basin.view.basinRect().size());
            QCOMPARE(scene.balls[size_t(i)].center, place);
            QCOMPARE(scene.balls[size_t(i)].scale, 1.0);
            QCOMPARE(scene.balls[size_t(i)].opacity, 1.0);
            PressButton* button = basin.view.ballButton(ids[i]);
            QVERIFY(button && button->isVisible());
            // A widget's geometry is in whole pixels while a ball's centre need not be, so the two
            // centres may differ by less than one pixel.
            QVERIFY(QLineF(QRectF(button->geometry()).center(), place).length() < 1);
            QCOMPARE(button->accessibleName(),
                     QStringLiteral("Sealed zuvmotion from Sam. Press to crack it open."));
        }
        // The sixth ball opens the second row.
        QCOMPARE(scene.balls[5].center.y(), 64.0);
        // Nothing moves: no frame is asked for.
        QVERIFY(!basin.view.isMoving());
        // The view is registered with the frame clock only while something moves; a basin at rest
        // must leave no registration behind.
        QCOMPARE(clock.clock.registeredCount(), 0);
    }

    void newBallsDropInAndTheRestSlide()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"b", "a"}), false);
        // Taken before the list grows: "b" has index 0 here and index 1 once "c" is put in front
        // of it.
        const QPointF bBefore = basin.placeOf(QStringLiteral("b"));
        basin.view.setSealed(messages({"c", "b", "a"}), true);
        QCOMPARE(basin.view.sealedIDs(), QStringList({"c", "b", "a"}));
        const QPointF cPlace = basin.placeOf(QStringLiteral("c"));
        const QPointF bPlace = basin.placeOf(QStringLiteral("b"));
        QVERIFY(bPlace != bBefore);
        // At once: the new ball is still above, invisible; the others have not moved yet.
        BasinScene scene = basin.view.scene();
        // A dropping ball starts 140 above its resting place with the same x, so the drop is
        // purely vertical.
        QCOMPARE(scene.balls[0].center, cPlace + QPointF(0, -140));
        QCOMPARE(scene.balls[0].opacity, 0.0);
        QCOMPARE(scene.balls[1].center, bBefore);
        // Long enough for the motions to have begun and short enough that none is over, which is
        // what the strict comparisons below need.
        clock.run(0.08);
        scene = basin.view.scene();
        QVERIFY(scene.balls[0].center.y() > cPlace.y() - 140 && scene.balls[0].center.y() < cPlace.y());
        QCOMPARE(scene.balls[0].center.x(), cPlace.x());
        QVERIFY(scene.balls[0].opacity > 0);
        // Strictly between start and end: x has left the old place and has not reached the new
        // one. A ball that jumped would fail one of the two halves.
        QVERIFY(scene.balls[1].center.x() != bBefore.x() && scene.balls[1].center.x() != bPlace.x());
        QVERIFY(basin.view.isMoving());
        // The button is at the new place from the start.
        QVERIFY(
            QLineF(QRectF(basin.view.ballButton(QStringLiteral("b"))->geometry()).center(), bPlace).length() <
            1);
        // Two seconds outlast both the drop and the slide. The comparisons after this ask for the
        // places themselves, so a motion has to land on its target and not merely come close.
        clock.run(2);
        scene = basin.view.scene();
        QCOMPARE(scene.balls[0].center, cPlace);
        QCOMPARE(scene.balls[0].scale, 1.0);
        QCOMPARE(scene.balls[0].opacity, 1.0);
        QCOMPARE(scene.balls[1].center, bPlace);
        QVERIFY(!basin.view.isMoving());
    }

    void aBallThatIsReadPops()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"c", "b", "a"}), false);
        const QPointF bPlace = basin.placeOf(QStringLiteral("b"));
        basin.view.setSealed(messages({"c", "a"}), true);
        // It can no longer be pressed, and the basin counts two.
        QCOMPARE(basin.view.ballButton(QStringLiteral("b")), nullptr);
        // The list of sealed ids follows the new list at once, while the scene goes on drawing the
        // popped ball for a moment.
        QCOMPARE(basin.view.sealedIDs(), QStringList({"c", "a"}));
        QCOMPARE(basin.view.accessibleName(), QStringLiteral("Catch basin, 2 sealed"));
        clock.run(0.05);
        BasinScene scene = basin.view.scene();
        // Two balls that stay plus the one that pops. Balls on their way out come after those that
        // stay, so the popping one is at the back.
        QCOMPARE(int(scene.balls.size()), 3);
        // A reference into this scene's own list. It is not valid once the scene is assigned again
        // below, so it is used only before that.
        const SealedBallPaint& leaving = scene.balls.back();
        QCOMPARE(leaving.center, bPlace);
        // A pop grows the ball and fades it together, below 1.25 times its size at this moment,
        // and in the place where it lay.
        QVERIFY(leaving.scale > 1 && leaving.scale < 1.25);
        QVERIFY(leaving.opacity < 1);
        clock.run(1);
        // Moving the clock runs frames only; this gives events waiting in Qt's queue their turn
        // before the scene is read again.
        QCoreApplication::processEvents();
        scene = basin.view.scene();
        QCOMPARE(int(scene.balls.size()), 2);
        QVERIFY(!basin.view.isMoving());
    }

    void theLastBallReadStillPops()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"a"}), false);
        const QPointF place = basin.placeOf(QStringLiteral("a"));
        basin.view.setSealed(QList<RorazodovMessage>{}, true);
        clock.run(0.05);
        BasinScene scene = basin.view.scene();
        // This flag follows the list and not what is drawn: nothing is sealed any more although
        // one ball is still on its way out.
        QVERIFY(!scene.anythingSealed);
        QCOMPARE(int(scene.balls.size()), 1);
        QCOMPARE(scene.balls[0].center, place);
        QVERIFY(scene.balls[0].scale > 1 && scene.balls[0].opacity < 1);
        clock.run(1);
        QCoreApplication::processEvents();
        QVERIFY(basin.view.scene().balls.empty());
    }

    // Many sealed at once: the basin draws, and makes buttons for, the rows it shows; it counts the rest. A
    // newer ball pushes the last one shown under the pile without a pop; a ball read lets the next one in.
    void aFullBasinShowsItsRowsAndCountsTheRest()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        QStringList ids;
        // Counts down, so index i holds m(40 - i). The 20 shown are m40 at index 0 to m21 at index
        // 19, and m20 is the first one left out.
        for (int i = 40; i > 0; --i)
            ids << QStringLiteral("m%1").arg(i);
        basin.view.setSealed(messages(ids), false);
        const int shown = InboxRules::shownSealedBalls(basin.view.basinRect().size());
        QCOMPARE(shown, 20);
        QCOMPARE(int(basin.view.scene().balls.size()), shown);
        // The ids and the count in the name cover the whole list; only the drawing and the buttons
        // stop at the shown rows.
        QCOMPARE(basin.view.sealedIDs(), ids);
        QCOMPARE(basin.view.accessibleName(), QStringLiteral("Catch basin, 40 sealed"));
        // The balls under the pile have no button objects at all, not hidden ones, so the cost of
        // a long list stays bounded.
        QCOMPARE(int(basin.view.findChildren<PressButton*>().size()), shown);
        QVERIFY(basin.view.ballButton(QStringLiteral("m21")));
        QCOMPARE(basin.view.ballButton(QStringLiteral("m20")), nullptr);
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&basin.view);
        // A screen reader meets the same 20 balls as the eye; the other 20 are told only by the
        // number in the basin's name.
        QCOMPARE(group->childCount(), shown);

        // With m41 in front the shown balls are m41 to m22. Ball m21 moves to index 20, just past
        // the last place, but it is still sealed.
        ids.prepend(QStringLiteral("m41"));
        basin.view.setSealed(messages(ids), true);
        clock.run(0.05);
        BasinScene scene = basin.view.scene();
        // Still exactly 20: m21 is not kept in the scene as a leaving ball, because it was pushed
        // under the pile and not read.
        QCOMPARE(int(scene.balls.size()), shown);
        for (const SealedBallPaint& ball : scene.balls)
            QCOMPARE(ball.scale, 1.0);       // nothing pops
        QVERIFY(scene.balls[0].opacity < 1); // the newest drops in
        QCOMPARE(basin.view.ballButton(QStringLiteral("m21")), nullptr);
        QCOMPARE(basin.view.accessibleName(), QStringLiteral("Catch basin, 41 sealed"));
        // Lets the drop and the slides end, so that the next change starts from a basin at rest.
        clock.run(2);

        // Without m30 the first 20 ids are m41 to m31 (eleven) and m29 to m21 (nine), so m21 is
        // back at index 19.
        ids.removeOne(QStringLiteral("m30"));
        basin.view.setSealed(messages(ids), true);
        clock.run(0.05);
        scene = basin.view.scene();
        // Twenty balls in their places, the returning m21 last among them at index shown - 1, and
        // behind them the popping m30.
        QCOMPARE(int(scene.balls.size()), shown + 1);
        QVERIFY(scene.balls.back().scale > 1);               // the read one pops
        QVERIFY(scene.balls[size_t(shown - 1)].opacity < 1); // the next one comes in
        QVERIFY(basin.view.ballButton(QStringLiteral("m21")));
        QCOMPARE(basin.view.ballButton(QStringLiteral("m30")), nullptr);
        clock.run(2);
        QCoreApplication::processEvents();
        QCOMPARE(int(basin.view.scene().balls.size()), shown);
        QVERIFY(!basin.view.isMoving());
    }

    // Lists given one after another in one turn are laid out once, their motions starting when the first
    // came.
    void listsOfOneTurnAreLaidOutOnce()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"a"}), false);
        // The scene is read while "a" is the only ball, so "a" has its place before the three
        // lists follow.
        QCOMPARE(int(basin.view.scene().balls.size()), 1);
        basin.view.setSealed(messages({"b", "a"}), true);
        basin.view.setSealed(messages({"c", "b", "a"}), true);
        basin.view.setSealed(messages({"c", "a"}), true);
        clock.run(0.05);
        const BasinScene scene = basin.view.scene();
        // "b" came and went before anything was drawn: it never shows.
        QCOMPARE(int(scene.balls.size()), 2);
        // "c" is already partly faded in 0.05 s after the lists came. Had the middle list been
        // laid out by itself, "b" would be here as a third, popping ball.
        QVERIFY(scene.balls[0].opacity > 0 && scene.balls[0].opacity < 1);
        QCOMPARE(basin.view.sealedIDs(), QStringList({"c", "a"}));
    }

    void reducedMotionOnlyFades()
    {
        // Overrides what init() has just set for this test; the next init() turns it off again.
        setReduceMotion(true);
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"b", "a"}), false);
        // "b" leaves with the next call, so its place is asked for now; that of "c" can only be
        // asked for afterwards.
        const QPointF bPlace = basin.placeOf(QStringLiteral("b"));
        basin.view.setSealed(messages({"c", "a"}), true);
        const QPointF cPlace = basin.placeOf(QStringLiteral("c"));
        // Six frames of 1/60 s make 0.1 s, which is short of the 0.12 s fade, so all three balls
        // are still there in every frame: "c" and "a" in their places, the leaving "b" last. "a"
        // has index 1 in both lists.
        for (int frame = 0; frame < 6; ++frame) {
            clock.frame(1.0 / 60);
            const BasinScene scene = basin.view.scene();
            QCOMPARE(int(scene.balls.size()), 3);
            // "c" fades in where it lies, "b" fades out where it lay: neither drops nor grows.
            QCOMPARE(scene.balls[0].center, cPlace);
            QCOMPARE(scene.balls[2].center, bPlace);
            for (const SealedBallPaint& ball : scene.balls)
                QCOMPARE(ball.scale, 1.0);
        }
        // The short fade is over after 0.12 s.
        clock.run(0.1);
        // The clock now stands at about 0.2 s, well past the fade.
        QCoreApplication::processEvents();
        QVERIFY(!basin.view.isMoving());
        QCOMPARE(int(basin.view.scene().balls.size()), 2);
    }

    void eachPuffGoesSixTenthsAfterItsCrack()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"b", "a"}), false);
        basin.view.addCrackBurst(QPointF(40, 110));
        // The two cracks are 0.3 s apart, so one moment can be found at which the first puff is
        // over and the second is not.
        clock.run(0.3);
        basin.view.addCrackBurst(QPointF(110, 110));
        QCOMPARE(basin.view.liveBursts(), 2);
        BasinScene scene = basin.view.scene();
        QCOMPARE(int(scene.puffs.size()), 2);
        // Time advances in frames, so the age is checked against a narrow range around 0.3 s and
        // not for equality.
        QVERIFY(scene.puffs[0].age >= 0.29 && scene.puffs[0].age < 0.32);
        // The clock has not moved since the second crack.
        QCOMPARE(scene.puffs[1].age, 0.0);
        clock.run(0.28); // the first is at about 0.58 s
        QCOMPARE(basin.view.liveBursts(), 2);
        // The first puff is now at about 0.63 s and gone, the second at about 0.33 s. The one left
        // moves up to index 0 of the scene.
        clock.run(0.05);
        QCOMPARE(basin.view.liveBursts(), 1);
        QCOMPARE(basin.view.scene().puffs[0].center, QPointF(110, 110));
        // Brings the second puff to about 0.63 s. With no puff left the view also gives up its
        // frames.
        clock.run(0.3);
        QCOMPARE(basin.view.liveBursts(), 0);
        QCOMPARE(clock.clock.registeredCount(), 0);
    }

    void settlingDropsPuffsAndEndsMotion()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"b", "a"}), false);
        basin.view.addCrackBurst(QPointF(40, 110));
        // Three things are under way together after this: the puff, the drop of "c" and the pop of
        // "b". settle() has to end them all.
        basin.view.setSealed(messages({"c", "a"}), true);
        clock.frame(1.0 / 60);
        QVERIFY(basin.view.isMoving());
        // The clock is not moved after this call, so everything below is the work of settle()
        // alone: "c" at its place, "b" out of the scene, the puff gone.
        basin.view.settle();
        QVERIFY(!basin.view.isMoving());
        QCOMPARE(basin.view.liveBursts(), 0);
        const BasinScene scene = basin.view.scene();
        QCOMPARE(int(scene.balls.size()), 2);
        QCOMPARE(scene.balls[0].center, basin.placeOf(QStringLiteral("c")));
    }

    // Each row runs the test below once, with a fresh basin and its own init().
    void pressingABallReportsItsMessageAndPlace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("space") << "space";
        QTest::newRow("enter") << "enter";
    }
    void pressingABallReportsItsMessageAndPlace()
    {
        QFETCH(QString, how);
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"c", "b", "a"}), false);
        QSignalSpy cracked(&basin.view, &BasinView::crackRequested);
        PressButton* button = basin.view.ballButton(QStringLiteral("b"));
        if (how == QLatin1String("click")) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        } else {
            // Key presses belong to the focused widget, so the window is made active and the
            // button given the focus before the key is sent.
            basin.view.activateWindow();
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, how == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return);
            // A press by key may report a little later than the event itself, so this waits for
            // the signal. The comparison after it then makes sure there was just one.
            QTRY_COMPARE(cracked.size(), 1);
        }
        QCOMPARE(cracked.size(), 1);
        QCOMPARE(cracked.at(0).at(0).value<RorazodovMessage>().id, QStringLiteral("b"));
        // The place reported is the exact centre from the placing rule, not the point that was
        // clicked or the rounded centre of the button.
        QCOMPARE(cracked.at(0).at(1).toPointF(), basin.placeOf(QStringLiteral("b")));
        // The view asks; it does not take the ball away itself.
        QCOMPARE(basin.view.sealedIDs(), QStringList({"c", "b", "a"}));
    }

    void aBallTakesClicksOnlyOnItsCircle()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"a"}), false);
        QSignalSpy cracked(&basin.view, &BasinView::crackRequested);
        PressButton* button = basin.view.ballButton(QStringLiteral("a"));
        // The button's widget is a rectangle, so its corner belongs to the button but lies outside
        // the round ball, and a click there must do nothing.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(cracked.size(), 0);
        // Twenty pixels right of the centre is still on the ball, so the whole circle takes clicks
        // and not just its middle.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() + QPoint(20, 0));
        QCOMPARE(cracked.size(), 1);
    }

    void ballsAreNamedForScreenReaders()
    {
        kittest::ManualClock clock;
        Basin basin(clock);
        basin.view.setSealed(messages({"b", "a"}), false);
        // Qt keeps and owns the interfaces it returns here; they must not be deleted.
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&basin.view);
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Catch basin, 2 sealed"));
        QCOMPARE(group->childCount(), 2);
        QAccessibleInterface* ball =
            QAccessible::queryAccessibleInterface(basin.view.ballButton(QStringLiteral("a")));
        QCOMPARE(ball->role(), QAccessible::Button);
        QCOMPARE(ball->text(QAccessible::Name),
                 QStringLiteral("Sealed zuvmotion from Sam. Press to crack it open."));
        QVERIFY(ball->actionInterface());
        QVERIFY(ball->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QSignalSpy cracked(&basin.view, &BasinView::crackRequested);
        // A screen reader's press clicks the button as a person would (it shows the press briefly first).
        ball->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Waits because the click comes only after the short display of the press.
        QTRY_COMPARE(cracked.size(), 1);
    }

    void openAllShowsWhileAnythingIsUnread()
    {
        InboxHeaderView header;
        header.resize(354, header.sizeHint().height());
        header.show();
        QSignalSpy openAll(&header, &InboxHeaderView::openAllRequested);
        // The second value is the number of unread messages. At 0 the button is hidden and the
        // description changes to the caught-up text.
        header.setContent({QStringLiteral("Sam"), 0});
        QVERIFY(!header.openAllButton()->isVisible());
        QCOMPARE(header.accessibleDescription(), QStringLiteral("All caught up. Cozy."));
        header.setContent({QStringLiteral("Sam"), 2});
        QVERIFY(header.openAllButton()->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(header.openAllButton())->text(QAccessible::Name),
                 QStringLiteral("Open all"));
        QCOMPARE(header.accessibleName(), QStringLiteral("From Sam"));
        QCOMPARE(header.accessibleDescription(), QStringLiteral("2 sealed balls to crack open"));
        // The button must cover the very place the header's drawing leaves for it. toAlignedRect()
        // rounds outwards to whole pixels, as a widget's geometry needs.
        QCOMPARE(QRectF(header.openAllButton()->geometry()),
                 InboxHeaderDrawing::layout(header.width(), header.content()).openAll->toAlignedRect());
        QTest::mouseClick(header.openAllButton(), Qt::LeftButton, {},
                          header.openAllButton()->rect().center());
        QCOMPARE(openAll.size(), 1);
    }

    void rowsAreKeptByMessageAndRepaintOnlyWhenChanged()
    {
        FakeCoupleModel model;
        kittest::ManualClock clock;
        TodayListView list(TodayList::opened, model, nullptr, &clock.clock);
        list.resize(362, 400);
        QVERIFY(!list.isVisibleTo(nullptr) || list.isHidden());
        list.setRows({openedRow(QStringLiteral("b"), QStringLiteral("1 min")),
                      openedRow(QStringLiteral("a"), QStringLiteral("2 min"))});
        list.show();
        QVERIFY(list.isVisible());
        QCOMPARE(list.rowIDs(), QStringList({"b", "a"}));
        // QPointers turn null when their widget is deleted. The test uses them both to see that a
        // row view is reused and, at the end, that it is gone.
        QPointer<InboxRowView> a = list.row(QStringLiteral("a"));
        QPointer<InboxRowView> b = list.row(QStringLiteral("b"));
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCoreApplication::processEvents();
        // The counters are put on only after the window is exposed and the queue is run, so the
        // first paints of the rows are not counted.
        PaintCounter aPaints(a);
        PaintCounter bPaints(b);

        // A new row on top; only "a"'s time changed.
        list.setRows({openedRow(QStringLiteral("c"), QStringLiteral("0 sec")),
                      openedRow(QStringLiteral("b"), QStringLiteral("1 min")),
                      openedRow(QStringLiteral("a"), QStringLiteral("3 min"))});
        QCOMPARE(list.rowIDs(), QStringList({"c", "b", "a"}));
        // The same view object as before, although the row moved from index 1 to index 2: rows are
        // matched by message id, not by position.
        QCOMPARE(list.row(QStringLiteral("a")), a.data());
        QCOMPARE(list.row(QStringLiteral("b")), b.data());
        QCOMPARE(a->content().detail, QStringLiteral("3 min"));
        QCOMPARE(a->accessibleName(), QStringLiteral("phrase a, 3 min"));
        // Painting happens later, from the event loop, so the count is waited for. Only "a" is
        // checked here, since "b" has also moved down by one row.
        QTRY_VERIFY(aPaints.count > 0);

        // The same rows again: nothing repaints.
        QCoreApplication::processEvents();
        // Reset after the queue has been run, so that paints still owed to the previous change are
        // not taken for new ones.
        aPaints.count = 0;
        bPaints.count = 0;
        list.setRows({openedRow(QStringLiteral("c"), QStringLiteral("0 sec")),
                      openedRow(QStringLiteral("b"), QStringLiteral("1 min")),
                      openedRow(QStringLiteral("a"), QStringLiteral("3 min"))});
        QCoreApplication::processEvents();
        QCOMPARE(aPaints.count, 0);
        QCOMPARE(bPaints.count, 0);

        // A row that leaves is deleted; no rows hide the list, header and all.
        list.setRows({openedRow(QStringLiteral("c"), QStringLiteral("0 sec"))});
        // Rows are deleted through deferred deletion, which a plain processEvents() at this level
        // does not carry out, so those events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull() && b.isNull());
        list.setRows({});
        QVERIFY(list.isHidden());
    }

    void aRowLoadsItsPictureWithASpinnerMeanwhile()
    {
        FakeCoupleModel model;
        kittest::ManualClock clock;
        RorazodovMessage withPicture = message(QStringLiteral("p"), true);
        // The image is set before the row's content is made from the message, so the row knows
        // from its construction that it has a picture to ask for.
        withPicture.image = RorazodovImage{QStringLiteral("img-1"), QStringLiteral("image/png"), 1, 1, 10};
        InboxRowView row(model,
                         InboxRowContent::opened(withPicture, QStringLiteral("1 min"), Qt::transparent),
                         nullptr, &clock.clock);
        row.resize(362, row.heightForWidth(362));
        row.show();
        QCOMPARE(row.face().content(), ArtworkContent::spinner);
        // The single registration is the spinner's: it needs frames for as long as the picture is
        // awaited.
        QCOMPARE(clock.clock.registeredCount(), 1);
        // No usable picture came: the photo symbol, and the spinner's frames stop.
        QVERIFY(model.answer(QStringLiteral("img-1"), std::nullopt));
        QTRY_COMPARE(row.face().content(), ArtworkContent::photoSymbol);
        QCOMPARE(clock.clock.registeredCount(), 0);
        // An emoji row loads nothing.
        InboxRowView plain(model, openedRow(QStringLiteral("a"), QStringLiteral("1 min")), nullptr,
                           &clock.clock);
        QCOMPARE(plain.face().content(), ArtworkContent::emoji);
        // The one request, for img-1, has been answered, and the emoji row added none.
        QVERIFY(model.requests.empty());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&plain);
        QCOMPARE(accessible->role(), QAccessible::ListItem);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("phrase a, 1 min"));
    }

    void revealCardClicks()
    {
        FakeCoupleModel model;
        QWidget window;
        window.resize(390, 500);
        OverlayHost host(&window);
        window.show();
        auto* card =
            new RevealCard(model,
                           {QStringLiteral("a long phrase that wraps over more than one line of the card"),
                            QStringLiteral("🌷"), std::nullopt, QStringLiteral("Sam · 9:30 AM")},
                           390 - 64);
        // The host deletes the card when it is dismissed, so the plain pointer must not be used
        // after that; the guarded one can still be asked.
        QPointer<RevealCard> watched = card;
        OverlayOptions options;
        // The card's widget is wider than the card you see, with room for the shadow at each side.
        // Taking that room off the margin makes the visible shape, and not the widget, keep the
        // side inset.
        options.margin = reveal_card::sideInset - RevealCard::sideShadowRoom();
        host.present(card, options);
        // Wait for the entrance to end: the card's position is read and clicked on next, and it
        // has to be final.
        QTRY_VERIFY(host.isSettled(card));
        // The card keeps 32 pt free on both sides at most, and its shape is what takes clicks.
        const QRectF shape = card->cardRect().translated(card->pos());
        // In a window 390 wide the shape must lie between 32 and 358; half a pixel is allowed for
        // rounding.
        QVERIFY(shape.left() >= 32 - 0.5 && shape.right() <= 390 - 32 + 0.5);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center().toPoint());
        // A click on the shape itself must not dismiss the card, so it is still up and settled.
        QVERIFY(host.isSettled(card));
        // Just beside the card, on its shadow's room: that is the backdrop.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, card->height() / 2));
        // The point at x = 2 is inside the widget but outside the shape, and it dismisses the card
        // as a click on the backdrop does. The exit takes time, so the deletion is waited for.
        QTRY_VERIFY(watched.isNull());
        QVERIFY(!host.isPresenting());
    }

    void revealCardIsADialogForScreenReaders()
    {
        FakeCoupleModel model;
        RevealCard card(
            model,
            {QStringLiteral("miss you"), QStringLiteral("🌷"), std::nullopt, QStringLiteral("Sam · 9:30 AM")},
            326);
        // The card is never shown here: its role, name and description come from its content and
        // do not need a window.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&card);
        QCOMPARE(accessible->role(), QAccessible::Dialog);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("miss you"));
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Sam · 9:30 AM"));
        QCOMPARE(card.artwork()->face().emoji, QStringLiteral("🌷"));
    }

    void revealCardTreeHasNoUnnamedElement_data()
    {
        QTest::addColumn<bool>("withImage");
        // The second row leaves the picture request unanswered, so the tree is also checked while
        // the card is still loading.
        QTest::newRow("an emoji") << false;
        QTest::newRow("an image, loading") << true;
    }

    // Read as a screen reader walks it, the shown card is one named dialog: its picture is left out as a
    // whole, so nothing in it is an empty stop.
    void revealCardTreeHasNoUnnamedElement()
    {
        QFETCH(bool, withImage);
        FakeCoupleModel model;
        QWidget window;
        window.resize(390, 500);
        std::optional<RorazodovImage> image;
        if (withImage)
            image = RorazodovImage{QStringLiteral("img-1"), QStringLiteral("image/png"), 64, 64};
        auto* card = new RevealCard(
            model, {QStringLiteral("miss you"), QStringLiteral("🌷"), image, QStringLiteral("Sam · 9:30 AM")},
            326, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Makes sure that the picture is really on screen; otherwise its absence from the tree
        // would prove nothing.
        QVERIFY(card->artwork()->isVisible());

        QStringList unnamed;
        // Walks the tree breadth first: a node is taken from the front and its children are added
        // at the back, until none is left.
        QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(card)};
        int nodes = 0;
        while (!pending.isEmpty()) {
            QAccessibleInterface* node = pending.takeFirst();
            ++nodes;
            // A name made of blanks counts as none. An accessible node need not have a QObject
            // behind it, hence the "?" in place of a class name.
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(node->object() ? node->object()->metaObject()->className()
                                                              : "?");
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        // The count keeps the walk honest: the dialog is the only node, so a picture that came in
        // with a name would be noticed too.
        QCOMPARE(nodes, 1);
        // The picture says nothing of its own, and it is not listed as something hidden to step over.
        QAccessibleInterface* artwork = QAccessible::queryAccessibleInterface(card->artwork());
        QVERIFY(artwork->state().invisible);
        QCOMPARE(artwork->childCount(), 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(card)->indexOfChild(artwork), -1);
    }

    // A ball inside a control names nothing itself: the control does.
    void aBallHasNoLabelOfItsOwn()
    {
        FakeCoupleModel model;
        QWidget window;
        // The window is the ball's parent and deletes it.
        auto* ball = new RorazodovBallView(QStringLiteral("🌷"), std::nullopt, model, 48, ZuvColor::you, false,
                                           &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ball);
        QVERIFY(accessible->state().invisible);
        QVERIFY(accessible->text(QAccessible::Name).isEmpty());
        QCOMPARE(accessible->childCount(), 0);
        // The ball is a visible child widget of the window and yet not among its accessible
        // children, so a screen reader does not stop at it.
        QCOMPARE(QAccessible::queryAccessibleInterface(&window)->childCount(), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(InboxWidgetsTest)
#include "tst_inbox_widgets.moc"
