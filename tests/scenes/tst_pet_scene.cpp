// The sticker-pet machine drawn offscreen at twice the pixels, light and dark, at fixed poses, with probes
// at the points its layers put things: the face as the pet cheers up, the crown's beads and charm, the knob,
// the cheek window's capsule, the counter tag, the pouch and the landing; and the pet's own rules as tables.
#include "SceneTestSupport.h"

#include "scenes/ZuvballMachineScene.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/pet/ZuvballStickerPetPalette.h"
#include "scenes/pet/ZuvballStickerPetScene.h"

#include <QApplication>
#include <QLineF>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

using namespace scenetest;
namespace Paint = zuvball_pet::Paint;

namespace {

ZuvballSceneInputs spinning(double speed)
{
    ZuvballSceneInputs inputs = resting();
    inputs.pose.crankSpeed = speed;
    return inputs;
}

bool isInk(const QColor& c)
{
    return c.lightnessF() < 0.3;
}

bool isButter(const QColor& c)
{
    return c.red() > 215 && c.green() > 150 && c.blue() < 170 && c.green() - c.blue() > 60;
}

} // namespace

class TestPetScene : public QObject
{
    Q_OBJECT

private:
    ZuvballStickerPetScene m_scene;

private Q_SLOTS:
    // --- The pet's rules ---

    void happyEnergy_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<double>("energy");
        QTest::newRow("at rest") << ZuvballSceneInputs{} << 0.0;
        QTest::newRow("half speed backwards") << spinning(-260) << 0.5;
        QTest::newRow("520 forwards: full") << spinning(520) << 1.0;
        QTest::newRow("900 backwards: capped") << spinning(-900) << 1.0;
        ZuvballSceneInputs held = celebrating(true, false, 0);
        QTest::newRow("celebration not begun: the speed rule") << held << 0.0;
        ZuvballSceneInputs begun = celebrating(true, false, 0.01);
        QTest::newRow("celebration begun: full at rest") << begun << 1.0;
        ZuvballSceneInputs phaseOnly = afterDispense(0.5);
        phaseOnly.pose.crankSpeed = 130;
        QTest::newRow("a phase without a sticker: the speed rule") << phaseOnly << 0.25;
    }
    void happyEnergy()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(double, energy);
        QCOMPARE(zuvball_pet::happyEnergy(inputs), energy);
    }

    void faceRows_data()
    {
        QTest::addColumn<double>("happy");
        QTest::addColumn<QSizeF>("eye");
        QTest::addColumn<double>("eyeY");
        QTest::addColumn<double>("largeCatch");
        QTest::addColumn<double>("smallCatch");
        QTest::addColumn<double>("blushOpacity");
        QTest::addColumn<double>("blushScale");
        QTest::addColumn<double>("openness");
        QTest::addColumn<double>("smile");
        QTest::addColumn<QSizeF>("mouth");
        QTest::addColumn<double>("mouthOpacity");
        QTest::newRow("0") << 0.0 << QSizeF(23, 27) << 227.0 << 0.95 << 0.7 << 0.3 << 1.0 << 0.0 << 1.0
                           << QSizeF() << 0.0;
        QTest::newRow("0.5") << 0.5 << QSizeF(23, 18) << 225.75 << 0.475 << 0.35 << 0.375 << 1.175 << 0.2857
                             << 0.543 << QSizeF(15.57, 10.29) << 0.457;
        QTest::newRow("1") << 1.0 << QSizeF(23, 9) << 224.5 << 0.0 << 0.0 << 0.45 << 1.35 << 1.0 << 0.0
                           << QSizeF(22, 16) << 1.0;
    }
    void faceRows()
    {
        QFETCH(double, happy);
        const zuvball_pet::Face f = zuvball_pet::face(happy);
        // The table's values are rounded to two or three places.
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.006; };
        QFETCH(QSizeF, eye);
        QVERIFY(near(f.eye.width(), eye.width()) && near(f.eye.height(), eye.height()));
        QFETCH(double, eyeY);
        QVERIFY(near(f.eyeCenterY, eyeY));
        QFETCH(double, largeCatch);
        QFETCH(double, smallCatch);
        QVERIFY(near(f.largeCatchOpacity, largeCatch) && near(f.smallCatchOpacity, smallCatch));
        QFETCH(double, blushOpacity);
        QFETCH(double, blushScale);
        QVERIFY(near(f.blushOpacity, blushOpacity) && near(f.blushScale, blushScale));
        QFETCH(double, openness);
        QVERIFY2(near(f.openness, openness), qPrintable(QString::number(f.openness)));
        QFETCH(double, smile);
        QVERIFY2(near(f.smileOpacity, smile), qPrintable(QString::number(f.smileOpacity)));
        QFETCH(QSizeF, mouth);
        QFETCH(double, mouthOpacity);
        QCOMPARE(f.mouthOpen, !mouth.isEmpty());
        QVERIFY(near(f.mouth.width(), mouth.width()) && near(f.mouth.height(), mouth.height()));
        QVERIFY(near(f.mouthOpacity, mouthOpacity));
        // While the open mouth is there, the smile fades out exactly as it fades in.
        if (f.mouthOpen)
            QVERIFY(near(f.smileOpacity + f.mouthOpacity, 1));
    }

    void mouthOpensPastAThird()
    {
        // Up to h = 0.3 the mouth is shut; it is drawn once m passes 0.05 (h above 0.335).
        QCOMPARE(zuvball_pet::face(0.3).openness, 0.0);
        QVERIFY(!zuvball_pet::face(0.3349).mouthOpen);
        QVERIFY(zuvball_pet::face(0.3351).mouthOpen);
        // Only the smile while m is at most 0.05, already dimmed.
        QVERIFY(std::abs(zuvball_pet::face(0.3349).smileOpacity - 0.92) < 1e-3);
        // From m = 0.625 (h = 0.7375) the smile is gone.
        QVERIFY(zuvball_pet::face(0.7375).smileOpacity <= 1e-9);
        QCOMPARE(zuvball_pet::face(0.7375).mouthOpacity, 1.0);
    }

    void beadsSitOnTheCrown_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("center");
        QTest::newRow("0") << 0 << QPointF(41.00, 114.33);
        QTest::newRow("2") << 2 << QPointF(92.00, 53.54);
        QTest::newRow("3") << 3 << QPointF(129.86, 39.76);
        QTest::newRow("5") << 5 << QPointF(208.00, 53.54);
        QTest::newRow("7") << 7 << QPointF(259.00, 114.33);
        QTest::newRow("below the range: bead 0") << -1 << QPointF(41.00, 114.33);
        QTest::newRow("above the range: bead 7") << 9 << QPointF(259.00, 114.33);
    }
    void beadsSitOnTheCrown()
    {
        QFETCH(int, index);
        QFETCH(QPointF, center);
        const QPointF actual = zuvball_pet::beadCenter(index);
        QVERIFY2(close(actual, center, 0.005), qPrintable(describePoint(actual)));
    }

    void windowCapsuleTravelsWithTheWind_data()
    {
        QTest::addColumn<double>("wind");
        QTest::addColumn<QPointF>("center");
        QTest::newRow("at rest: straight above") << 0.0 << QPointF(104, 246.4);
        QTest::newRow("half: -9 degrees") << 0.5 << QPointF(119.41, 259.56);
        QTest::newRow("full: lower right") << 1.0 << QPointF(108.82, 276.84);
        QTest::newRow("beyond: on along the circle")
            << 2.0
            << QPointF(104 + 15.6 * std::cos(234 * std::numbers::pi / 180),
                       262 + 15.6 * std::sin(234 * std::numbers::pi / 180));
    }
    void windowCapsuleTravelsWithTheWind()
    {
        QFETCH(double, wind);
        QFETCH(QPointF, center);
        const QPointF actual = zuvball_pet::windowCenter + zuvball_pet::windowCapsuleOffset(wind);
        QVERIFY2(close(actual, center, 0.01), qPrintable(describePoint(actual)));
    }

    void charmLightsWithoutTheChase_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<bool>("lit");
        QTest::newRow("at rest") << resting() << false;
        QTest::newRow("chase") << chasing(3) << false;
        ZuvballSceneInputs glow = resting();
        glow.attract.steadyGlow = true;
        QTest::newRow("steady glow") << glow << true;
        QTest::newRow("flash") << dispensing(resting(), 0.05) << true;
        QTest::newRow("celebration phase") << afterDispense(0.3) << true;
        QTest::newRow("dispense without a flash") << dispensing(resting(), 0.3) << false;
    }
    void charmLightsWithoutTheChase()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(bool, lit);
        QCOMPARE(zuvball_pet::charmLit(inputs), lit);
        // The charm is the ninth light, after the eight beads.
        const std::vector<bool> lights = m_scene.lightTargets(inputs);
        QCOMPARE(lights.size(), size_t(9));
        QCOMPARE(bool(lights[8]), lit);
    }

    void pouchAndDomeFollowTheDispense()
    {
        ZuvballStagePose pose;
        QCOMPARE(zuvball_pet::domeDrop(pose), 0.0);
        pose.dispense = ZuvballDispenseChoreography::Pose{};
        pose.dispense->globeJitter = 1;
        QCOMPARE(zuvball_pet::domeDrop(pose), 2.0);
        QCOMPARE(zuvball_pet::pocketScale(0), 1.0);
        QCOMPARE(zuvball_pet::pocketScale(1), 1.05);
        QCOMPARE(zuvball_pet::pocketScale(-1), 0.95);
        QCOMPARE(zuvball_pet::glintOffset(0), -105.0);
        QCOMPARE(zuvball_pet::glintOffset(1), 105.0);
    }

    void revealSparklesGrowAndFadeIn()
    {
        const auto half = zuvball_pet::revealSparkles(0.5);
        QCOMPARE(half[0].center, QPointF(130, 300));
        QCOMPARE(half[1].center, QPointF(150, 285));
        QCOMPARE(half[2].center, QPointF(169, 300));
        QCOMPARE(half[1].size, 11.0);
        QCOMPARE(half[1].color, Paint::coral);
        QCOMPARE(half[2].tilt, 20.0);
        for (const auto& mark : half) {
            QCOMPARE(mark.scale, 0.75);
            QCOMPARE(mark.opacity, 0.5);
        }
        QCOMPARE(zuvball_pet::revealSparkles(1)[0].scale, 1.0);
    }

    void shapes()
    {
        // The heart: from the bottom tip, the notch at 0.2 of the height, symmetric, at its rect's origin.
        const QPainterPath heart = zuvballPetHeartShape(QRectF(10, 20, 100, 100));
        QCOMPARE(QPointF(heart.elementAt(0)), QPointF(60, 120));
        QCOMPARE(QPointF(heart.elementAt(3)), QPointF(10, 55));
        QCOMPARE(QPointF(heart.elementAt(6)), QPointF(60, 40));
        QCOMPARE(QPointF(heart.elementAt(9)), QPointF(110, 55));
        QVERIFY(heart.contains(QPointF(60, 80)));
        QVERIFY(!heart.contains(QPointF(60, 30)));
        const QPainterPath mirrored = QTransform(-1, 0, 0, 1, 120, 0).map(heart);
        for (const QPointF& p : {QPointF(30, 50), QPointF(60, 100), QPointF(45, 35)})
            QCOMPARE(heart.contains(p), mirrored.contains(p));
        // The smile dips to 0.85 of its rect's height; a flat rect makes it a straight line on the top edge.
        const QPainterPath smile = zuvballPetSmileArc(QRectF(0, 0, 19, 8));
        QVERIFY(std::abs(smile.pointAtPercent(0.5).y() - 0.85 * 8) < 1e-6);
        QCOMPARE(smile.pointAtPercent(1), QPointF(19, 0));
        const QPainterPath flat = zuvballPetSmileArc(QRectF(0, 5, 19, 0));
        QCOMPARE(flat.boundingRect().height(), 0.0);
        // The arch runs from 200 degrees over the top (150, 38) to 340 degrees.
        const QPainterPath arch = zuvballPetMarqueeArc(QRectF(34, 22, 232, 132));
        QVERIFY(close(arch.pointAtPercent(0), zuvball_pet::beadCenter(0), 0.05));
        QVERIFY(close(arch.pointAtPercent(0.5), QPointF(150, 38), 0.05));
        QVERIFY(close(arch.pointAtPercent(1), zuvball_pet::beadCenter(7), 0.05));
    }

    // --- The drawing ---

    void pictures_data() { addPictureRows(); }
    void pictures()
    {
        checkPictures(m_scene, QStringLiteral("pet"), [](const QImage& image, ColorScheme) {
            // The white sticker lies around the pet in either look: left of the body, and the arch over the
            // dome.
            for (const QPointF& onSticker : {QPointF(42, 272), QPointF(150, 24)}) {
                const QColor c = probe(image, onSticker);
                QVERIFY2(c.lightnessF() > 0.85, qPrintable(kittest::describe(c)));
            }
            // The pink body under the tummy's edge.
            const QColor body = probe(image, {75, 240});
            QVERIFY2(body.red() > 200 && body.green() < 200 && body.red() - body.green() > 40,
                     qPrintable(kittest::describe(body)));
        });
    }

    // The die-cut outline is filled as one: where its pieces overlap (the dome's disc over the body, the
    // crank's disc over the body) it stays white, not punched out.
    void stickerOutlineHasNoHoles()
    {
        const QImage image = renderScene(m_scene, empty(), ColorScheme::dark);
        // Body and crank disc, body and left foot, crank disc alone, dome disc under the arch.
        for (const QPointF& p : {QPointF(258, 300), QPointF(75, 342), QPointF(268, 250), QPointF(120, 33)}) {
            const QColor c = probe(image, p);
            QVERIFY2(c.lightnessF() > 0.85, qPrintable(describePoint(p) + kittest::describe(c)));
        }
        // Outside it, the dark ground.
        QVERIFY(probe(image, {150, 8}).lightnessF() < 0.3);
        QVERIFY(probe(image, {5, 200}).lightnessF() < 0.3);
    }

    void faceCheersUpWithTheCrank()
    {
        // The crank is at rest in both; reduce motion keeps the frame still while the face reacts.
        ZuvballSceneInputs calm = resting();
        calm.reduceMotion = true;
        ZuvballSceneInputs thrilled = spinning(600);
        thrilled.reduceMotion = true;
        const QImage rest = renderScene(m_scene, calm);
        const QImage happy = renderScene(m_scene, thrilled);
        QVERIFY(saveArtifact(happy, QStringLiteral("pet-face-happy.png")));
        // The large catch-light of the left eye: white at rest, gone at full joy (the eye has flattened below
        // it, so the point shows the body).
        const QPointF catchLight(zuvball_pet::leftEyeX - 4.5, 227 - 5);
        QVERIFY2(probe(rest, catchLight).lightnessF() > 0.85,
                 qPrintable(kittest::describe(probe(rest, catchLight))));
        QVERIFY(probe(happy, catchLight).lightnessF() < probe(rest, catchLight).lightnessF() - 0.2);
        // The eye's top edge: ink at rest (27 tall), clear at full joy (9 tall).
        const QPointF eyeTop(zuvball_pet::leftEyeX + 5, 227 - 11);
        QVERIFY(isInk(probe(rest, eyeTop)));
        QVERIFY(!isInk(probe(happy, eyeTop)));
        // The open mouth's ink below the smile's line, and its coral tongue lower down.
        const QPointF inside(150, 246 - 4);
        QVERIFY2(isInk(probe(happy, inside)), qPrintable(kittest::describe(probe(happy, inside))));
        QVERIFY(!isInk(probe(rest, inside)));
        const QColor tongue = probe(happy, {150, 246 + 0.32 * 16});
        QVERIFY2(tongue.red() > 190 && tongue.green() < 140, qPrintable(kittest::describe(tongue)));
        // The blush grows: more of it past its resting edge.
        const QPointF blushEdge(zuvball_pet::rightBlushX + 7.5, zuvball_pet::blushY);
        QVERIFY(probe(happy, blushEdge).green() < probe(rest, blushEdge).green());
    }

    void beadsLightByTheRule_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<QList<int>>("lit");
        QTest::newRow("at rest: all dark") << resting() << QList<int>{};
        QTest::newRow("chase step 10") << chasing(10) << QList<int>{2};
        // A flash alone (the cabinet not squashed, so the beads stay where the probes look).
        ZuvballSceneInputs flash = chasing(2);
        flash.pose.dispense = ZuvballDispenseChoreography::Pose{};
        flash.pose.dispense->marqueeFlash = 1;
        QTest::newRow("dispense flash") << flash << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs glow = resting();
        glow.attract.steadyGlow = true;
        QTest::newRow("steady glow") << glow << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("celebration at 0.5: odd beads")
            << celebrating(true, true, 0.5) << QList<int>{1, 3, 5, 7};
        QTest::newRow("celebration at 0.58: even beads")
            << celebrating(true, true, 0.58) << QList<int>{0, 2, 4, 6};
    }
    void beadsLightByTheRule()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(QList<int>, lit);
        inputs.reduceMotion = true;
        const QImage image = renderScene(m_scene, inputs);
        ZuvballSceneInputs darkInputs = resting();
        darkInputs.reduceMotion = true;
        const QImage dark = renderScene(m_scene, darkInputs);
        for (int i = 0; i < zuvballMarqueeBulbCount; ++i) {
            // Lower right of the bead's middle: butter when lit, the gumball colour when dark; and just right
            // of the bead its butter glow yellows the cream arch (bead 2 is butter lit or dark).
            const QPointF center = zuvball_pet::beadCenter(i);
            const QColor body = probe(image, center + QPointF(2, 2));
            const QColor beside = probe(image, center + QPointF(7, 0));
            const QColor plain = probe(dark, center + QPointF(7, 0));
            const bool glowing = isButter(body) && beside.blue() + 8 < plain.blue();
            QVERIFY2(glowing == lit.contains(i),
                     qPrintable(QStringLiteral("bead %1 %2 %3")
                                    .arg(i)
                                    .arg(kittest::describe(body),
                                         kittest::describe(beside) + kittest::describe(plain))));
        }
    }

    void charmGlowsWhenLit()
    {
        ZuvballSceneInputs glow = resting();
        glow.attract.steadyGlow = true;
        glow.reduceMotion = true;
        ZuvballSceneInputs dim = resting();
        dim.reduceMotion = true;
        // Just right of the heart: the glow tints the sticker coral.
        const QPointF beside = zuvball_pet::charmCenter + QPointF(13, 0);
        const QColor lit = probe(renderScene(m_scene, glow), beside);
        const QColor plain = probe(renderScene(m_scene, dim), beside);
        QVERIFY2(lit.green() + 10 < plain.green(),
                 qPrintable(kittest::describe(lit) + kittest::describe(plain)));
    }

    void knobFollowsTheCrank_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("wiggle");
        QTest::addColumn<QPointF>("knob");
        QTest::newRow("at 0") << 0.0 << 0.0 << QPointF(218, 236.72);
        QTest::newRow("at 90") << 90.0 << 0.0 << QPointF(245.28, 264);
        QTest::newRow("30 wiggled back to 0") << 30.0 << -30.0 << QPointF(218, 236.72);
        QTest::newRow("leaning back") << -90.0 << 0.0 << QPointF(190.72, 264);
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
        // The butter knob, away from its white spark (which turns with the wheel).
        const QColor ball =
            probe(image,
                  knob + (QLineF(zuvball_crank::center, knob).unitVector().p2() - zuvball_crank::center) * 4);
        QVERIFY2(isButter(ball), qPrintable(kittest::describe(ball)));
        // The hub's heart stays white-cream at the centre whatever the angle.
        QVERIFY(probe(image, zuvball_crank::center).lightnessF() > 0.85);
    }

    void windRingIsDotted()
    {
        ZuvballSceneInputs quarter = resting();
        quarter.pose.windProgress = 0.25;
        const QImage image = renderScene(m_scene, quarter, ColorScheme::dark);
        // Filled in coral from twelve to three o'clock; beyond, dots of ink on the sticker with gaps between.
        const QPointF upperRight = zuvball_crank::center + QPointF(54 * std::cos(-std::numbers::pi / 4),
                                                                   54 * std::sin(-std::numbers::pi / 4));
        const QColor arc = probe(image, upperRight);
        QVERIFY2(arc.red() > 200 && arc.green() < 170, qPrintable(kittest::describe(arc)));
        // At six o'clock a dot: the dash pattern starts at three o'clock and repeats every 10 units, and the
        // quarter circle is 84.8 units long, so the ninth dot lies 4.8 units short of six o'clock.
        const double gap = 84.823 - 80;
        const double a = std::numbers::pi / 2 - gap / 54;
        const QPointF dot = zuvball_crank::center + QPointF(54 * std::cos(a), 54 * std::sin(a));
        const QPointF between =
            zuvball_crank::center + QPointF(54 * std::cos(a + 5.0 / 54), 54 * std::sin(a + 5.0 / 54));
        QVERIFY2(probe(image, dot).lightnessF() + 0.05 < probe(image, between).lightnessF(),
                 qPrintable(kittest::describe(probe(image, dot)) + kittest::describe(probe(image, between))));
    }

    void cheekWindowShowsTheNextCapsule()
    {
        for (const double wind : {0.0, 0.5, 1.0}) {
            ZuvballSceneInputs inputs = resting();
            inputs.pose.windProgress = wind;
            inputs.showWindRing = false;
            const QImage image = renderScene(m_scene, inputs);
            // The coral body of the capsule under its cream cap.
            const QPointF capsule = zuvball_pet::windowCenter + zuvball_pet::windowCapsuleOffset(wind);
            const QColor body = probe(image, capsule + QPointF(1, 3.5));
            QVERIFY2(body.red() > 200 && body.green() < 150, qPrintable(kittest::describe(body)));
        }
        // Without capsules the window's chamber is dark where the capsule waited, with a faint dashed ring.
        const QImage none = renderScene(m_scene, empty());
        const QPointF top = zuvball_pet::windowCenter + zuvball_pet::windowCapsuleOffset(0);
        QVERIFY(probe(none, top + QPointF(1, 3.5)).lightnessF() < 0.3);
        QVERIFY(probe(none, zuvball_pet::windowCenter).lightnessF() < 0.3);
        const QPointF ring = zuvball_pet::windowCenter + QPointF(7.5, 0);
        int brighter = 0;
        for (int k = 0; k < 12; ++k) {
            const double t = k * std::numbers::pi / 6;
            const QPointF p = zuvball_pet::windowCenter + QPointF(7.5 * std::cos(t), 7.5 * std::sin(t));
            brighter +=
                probe(none, p).lightnessF() > probe(none, zuvball_pet::windowCenter).lightnessF() + 0.04 ? 1
                                                                                                         : 0;
        }
        QVERIFY2(brighter >= 4 && brighter <= 10,
                 qPrintable(QString::number(brighter) + describePoint(ring)));
    }

    void counterTagShowsTheCapsules_data()
    {
        QTest::addColumn<qint64>("capsules");
        QTest::newRow("none") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("twelve") << qint64(12);
    }
    void counterTagShowsTheCapsules()
    {
        QFETCH(qint64, capsules);
        ZuvballSceneInputs inputs = resting();
        inputs.capsules = capsules;
        const QImage image = renderScene(m_scene, inputs);
        QVERIFY(saveArtifact(image, QStringLiteral("pet-counter-%1.png").arg(capsules)));
        // The tag's right half holds the count: coral deep when capsules wait, faint ink otherwise.
        const QRectF digits(zuvball_pet::tagCenter.x() - 6, zuvball_pet::tagCenter.y() - 7, 22, 14);
        const auto coralDeep = [](const QColor& c) {
            return c.red() > 150 && c.green() < 100 && c.blue() < 120;
        };
        const int coral = countWhere(image, digits, coralDeep);
        QVERIFY2(capsules > 0 ? coral > 10 : coral == 0, qPrintable(QString::number(coral)));
        const auto grey = [](const QColor& c) { return c.lightnessF() < 0.75 && c.red() - c.green() < 40; };
        QVERIFY(capsules > 0 || countWhere(image, digits, grey) > 10);
        // The mini orb in the tag's left half: butter when lit, grey when not.
        const QRectF orb(zuvball_pet::tagCenter.x() - 17, zuvball_pet::tagCenter.y() - 6, 14, 12);
        const int butter = countWhere(image, orb, isButter);
        QVERIFY2(capsules > 0 ? butter > 20 : butter == 0, qPrintable(QString::number(butter)));
    }

    // The tag's orb sits left of the count, however wide: a tag drawn for one capsule is not reused for
    // twelve.
    void tagOrbMovesWithTheCountsWidth()
    {
        ZuvballSceneInputs one = resting();
        one.capsules = 1;
        ZuvballSceneInputs twelve = resting();
        twelve.capsules = 12;
        ZuvballSceneSprites kept;
        renderScene(m_scene, one, kept);
        const QImage after = renderScene(m_scene, twelve, kept);
        ZuvballSceneSprites fresh;
        QCOMPARE(difference(after, renderScene(m_scene, twelve, fresh), 0).largest, 0);
    }

    void mascotFloatsInTheDome()
    {
        ZuvballSceneInputs without = resting();
        without.mascotEmoji.reset();
        const QImage with = renderScene(m_scene, resting());
        const QImage plain = renderScene(m_scene, without);
        const RegionDifference changed = differenceAround(
            with, plain, zuvballCircle(zuvball_pet::domeCenter, 2 * zuvball_pet::domeRadius), 8);
        QVERIFY(changed.inside > 400);
        QCOMPARE(changed.outside, 0);
        QVERIFY(!kittest::near(probe(with, zuvball_pet::domeCenter + QPointF(-26, -18)),
                               probe(plain, zuvball_pet::domeCenter + QPointF(-26, -18)), 20));
    }

    void dispenseDropsTheCapsuleIntoThePouch()
    {
        const QImage rest = renderScene(m_scene, resting());
        const QImage landed = renderScene(m_scene, dispensing(resting(), 1.0));
        const QImage falling = renderScene(m_scene, dispensing(resting(), 0.4));
        // Landed at (150, 331): its coral body under the seam, where the cream pocket shows at rest.
        const QColor body = probe(landed, {150, 336});
        QVERIFY2(body.red() > 200 && body.green() < 150, qPrintable(kittest::describe(body)));
        QVERIFY(probe(rest, {150, 336}).green() > 180);
        // On its way down, over the tummy.
        const double p = ZuvballDispenseChoreography::pose(0.4, false).capsuleProgress;
        const QPointF on = zuvballFallingCapsuleCenter({205, 126, true}, p, false);
        const QColor falls = probe(falling, on + QPointF(1, 4));
        QVERIFY2(falls.red() > 200 && falls.green() < 150, qPrintable(kittest::describe(falls)));
        QVERIFY(!kittest::near(falls, probe(rest, on + QPointF(1, 4)), 30));
    }

    // The pocket swells with the bounce; the flap swings with its angle; the dome drops with the jitter.
    void landingMovesPocketFlapAndDome()
    {
        ZuvballSceneInputs bounce = resting();
        bounce.pose.dispense = ZuvballDispenseChoreography::Pose{};
        bounce.pose.dispense->trayBounce = 1;
        QPainterPath pouch = box(QRectF(95, 300, 110, 45));
        const RegionDifference swell =
            differenceAround(renderScene(m_scene, bounce), renderScene(m_scene, resting()), pouch, 4);
        QVERIFY(swell.inside > 100);
        QCOMPARE(swell.outside, 0);
        ZuvballSceneInputs jolt = resting();
        jolt.pose.dispense = ZuvballDispenseChoreography::Pose{};
        jolt.pose.dispense->globeJitter = 1;
        QPainterPath dome =
            zuvballCircle(zuvball_pet::domeCenter + QPointF(0, 1), 2 * zuvball_pet::domeRadius + 20);
        const RegionDifference shake =
            differenceAround(renderScene(m_scene, jolt), renderScene(m_scene, resting()), dome, 4);
        QVERIFY(shake.inside > 1000);
        QCOMPARE(shake.outside, 0);
    }

    // An empty turn only wobbles the flap: nothing else of the pet changes.
    void anEmptyTurnWobblesTheFlap()
    {
        ZuvballSceneInputs wobble = resting();
        wobble.pose.dispense = ZuvballDispenseChoreography::Pose{};
        wobble.pose.dispense->flapAngle = 16;
        const RegionDifference changed = differenceAround(
            renderScene(m_scene, wobble), renderScene(m_scene, resting()), box(QRectF(120, 296, 60, 40)), 2);
        QVERIFY(changed.inside > 50);
        QCOMPARE(changed.outside, 0);
    }

    void revealSparklesPopOverThePouch()
    {
        ZuvballSceneInputs held = dispensing(resting(), 1.0);
        ZuvballSceneInputs revealing = held;
        revealing.pose.dispense->sparklePhase = 1;
        const QImage sparkling = renderScene(m_scene, revealing);
        QVERIFY(saveArtifact(sparkling, QStringLiteral("pet-reveal-sparkles.png")));
        const QColor coral = probe(sparkling, {150, 285});
        QVERIFY2(coral.red() > 200 && coral.green() < 130, qPrintable(kittest::describe(coral)));
        QVERIFY(isButter(probe(sparkling, {130, 300})));
        const RegionDifference changed =
            differenceAround(sparkling, renderScene(m_scene, held), box(QRectF(120, 275, 60, 35)), 2);
        QVERIFY(changed.inside > 50);
        QCOMPARE(changed.outside, 0);
    }

    void glintSweepsTheDome()
    {
        ZuvballSceneInputs glinting = resting();
        glinting.attract.glintProgress = 0.5;
        const QPainterPath glass = zuvballCircle(zuvball_pet::domeCenter, 2 * zuvball_pet::domeRadius + 1);
        const RegionDifference middle =
            differenceAround(renderScene(m_scene, glinting), renderScene(m_scene, resting()), glass, 2);
        QVERIFY(middle.inside > 2000);
        QCOMPARE(middle.outside, 0);
    }

    // The pet's confetti: pieces 0, 4 and 8 are flat hearts; a common sticker pops exactly like a rare one.
    void celebrationThrowsHearts()
    {
        const ZuvballConfettiLook& look = zuvballPetCelebrationLook().confetti;
        const auto pieces = zuvballConfetti(look, sticker(true, true).id, 0.3, false);
        QCOMPARE(pieces.size(), size_t(12));
        for (size_t i = 0; i < pieces.size(); ++i)
            QCOMPARE(pieces[i].heart, i % 4 == 0);
        const QImage rare = renderScene(m_scene, celebrating(true, true, 0.3));
        const QImage common = renderScene(m_scene, celebrating(true, false, 0.3));
        QCOMPARE(difference(rare, common, 0).largest, 0);
        for (const double phase : {0.15, 0.3, 0.6})
            QVERIFY(saveArtifact(renderScene(m_scene, celebrating(true, true, phase)),
                                 QStringLiteral("pet-celebration-%1.png").arg(phase)));
        // The face is at full joy through the celebration.
        const QPointF catchLight(zuvball_pet::leftEyeX - 4.5, 227 - 5);
        QVERIFY(probe(rare, catchLight).lightnessF() < 0.8);
    }

    void reducedMotionKeepsOnlyThePlainPop()
    {
        ZuvballSceneInputs plain = celebrating(true, true, 0.4);
        plain.pose.dispense.reset();
        ZuvballSceneInputs none = afterDispense(0.4);
        none.pose.dispense.reset();
        // The face cheers with the celebration, so it is left out of the comparison.
        QPainterPath popBox = box(QRectF(110, 250, 80, 90));
        popBox.addRect(QRectF(110, 205, 80, 50));
        QVERIFY(differenceAround(renderScene(m_scene, plain), renderScene(m_scene, none), popBox, 6).outside >
                100);
        plain.reduceMotion = true;
        none.reduceMotion = true;
        // The same celebration with nothing to show: the face is as joyful, only the emoji and the badge
        // differ.
        none.celebration = plain.celebration;
        none.celebration->emoji = QString();
        none.celebration->isNew = false;
        const RegionDifference reduced =
            differenceAround(renderScene(m_scene, plain), renderScene(m_scene, none), popBox, 6);
        QVERIFY(reduced.inside > 400);
        QCOMPARE(reduced.outside, 0);
    }

    void tiltOnlyWithoutReducedMotion()
    {
        const QImage still = renderScene(m_scene, resting());
        ZuvballSceneInputs fast = fullSpeed();
        fast.pose.crankAngle = 0;
        fast.pose.windProgress = 0;
        fast.pose.stirPhase = 0;
        QVERIFY(differenceAround(renderScene(m_scene, fast), still, box(QRectF(0, 0, 300, 380)), 12).inside >
                1000);
    }

    void nonFiniteInputsDrawTheRestingPet() { checkNonFiniteInputsDrawResting(m_scene); }

    void keptImagesDrawWhatAFreshDrawDraws_data() { addPictureRows(); }
    void keptImagesDrawWhatAFreshDrawDraws()
    {
        checkKeptImagesDrawWhatAFreshDrawDraws(m_scene, QStringLiteral("pet"));
    }
};

QTEST_MAIN(TestPetScene)
#include "tst_pet_scene.moc"
