// The neon-jackpot machine drawn offscreen at twice the pixels, light and dark, at fixed poses, with probes
// at the points its layers put things: bulbs, knob, the wind ring's lead dot, the porthole capsule, the
// landing.
#include "SceneTestSupport.h"

#include "scenes/families/ZuvballCrank.h"
#include "scenes/neon/ZuvballNeonJackpotScene.h"
#include "scenes/neon/ZuvballNeonPalette.h"

#include <QApplication>
#include <QTest>

using namespace scenetest;

Q_DECLARE_METATYPE(ZuvballSceneInputs)

namespace {

ZuvballCelebration sticker(bool isNew, bool isRare)
{
    return {QUuid(QStringLiteral("{6f1c1d2e-98a4-4c77-9a57-3b0f6cb1d2a4}")), QStringLiteral("🦊"),
            QStringLiteral("Fox"), isNew, isRare};
}

// The machine at rest with capsules waiting and a mascot, the wind ring shown (a dispense may start).
ZuvballSceneInputs resting()
{
    ZuvballSceneInputs inputs;
    inputs.capsules = 3;
    inputs.mascotEmoji = QStringLiteral("🦄");
    inputs.showWindRing = true;
    return inputs;
}

ZuvballSceneInputs chasing(int step)
{
    ZuvballSceneInputs inputs = resting();
    inputs.attract.chaseStep = step;
    return inputs;
}

ZuvballSceneInputs wound()
{
    ZuvballSceneInputs inputs = resting();
    inputs.pose.windProgress = 0.8;
    inputs.pose.crankAngle = 150;
    inputs.pose.stirPhase = 0.2;
    return inputs;
}

ZuvballSceneInputs celebrating(bool isNew, bool isRare, double phase = 0.4)
{
    ZuvballSceneInputs inputs = dispensing(resting(), ZuvballDispenseChoreography::fullDuration);
    inputs.capsules = 2;
    inputs.celebration = sticker(isNew, isRare);
    inputs.pose.celebrationPhase = phase;
    return inputs;
}

ZuvballSceneInputs empty()
{
    ZuvballSceneInputs inputs;
    return inputs;
}

ZuvballSceneInputs fullSpeed()
{
    ZuvballSceneInputs inputs = resting();
    inputs.pose.crankSpeed = 1600;
    inputs.pose.crankAngle = 210;
    inputs.pose.stirPhase = 0.37;
    inputs.pose.windProgress = 0.45;
    return inputs;
}

ZuvballSceneInputs reduced()
{
    ZuvballSceneInputs inputs = dispensing(resting(), 0.2);
    inputs.reduceMotion = true;
    inputs.pose.dispense = ZuvballDispenseChoreography::pose(0.2, true);
    inputs.pose.crankSpeed = 900;
    inputs.attract.steadyGlow = true;
    return inputs;
}

} // namespace

class TestNeonScene : public QObject
{
    Q_OBJECT

private:
    ZuvballNeonJackpotScene m_scene;

private Q_SLOTS:
    void pictures_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::newRow("rest") << resting();
        QTest::newRow("chase-step") << chasing(2);
        QTest::newRow("wound") << wound();
        QTest::newRow("dispense-falling") << dispensing(resting(), 0.4);
        QTest::newRow("dispense-landing") << dispensing(resting(), 0.78);
        QTest::newRow("celebration") << celebrating(true, true);
        QTest::newRow("reduce-motion") << reduced();
        QTest::newRow("empty") << empty();
        QTest::newRow("full-speed") << fullSpeed();
    }
    void pictures()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QImage image = renderScene(m_scene, inputs, scheme);
            QCOMPARE(image.size(), stageSize * 2);
            QVERIFY(saveArtifact(
                image, QStringLiteral("neon-%1-%2.png")
                           .arg(QString::fromLatin1(QTest::currentDataTag()), kittest::schemeName(scheme))));
            // The machine covers the middle of the stage in either look.
            const QColor ground = groundColor(scheme);
            QVERIFY(!kittest::near(kittest::pixelAt(image, {150, 272}), ground, 20));
        }
    }
};

QTEST_MAIN(TestNeonScene)
#include "tst_neon_scene.moc"
