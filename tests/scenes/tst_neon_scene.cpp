// The neon-jackpot machine drawn offscreen at twice the pixels, light and dark, at fixed poses, with probes
// at the points its layers put things: bulbs, knob, the wind ring's lead dot, the porthole capsule, the
// landing.
#include "SceneTestSupport.h"

#include "kit/Shapes.h"

#include "scenes/families/ZuvballCounter.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/neon/ZuvballNeonJackpotScene.h"
#include "scenes/neon/ZuvballNeonPalette.h"

#include "kit/ZuvType.h"

#include <QApplication>
#include <QLineF>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

using namespace scenetest;

class TestNeonScene : public QObject
{
    Q_OBJECT

private:
    ZuvballNeonJackpotScene m_scene;

private Q_SLOTS:
    // --- The neon layers' rules ---

    void bulbsSitOnTheArch_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("center");
        QTest::newRow("0") << 0 << QPointF(41.00, 114.33);
        QTest::newRow("1") << 1 << QPointF(61.14, 79.44);
        QTest::newRow("2") << 2 << QPointF(92.00, 53.54);
        QTest::newRow("3") << 3 << QPointF(129.86, 39.76);
        QTest::newRow("4") << 4 << QPointF(170.14, 39.76);
        QTest::newRow("5") << 5 << QPointF(208.00, 53.54);
        QTest::newRow("6") << 6 << QPointF(238.86, 79.44);
        QTest::newRow("7") << 7 << QPointF(259.00, 114.33);
        QTest::newRow("below the range: bulb 0") << -3 << QPointF(41.00, 114.33);
        QTest::newRow("above the range: bulb 7") << 12 << QPointF(259.00, 114.33);
    }
    void bulbsSitOnTheArch()
    {
        QFETCH(int, index);
        QFETCH(QPointF, center);
        const QPointF actual = zuvball_neon::bulbCenter(index);
        QVERIFY2(close(actual, center, 0.005), qPrintable(describePoint(actual)));
        // Mirrored about x = 150.
        const QPointF mirror = zuvball_neon::bulbCenter(7 - std::clamp(index, 0, 7));
        QVERIFY(std::abs(mirror.x() - (300 - actual.x())) < 1e-9 && std::abs(mirror.y() - actual.y()) < 1e-9);
    }

    void bulbTints_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("bright");
        QTest::addColumn<QColor>("deep");
        const QColor pinkBright = zuvballColor(1.0, 0.45, 0.68);
        const QColor pinkDeep = zuvballColor(0.72, 0.10, 0.42);
        for (int i : {0, 3, 6})
            QTest::addRow("%d gold", i) << i << Neon::gold << Neon::goldDeep;
        for (int i : {1, 4, 7})
            QTest::addRow("%d pink", i) << i << pinkBright << pinkDeep;
        for (int i : {2, 5, -1, -2})
            QTest::addRow("%d aqua", i) << i << Neon::aqua << Neon::aquaDeep;
    }
    void bulbTints()
    {
        QFETCH(int, index);
        QFETCH(QColor, bright);
        QFETCH(QColor, deep);
        const Neon::BulbTint tint = Neon::bulbTint(index);
        QCOMPARE(tint.bright, bright);
        QCOMPARE(tint.deep, deep);
    }

    void pinwheelHasEightHardSectors()
    {
        const QGradientStops stops = Neon::pinwheelStops();
        QCOMPARE(stops.size(), qsizetype(16));
        QCOMPARE(stops.front(), QGradientStop(0, Neon::hotPink));
        QCOMPARE(stops.back(), QGradientStop(1, Neon::cream));
        QCOMPARE(stops[1], QGradientStop(0.125, Neon::hotPink));
        QCOMPARE(stops[2], QGradientStop(0.125, Neon::cream));
        const QList<ZuvballSector> sectors = zuvballHardSectors(stops);
        QCOMPARE(sectors.size(), qsizetype(8));
        for (int k = 0; k < 8; ++k)
            QCOMPARE(sectors[k],
                     (ZuvballSector{k / 8.0, (k + 1) / 8.0, k % 2 == 0 ? Neon::hotPink : Neon::cream}));
        // Stops of any other kind make no sectors.
        QVERIFY(zuvballHardSectors({{0, Neon::gold}, {1, Neon::aqua}}).isEmpty());
    }

    void heartShape()
    {
        const QPainterPath heart = zuvballNeonHeartShape(QRectF(0, 0, 100, 100));
        QCOMPARE(heart.elementCount(), 13);
        QCOMPARE(QPointF(heart.elementAt(0)), QPointF(50, 100));
        QCOMPARE(QPointF(heart.elementAt(3)), QPointF(0, 35));
        QCOMPARE(QPointF(heart.elementAt(6)), QPointF(50, 20));
        QCOMPARE(QPointF(heart.elementAt(9)), QPointF(100, 35));
        QCOMPARE(QPointF(heart.elementAt(12)), QPointF(50, 100));
        // Symmetric about x = 50: the mirrored path covers the same points.
        const QPainterPath mirrored = QTransform(-1, 0, 0, 1, 100, 0).map(heart);
        for (const QPointF& p : {QPointF(20, 40), QPointF(50, 70), QPointF(50, 15), QPointF(30, 12)})
            QCOMPARE(heart.contains(p), mirrored.contains(p));
        QVERIFY(heart.contains(QPointF(50, 60)));
        QVERIFY(!heart.contains(QPointF(50, 10)));
        // Drawn at its rect's origin; a zero rect is a point.
        QCOMPARE(QPointF(zuvballNeonHeartShape(QRectF(10, 20, 100, 100)).elementAt(0)), QPointF(60, 120));
        QCOMPARE(zuvballNeonHeartShape(QRectF(5, 5, 0, 0)).boundingRect(), QRectF(5, 5, 0, 0));
    }

    void marqueeArcIsAnOpenArch()
    {
        const QPainterPath arch = zuvballNeonMarqueeArc(QRectF(0, 0, 232, 116));
        const double r = 116;
        const double pi = std::numbers::pi;
        const QPointF start = arch.pointAtPercent(0);
        const QPointF top = arch.pointAtPercent(0.5);
        const QPointF end = arch.pointAtPercent(1);
        // The painter draws arcs as Bézier curves, a few hundredths of a unit off the true circle.
        constexpr double onCurve = 0.05;
        QVERIFY(std::abs(start.x() - (116 + r * std::cos(200 * pi / 180))) < onCurve);
        QVERIFY(std::abs(start.y() - (116 + r * std::sin(200 * pi / 180))) < onCurve);
        QVERIFY(std::abs(top.x() - 116) < onCurve && std::abs(top.y()) < onCurve);
        QVERIFY(std::abs(end.x() - (116 + r * std::cos(340 * pi / 180))) < onCurve);
        QVERIFY(std::abs(end.y() - start.y()) < onCurve);
        QVERIFY(start != end);
        QVERIFY(zuvballNeonMarqueeArc(QRectF()).boundingRect().isEmpty());
    }

    void portholeCapsuleTravelsWithTheWind_data()
    {
        QTest::addColumn<double>("wind");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("at rest: the top") << 0.0 << QPointF(0, -16.5);
        QTest::newRow("0.3: three o'clock") << 0.3 << QPointF(16.5, 0);
        QTest::newRow("0.5") << 0.5 << QPointF(8.25, 14.289);
        QTest::newRow("full") << 1.0 << QPointF(-14.289, -8.25);
    }
    void portholeCapsuleTravelsWithTheWind()
    {
        QFETCH(double, wind);
        QFETCH(QPointF, offset);
        const QPointF actual = zuvball_neon::portholeCapsuleOffset(wind);
        QVERIFY2(std::abs(actual.x() - offset.x()) < 1e-3 && std::abs(actual.y() - offset.y()) < 1e-3,
                 qPrintable(QStringLiteral("(%1, %2)").arg(actual.x()).arg(actual.y())));
    }

    void glintSweepsAcross()
    {
        QCOMPARE(zuvball_neon::glintOffset(0), -105.0);
        QCOMPARE(zuvball_neon::glintOffset(0.5), 0.0);
        QCOMPARE(zuvball_neon::glintOffset(1), 105.0);
    }

    void sparkleIntensity_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<double>("intensity");
        QTest::newRow("at rest") << ZuvballSceneInputs{} << 0.0;
        ZuvballSceneInputs spinning;
        spinning.pose.crankSpeed = -210;
        QTest::newRow("half speed") << spinning << 0.4;
        ZuvballSceneInputs glinting;
        glinting.attract.glintProgress = 0.5;
        QTest::newRow("glint at its middle") << glinting << 0.7;
        ZuvballSceneInputs glintStart;
        glintStart.attract.glintProgress = 0;
        QTest::newRow("glint at its start") << glintStart << 0.0;
        ZuvballSceneInputs party;
        party.pose.crankSpeed = 420;
        party.pose.celebrationPhase = 1;
        QTest::newRow("fast and celebrating: clamped") << party << 1.0;
        ZuvballSceneInputs reveal;
        reveal.pose.dispense = ZuvballDispenseChoreography::Pose{};
        reveal.pose.dispense->sparklePhase = 1;
        QTest::newRow("reveal alone: clamped") << reveal << 1.0;
        ZuvballSceneInputs halfParty;
        halfParty.pose.celebrationPhase = 0.5;
        QTest::newRow("half a celebration") << halfParty << 0.25;
    }
    void sparkleIntensity()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(double, intensity);
        QVERIFY(std::abs(zuvball_neon::sparkleIntensity(inputs) - intensity) < 1e-12);
    }

    void sparklesNeverVanish()
    {
        const auto still = zuvball_neon::sparkles(ZuvballSceneInputs{}, QPointF(150, 118));
        QCOMPARE(still[0].center, QPointF(112, 84));
        QCOMPARE(still[0].radius, 5.0);
        for (const auto& sparkle : still)
            QVERIFY(std::abs(sparkle.opacity - 0.28) < 1e-12);
        // A glint at its middle adds 0.7 and shifts every twinkle by 3 radians.
        ZuvballSceneInputs glinting;
        glinting.attract.glintProgress = 0.5;
        const auto lit = zuvball_neon::sparkles(glinting, QPointF(150, 118));
        const double intensity = 0.7;
        QVERIFY(std::abs(lit[1].radius - 6.5 * (1 + 0.35 * intensity)) < 1e-12);
        QVERIFY(std::abs(lit[1].opacity - (0.65 * intensity * (0.5 * std::sin(3 + 1.3) + 0.5) + 0.28)) <
                1e-12);
    }

    void sparkleStarPoints()
    {
        const QPainterPath star = starPath(QPointF(10, 20), 4, 10, 3.4);
        QCOMPARE(star.elementCount(), 9);
        const auto at = [&](int k) { return QPointF(star.elementAt(k)); };
        QVERIFY(QLineF(at(0), QPointF(10, 10)).length() < 1e-9);
        QVERIFY(QLineF(at(2), QPointF(20, 20)).length() < 1e-9);
        QVERIFY(QLineF(at(4), QPointF(10, 30)).length() < 1e-9);
        QVERIFY(QLineF(at(1), QPointF(10 + 3.4 * std::cos(-std::numbers::pi / 4),
                                      20 + 3.4 * std::sin(-std::numbers::pi / 4)))
                    .length() < 1e-9);
        QVERIFY(QLineF(at(8), at(0)).length() < 1e-9);
    }

    void globeAndTrayMoveWithTheDispense()
    {
        ZuvballStagePose pose;
        QCOMPARE(zuvball_neon::globeDrop(pose), 0.0);
        pose.dispense = ZuvballDispenseChoreography::Pose{};
        pose.dispense->globeJitter = 1;
        QCOMPARE(zuvball_neon::globeDrop(pose), 2.0);
        QCOMPARE(zuvball_neon::lipScale(0), 1.0);
        QCOMPARE(zuvball_neon::lipScale(1), 1.05);
    }

    void celebrationTintFollowsRarity()
    {
        ZuvballSceneInputs inputs = celebrating(false, true);
        QCOMPARE(zuvballCelebrationMoment(zuvballNeonCelebrationLook(), inputs).tint,
                 std::optional(Neon::gold));
        inputs.celebration->isRare = false;
        QCOMPARE(zuvballCelebrationMoment(zuvballNeonCelebrationLook(), inputs).tint,
                 std::optional(Neon::hotPink));
        inputs.pose.celebrationPhase = 0.25;
        inputs.reduceMotion = true;
        QCOMPARE(zuvballCelebrationMoment(zuvballNeonCelebrationLook(), inputs).pop, 0.5);
    }

    // --- The drawing ---

    void pictures_data() { addPictureRows(); }
    void pictures()
    {
        checkPictures(m_scene, QStringLiteral("neon"), [](const QImage& image, ColorScheme scheme) {
            // The machine covers the middle of the stage in either look.
            const QColor ground = groundColor(scheme);
            QVERIFY(!kittest::near(kittest::pixelAt(image, {150, 272}), ground, 20));
        });
    }

    void bulbsLightByTheRule_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<QList<int>>("lit");
        QTest::newRow("at rest: all dark") << resting() << QList<int>{};
        QTest::newRow("chase step 2") << chasing(2) << QList<int>{2};
        QTest::newRow("chase step 13") << chasing(13) << QList<int>{5};
        QTest::newRow("dispense flash") << dispensing(chasing(2), 0.05) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs glow = resting();
        glow.attract.steadyGlow = true;
        QTest::newRow("steady glow") << glow << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("celebration at 0.5: odd bulbs")
            << celebrating(true, true, 0.5) << QList<int>{1, 3, 5, 7};
        QTest::newRow("celebration at 0.58: even bulbs")
            << celebrating(true, true, 0.58) << QList<int>{0, 2, 4, 6};
    }
    void bulbsLightByTheRule()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(QList<int>, lit);
        const QImage image = renderScene(m_scene, inputs);
        for (int i = 0; i < zuvballMarqueeBulbCount; ++i) {
            // The glass just below the spark: cream and bright when lit, the dim tint over the socket when
            // not.
            const QColor glass = probe(image, zuvball_neon::bulbCenter(i) + QPointF(0.5, 1));
            const bool bright = glass.lightnessF() > 0.62;
            QVERIFY2(bright == lit.contains(i),
                     qPrintable(QStringLiteral("bulb %1 %2").arg(i).arg(kittest::describe(glass))));
        }
    }

    void knobFollowsTheCrank_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("wiggle");
        QTest::addColumn<QPointF>("knob");
        QTest::newRow("at 0") << 0.0 << 0.0 << QPointF(218, 234.96);
        QTest::newRow("at 90") << 90.0 << 0.0 << QPointF(247.04, 264);
        QTest::newRow("wiggled to 180") << 150.0 << 30.0 << QPointF(218, 293.04);
        QTest::newRow("leaning back") << -90.0 << 0.0 << QPointF(188.96, 264);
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
        // The aqua ball, a little right of and below its white spark.
        const QColor ball = probe(image, knob + QPointF(2, 2));
        QVERIFY2(ball.blue() > 200 && ball.green() > 170 && ball.red() < 170,
                 qPrintable(kittest::describe(ball)));
        // The crank's centre keeps its gold jewel whatever the angle.
        QVERIFY(isGoldish(probe(image, zuvball_crank::center + QPointF(-6, -6))));
    }

    void windRingShowsTheWind()
    {
        ZuvballSceneInputs quarter = resting();
        quarter.pose.windProgress = 0.25;
        // In the dark look, where the ground beside the cabinet is far from the dot's cream.
        const QImage image = renderScene(m_scene, quarter, ColorScheme::dark);
        // The lead dot at the arc's end, three o'clock on the ring.
        const QColor dot = probe(image, {272, 264});
        QVERIFY2(dot.red() > 235 && dot.green() > 215 && dot.blue() > 190,
                 qPrintable(kittest::describe(dot)));
        // Filled from twelve to three o'clock; the track shows further on.
        const QPointF upperRight = zuvball_crank::center + QPointF(54 * std::cos(-std::numbers::pi / 4),
                                                                   54 * std::sin(-std::numbers::pi / 4));
        const QPointF lowerLeft = zuvball_crank::center + QPointF(-54 * std::cos(std::numbers::pi / 4),
                                                                  54 * std::sin(std::numbers::pi / 4));
        QVERIFY(probe(image, upperRight).lightnessF() > 0.55);
        QVERIFY(probe(image, lowerLeft).lightnessF() < 0.45);
        // Without the ring, none of it.
        ZuvballSceneInputs hidden = quarter;
        hidden.showWindRing = false;
        const QImage plain = renderScene(m_scene, hidden, ColorScheme::dark);
        QVERIFY(!kittest::near(probe(plain, {272, 264}), dot, 30));
        QVERIFY(!kittest::near(probe(plain, upperRight), probe(image, upperRight), 30));
    }

    void portholeShowsTheWaitingCapsule()
    {
        const QPointF window = zuvball_neon::portholeCenter;
        for (const double wind : {0.0, 0.3, 0.5, 1.0}) {
            ZuvballSceneInputs inputs = resting();
            inputs.pose.windProgress = wind;
            inputs.showWindRing = false;
            const QImage image = renderScene(m_scene, inputs);
            // The capsule's cream body, just below its seam.
            const QColor body =
                probe(image, window + zuvball_neon::portholeCapsuleOffset(wind) + QPointF(0, 3.5));
            QVERIFY2(body.lightnessF() > 0.75, qPrintable(kittest::describe(body)));
        }
        // No capsules: the window's centre and the capsule's place stay dark (a faint dashed ring in
        // between).
        const QImage empty = renderScene(m_scene, ZuvballSceneInputs{});
        QVERIFY(probe(empty, window + QPointF(0, -16.5 + 3.5)).lightnessF() < 0.3);
        QVERIFY(probe(empty, window).lightnessF() < 0.3);
        QVERIFY(probe(empty, window + QPointF(8, 0)).lightnessF() > probe(empty, window).lightnessF());
    }

    void counterShowsTheCapsules_data()
    {
        QTest::addColumn<qint64>("capsules");
        QTest::newRow("none") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("twelve") << qint64(12);
    }
    void counterShowsTheCapsules()
    {
        QFETCH(qint64, capsules);
        // The lamp left of the count: pink when capsules wait, grey when none do.
        const QFont font = zuvFont(13, FontWeight::black, FontDesign::rounded);
        ZuvballSceneInputs inputs = resting();
        inputs.capsules = capsules;
        const QImage image = renderScene(m_scene, inputs);
        const double row = 9 + 4 + zuvballCounterSize(font, capsules).width();
        const QColor lamp = probe(image, zuvball_neon::counterCenter + QPointF(-row / 2 + 4.5, 1));
        if (capsules > 0)
            QVERIFY2(lamp.red() > 190 && lamp.green() < 120, qPrintable(kittest::describe(lamp)));
        else
            QVERIFY2(std::abs(lamp.red() - lamp.blue()) < 12 && lamp.red() > 80,
                     qPrintable(kittest::describe(lamp)));
        // The digits: gold when lit, grey otherwise.
        const QRectF digits(zuvball_neon::counterCenter.x() - row / 2 + 13,
                            zuvball_neon::counterCenter.y() - 6, row - 13, 12);
        const int gold = countWhere(image, digits, isGoldish);
        QVERIFY2(capsules > 0 ? gold > 10 : gold == 0, qPrintable(QString::number(gold)));
        const auto grey = [](const QColor& c) { return c.red() > 100 && std::abs(c.red() - c.blue()) < 10; };
        QVERIFY(capsules > 0 || countWhere(image, digits, grey) > 10);
    }

    // A count past what 32 bits hold shows in full.
    void counterShowsALargeCount()
    {
        const QFont font = zuvFont(13, FontWeight::black, FontDesign::rounded);
        ZuvballSceneInputs inputs = resting();
        inputs.capsules = 12345678901;
        const QImage image = renderScene(m_scene, inputs);
        const double width = zuvballCounterSize(font, inputs.capsules).width();
        QVERIFY(width > zuvballCounterSize(font, 1234567890).width());
        const QRectF lastDigits(zuvball_neon::counterCenter.x() + (9 + 4 + width) / 2 - 20,
                                zuvball_neon::counterCenter.y() - 6, 20, 12);
        QVERIFY(countWhere(image, lastDigits, isGoldish) > 10);
    }

    void mascotGlowsInTheGlobe()
    {
        ZuvballSceneInputs without = resting();
        without.mascotEmoji.reset();
        const QImage with = renderScene(m_scene, resting());
        const QImage plain = renderScene(m_scene, without);
        // Centred up and left of the globe's centre; nothing outside the globe changes.
        const QPointF mascot = zuvball_neon::globeCenter + QPointF(-26, -18);
        const RegionDifference changed =
            differenceAround(with, plain, zuvballCircle(zuvball_neon::globeCenter, 168), 8);
        QVERIFY(changed.inside > 400);
        QCOMPARE(changed.outside, 0);
        QVERIFY(!kittest::near(probe(with, mascot), probe(plain, mascot), 20));
        // An empty text draws nothing but is a mascot still.
        ZuvballSceneInputs blank = resting();
        blank.mascotEmoji = QString();
        QCOMPARE(difference(renderScene(m_scene, blank), plain, 2).largest <= 2, true);
    }

    void dispenseDropsTheCapsuleIntoTheTray()
    {
        const QImage rest = renderScene(m_scene, resting());
        const QImage landed = renderScene(m_scene, dispensing(resting(), 1.0));
        const QImage falling = renderScene(m_scene, dispensing(resting(), 0.4));
        // Landed at (150, 331): the cream body under its seam, where the pink lip shows at rest.
        const QColor body = probe(landed, {150, 336});
        const QColor lip = probe(rest, {150, 336});
        QVERIFY2(body.green() > 180 && body.blue() > 150, qPrintable(kittest::describe(body)));
        QVERIFY2(lip.green() < 170, qPrintable(kittest::describe(lip)));
        // On its way down it is above the tray.
        const double p = ZuvballDispenseChoreography::pose(0.4, false).capsuleProgress;
        const QPointF on = zuvballFallingCapsuleCenter({205, 126, true}, p, false);
        QVERIFY2(probe(falling, on + QPointF(0, 4)).lightnessF() > 0.75,
                 qPrintable(kittest::describe(probe(falling, on + QPointF(0, 4)))));
        QVERIFY(!kittest::near(probe(falling, on + QPointF(0, 4)), probe(rest, on + QPointF(0, 4)), 30));
        // A capsule that is not visible draws nothing, whatever its opacity and place.
        ZuvballSceneInputs hidden = resting();
        hidden.pose.dispense = ZuvballDispenseChoreography::Pose{};
        ZuvballSceneInputs hiddenOnItsWay = hidden;
        hiddenOnItsWay.pose.dispense->capsuleProgress = p;
        QCOMPARE(difference(renderScene(m_scene, hiddenOnItsWay), renderScene(m_scene, hidden), 0).largest,
                 0);
    }

    void celebrationPictures_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("isRare");
        QTest::newRow("rare-new") << true << true;
        QTest::newRow("common-duplicate") << false << false;
    }
    void celebrationPictures()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, isRare);
        for (const double phase : {0.2, 0.6}) {
            ZuvballSceneInputs inputs = celebrating(isNew, isRare, phase);
            inputs.celebration->emoji = QStringLiteral("🐬");
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                QVERIFY(saveArtifact(renderScene(m_scene, inputs, scheme),
                                     QStringLiteral("neon-celebration-%1-%2-%3.png")
                                         .arg(QString::fromLatin1(QTest::currentDataTag()))
                                         .arg(phase)
                                         .arg(kittest::schemeName(scheme))));
        }
    }

    // A rare sticker pops in a gold glow, a common one in hot pink; a first copy gets the "NEW!" badge. Under
    // reduced motion only the emoji with its glow and the badge change the picture.
    void celebrationPopsTheSticker()
    {
        const auto pop = [this](bool isNew, bool isRare) {
            ZuvballSceneInputs inputs = celebrating(isNew, isRare, 0.6);
            inputs.celebration->emoji = QStringLiteral("🐬");
            inputs.reduceMotion = true;
            return renderScene(m_scene, inputs);
        };
        const QImage rareNew = pop(true, true);
        const QImage commonNew = pop(true, false);
        const QImage commonDuplicate = pop(false, false);
        ZuvballSceneInputs none = afterDispense(0.6);
        none.reduceMotion = true;
        const QImage plain = renderScene(m_scene, none);

        // The glow around the emoji: the emoji's own pixels are the same in both, so the gold glow alone
        // makes the rare one greener than the hot-pink common one.
        const QRectF aroundEmoji(125, 258, 50, 46);
        const double greener = meanGreenGain(rareNew, commonNew, aroundEmoji, QRectF());
        QVERIFY2(greener > 6, qPrintable(QString::number(greener)));

        // The badge's coral capsule below the emoji, only for a first copy.
        const auto coral = [](const QColor& c) { return c.red() > 190 && c.green() < 110 && c.blue() < 130; };
        const QRectF badge(125, 300, 50, 30);
        QVERIFY2(countWhere(commonNew, badge, coral) - countWhere(commonDuplicate, badge, coral) > 150,
                 qPrintable(QString::number(countWhere(commonNew, badge, coral))));
        // A duplicate shows its emoji alone, centred on the celebration's centre: nothing changes outside it.
        const QPainterPath emojiOnly = [] {
            QPainterPath box;
            box.addRect(QRectF(108, 255, 84, 84));
            return box;
        }();
        const RegionDifference duplicate = differenceAround(commonDuplicate, plain, emojiOnly, 6);
        QVERIFY(duplicate.inside > 400);
        QCOMPARE(duplicate.outside, 0);
    }

    // An empty turn only wobbles the flap: nothing else of the machine changes.
    void anEmptyTurnWobblesTheFlap()
    {
        ZuvballSceneInputs wobble = resting();
        wobble.pose.dispense = ZuvballDispenseChoreography::Pose{};
        wobble.pose.dispense->flapAngle = 16;
        QPainterPath chute;
        chute.addRect(QRectF(120, 296, 60, 44));
        const RegionDifference changed =
            differenceAround(renderScene(m_scene, wobble), renderScene(m_scene, resting()), chute, 2);
        QVERIFY(changed.inside > 50);
        QCOMPARE(changed.outside, 0);
    }

    // The attract glint sweeps across the glass and stays inside it (the sparkles brighten with it).
    void glintSweepsTheGlass()
    {
        ZuvballSceneInputs glinting = resting();
        glinting.attract.glintProgress = 0.5;
        // The glass, with the half pixel its antialiased edge reaches.
        const QPainterPath glass =
            zuvballCircle(zuvball_neon::globeCenter, 2 * zuvball_neon::globeRadius + 1);
        const RegionDifference middle =
            differenceAround(renderScene(m_scene, glinting), renderScene(m_scene, resting()), glass, 2);
        QVERIFY(middle.inside > 2000);
        QCOMPARE(middle.outside, 0);
        // The band's centre line passes through the globe's centre, brighter there than without it.
        QVERIFY(
            probe(renderScene(m_scene, glinting), zuvball_neon::globeCenter + QPointF(0, 40)).lightnessF() >
            probe(renderScene(m_scene, resting()), zuvball_neon::globeCenter + QPointF(0, 40)).lightnessF());
        // At its start the band lies left of the glass: only a strip of its fading edge shows, at the top and
        // the bottom of the glass's left side.
        glinting.attract.glintProgress = 0;
        const RegionDifference start =
            differenceAround(renderScene(m_scene, glinting), renderScene(m_scene, resting()), glass, 8);
        QVERIFY2(start.inside * 5 < middle.inside,
                 qPrintable(QStringLiteral("%1 against %2").arg(start.inside).arg(middle.inside)));
        QCOMPARE(start.outside, 0);
    }

    void reducedMotionKeepsOnlyThePlainPop()
    {
        ZuvballSceneInputs plain = celebrating(true, true, 0.4);
        plain.pose.dispense.reset();
        ZuvballSceneInputs none = afterDispense(0.4);
        none.pose.dispense.reset();
        const QPainterPath popBox = [] {
            QPainterPath box;
            box.addRect(QRectF(110, 250, 80, 90));
            return box;
        }();
        // Full motion: confetti, starburst and halves reach beyond the emoji and its badge.
        QVERIFY(differenceAround(renderScene(m_scene, plain), renderScene(m_scene, none), popBox, 6).outside >
                100);
        // Reduced motion: only the emoji and the badge.
        plain.reduceMotion = true;
        none.reduceMotion = true;
        const RegionDifference reduced =
            differenceAround(renderScene(m_scene, plain), renderScene(m_scene, none), popBox, 6);
        QVERIFY(reduced.inside > 400);
        QCOMPARE(reduced.outside, 0);
    }

    // The tilt turns the whole machine; under reduced motion nothing outside the globe moves with the speed.
    void tiltOnlyWithoutReducedMotion()
    {
        ZuvballSceneInputs fast = resting();
        fast.pose.crankSpeed = 1600;
        const QPainterPath globe = zuvballCircle(zuvball_neon::globeCenter, 180);
        QVERIFY(
            differenceAround(renderScene(m_scene, fast), renderScene(m_scene, resting()), globe, 12).outside >
            1000);
        fast.reduceMotion = true;
        ZuvballSceneInputs still = resting();
        still.reduceMotion = true;
        const RegionDifference reduced =
            differenceAround(renderScene(m_scene, fast), renderScene(m_scene, still), globe, 2);
        QVERIFY(reduced.inside > 0);
        QCOMPARE(reduced.outside, 0);
    }

    void nonFiniteInputsDrawTheRestingMachine() { checkNonFiniteInputsDrawResting(m_scene); }

    // Cached images draw what drawing every layer afresh draws: a moving part may sit half a device pixel
    // off.
    void keptImagesDrawWhatAFreshDrawDraws_data() { pictures_data(); }
    void keptImagesDrawWhatAFreshDrawDraws()
    {
        checkKeptImagesDrawWhatAFreshDrawDraws(m_scene, QStringLiteral("neon"));
    }
};

QTEST_MAIN(TestNeonScene)
#include "tst_neon_scene.moc"
