// Keyed transitions of drawn lists: what comes in, goes out and moves, at moments of its animation; and the
// helper that runs them on the frame clock for a widget.
#include "KitTestSupport.h"

#include "kit/KitEnvironment.h"
#include "kit/ListTransitions.h"

#include <QTest>
#include <QWidget>

namespace {

namespace styles = list_transition_styles;

// Centres the square on x and y, so tests can state places as centres and compare them through
// frame.center(). With the defaults, itemAt("m", 50) gives the rectangle (30, 30, 40, 40): 50
// minus half of 40 on both axes.
ListItem itemAt(const QString& key, qreal x, qreal y = 50, qreal size = 40)
{
    return {key, QRectF(x - size / 2, y - size / 2, size, size), 0};
}

// Stops at the first pose with the key, so of two items with the same key the later one is not
// reached here. An empty result means that nothing with that key is drawn; callers that
// dereference the result at once rely on the item being drawn at that moment.
std::optional<ListItemPose> poseOf(const std::vector<ListItemPose>& poses, const QString& key)
{
    for (const ListItemPose& pose : poses)
        if (pose.key == key)
            return pose;
    return std::nullopt;
}

// Keeps the order of the poses, which is the drawing order: a later key lies on top of an earlier
// one. Tests compare it to check the stacking as well as which items are there.
QStringList keysOf(const std::vector<ListItemPose>& poses)
{
    QStringList keys;
    for (const ListItemPose& pose : poses)
        keys << pose.key;
    return keys;
}

// The tolerance is absolute, so it also works where the expected value is 0, such as an offset or
// an opacity at the start of a fade. QCOMPARE compares doubles relative to their size and leaves
// no room around 0.
bool close(qreal a, qreal b, qreal tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

const Motion spring = RorAzodov::arrivalSpring;
const Motion fade = RorAzodov::reducedFade; // ease in and out over 0.12 s: halfway at 0.06 s
// The fade eases in and out symmetrically, so at the middle of its time it is also at the middle
// of its way. Expected values at this moment are plain averages: a scale going from 0.4 to 1
// stands at 0.7.
constexpr double halfway = 0.06;
// Seconds after a change at which the tests expect the spring to have come to rest exactly on its
// target.
constexpr double long_after = 5;

// Indexed by StyleIndex, because the data rows carry a style as an int. Both lists must keep the
// same order, or a row would run with another style than the one it names.
const ListTransitionStyle styleTable[] = {styles::magnets, styles::basinBalls, styles::launcherBalls,
                                          styles::fading};
enum StyleIndex { magnets, basin, launcher, fading };

} // namespace

// Most tests drive a ListTransitions directly with times they make up: an update without a motion
// sets the list at rest, a second one with a motion starts the change, and poses() is asked for a
// chosen moment. No real time passes, so values in the middle of an animation can be checked
// exactly. The tests of ListTransitionAnimator at the end do the same through a clock that they
// advance by hand.
class TestKitLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each of its data rows. It puts the shared
    // environment back to its defaults, which matters because
    // theAnimatorReadsReducedMotionFromTheKit turns reduced motion on there and leaves it on.
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    // One item comes into, or leaves, a list of one other; its pose at a moment after the change.
    void insertionAndRemoval_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<int>("motion"); // 0 none, 1 spring, 2 fade
        QTest::addColumn<bool>("reduceMotion");
        // Seconds counted from the change, not from the start of the list.
        QTest::addColumn<double>("after");
        // Where this is false the item must be gone, and the test returns before it looks at
        // scale, offset and opacity; the values in those rows are only fillers.
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<qreal>("opacity");
        const QPointF none;
        // Magnets grow from 0.4 and shrink back to it.
        QTest::newRow("magnet arrives: start")
            << int(magnets) << true << 1 << false << 0.0 << true << 0.4 << none << 0.0;
        QTest::newRow("magnet arrives: settled")
            << int(magnets) << true << 1 << false << long_after << true << 1.0 << none << 1.0;
        // Halfway from 0.4 to 1 is 0.4 + 0.6 * 0.5 = 0.7, and the opacity is halfway from 0 to 1.
        QTest::newRow("magnet arrives with the fade: halfway")
            << int(magnets) << true << 2 << false << halfway << true << 0.7 << none << 0.5;
        QTest::newRow("magnet leaves: start")
            << int(magnets) << false << 1 << false << 0.0 << true << 1.0 << none << 1.0;
        QTest::newRow("magnet leaves: halfway")
            << int(magnets) << false << 2 << false << halfway << true << 0.7 << none << 0.5;
        // Asked at exactly the fade's length: the end belongs to the time after the fade, so the
        // item must no longer be drawn at that moment, not even with opacity 0.
        QTest::newRow("magnet leaves: gone at the end")
            << int(magnets) << false << 2 << false << 0.12 << false << 1.0 << none << 1.0;
        // Basin balls drop in from above and pop as they go.
        QTest::newRow("ball drops in: start")
            << int(basin) << true << 1 << false << 0.0 << true << 1.0 << QPointF(0, -140) << 0.0;
        // Half of the 140 points of the drop are left. Negative y is up, so the ball is still 70
        // points above its place.
        QTest::newRow("ball drops in: halfway")
            << int(basin) << true << 2 << false << halfway << true << 1.0 << QPointF(0, -70) << 0.5;
        // A pop grows while it fades: 1.125 is halfway from 1 to 1.25.
        QTest::newRow("ball pops: halfway")
            << int(basin) << false << 2 << false << halfway << true << 1.125 << none << 0.5;
        // Launcher balls grow from and shrink to 0.3.
        QTest::newRow("ball loads: start")
            << int(launcher) << true << 1 << false << 0.0 << true << 0.3 << none << 0.0;
        QTest::newRow("ball unloads with the fade: halfway")
            << int(launcher) << false << 2 << false << halfway << true << 0.65 << none << 0.5;
        QTest::newRow("row fades in: halfway")
            << int(fading) << true << 2 << false << halfway << true << 1.0 << none << 0.5;
        // Under reduced motion only the opacity changes, and a spring becomes the fade.
        QTest::newRow("reduced: magnet fades in, no growing")
            << int(magnets) << true << 1 << true << halfway << true << 1.0 << none << 0.5;
        // The row asks for the spring but expects the fade's value: opacity 0.5 at 0.06 s shows
        // that the motion was exchanged, and the zero offset that the drop was left out.
        QTest::newRow("reduced: ball fades in, no drop")
            << int(basin) << true << 1 << true << halfway << true << 1.0 << none << 0.5;
        QTest::newRow("reduced: ball fades out, no pop")
            << int(basin) << false << 1 << true << halfway << true << 1.0 << none << 0.5;
        QTest::newRow("reduced: gone after the fade")
            << int(basin) << false << 1 << true << 0.12 << false << 1.0 << none << 1.0;
        // Without a motion the change is there at once.
        QTest::newRow("no motion: arrives at once")
            << int(magnets) << true << 0 << false << 0.0 << true << 1.0 << none << 1.0;
        QTest::newRow("no motion: gone at once")
            << int(magnets) << false << 0 << false << 0.0 << false << 1.0 << none << 1.0;
    }

    // Puts the list at rest with or without the item, makes the one change at 10 s, and reads the
    // poses the given time later. The neighbour keeps its place in both lists, so it must not move
    // at all; the changing item is then compared with the row.
    void insertionAndRemoval()
    {
        QFETCH(int, style);
        QFETCH(bool, inserting);
        QFETCH(int, motion);
        QFETCH(bool, reduceMotion);
        QFETCH(double, after);
        QFETCH(bool, drawn);
        QFETCH(qreal, scale);
        QFETCH(QPointF, offset);
        QFETCH(qreal, opacity);
        // Indexed by the motion column: 0 gives no motion, 1 the spring, 2 the fade.
        const std::optional<Motion> motions[] = {std::nullopt, spring, fade};
        ListTransitions list(styleTable[style]);
        const ListItem stays = itemAt(QStringLiteral("stays"), 30);
        const ListItem changes = itemAt(QStringLiteral("changes"), 90);
        list.update(inserting ? std::vector{stays} : std::vector{stays, changes}, 0, std::nullopt);
        // Far from the first update at 0, so an animation that counted its time from the list's
        // start and not from the change would already be over and fail the rows at the start and
        // halfway.
        constexpr double changedAt = 10;
        list.update(inserting ? std::vector{stays, changes} : std::vector{stays}, changedAt, motions[motion],
                    reduceMotion);

        const std::vector<ListItemPose> poses = list.poses(changedAt + after);
        QVERIFY(poseOf(poses, QStringLiteral("stays")));
        QCOMPARE(poseOf(poses, QStringLiteral("stays"))->frame, stays.frame);
        const std::optional<ListItemPose> pose = poseOf(poses, QStringLiteral("changes"));
        // Checked before the pose is used: an item that should be gone has none, and the test ends
        // there.
        QCOMPARE(pose.has_value(), drawn);
        if (!pose)
            return;
        QVERIFY2(close(pose->scale, scale), qPrintable(QString::number(pose->scale)));
        QVERIFY2(close(pose->opacity, opacity), qPrintable(QString::number(pose->opacity)));
        // The offset shows in the pose's frame, whereas the scale is a field of its own. So the
        // centres are compared for the offset, and the frame must keep its full size even while
        // the item is drawn smaller.
        const QPointF moved = pose->frame.center() - changes.frame.center();
        QVERIFY2(close(moved.x(), offset.x()) && close(moved.y(), offset.y()),
                 qPrintable(QStringLiteral("offset %1, %2").arg(moved.x()).arg(moved.y())));
        QCOMPARE(pose->frame.size(), changes.frame.size());
        QCOMPARE(pose->leaving, !inserting);
    }

    // The arrival spring carries a growing magnet a little past its size and back; its opacity never
    // passes 1.
    void aSpringGrowsPastItsSizeAndBack()
    {
        ListTransitions list(styles::magnets);
        // Gives the list an empty state at rest first, so that the magnet comes in as an arrival.
        list.update({}, 0, std::nullopt);
        list.update({itemAt(QStringLiteral("m"), 50)}, 0, spring);
        qreal largest = 0;
        // Samples one second at 120 steps, close enough together to catch the peak of the
        // overshoot. The opacity is checked at each step, since a spring's value above 1 must not
        // reach it.
        for (double t = 0; t < 1; t += 1.0 / 120) {
            const ListItemPose pose = list.poses(t).front();
            largest = std::max(largest, pose.scale);
            QVERIFY(pose.opacity >= 0 && pose.opacity <= 1);
        }
        // One percent is far above rounding error, so only a real overshoot passes.
        QVERIFY2(largest > 1.01, qPrintable(QString::number(largest)));
        QVERIFY(list.isAnimating(0.5));
        QVERIFY(!list.isAnimating(long_after));
        QCOMPARE(list.poses(long_after).front().scale, 1.0);
    }

    // The first of three leaves: the others slide into its place with the change's motion, while it is
    // drawn on top of them until it has gone.
    void theOthersSlideIntoPlace()
    {
        ListTransitions list(styles::launcherBalls);
        const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
        list.update({itemAt(a, 0), itemAt(b, 100), itemAt(c, 200)}, 0, std::nullopt);
        // Ball a is missing from the new list, b goes from 100 to 0 and c from 200 to 100. At 1.06
        // s, halfway through the fade, they are expected at 50 and 150, while a stays at 0 as it
        // leaves.
        list.update({itemAt(b, 0), itemAt(c, 100)}, 1, fade);

        const std::vector<ListItemPose> middle = list.poses(1 + halfway);
        QCOMPARE(keysOf(middle), (QStringList{b, c, a}));
        QVERIFY(close(poseOf(middle, b)->frame.center().x(), 50));
        QVERIFY(close(poseOf(middle, c)->frame.center().x(), 150));
        QVERIFY(close(poseOf(middle, a)->frame.center().x(), 0));
        QVERIFY(poseOf(middle, a)->leaving);

        const std::vector<ListItemPose> end = list.poses(2);
        QCOMPARE(keysOf(end), (QStringList{b, c}));
        QCOMPARE(poseOf(end, b)->frame, itemAt(b, 0).frame);
        // Asking for poses leaves out an item that has gone but does not forget it: a is still
        // tracked at 2 s. Only prune() drops it, which brings the count from 3 to 2.
        QCOMPARE(list.trackedCount(), 3);
        list.prune(2);
        QCOMPARE(list.trackedCount(), 2);
        QVERIFY(!list.isAnimating(2));
    }

    // A new order moves every item to its new place; the turn of a tilted item follows too.
    void aNewOrderMovesEveryItem()
    {
        ListTransitions list(styles::magnets);
        ListItem first = itemAt(QStringLiteral("first"), 0);
        ListItem second = itemAt(QStringLiteral("second"), 100);
        second.rotation = -8;
        list.update({first, second}, 0, std::nullopt);
        ListItem secondAhead = itemAt(QStringLiteral("second"), 0);
        secondAhead.rotation = 4;
        // The items swap places, so halfway both centres are at 50; the turn goes from -8 to 4 and
        // stands at -2. The drawing order is that of the new list from the start, not only once
        // the items have arrived.
        list.update({secondAhead, itemAt(QStringLiteral("first"), 100)}, 0, fade);
        const std::vector<ListItemPose> middle = list.poses(halfway);
        QCOMPARE(keysOf(middle), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
        QVERIFY(close(middle[0].frame.center().x(), 50));
        QVERIFY(close(middle[0].rotation, -2));
        QVERIFY(close(middle[1].frame.center().x(), 50));
        QCOMPARE(list.poses(1)[0].rotation, 4.0);
    }

    // Sent elsewhere in the middle of a spring, an item keeps its place and its speed: no jump, and it goes
    // on a little the way it was going before it turns.
    void aSpringRetargetedMidwayBendsWithoutAJump()
    {
        // The default style is enough here, because the item is in each of the lists and so
        // neither arrives nor leaves.
        ListTransitions list;
        list.update({itemAt(QStringLiteral("m"), 0)}, 0, std::nullopt);
        list.update({itemAt(QStringLiteral("m"), 100)}, 0, spring);
        // Early enough that the item is still on its way to 100 and moving fast. The check of
        // before makes sure of that; at either end the test would prove nothing about the turn.
        constexpr double turn = 0.08;
        const qreal before = list.poses(turn).front().frame.center().x();
        QVERIFY(before > 5 && before < 95);
        list.update({itemAt(QStringLiteral("m"), 0)}, turn, spring);
        // At the moment of the turn the place must be the same before and after the update: the
        // new movement starts from where the item is drawn, not from the old target.
        QCOMPARE(list.poses(turn).front().frame.center().x(), before);
        // The target is now 0, yet 0.01 s later the item is still further toward 100. Only a
        // spring that takes over the speed does this; one started from rest would turn back at
        // once.
        QVERIFY(list.poses(turn + 0.01).front().frame.center().x() > before);
        QVERIFY(close(list.poses(long_after).front().frame.center().x(), 0));
    }

    // Back in the list while it was leaving, a ball returns from where it was, the way it was leaving.
    void aReturnMidwayTurnsBackWithoutAJump()
    {
        ListTransitions list(styles::basinBalls);
        const ListItem ball = itemAt(QStringLiteral("ball"), 50);
        list.update({ball}, 0, std::nullopt);
        list.update({}, 0, fade);
        // Read at 0.06 s of the fade out: scale 1.125 and opacity 0.5. The return is made at this
        // same moment, so the pose after it can be compared directly with this one.
        const ListItemPose leaving = list.poses(halfway).front();
        QVERIFY(close(leaving.scale, 1.125));
        // A fresh arrival of this style would start 140 points higher with opacity 0. The ball
        // must go on from its present scale and opacity instead, and count as part of the list
        // again.
        list.update({ball}, halfway, fade);
        const ListItemPose turned = list.poses(halfway).front();
        QVERIFY(close(turned.scale, leaving.scale) && close(turned.opacity, leaving.opacity));
        QCOMPARE(turned.frame, leaving.frame); // no drop from above
        QVERIFY(!turned.leaving);
        const ListItemPose back = list.poses(1).front();
        QCOMPARE(back.scale, 1.0);
        QCOMPARE(back.opacity, 1.0);
    }

    // A relayout without a motion moves items at once, and an arrival under way goes on.
    void aRelayoutLetsArrivalsGoOn()
    {
        ListTransitions list(styles::magnets);
        list.update({}, 0, std::nullopt);
        list.update({itemAt(QStringLiteral("m"), 50)}, 0, fade);
        // Comes in the middle of the arrival and changes place and size without a motion. The
        // frame must be the new one at once, while the opacity stays at 0.5, so only the place is
        // set and the arrival is not cut short.
        list.update({itemAt(QStringLiteral("m"), 80, 60)}, halfway, std::nullopt);
        const ListItemPose pose = list.poses(halfway).front();
        QCOMPARE(pose.frame, itemAt(QStringLiteral("m"), 80, 60).frame);
        QVERIFY(close(pose.opacity, 0.5));
        QVERIFY(list.isAnimating(halfway));
        // The arrival ends 0.12 s after it began, so the relayout at 0.06 s did not start it
        // again.
        QCOMPARE(list.poses(0.12).front().opacity, 1.0);
    }

    // Lists of keys one after another (the first at rest, each later one with the fade, the second at 1 s and
    // a third halfway through its fade), and what is drawn halfway through the second's fade: each item in
    // drawing order, marked "+" while it fades in, "-" when it is leaving and ">" while it slides to its new
    // place. An item stands at 100 points times its place in its list.
    void keyedChangesGiveTheirTransitions_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third"); // "=": none
        QTest::addColumn<QString>("drawn");
        QTest::newRow("nothing changes") << "a b c"
                                         << "a b c"
                                         << "="
                                         << "a b c";
        QTest::newRow("one comes at the end") << "a b"
                                              << "a b c"
                                              << "="
                                              << "a b c+";
        QTest::newRow("one comes at the front") << "b c"
                                                << "a b c"
                                                << "="
                                                << "a+ b> c>";
        // c goes from 200 to 100 to close the gap. The leaving b comes after the whole list, not
        // between its old neighbours.
        QTest::newRow("one in the middle goes") << "a b c"
                                                << "a c"
                                                << "="
                                                << "a c> b-";
        QTest::newRow("all replaced") << "a b"
                                      << "c d"
                                      << "="
                                      << "c+ d+ a- b-";
        // b is at 100 in both lists and so gets no mark, while a and c change ends.
        QTest::newRow("reversed") << "a b c"
                                  << "c b a"
                                  << "="
                                  << "c> b a>";
        QTest::newRow("from nothing") << ""
                                      << "a b"
                                      << "="
                                      << "a+ b+";
        QTest::newRow("to nothing") << "a b"
                                    << ""
                                    << "="
                                    << "a- b-";
        // The second a is not marked "+", so it does not fade in as a new item; it is drawn away
        // from its own place at 100, hence the ">".
        QTest::newRow("a key twice: both follow the first") << "a"
                                                            << "a a"
                                                            << "="
                                                            << "a a>";
        QTest::newRow("a key twice, once less: the later goes") << "a a"
                                                                << "a"
                                                                << "="
                                                                << "a a-";
        // b comes back at 1.06 s with opacity 0.5, so it is read as fading in and no longer as
        // leaving.
        QTest::newRow("back while leaving") << "a b"
                                            << "a"
                                            << "a b"
                                            << "a b+";
        QTest::newRow("gone again while arriving") << "a"
                                                   << "a b"
                                                   << "a"
                                                   << "a b-";
        // k2 is third in both lists and stays at 200; the others that remain change places around
        // it. k3 stands last because it is leaving.
        QTest::newRow("one leaves, the rest turn round") << "k0 k1 k2 k3 k4 k5"
                                                         << "k5 k4 k2 k1 k0"
                                                         << "="
                                                         << "k5> k4> k2 k1> k0> k3-";
        // The third list comes in at the moment that is looked at: d is at the very start of its
        // fade, and a has not yet left 0 for 100. b and c, leaving since the second list, keep
        // their order behind it.
        QTest::newRow("leaving ones stay behind the list") << "a b c"
                                                           << "a"
                                                           << "d a"
                                                           << "d+ a> b- c-";
    }

    // Turns each pose into its key and a mark and compares the whole row as one string, so order,
    // number and state of the items are checked together.
    void keyedChangesGiveTheirTransitions()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, third);
        QFETCH(QString, drawn);
        const auto itemsOf = [](const QString& keys) {
            std::vector<ListItem> items;
            // The size is read before the item is added, so the first key stands at 0, the second
            // at 100 and so on. Skipping empty parts makes an empty string an empty list rather
            // than one item without a key.
            for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                items.push_back(itemAt(key, 100 * qreal(items.size())));
            return items;
        };
        ListTransitions list(styles::fading);
        list.update(itemsOf(first), 0, std::nullopt);
        list.update(itemsOf(second), 1, fade);
        const double seen = 1 + halfway;
        // A third list is put in at the moment that is looked at, so the poses show the turn
        // itself and not a later state.
        if (third != QStringLiteral("="))
            list.update(itemsOf(third), seen, fade);
        // Where each item is bound for: the last list's place of its key's first item.
        const std::vector<ListItem> last = itemsOf(third != QStringLiteral("=") ? third : second);
        QStringList marked;
        std::vector<ListItemPose> poses = list.poses(seen);
        // The order of the cases matters: a leaving item is also partly transparent, so it must be
        // tested first, and an item that fades in is not looked at for sliding. The comparison by
        // index works because the poses begin with the list's items in their order and the leaving
        // ones follow; the size check keeps the index within the list.
        for (size_t i = 0; i < poses.size(); ++i) {
            const ListItemPose& pose = poses[i];
            QString mark;
            if (pose.leaving)
                mark = QStringLiteral("-");
            else if (pose.opacity < 1)
                mark = QStringLiteral("+");
            else if (i < last.size() && pose.frame != last[i].frame)
                mark = QStringLiteral(">");
            marked << pose.key + mark;
        }
        QCOMPARE(marked.join(QLatin1Char(' ')), drawn);
    }

    void hitsTheTopmostItemInTheList_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("key"); // empty: none
        // The low item covers 20 to 60 across. The high one, centred at 70 and turned by 45
        // degrees, is a diamond that reaches about 28.3 from its centre, so from about 41.7, and
        // does not cover 30.
        QTest::newRow("the lower one alone") << QPointF(30, 50) << QStringLiteral("low");
        QTest::newRow("where both lie: the upper") << QPointF(60, 50) << QStringLiteral("high");
        // Inside the unturned square, which covers 50 to 90 across and 30 to 70 down, but outside
        // the diamond: 19 + 20 = 39 is more than 28.3. So the hit test must take the turn into
        // account.
        QTest::newRow("in the turned corner of the upper") << QPointF(89, 70) << QString();
        QTest::newRow("a leaving item takes no clicks") << QPointF(200, 50) << QString();
        QTest::newRow("nothing there") << QPointF(60, 150) << QString();
    }

    void hitsTheTopmostItemInTheList()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, key);
        ListTransitions list(styles::magnets);
        ListItem high = itemAt(QStringLiteral("high"), 70);
        high.rotation = 45;
        list.update({itemAt(QStringLiteral("low"), 40), high, itemAt(QStringLiteral("gone"), 200)}, 0,
                    std::nullopt);
        list.update({itemAt(QStringLiteral("low"), 40), high}, 1, fade);
        // Asked halfway through the fade, while the item at 200 is still drawn but already
        // leaving; later its row would say nothing about leaving items.
        const std::optional<QString> hit = list.keyAt(point, 1 + halfway);
        QCOMPARE(hit.value_or(QString()), key);
    }

    // The centre (30, 40) must stay where it is. The corner (10, 20) lies at (-20, -20) from it,
    // at (-10, -10) after the scale, and at (10, -10) after a quarter turn clockwise on the
    // screen, which gives (40, 30).
    void poseTransformScalesAndTurnsAboutTheCentre()
    {
        ListItemPose pose;
        pose.frame = QRectF(10, 20, 40, 40);
        pose.scale = 0.5;
        pose.rotation = 90;
        const QTransform t = pose.transform();
        QCOMPARE(t.map(QPointF(30, 40)), QPointF(30, 40));
        const QPointF corner = t.map(QPointF(10, 20));
        QVERIFY(close(corner.x(), 40) && close(corner.y(), 30));
    }

    // The helper runs the transitions on the frame clock while they move, then lets the clock stop.
    void theAnimatorTicksOnlyWhileSomethingMoves()
    {
        kittest::ManualClock manual;
        QWidget owner;
        owner.resize(200, 100);
        owner.show();
        // Declared after the clock and the widget it points to, so it is destroyed before them.
        ListTransitionAnimator animator(&owner, styles::magnets, &manual.clock);
        int changes = 0;
        animator.setOnChange([&] { ++changes; });
        animator.setItems({itemAt(QStringLiteral("m"), 50)}, std::nullopt);
        // Items set without a motion are at rest at once, so the animator must not ask the clock
        // for frames.
        QCOMPARE(manual.clock.registeredCount(), 0);
        QVERIFY(!animator.isAnimating());

        animator.setItems({itemAt(QStringLiteral("m"), 50), itemAt(QStringLiteral("n"), 120)}, spring);
        QCOMPARE(manual.clock.registeredCount(), 1);
        QCOMPARE(poseOf(animator.poses(), QStringLiteral("n"))->scale, 0.4);
        const int before = changes;
        // Frames come only from these calls. The first run must report changes and let n grow; the
        // second goes past the end of the spring, after which the animator must have left the
        // clock by itself.
        manual.run(0.1);
        QVERIFY(changes > before);
        QVERIFY(poseOf(animator.poses(), QStringLiteral("n"))->scale > 0.4);
        manual.run(2);
        QCOMPARE(manual.clock.registeredCount(), 0);
        QCOMPARE(poseOf(animator.poses(), QStringLiteral("n"))->scale, 1.0);
        QCOMPARE(animator.keyAt(QPointF(120, 50)).value_or(QString()), QStringLiteral("n"));
    }

    void theAnimatorReadsReducedMotionFromTheKit()
    {
        SystemAppearance appearance;
        appearance.reduceMotion = true;
        KitEnvironment::shared().setAppearance(appearance);
        kittest::ManualClock manual;
        QWidget owner;
        ListTransitionAnimator animator(&owner, styles::basinBalls, &manual.clock);
        animator.setItems({}, std::nullopt);
        // Asks for the spring and does not mention reduced motion, so the animator has to take
        // that setting from the shared environment. One frame of 0.06 s then shows half opacity at
        // the final place, without the drop from above.
        animator.setItems({itemAt(QStringLiteral("ball"), 50)}, spring);
        manual.frame(halfway);
        const ListItemPose pose = animator.poses().front();
        QCOMPARE(pose.frame, itemAt(QStringLiteral("ball"), 50).frame);
        QVERIFY(close(pose.opacity, 0.5));
    }

    void theAnimatorLetsGoOfTheClockWhenDestroyed()
    {
        kittest::ManualClock manual;
        QWidget owner;
        owner.show();
        {
            // The inner scope destroys the animator in the middle of its spring, while it is still
            // registered and the clock and the widget live on.
            ListTransitionAnimator animator(&owner, styles::magnets, &manual.clock);
            animator.setItems({}, std::nullopt);
            animator.setItems({itemAt(QStringLiteral("m"), 50)}, spring);
            QCOMPARE(manual.clock.registeredCount(), 1);
        }
        QCOMPARE(manual.clock.registeredCount(), 0);
        // Runs frames after the animator is gone: a registration left behind would call into a
        // destroyed object here.
        manual.run(0.1);
    }
};

// Supplies main() with the application object that the widgets above need. The moc file is
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestKitLists)
#include "tst_kitlists.moc"
