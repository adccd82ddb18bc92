// The toy-render machine drawn offscreen at twice the pixels, light and dark, at fixed poses, with probes at
// the points its layers put things: the bulbs on their cord, the knob, the porthole's capsule, the count
// pill, the prize door, the tray lip and the landing; and the toy's own rules and shapes as tables.
#include "SceneTestSupport.h"

#include "kit/Gradients.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/toy/ZuvballToyPalette.h"
#include "scenes/toy/ZuvballToyRenderScene.h"

#include <QApplication>
#include <QLineF>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace scenetest;
namespace Paint = zuvball_toy::Paint;

namespace {

// The three limits keep this apart from gold and the pale tones, which carry more green: red above
// 180 with green below 150 and blue below 160. The comparisons are strict, so a green of exactly
// 150 is already not coral.
bool isCoral(const QColor& c)
{
    return c.red() > 180 && c.green() < 150 && c.blue() < 160;
}

// Takes the inputs by value, so the caller's copy stays as it was and a test can compare the
// changed picture with the resting one. Any dispense pose already in the inputs is replaced by a
// default one before `set` runs, so the result differs from the defaults in just the fields `set`
// writes.
ZuvballSceneInputs withDispense(ZuvballSceneInputs inputs,
                                const std::function<void(ZuvballDispenseChoreography::Pose&)>& set)
{
    // Must come before the dereference below: without this assignment a resting pose may hold no
    // dispense at all.
    inputs.pose.dispense = ZuvballDispenseChoreography::Pose{};
    set(*inputs.pose.dispense);
    return inputs;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in `_data` and calls it once for each
// row. QFETCH finds a column by its name and exact type, so a column renamed or retyped in one of
// the two must change in the other as well. The rule tests call the functions directly; the
// drawing tests render and probe pixels.
class TestToyScene : public QObject
{
    Q_OBJECT

private:
    // Shared by the drawing tests, so what one test draws must not depend on what an earlier one
    // drew: each render passes its whole inputs.
    ZuvballToyRenderScene m_scene;

private Q_SLOTS:
    // --- The toy's rules ---

    void bulbsHangOnTheCord_data()
    {
        // The cord is symmetrical about x = 150, so the x values of mirrored bulbs add up to 300:
        // 41.00 and 259.00 for bulbs 0 and 7, 61.14 and 238.86 for bulbs 1 and 6. The last row
        // asks for index 8, one past the end, and must get bulb 7 rather than a point further
        // along the cord.
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("center");
        QTest::newRow("0") << 0 << QPointF(41.00, 114.33);
        QTest::newRow("1") << 1 << QPointF(61.14, 79.44);
        QTest::newRow("4") << 4 << QPointF(170.14, 39.76);
        QTest::newRow("6") << 6 << QPointF(238.86, 79.44);
        QTest::newRow("7") << 7 << QPointF(259.00, 114.33);
        QTest::newRow("above the range: bulb 7") << 8 << QPointF(259.00, 114.33);
    }
    void bulbsHangOnTheCord()
    {
        QFETCH(int, index);
        QFETCH(QPointF, center);
        const QPointF actual = zuvball_toy::bulbCenter(index);
        // The table is rounded to two decimals, so half a unit of the last digit is the tolerance.
        QVERIFY2(close(actual, center, 0.005), qPrintable(describePoint(actual)));
    }

    void cordOvershootsTheOuterBulbs()
    {
        // The cord's ends lie beyond the outer bulbs: its first point is 3.05 further left and
        // 9.65 lower than bulb 0 at (41.00, 114.33), and its last point mirrors that. Point 20 is
        // the top of the curve at x = 150, so sampling the cord with another number of points
        // moves this index.
        const auto points = zuvball_toy::cordPoints();
        QVERIFY2(close(points.front(), QPointF(37.95, 123.98), 0.005),
                 qPrintable(describePoint(points.front())));
        QVERIFY2(close(points.back(), QPointF(262.05, 123.98), 0.005),
                 qPrintable(describePoint(points.back())));
        QVERIFY(close(points[20], QPointF(150, 38), 1e-9));
    }

    // At full wind the capsule ends upper left (the geometry of 210 degrees), not lower left.
    void portholeCapsuleTravelsWithTheWind_data()
    {
        // The capsule circles (104, 262) at a radius of 16.2, starting at -90 degrees and turning
        // 300 degrees for a wind of 1. With y pointing down, 0.3 gives -90 + 90 = 0 degrees, to
        // the right, and 1.0 gives 210 degrees, (104 - 14.03, 262 - 8.1). The wind is not clamped
        // at 1: 1.2 completes the circle and returns to the top.
        QTest::addColumn<double>("wind");
        QTest::addColumn<QPointF>("center");
        QTest::newRow("at rest: straight above") << 0.0 << QPointF(104, 245.8);
        QTest::newRow("0.25: up and right") << 0.25
                                            << QPointF(104 + 16.2 * std::cos(-std::numbers::pi / 12),
                                                       262 + 16.2 * std::sin(-std::numbers::pi / 12));
        QTest::newRow("0.3: right") << 0.3 << QPointF(120.2, 262);
        QTest::newRow("full: upper left") << 1.0 << QPointF(89.97, 253.9);
        QTest::newRow("1.2: straight above again") << 1.2 << QPointF(104, 245.8);
    }
    void portholeCapsuleTravelsWithTheWind()
    {
        QFETCH(double, wind);
        QFETCH(QPointF, center);
        const QPointF actual = zuvball_toy::portholeCenter + zuvball_toy::portholeCapsuleOffset(wind);
        QVERIFY2(close(actual, center, 0.01), qPrintable(describePoint(actual)));
        // On screen a smaller y is higher, so this holds the capsule above the porthole's centre
        // at full wind. The exact comparison works because the row holds the same literal 1.0.
        if (wind == 1.0)
            QVERIFY(actual.y() < zuvball_toy::portholeCenter.y());
    }

    // The halo's brightening is mostly hidden behind the globe and the cabinet, so it is a rule here.
    void haloFollowsFlashOrCelebration_data()
    {
        // Flash and celebration are not added up: 0.2 and 0.7 give 0.7, not 0.9. The resting row
        // expects 0 with neither of them set, and the last row needs no flash for its 0.4.
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<double>("boost");
        QTest::newRow("at rest") << resting() << 0.0;
        QTest::newRow("flash") << withDispense(resting(), [](auto& d) { d.marqueeFlash = 1; }) << 1.0;
        ZuvballSceneInputs both = withDispense(resting(), [](auto& d) { d.marqueeFlash = 0.2; });
        both.pose.celebrationPhase = 0.7;
        QTest::newRow("the larger of flash and celebration") << both << 0.7;
        QTest::newRow("celebration phase alone") << afterDispense(0.4) << 0.4;
    }
    void haloFollowsFlashOrCelebration()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(double, boost);
        QCOMPARE(zuvball_toy::haloBoost(inputs.pose), boost);
    }

    void trayLipHopsAndSwells()
    {
        // Both parts follow the signed bounce: the scale is 1 + 0.05 times it and the shift 1.6
        // times it, so a bounce of -1 shrinks the lip to 0.95 and moves it the other way. The
        // parentheses round the braced values keep their commas from splitting the macro's
        // arguments.
        QCOMPARE(zuvball_toy::lipPose(0), (zuvball_toy::LipPose{1, 0}));
        QCOMPARE(zuvball_toy::lipPose(1), (zuvball_toy::LipPose{1.05, 1.6}));
        QCOMPARE(zuvball_toy::lipPose(-1), (zuvball_toy::LipPose{0.95, -1.6}));
        ZuvballStagePose pose;
        QCOMPARE(zuvball_toy::globeDrop(pose), 0.0);
        pose.dispense = ZuvballDispenseChoreography::Pose{};
        pose.dispense->globeJitter = -1;
        // A jitter of 1 is worth 2 units of drop and keeps its sign. A pose without a dispense,
        // checked above, must give 0 instead of reading a jitter that isn't there.
        QCOMPARE(zuvball_toy::globeDrop(pose), -2.0);
        QCOMPARE(zuvball_toy::glintOffset(0), -118.75);
        QCOMPARE(zuvball_toy::glintOffset(0.5), 0.0);
    }

    void sparkleBurstPulsesInTurn()
    {
        // QCOMPARE on doubles is relative, so against 0.0 it accepts nothing but zero itself. A
        // pulse that ended at a rounding residue such as 1e-16 would fail here and in the loop at
        // the end of the burst.
        for (const auto& sparkle : zuvball_toy::sparkleBurst(0))
            QCOMPARE(sparkle.pulse, 0.0);
        // u = 0.5 for the first sparkle: its peak; the last has not begun.
        const auto burst = zuvball_toy::sparkleBurst(0.5 / 1.7);
        // A tolerance is needed because 0.5 / 1.7 multiplied by 1.7 again need not be exactly 0.5.
        // The fifth sparkle has to be exactly zero at this moment, so its pulse may not start
        // early or go negative.
        QVERIFY(std::abs(burst[0].pulse - 1) < 1e-12);
        QCOMPARE(burst[4].pulse, 0.0);
        QCOMPARE(burst[0].center, QPointF(110, 314));
        QCOMPARE(burst[4].center, QPointF(150, 272));
        QCOMPARE(burst[1].size, 8.5);
        // At the end every pulse is over.
        for (const auto& sparkle : zuvball_toy::sparkleBurst(1))
            QCOMPARE(sparkle.pulse, 0.0);
    }

    void shapes()
    {
        // The rect is off the origin, so a shape that ignored its position would fail. Element 0
        // is the move to the bottom tip and each cubic curve adds three elements, which puts the
        // curves' ends at 3, 6 and 9. As shares of the rect: the tip at 50% and 98%, the sides at
        // 32% down, the notch at 16% down.
        const QPainterPath heart = zuvballToyHeartShape(QRectF(10, 20, 100, 100));
        QCOMPARE(QPointF(heart.elementAt(0)), QPointF(60, 118));
        QCOMPARE(QPointF(heart.elementAt(3)), QPointF(10, 52));
        QCOMPARE(QPointF(heart.elementAt(6)), QPointF(60, 36));
        QCOMPARE(QPointF(heart.elementAt(9)), QPointF(110, 52));
        // Its lobes' control points lie above the rect, but the curves stay inside it.
        QVERIFY(heart.controlPointRect().top() < 20);
        QVERIFY(heart.boundingRect().top() >= 20);
        QVERIFY(heart.contains(QPointF(60, 80)));
        const QPainterPath sparkle = zuvballToySparkleShape(QRectF(0, 0, 100, 50));
        QCOMPARE(QPointF(sparkle.elementAt(0)), QPointF(50, 0));
        // The painter keeps each quadratic curve as a cubic one: a tip every three elements.
        QCOMPARE(QPointF(sparkle.elementAt(3)), QPointF(100, 25));
        QCOMPARE(QPointF(sparkle.elementAt(6)), QPointF(50, 50));
        QCOMPARE(QPointF(sparkle.elementAt(9)), QPointF(0, 25));
        QVERIFY(sparkle.contains(QPointF(50, 25)));
        // This point is outside the star but inside the ellipse that fills the same rect: it is
        // 0.6 of the half width and 0.6 of the half height from the centre, and 0.36 + 0.36 = 0.72
        // is below 1. A shape with bulging sides would contain it.
        QVERIFY(!sparkle.contains(QPointF(80, 10)));
        // A rect without size must give an empty shape, not an error or a stray point.
        QVERIFY(zuvballToySparkleShape(QRectF(5, 5, 0, 0)).boundingRect().isEmpty());
        // The cradle arc runs under the centre from 52 to 128 degrees, open.
        const QPainterPath cradle = zuvballToyCradleArc(QRectF(0, 0, 196, 196), 52, 128);
        // The angles run clockwise on screen from three o'clock, the opposite sense to
        // QPainterPath's own arcs. The middle of 52 to 128 is 90 degrees, straight down: (98, 98 +
        // 98) = (98, 196). The tolerance of 0.05 leaves room for Qt drawing arcs as Bézier curves.
        const double pi = std::numbers::pi;
        QVERIFY(close(cradle.pointAtPercent(0),
                      QPointF(98 + 98 * std::cos(52 * pi / 180), 98 + 98 * std::sin(52 * pi / 180)), 0.05));
        QVERIFY(close(cradle.pointAtPercent(0.5), QPointF(98, 196), 0.05));
        QVERIFY(close(cradle.pointAtPercent(1),
                      QPointF(98 + 98 * std::cos(128 * pi / 180), 98 + 98 * std::sin(128 * pi / 180)), 0.05));
    }

    void brassGradients()
    {
        const QRectF frame(0, 0, 100, 100);
        // Pale at the start angle, darkest half a turn away.
        const QBrush sweep = Paint::butterscotch(0, frame);
        const auto* conical = static_cast<const QConicalGradient*>(sweep.gradient());
        QVERIFY(conical);
        QCOMPARE(sweep.gradient()->type(), QGradient::ConicalGradient);
        // Seven colours evenly spread are a sixth of a turn apart, so the fourth, goldDeep, falls
        // at 0.5, which is 180 of the 360 degrees. The first and last are both goldPale, so the
        // sweep closes without a seam.
        const QGradientStops stops =
            evenStops({Paint::goldPale, Paint::gold, Paint::goldLight, Paint::goldDeep, Paint::goldLight,
                       Paint::gold, Paint::goldPale});
        QCOMPARE(angularColorAt(stops, 0, 360, 0), Paint::goldPale);
        QCOMPARE(angularColorAt(stops, 0, 360, 180), Paint::goldDeep);
        // The band: the same five stops either way, only the direction differs.
        const QBrush across = Paint::goldBand(false, frame);
        const QBrush down = Paint::goldBand(true, frame);
        QCOMPARE(across.gradient()->stops(), down.gradient()->stops());
        QCOMPARE(across.gradient()->stops().size(), qsizetype(5));
        QCOMPARE(across.gradient()->stops()[2], QGradientStop(0.38, Paint::goldPale));
        const auto* horizontal = static_cast<const QLinearGradient*>(across.gradient());
        const auto* vertical = static_cast<const QLinearGradient*>(down.gradient());
        // Equal y at both ends means the band runs sideways, equal x that it runs down, so `true`
        // is the downward one.
        QCOMPARE(horizontal->finalStop().y(), horizontal->start().y());
        QCOMPARE(vertical->finalStop().x(), vertical->start().x());
    }

    // --- The drawing ---

    void pictures_data() { addPictureRows(); }
    void pictures()
    {
        // The colour scheme is left unnamed because the same limits must hold in light and in
        // dark.
        checkPictures(m_scene, QStringLiteral("toy"), [](const QImage& image, ColorScheme) {
            // The raspberry cabinet's lit face between the globe's cup and the chute, and the brass foot
            // below it.
            const QColor face = probe(image, {150, 245});
            // A failing QVERIFY2 returns from the lambda alone, not from the test: the foot below
            // is then not probed.
            QVERIFY2(isCoral(face), qPrintable(kittest::describe(face)));
            const QColor foot = probe(image, {150, 350});
            QVERIFY2(isGoldish(foot) || (foot.red() > 130 && foot.green() > 80 && foot.blue() < 60),
                     qPrintable(kittest::describe(foot)));
        });
    }

    void bulbsLightByTheRule_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<QList<int>>("lit");
        QTest::newRow("at rest: all dark") << resting() << QList<int>{};
        // Steps wrap round the eight bulbs: 11 modulo 8 is 3.
        QTest::newRow("chase step 11") << chasing(11) << QList<int>{3};
        // The flash outranks the chase: step 2 is still set in the inputs, yet all eight bulbs are
        // lit.
        QTest::newRow("flash") << withDispense(chasing(2), [](auto& d) { d.marqueeFlash = 1; })
                               << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs glow = resting();
        glow.attract.steadyGlow = true;
        QTest::newRow("steady glow") << glow << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        // The odd and even bulbs swap as the phase advances, and 0.5 and 0.58 lie on either side
        // of a swap.
        QTest::newRow("celebration at 0.5: odd bulbs")
            << celebrating(true, true, 0.5) << QList<int>{1, 3, 5, 7};
        QTest::newRow("celebration at 0.58: even bulbs")
            << celebrating(true, true, 0.58) << QList<int>{0, 2, 4, 6};
    }
    void bulbsLightByTheRule()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(QList<int>, lit);
        // Reduced motion draws no confetti, so none can cover a probed bulb in the celebration
        // rows. The chase, the flash and the glow must light the same bulbs under it.
        inputs.reduceMotion = true;
        const QImage image = renderScene(m_scene, inputs);
        for (int i = 0; i < zuvballMarqueeBulbCount; ++i) {
            // The glass right of and below its spark: gold when lit, pale rose when dark.
            const QColor glass = probe(image, zuvball_toy::bulbCenter(i) + QPointF(1.5, 2));
            // The comparison works both ways: a bulb missing from the list fails if it is gold,
            // just as a listed one fails if it isn't.
            QVERIFY2(isGoldish(glass) == lit.contains(i),
                     qPrintable(QStringLiteral("bulb %1 %2").arg(i).arg(kittest::describe(glass))));
        }
    }

    void knobFollowsTheCrank_data()
    {
        // The knob circles (218, 264) at a radius of 28.16, with 0 at the top and positive angles
        // clockwise. Crank angle and wiggle add up: 150 + 30 = 180 puts it at the bottom, (218,
        // 292.16). A negative angle is drawn as it is, -90 to the left.
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("wiggle");
        QTest::addColumn<QPointF>("knob");
        QTest::newRow("at 0") << 0.0 << 0.0 << QPointF(218, 235.84);
        QTest::newRow("at 90") << 90.0 << 0.0 << QPointF(246.16, 264);
        QTest::newRow("wiggled to 180") << 150.0 << 30.0 << QPointF(218, 292.16);
        QTest::newRow("leaning back") << -90.0 << 0.0 << QPointF(189.84, 264);
    }
    void knobFollowsTheCrank()
    {
        QFETCH(double, angle);
        QFETCH(double, wiggle);
        QFETCH(QPointF, knob);
        ZuvballSceneInputs inputs = resting();
        inputs.pose.crankAngle = angle;
        inputs.attract.crankWiggle = wiggle;
        const QImage image = renderScene(m_scene, inputs);
        // The unit vector starts at the crank's centre, so its end minus the centre is a direction
        // of length 1. For the knob at (218, 235.84) that is (0, -1), and the probe 4 units
        // inwards lands on (218, 239.84).
        const QPointF outwards =
            QLineF(zuvball_crank::center, knob).unitVector().p2() - zuvball_crank::center;
        // Towards the crank's centre, away from the knob's glints.
        const QColor ball = probe(image, knob - outwards * 4);
        QVERIFY2(isCoral(ball), qPrintable(kittest::describe(ball)));
    }

    void windRingTurnsGoldWhenCharged()
    {
        ZuvballSceneInputs calm = resting();
        calm.pose.windProgress = 0.5;
        ZuvballSceneInputs charged = resting();
        charged.pose.windProgress = 0.8;
        // Just outside the ring at three o'clock, where only the glow reaches: coral when calm, gold when
        // charged.
        const QPointF beyond = zuvball_crank::center + QPointF(54 + 5, 0);
        const QColor a = probe(renderScene(m_scene, calm, ColorScheme::dark), beyond);
        const QColor b = probe(renderScene(m_scene, charged, ColorScheme::dark), beyond);
        // Green is the channel that separates gold from coral, since both are strong in red. The
        // margin of 15 keeps small rendering differences from counting as the change.
        QVERIFY2(b.green() > a.green() + 15, qPrintable(kittest::describe(a) + kittest::describe(b)));
    }

    void portholeShowsTheNextCapsule()
    {
        for (const double wind : {0.0, 0.3, 1.0}) {
            ZuvballSceneInputs inputs = resting();
            inputs.pose.windProgress = wind;
            inputs.showWindRing = false;
            const QImage image = renderScene(m_scene, inputs);
            // The coral top half of the prize capsule, always uppermost.
            const QPointF capsule = zuvball_toy::portholeCenter + zuvball_toy::portholeCapsuleOffset(wind);
            const QColor top = probe(image, capsule + QPointF(2, -3));
            QVERIFY2(isCoral(top), qPrintable(QString::number(wind) + kittest::describe(top)));
            // The same offsets serve all three winds, so the capsule has to stay upright while it
            // travels: coral above its middle, pale below.
            const QColor bottom = probe(image, capsule + QPointF(2, 4));
            QVERIFY2(bottom.lightnessF() > 0.7,
                     qPrintable(QString::number(wind) + kittest::describe(bottom)));
        }
        // The counterpart of the loop: the slot the capsule takes at rest and the porthole's
        // centre must both be dark here, or the probes above could pass without a capsule.
        const QImage none = renderScene(m_scene, empty());
        const QPointF top = zuvball_toy::portholeCenter + zuvball_toy::portholeCapsuleOffset(0);
        QVERIFY(probe(none, top + QPointF(2, -3)).lightnessF() < 0.3);
        QVERIFY(probe(none, zuvball_toy::portholeCenter).lightnessF() < 0.3);
    }

    void counterShowsTheCapsules_data()
    {
        QTest::addColumn<qint64>("capsules");
        QTest::newRow("none") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("1234") << qint64(1234);
    }
    void counterShowsTheCapsules()
    {
        QFETCH(qint64, capsules);
        ZuvballSceneInputs inputs = resting();
        inputs.capsules = capsules;
        const QImage image = renderScene(m_scene, inputs);
        QVERIFY(saveArtifact(image, QStringLiteral("toy-counter-%1.png").arg(capsules)));
        const QRectF digits(zuvball_toy::counterCenter.x() - 14, zuvball_toy::counterCenter.y() - 6, 28, 12);
        // Coral digits, redder than the brass rim's deepest tone.
        const int coral = countWhere(image, digits, [](const QColor& c) {
            return c.red() > 200 && c.green() < 130 && c.blue() < 140;
        });
        // For 0 not one coral pixel is allowed, yet the digit must not vanish: the check below
        // asks for more than 10 dull ones. That check is skipped when there are capsules.
        QVERIFY2(capsules > 0 ? coral > 10 : coral == 0, qPrintable(QString::number(coral)));
        // The dull rose of an unlit 0.
        const auto dull = [](const QColor& c) {
            return c.red() < 200 && c.red() > 120 && c.red() - c.green() < 40;
        };
        QVERIFY(capsules > 0 || countWhere(image, digits, dull) > 10);
    }

    void mascotSitsLowOnTheLeft()
    {
        ZuvballSceneInputs without = resting();
        without.mascotEmoji.reset();
        const QImage with = renderScene(m_scene, resting());
        const QImage plain = renderScene(m_scene, without);
        // The circle is one unit wider than the marbles' clip, which leaves room for its soft
        // edge. No change outside it shows that the mascot is clipped with the marbles.
        const RegionDifference changed = differenceAround(
            with, plain, zuvballCircle(zuvball_toy::globeCenter, zuvball_toy::marbleClipDiameter + 1), 8);
        QVERIFY(changed.inside > 400);
        QCOMPARE(changed.outside, 0);
        const QPointF mascot = zuvball_toy::globeCenter + QPointF(-25, 30);
        QVERIFY(!kittest::near(probe(with, mascot), probe(plain, mascot), 20));
    }

    // Under reduced motion the marbles stand on their slots whatever the crank, the jitter or the hop; only
    // the mascot still pulses.
    void reducedMotionStillsTheMarbles()
    {
        ZuvballSceneInputs still = resting();
        still.reduceMotion = true;
        // Copied from `still`, so the two differ in just the three fields set below, and whatever
        // changes in the picture comes from those.
        ZuvballSceneInputs busy = still;
        busy.pose.crankSpeed = 900;
        busy.pose.stirPhase = 0.4;
        busy.attract.hoppingBall = 3;
        // A box of 70 by 70 round the mascot's place, the globe's centre (150, 115) moved by (-25,
        // 30), so the pulse may change pixels here and nowhere else.
        const QPainterPath mascot = box(QRectF(150 - 25 - 35, 115 + 30 - 35, 70, 70));
        const RegionDifference changed =
            differenceAround(renderScene(m_scene, busy), renderScene(m_scene, still), mascot, 2);
        QVERIFY(changed.inside > 50);
        QCOMPARE(changed.outside, 0);
        // Without reduced motion they wobble.
        busy.reduceMotion = false;
        still.reduceMotion = false;
        // With the crank stopped in both, the wobble must come from the stir phase and the hopping
        // ball, which are still set.
        busy.pose.crankSpeed = 0;
        QVERIFY(differenceAround(renderScene(m_scene, busy), renderScene(m_scene, still), mascot, 2).outside >
                100);
    }

    void dispenseDropsTheCapsuleBehindTheLip()
    {
        const QImage rest = renderScene(m_scene, resting());
        const QImage landed = renderScene(m_scene, dispensing(resting(), 1.3));
        QVERIFY(saveArtifact(landed, QStringLiteral("toy-landed.png")));
        // Landed at (150, 331): its white highlight shows over the door, its lower half behind the gold lip.
        const QPointF highlight(150 - 0.18 * 24, 331 - 0.24 * 24);
        // The highlight is at (145.68, 325.24). The limits for the two pictures, above 0.8 and
        // below 0.75, don't overlap, so the brightness has to come from the landed capsule and not
        // from the door.
        QVERIFY2(probe(landed, highlight).lightnessF() > 0.8,
                 qPrintable(kittest::describe(probe(landed, highlight))));
        QVERIFY(probe(rest, highlight).lightnessF() < 0.75);
        QVERIFY(isGoldish(probe(landed, {150, 338})) == isGoldish(probe(rest, {150, 338})));
        // Under reduced motion the capsule falls straight.
        QCOMPARE(zuvballFallingCapsuleCenter(zuvballToyCapsuleLook().path, 0.5, true), QPointF(150, 271.5));
        // Halfway down, the capsule has swayed 3 units left of the straight fall at x = 150.
        QCOMPARE(zuvballFallingCapsuleCenter(zuvballToyCapsuleLook().path, 0.5, false).x(), 147.0);
    }

    // An empty turn only wobbles the door: nothing else of the toy changes.
    void anEmptyTurnWobblesTheDoor()
    {
        // The other fields of the default dispense pose must draw as at rest, so this also fails
        // if a pose with no capsule under way shows one.
        const ZuvballSceneInputs wobble = withDispense(resting(), [](auto& d) { d.flapAngle = 16; });
        const RegionDifference changed = differenceAround(
            renderScene(m_scene, wobble), renderScene(m_scene, resting()), box(QRectF(125, 300, 50, 40)), 2);
        QVERIFY(changed.inside > 50);
        QCOMPARE(changed.outside, 0);
    }

    void landingHopsTheLipAndShakesTheGlobe()
    {
        const ZuvballSceneInputs bounce = withDispense(resting(), [](auto& d) { d.trayBounce = 1; });
        const RegionDifference hop = differenceAround(
            renderScene(m_scene, bounce), renderScene(m_scene, resting()), box(QRectF(90, 325, 120, 25)), 4);
        QVERIFY(hop.inside > 100);
        QCOMPARE(hop.outside, 0);
        const ZuvballSceneInputs jolt = withDispense(resting(), [](auto& d) { d.globeJitter = 1; });
        // A jitter of 1 lowers the globe by 2, so the circle is centred 1 below its resting place,
        // halfway between the two positions. The extra 16 in diameter adds 8 all round.
        const RegionDifference shake = differenceAround(
            renderScene(m_scene, jolt), renderScene(m_scene, resting()),
            zuvballCircle(zuvball_toy::globeCenter + QPointF(0, 1), 2 * zuvball_toy::globeRadius + 16), 4);
        QVERIFY(shake.inside > 1000);
        QCOMPARE(shake.outside, 0);
    }

    void sparkleBurstShowsTheReveal()
    {
        const ZuvballSceneInputs held = dispensing(resting(), 1.3);
        // A copy of the landed pose with one field changed, so the capsule and the door cancel out
        // in the comparison and the burst is what remains. At 0.5 / 1.7 the first sparkle is at
        // its peak, which is why (110, 314) is probed for brightness.
        ZuvballSceneInputs revealing = held;
        revealing.pose.dispense->sparklePhase = 0.5 / 1.7;
        const QImage sparkling = renderScene(m_scene, revealing);
        QVERIFY(saveArtifact(sparkling, QStringLiteral("toy-sparkle-burst.png")));
        const RegionDifference changed =
            differenceAround(sparkling, renderScene(m_scene, held), box(QRectF(95, 260, 110, 75)), 2);
        QVERIFY(changed.inside > 30);
        QCOMPARE(changed.outside, 0);
        QVERIFY(probe(sparkling, {110, 314}).lightnessF() > 0.8);
    }

    void glintSweepsTheGlobe()
    {
        ZuvballSceneInputs glinting = resting();
        // At 0.5 the glint's offset is 0, so it crosses the middle of the globe and changes a
        // large area. Nothing may change beyond the glass.
        glinting.attract.glintProgress = 0.5;
        const QPainterPath glass = zuvballCircle(zuvball_toy::globeCenter, 2 * zuvball_toy::globeRadius + 1);
        const RegionDifference middle =
            differenceAround(renderScene(m_scene, glinting), renderScene(m_scene, resting()), glass, 2);
        QVERIFY(middle.inside > 2000);
        QCOMPARE(middle.outside, 0);
    }

    // A rare sticker's rays and ring are gold, a common one's coral; the emoji glows gold either way.
    void celebrationRaysTakeTheTint()
    {
        const QImage rare = renderScene(m_scene, celebrating(false, true, 0.3));
        const QImage common = renderScene(m_scene, celebrating(false, false, 0.3));
        QVERIFY(saveArtifact(rare, QStringLiteral("toy-celebration-rare.png")));
        QVERIFY(saveArtifact(common, QStringLiteral("toy-celebration-common.png")));
        // Gold has more green than coral, so the mean gain tells the tints apart without depending
        // on where a single ray falls. Both rects are centred on (150, 296).
        const double greener =
            meanGreenGain(rare, common, QRectF(100, 246, 100, 100), QRectF(128, 272, 44, 48));
        QVERIFY2(greener > 2, qPrintable(QString::number(greener)));
        QCOMPARE(
            zuvballConfetti(zuvballToyCelebrationLook().confetti, sticker(true, true).id, 0.3, false).size(),
            size_t(14));
        // Under reduced motion the rays and the ring still show, without confetti or halves.
        ZuvballSceneInputs reduced = celebrating(false, true, 0.3);
        reduced.reduceMotion = true;
        // Dropped before `none` is copied, so neither picture has a dispensed capsule and the
        // celebration is the one difference between them.
        reduced.pose.dispense.reset();
        ZuvballSceneInputs none = reduced;
        none.celebration.reset();
        const RegionDifference shown = differenceAround(
            renderScene(m_scene, reduced), renderScene(m_scene, none), box(QRectF(100, 246, 100, 100)), 6);
        QVERIFY(shown.inside > 400);
        QCOMPARE(shown.outside, 0);
    }

    void nonFiniteInputsDrawTheRestingToy() { checkNonFiniteInputsDrawResting(m_scene); }

    void keptImagesDrawWhatAFreshDrawDraws_data() { addPictureRows(); }
    void keptImagesDrawWhatAFreshDrawDraws()
    {
        // Runs on the same rows as `pictures`, so a pose added there is compared here too.
        checkKeptImagesDrawWhatAFreshDrawDraws(m_scene, QStringLiteral("toy"));
    }
};

// Creates the application object and runs the private slots. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestToyScene)
#include "tst_toy_scene.moc"
