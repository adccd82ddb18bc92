// The machine stage on its own, on a manual machine clock: the wind left after a throw drains by easing
// the machine into its resting pose frame by frame (in either motion setting), then asks for no more frames;
// the pose on the way is a straight line between the two poses; the press spring scales the machine's picture
// smoothly while the scene keeps its full size; and the stage shows the kit's focus ring when the keyboard
// reaches it, and none after a click.
#include "PlayTestKit.h"

#include "kit/FocusRing.h"
#include "kit/PressButton.h"
#include "scenes/ZuvballScenePreparation.h"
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
    // Draws the stage at `ratio` until its machine is in place: the first frame shows its resting form and
    // starts a worker making its cached images, the frame after they come takes them, and the machine fades
    // in over a few frames.
    bool machineShownAt(qreal ratio)
    {
        const auto draw = [&] {
            QImage image(stage->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            stage->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        };
        draw();
        if (!QTest::qWaitFor([] { return !ZuvballScenePreparation::shared().isPreparing(); }, 20'000))
            return false;
        draw();
        for (qint64 elapsed = 0; elapsed <= qint64(ZuvballSceneView::fadeInSeconds * 1000);
             elapsed += frameMs)
            frame();
        const ZuvballSceneView* scene = stage->sceneView();
        return scene && !scene->isShowingRestingForm() && !scene->isFadingIn();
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

    void aPictureScalesAboutItsCentre_data()
    {
        QTest::addColumn<QRectF>("full");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("drawn");
        QTest::newRow("full size") << QRectF(10, 20, 300, 380) << QPointF(160, 210) << 1.0
                                   << QRectF(10, 20, 300, 380);
        QTest::newRow("pressed") << QRectF(0, 0, 300, 380) << QPointF(150, 190) << 0.975
                                 << QRectF(3.75, 4.75, 292.5, 370.5);
        // A box widened to whole pixels keeps the machine's own centre, not the box's.
        QTest::newRow("off centre") << QRectF(0, 0, 302, 380) << QPointF(150, 190) << 0.5
                                    << QRectF(75, 95, 151, 190);
    }
    void aPictureScalesAboutItsCentre()
    {
        QFETCH(QRectF, full);
        QFETCH(QPointF, centre);
        QFETCH(double, scale);
        QFETCH(QRectF, drawn);
        QCOMPARE(machine_stage::scaledAbout(full, centre, scale), drawn);
    }

    // The count the page loads, and a new style's scene, start where they are; a later change of the count
    // rolls the counter.
    void theCounterRollsOnlyForAChangeOfTheCount()
    {
        LoneStage lone(false);
        ZuvballStageInputs inputs = lone.stage->inputs();
        QVERIFY(!lone.stage->sceneView()->isAnimating());
        inputs.capsules = 5;
        inputs.style = ZuvballMachineStyle::stickerPet;
        lone.stage->setInputs(inputs);
        QVERIFY(showsItsStyle(lone.stage, ZuvballMachineStyle::stickerPet));
        QVERIFY(!lone.stage->sceneView()->isAnimating());
        inputs.capsules = 4;
        lone.stage->setInputs(inputs);
        QVERIFY(lone.stage->sceneView()->isAnimating());

        // A stage whose first inputs bring a count.
        FrameClock frames;
        frames.setManual(true);
        ZuvballMachineStage fresh(lone.scheduler, lone.sound, nullptr, &frames);
        ZuvballStageInputs first;
        first.capsules = 7;
        first.style = defaultZuvballMachineStyle;
        fresh.setInputs(first);
        QVERIFY(!fresh.sceneView()->isAnimating());
    }

    // The glow the machine stands on reaches below the stage and fades out there, with no straight edge where
    // the stage ends.
    void theFloorGlowFadesOutBelowTheStage()
    {
        LoneStage lone(true);
        QVERIFY(QTest::qWaitForWindowExposed(&lone.window));
        QImage picture(lone.window.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        lone.window.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(picture.save(artifactDir() + QStringLiteral("/play-stage-floor-glow-1x.png")));
        const int x = lone.stage->geometry().center().x();
        const int bottom = lone.stage->geometry().bottom();
        const auto alphaBelow = [&](int points) { return picture.pixelColor(x, bottom + points).alpha(); };
        QVERIFY2(alphaBelow(1) > 12, qPrintable(QString::number(alphaBelow(1))));
        QVERIFY(alphaBelow(1) > alphaBelow(14));
        QVERIFY(alphaBelow(14) > alphaBelow(26));
        QVERIFY(alphaBelow(26) > 0);
    }

    void thePressSpringsSmoothlyWithoutLayingTheSceneOut()
    {
        LoneStage lone(false);
        ZuvballMachineStage* stage = lone.stage;
        ZuvballSceneView* scene = stage->sceneView();
        QVERIFY(scene);
        const QRect laidOut = scene->geometry();
        constexpr qreal ratio = 2;
        // The machine in place as its window shows it (its pictures here are drawn at twice its pixels).
        QVERIFY(QTest::qWaitForWindowExposed(&lone.window));
        QVERIFY(lone.machineShownAt(1));
        const auto picture = [&] {
            QImage image(stage->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            stage->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The machine's top edge: the first row of device pixels holding a mostly opaque one.
        const auto topEdge = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(row[x]) >= 128)
                        return y;
                }
            }
            return -1;
        };
        const int fullTop = topEdge(picture());
        QVERIFY(fullTop >= 0);
        QVERIFY(!stage->isScenePictured());
        const qreal centreY = stage->machineRect().center().y() * ratio;

        // In and, let go outside (no throw), out again: every frame's picture has its top edge where the
        // full picture's lies scaled by the spring's value about the machine's centre.
        struct Seen
        {
            qreal scale;
            int top;
        };
        QList<Seen> seen;
        QImage midway;
        const QPoint centre = stage->machineRect().center().toPoint();
        QTest::mousePress(stage, Qt::LeftButton, {}, centre);
        for (int i = 0; i < 80; ++i) {
            if (i == 40)
                QTest::mouseRelease(stage, Qt::LeftButton, {}, QPoint(-40, -40));
            lone.frame();
            QCOMPARE(scene->geometry(), laidOut);
            const qreal scale = stage->pressScale();
            QCOMPARE(stage->isScenePictured(), scale != 1.0);
            const QImage image = picture();
            const int top = topEdge(image);
            seen << Seen{scale, top};
            const qreal expected = centreY + (fullTop - centreY) * scale;
            QVERIFY2(
                std::abs(top - expected) <= 1.5,
                qPrintable(QStringLiteral("top %1 for %2 at scale %3").arg(top).arg(expected).arg(scale)));
            if (midway.isNull() && scale > 0.98 && scale < 0.985)
                midway = image;
        }
        QCOMPARE(stage->pressScale(), 1.0);
        QVERIFY(!stage->isScenePictured());
        QCOMPARE(topEdge(picture()), fullTop);
        QVERIFY(!midway.isNull());
        QDir().mkpath(artifactDir());
        midway.save(artifactDir() + QStringLiteral("/play-stage-mid-press.png"));

        // Fully pressed and everything between: a larger scale never puts the edge lower, and the frames
        // pass through many more places than the three sizes the machine used to jump between.
        const int pressedTop = std::max_element(seen.cbegin(), seen.cend(), [](const Seen& a, const Seen& b) {
                                   return a.top < b.top;
                               })->top;
        QVERIFY2(pressedTop >= fullTop + 8, qPrintable(QString::number(pressedTop)));
        QSet<int> places;
        for (const Seen& a : seen) {
            places.insert(a.top);
            for (const Seen& b : seen) {
                if (a.scale < b.scale)
                    QVERIFY2(a.top >= b.top, qPrintable(QStringLiteral("%1 at %2, %3 at %4")
                                                            .arg(a.top)
                                                            .arg(a.scale)
                                                            .arg(b.top)
                                                            .arg(b.scale)));
            }
        }
        QVERIFY2(places.size() >= 6, qPrintable(QString::number(places.size())));
        QCOMPARE(scene->geometry(), laidOut);
    }

    void aHeldMachineShowsItsSceneChangingOnScreen()
    {
        LoneStage lone(false);
        ZuvballMachineStage* stage = lone.stage;
        QVERIFY(QTest::qWaitForWindowExposed(&lone.window));
        QVERIFY(lone.machineShownAt(1));
        // What the window's buffer holds: the scene painting on its own (a capsule's arrival rolling the
        // counter) repaints the stage beneath it, which draws its picture.
        const auto onScreen = [&] {
            QCoreApplication::processEvents();
            return lone.window.screen()->grabWindow(lone.window.winId()).toImage();
        };
        const QPoint centre = stage->machineRect().center().toPoint();
        QTest::mousePress(stage, Qt::LeftButton, {}, centre);
        // Held: the spring comes to rest at the pressed size, after which only the scene asks to repaint.
        for (int i = 0; i < 60; ++i)
            lone.frame();
        QCOMPARE(stage->pressScale(), machine_stage::pressedScale);
        QVERIFY(stage->isScenePictured());
        const QImage before = onScreen();
        QVERIFY(!before.isNull());
        ZuvballStageInputs inputs = stage->inputs();
        inputs.capsules = 7;
        stage->setInputs(inputs);
        for (int i = 0; i < 10; ++i)
            lone.frame();
        const QImage after = onScreen();
        QVERIFY(after != before);
        QCOMPARE(after.convertToFormat(QImage::Format_RGB32),
                 lone.window.grab().toImage().convertToFormat(QImage::Format_RGB32));
        QTest::mouseRelease(stage, Qt::LeftButton, {}, QPoint(-40, -40));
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
        const qreal inset = focus_ring::gap + focus_ring::haloWidth + focus_ring::width / 2;
        // Opaque, whatever lies under it.
        QColor expected = focus_ring::color.resolve(ColorScheme::light);
        expected.setAlphaF(1);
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
