// The machine stage on its own, on a manual machine clock: the wind left after a throw drains by easing
// the machine into its resting pose frame by frame (in either motion setting), then asks for no more frames;
// the pose on the way is a straight line between the two poses; the press spring lays the scene out at three
// sizes; and the stage shows the kit's focus ring when the keyboard reaches it, and none after a click.
#include "PlayTestKit.h"

#include "kit/PressButton.h"
#include "screens/play/PlayRules.h"

#include <QPushButton>

using namespace playtest;

namespace {

// A stage alone in a window, its frames and its machine on one manual clock.
struct LoneStage
{
    static constexpr qint64 frameMs = 16;

    explicit LoneStage(bool reduceMotion)
    {
        frames.setManual(true);
        frames.setTimeSource([this] { return scheduler.nowSeconds(); });
        window.resize(300, 420);
        stage = new ZuvballMachineStage(scheduler, sound, &window, &frames);
        stage->setGeometry(0, 0, 300, 380);
        elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
        elsewhere->setGeometry(0, 390, 100, 24);
        ZuvballStageInputs inputs;
        inputs.style = ZuvballMachineStyle::neonJackpot;
        inputs.hostActive = true;
        inputs.reduceMotion = reduceMotion;
        stage->setInputs(inputs);
        window.show();
    }

    void frame()
    {
        scheduler.advanceBy(frameMs);
        frames.advance();
    }
    // A press and an immediate let-go inside the machine, then frames until it rests: with no capsule, the
    // throw leaves wind on the ring.
    bool tapAndRest()
    {
        const QPoint centre = stage->machineRect().center().toPoint();
        QTest::mousePress(stage, Qt::LeftButton, {}, centre);
        QTest::mouseRelease(stage, Qt::LeftButton, {}, centre);
        return runUntilAtRest();
    }
    // Frames until the machine stops asking for them; false after 12 s.
    bool runUntilAtRest()
    {
        for (qint64 elapsed = 0; elapsed < 12'000; elapsed += frameMs) {
            frame();
            if (!stage->isLive())
                return true;
        }
        return false;
    }

    ZuvballManualScheduler scheduler{100'000};
    RecordingSound sound;
    FrameClock frames;
    QWidget window;
    ZuvballMachineStage* stage = nullptr;
    QPushButton* elsewhere = nullptr;
};

ZuvballStagePose poseWith(double angle, double wind, double speed = 0)
{
    ZuvballStagePose pose;
    pose.crankAngle = angle;
    pose.windProgress = wind;
    pose.crankSpeed = speed;
    return pose;
}

} // namespace

class PlayStageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setLook(ColorScheme::light); }

    void theWayToARestingPose_data()
    {
        QTest::addColumn<double>("fromAngle");
        QTest::addColumn<double>("fromWind");
        QTest::addColumn<double>("toAngle");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("wind");
        QTest::addColumn<double>("speed");
        // From a wound crank turning at 30 degrees a second to the empty ring at rest.
        QTest::newRow("start") << 120.0 << 0.6 << 120.0 << 0.0 << 120.0 << 0.6 << 30.0;
        QTest::newRow("before the start") << 120.0 << 0.6 << 120.0 << -0.5 << 120.0 << 0.6 << 30.0;
        QTest::newRow("a quarter") << 120.0 << 0.6 << 120.0 << 0.25 << 120.0 << 0.45 << 22.5;
        QTest::newRow("half") << 120.0 << 0.6 << 120.0 << 0.5 << 120.0 << 0.3 << 15.0;
        QTest::newRow("end") << 120.0 << 0.6 << 120.0 << 1.0 << 120.0 << 0.0 << 0.0;
        QTest::newRow("past the end") << 120.0 << 0.6 << 120.0 << 1.5 << 120.0 << 0.0 << 0.0;
        // The crank goes the shorter way round, across 0 and across the half turn.
        QTest::newRow("across zero") << 350.0 << 0.6 << 10.0 << 0.5 << 360.0 << 0.3 << 15.0;
        QTest::newRow("across the half turn") << 170.0 << 0.6 << -170.0 << 0.25 << 175.0 << 0.45 << 22.5;
    }
    void theWayToARestingPose()
    {
        QFETCH(double, fromAngle);
        QFETCH(double, fromWind);
        QFETCH(double, toAngle);
        QFETCH(double, progress);
        QFETCH(double, angle);
        QFETCH(double, wind);
        QFETCH(double, speed);
        const ZuvballStagePose from = poseWith(fromAngle, fromWind, 30);
        const ZuvballStagePose to = poseWith(toAngle, 0);
        const ZuvballStagePose pose = play_rules::settlingPose(from, to, progress);
        QCOMPARE(pose.crankAngle, angle);
        QCOMPARE(pose.windProgress, wind);
        QCOMPARE(pose.crankSpeed, speed);
        if (progress <= 0)
            QVERIFY(pose == from);
        if (progress >= 1)
            QVERIFY(pose == to);
    }

    void theDispenseIsTheRestingPoses()
    {
        ZuvballStagePose waiting = poseWith(0, 0.5);
        waiting.dispense = ZuvballDispenseChoreography::pose(1.4, false);
        const ZuvballStagePose rest = poseWith(0, 0);
        QVERIFY(!play_rules::settlingPose(waiting, rest, 0.3).dispense);
        QVERIFY(play_rules::settlingPose(rest, waiting, 0.3).dispense);
    }

    void thePressSpringsThroughThreeSizes_data()
    {
        QTest::addColumn<double>("spring");
        QTest::addColumn<double>("drawn");
        QTest::newRow("rest") << 1.0 << 1.0;
        QTest::newRow("a small overshoot of rest") << 1.002 << 1.0;
        QTest::newRow("just pressed") << 0.995 << 1.0;
        QTest::newRow("on the way") << 0.99 << 0.9875;
        QTest::newRow("halfway") << 0.9875 << 0.9875;
        QTest::newRow("nearly in") << 0.98 << 0.975;
        QTest::newRow("pressed") << 0.975 << 0.975;
        QTest::newRow("a small overshoot of pressed") << 0.9735 << 0.975;
    }
    void thePressSpringsThroughThreeSizes()
    {
        QFETCH(double, spring);
        QFETCH(double, drawn);
        QVERIFY2(qFuzzyCompare(machine_stage::drawnPressScale(spring), drawn),
                 qPrintable(QString::number(machine_stage::drawnPressScale(spring))));
    }

    void leftoverWindDrainsByEasing_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("full motion") << false;
        // A release under reduced motion turns exactly one dispense worth, so wind is left over only from
        // before the setting changed. The drain is the wind ring emptying, not the machine moving: it eases
        // all the same.
        QTest::newRow("reduced motion") << true;
    }
    void leftoverWindDrainsByEasing()
    {
        QFETCH(bool, reduceMotion);
        LoneStage lone(false);
        ZuvballMachineStage* stage = lone.stage;
        QVERIFY(lone.tapAndRest());
        if (reduceMotion) {
            ZuvballStageInputs inputs = stage->inputs();
            inputs.reduceMotion = true;
            stage->setInputs(inputs);
        }

        // The wind expires 2.7 s after the machine came to rest; the model publishes the empty ring with an
        // ease-out of 0.6 s. Until then the ring keeps its wind.
        qint64 waited = 0;
        while (!stage->isSettling() && waited < 4000) {
            QVERIFY(stage->drawnPose().windProgress > 0);
            lone.frame();
            waited += LoneStage::frameMs;
        }
        QVERIFY(stage->isSettling());
        QVERIFY2(waited >= 2600, qPrintable(QString::number(waited)));
        QVERIFY(!stage->isLive());
        const double left = stage->drawnPose().windProgress;
        QVERIFY2(left > 0, qPrintable(QString::number(left)));
        QCOMPARE(stage->sceneView()->inputs().pose.windProgress, left);
        double previous = left;

        // Frame by frame: strictly between the two, always lower, and faster at first (ease-out).
        QList<double> steps;
        int settlingFrames = 0;
        while (stage->isSettling() && settlingFrames < 100) {
            lone.frame();
            ++settlingFrames;
            const double wind = stage->drawnPose().windProgress;
            QCOMPARE(stage->sceneView()->inputs().pose.windProgress, wind);
            if (stage->isSettling()) {
                QVERIFY2(wind > 0 && wind < previous,
                         qPrintable(QStringLiteral("%1 after %2").arg(wind).arg(previous)));
            }
            steps << previous - wind;
            previous = wind;
        }
        // 0.6 s of frames of 16 ms, give or take the frame that reaches the end.
        QVERIFY2(settlingFrames >= 37 && settlingFrames <= 39, qPrintable(QString::number(settlingFrames)));
        QVERIFY(stage->drawnPose() == stage->model().staticPose());
        QCOMPARE(stage->drawnPose().windProgress, 0.0);
        QVERIFY(steps.first() > steps.at(steps.size() / 2));
        QVERIFY(steps.at(steps.size() / 2) > steps.at(steps.size() - 2));

        // At rest: no more frames asked for, once the scene's own eases have ended.
        for (int i = 0; i < 60 && lone.frames.registeredCount() > 0; ++i)
            lone.frame();
        QCOMPARE(lone.frames.registeredCount(), 0);
        QCOMPARE(stage->drawnPose().windProgress, 0.0);
    }

    void aPressDuringTheDrainTakesOverFromWhereItStands()
    {
        LoneStage lone(false);
        ZuvballMachineStage* stage = lone.stage;
        QVERIFY(lone.tapAndRest());
        for (int i = 0; i < 400 && !stage->isSettling(); ++i)
            lone.frame();
        QVERIFY(stage->isSettling());
        for (int i = 0; i < 10; ++i)
            lone.frame();
        const QPoint centre = stage->machineRect().center().toPoint();
        QTest::mousePress(stage, Qt::LeftButton, {}, centre);
        QVERIFY(stage->isLive());
        QVERIFY(!stage->isSettling());
        lone.frame();
        QCOMPARE(stage->drawnPose().windProgress, stage->model().staticPose().windProgress);
        QTest::mouseRelease(stage, Qt::LeftButton, {}, QPoint(-40, -40));
    }

    void theKeyboardShowsTheFocusRing()
    {
        LoneStage lone(true);
        ZuvballMachineStage* stage = lone.stage;
        lone.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&lone.window));
        const auto picture = [&] {
            QImage image(stage->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::white);
            stage->render(&image);
            return image;
        };
        stage->setFocus(Qt::MouseFocusReason);
        QVERIFY(stage->hasFocus());
        const QImage clicked = picture();
        stage->clearFocus();
        stage->setFocus(Qt::TabFocusReason);
        QVERIFY(stage->hasFocus());
        const QImage tabbed = picture();
        QDir().mkpath(artifactDir());
        tabbed.save(artifactDir() + QStringLiteral("/play-stage-focus-ring.png"));

        // The ring runs just inside the machine's box: at the middle of its top edge and of its left edge
        // it has the ring's colour, and a click leaves those places as they were.
        const QRectF box = stage->machineRect();
        const qreal inset = focus_ring::gap + focus_ring::width / 2;
        const QColor ring = focus_ring::color.resolve(ColorScheme::light);
        const QColor expected = QColor::fromRgbF(ring.redF() * ring.alphaF() + (1 - ring.alphaF()),
                                                 ring.greenF() * ring.alphaF() + (1 - ring.alphaF()),
                                                 ring.blueF() * ring.alphaF() + (1 - ring.alphaF()));
        const QList<QPointF> onTheRing{QPointF(box.center().x(), box.top() + inset),
                                       QPointF(box.left() + inset, box.center().y())};
        for (const QPointF& point : onTheRing) {
            const QPoint pixel = (point * 2).toPoint();
            const QColor seen = tabbed.pixelColor(pixel);
            QVERIFY2(std::abs(seen.red() - expected.red()) < 40 &&
                         std::abs(seen.green() - expected.green()) < 40 &&
                         std::abs(seen.blue() - expected.blue()) < 40,
                     qPrintable(seen.name() + QStringLiteral(" for ") + expected.name()));
            QVERIFY2(clicked.pixelColor(pixel) != seen, qPrintable(clicked.pixelColor(pixel).name()));
        }
        // Leaving takes the ring away.
        lone.elsewhere->setFocus(Qt::TabFocusReason);
        QVERIFY(!stage->hasFocus());
        QVERIFY(picture() == clicked);
    }
};

QTEST_MAIN(PlayStageTest)
#include "tst_play_stage.moc"
