// The machine scene on screen: it takes no input of its own, is hidden from assistive technologies, repaints
// only when its inputs change or an implicit animation runs, lets the frame clock stop once the animations
// settle, and gives back its cached images while hidden.
#include "SceneTestSupport.h"

#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"
#include "scenes/neon/ZuvballNeonJackpotScene.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using namespace scenetest;

Q_DECLARE_METATYPE(ZuvballMachineStyle)

namespace {

// The stage under the scene: it counts the presses that reach it.
class Stage : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A stage with a scene filling it, on a frame clock the test moves by hand.
struct Fixture
{
    kittest::ManualClock time;
    Stage stage;
    QPointer<ZuvballSceneView> view;
    PaintCounter counter;

    explicit Fixture(ZuvballMachineStyle style = ZuvballMachineStyle::neonJackpot)
    {
        stage.resize(scenetest::stageSize);
        view = new ZuvballSceneView(makeZuvballScenePainter(style), &stage, &time.clock);
        view->setGeometry(stage.rect());
        view->installEventFilter(&counter);
        view->setInputs(resting(), false);
    }

    // Shown with its machine in place: its cached images made by the worker its first frame started, and the
    // machine faded in over its resting form.
    bool shown()
    {
        stage.show();
        if (!QTest::qWaitForWindowExposed(&stage) || !QTest::qWaitFor([this] { return counter.paints > 0; }))
            return false;
        if (!QTest::qWaitFor([] { return !ZuvballScenePreparation::shared().isPreparing(); }, 60'000))
            return false;
        if (!QTest::qWaitFor([this] { return !view->isShowingRestingForm(); }))
            return false;
        time.frame(ZuvballSceneView::fadeInSeconds);
        QCoreApplication::processEvents();
        return !view->isFadingIn() && !view->isAnimating();
    }

    // Lets every pending paint happen, the one after the scene's cached images come from the worker that
    // prepares them included.
    void settle()
    {
        // Were the answer never to come, the paints counted next would show it.
        static_cast<void>(QTest::qWaitFor([] { return !ZuvballScenePreparation::shared().isPreparing(); }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

class TestSceneView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pressesPassThroughToTheStage()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        const QPoint middle = fixture.stage.rect().center();
        QCOMPARE(fixture.stage.childAt(middle), nullptr);
        QCOMPARE(fixture.view->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(fixture.stage.windowHandle(), Qt::LeftButton, {}, middle);
        QTRY_COMPARE(fixture.stage.presses, 1);
    }

    void hiddenFromAssistiveTechnologies()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        QAccessibleInterface* scene = QAccessible::queryAccessibleInterface(fixture.view.data());
        QVERIFY(scene);
        QVERIFY(scene->state().invisible);
        QCOMPARE(scene->role(), QAccessible::NoRole);
        QVERIFY(scene->text(QAccessible::Name).isEmpty());
        QVERIFY(scene->text(QAccessible::Description).isEmpty());
        QCOMPARE(scene->childCount(), 0);
        QVERIFY(!scene->actionInterface() || scene->actionInterface()->actionNames().isEmpty());
        QVERIFY(!scene->state().focusable);
    }

    void equalInputsPaintNothing_data()
    {
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::newRow("neon jackpot") << ZuvballMachineStyle::neonJackpot;
        QTest::newRow("sticker pet") << ZuvballMachineStyle::stickerPet;
        QTest::newRow("toy render") << ZuvballMachineStyle::toyRender;
    }
    void equalInputsPaintNothing()
    {
        QFETCH(ZuvballMachineStyle, style);
        Fixture fixture(style);
        QVERIFY(fixture.shown());
        fixture.settle();
        const int before = fixture.counter.paints;
        fixture.view->setInputs(resting());
        fixture.settle();
        QCOMPARE(fixture.counter.paints, before);
        QVERIFY(!fixture.view->isAnimating());

        // Inputs made safe at entry compare equal too: a pose that is not a number draws once.
        ZuvballSceneInputs broken = resting();
        broken.pose.stirPhase = std::numeric_limits<double>::quiet_NaN();
        broken.pose.crankSpeed = std::numeric_limits<double>::quiet_NaN();
        fixture.view->setInputs(broken);
        fixture.settle();
        QCOMPARE(fixture.counter.paints, before);

        ZuvballSceneInputs turned = resting();
        turned.pose.crankAngle = 40;
        fixture.view->setInputs(turned);
        QTRY_VERIFY(fixture.counter.paints > before);
        const int afterTurn = fixture.counter.paints;
        fixture.view->setInputs(turned);
        fixture.settle();
        QCOMPARE(fixture.counter.paints, afterTurn);
    }

    // A bulb's change fades in 0.08 s on the frame clock, which lets go once the fade is over.
    void lightsFadeThenTheClockStops()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        ZuvballSceneInputs chase = resting();
        chase.attract.chaseStep = 2;
        fixture.view->setInputs(chase);
        QVERIFY(fixture.view->isAnimating());
        QCOMPARE(fixture.time.clock.registeredCount(), 1);

        const QPointF bulb = zuvball_neon::bulbCenter(2) + QPointF(0.5, 1);
        const double dark = kittest::pixelAt(fixture.view->grab().toImage(), bulb).lightnessF();
        fixture.time.frame(0.04);
        const double halfway = kittest::pixelAt(fixture.view->grab().toImage(), bulb).lightnessF();
        fixture.time.frame(0.05);
        fixture.settle();
        const double lit = kittest::pixelAt(fixture.view->grab().toImage(), bulb).lightnessF();
        QVERIFY2(dark < halfway && halfway < lit,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(dark).arg(halfway).arg(lit)));
        QVERIFY(!fixture.view->isAnimating());
        QCOMPARE(fixture.time.clock.registeredCount(), 0);

        // Settled, further frames paint nothing.
        const int before = fixture.counter.paints;
        fixture.time.frame(0.1);
        fixture.settle();
        QCOMPARE(fixture.counter.paints, before);
    }

    // The wind ring eases for 0.5 s when its progress leaves zero; winding on from there shows at once.
    void windRingEasesThenTheClockStops()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        ZuvballSceneInputs wound = resting();
        wound.pose.windProgress = 0.3;
        fixture.view->setInputs(wound);
        QVERIFY(fixture.view->isAnimating());
        fixture.time.frame(0.3);
        QVERIFY(fixture.view->isAnimating());
        fixture.time.frame(0.25);
        QVERIFY(!fixture.view->isAnimating());
        QCOMPARE(fixture.time.clock.registeredCount(), 0);
        wound.pose.windProgress = 0.5;
        fixture.view->setInputs(wound);
        QVERIFY(!fixture.view->isAnimating());
    }

    void counterRollsOnlyOnAnAnimatedChange()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        ZuvballSceneInputs more = resting();
        more.capsules = 4;
        fixture.view->setInputs(more, false);
        QVERIFY(!fixture.view->isAnimating());
        more.capsules = 5;
        fixture.view->setInputs(more, true);
        QVERIFY(fixture.view->isAnimating());
        fixture.time.frame(zuvball_motion::counterRollSeconds);
        QVERIFY(!fixture.view->isAnimating());
    }

    // A scene built anew (the page opened, the style changed) starts at its first inputs, even when they come
    // as an animated change: the counter does not roll up from 0, nor do the lights fade in.
    void aNewSceneStartsAtItsFirstInputs()
    {
        kittest::ManualClock time;
        QWidget stage;
        stage.resize(scenetest::stageSize);
        auto* view = new ZuvballSceneView(makeZuvballScenePainter(ZuvballMachineStyle::toyRender), &stage,
                                          &time.clock);
        view->setGeometry(stage.rect());
        ZuvballSceneInputs first = chasing(1);
        first.capsules = 7;
        view->setInputs(first, true);
        QVERIFY(!view->isAnimating());
        QCOMPARE(time.clock.registeredCount(), 0);
        ZuvballSceneInputs next = first;
        next.capsules = 6;
        view->setInputs(next, true);
        QVERIFY(view->isAnimating());
    }

    // What the view shows is the scene drawn from its inputs.
    void viewDrawsItsInputs()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        ZuvballSceneInputs inputs = resting();
        inputs.pose.crankAngle = 90;
        fixture.view->setInputs(inputs, false);
        fixture.time.frame(1);
        fixture.settle();
        QImage shown = fixture.view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ZuvballSceneSprites sprites;
        const ZuvballNeonJackpotScene scene;
        const QImage drawn = renderScene(scene, inputs, sprites, ColorScheme::light, scenetest::stageSize,
                                         shown.devicePixelRatio());
        // Both on the same ground: the grab has the stage's background under the scene.
        QCOMPARE(shown.size(), drawn.size());
        const QPointF knob = zuvball_crank::center + zuvballCrankKnobOffset(90, 0.66 * zuvball_crank::radius);
        QVERIFY(kittest::near(kittest::pixelAt(shown, knob + QPointF(2, 2)),
                              kittest::pixelAt(drawn, knob + QPointF(2, 2)), 4));
        QVERIFY(kittest::near(kittest::pixelAt(shown, {150, 272}), kittest::pixelAt(drawn, {150, 272}), 4));
    }

    // The popover closed on the play page and opened again onto it: the machine's cached images stayed, and
    // its first frame after showing again is drawn from them.
    void keptImagesStayWhileHidden()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        // The first frame since the view was shown is drawn afresh, keeping nothing; a later one takes the
        // cached images made meanwhile.
        const auto keptAfterAFrame = [&] {
            fixture.view->update();
            return fixture.view->sprites().count() > 10;
        };
        QTRY_VERIFY(keptAfterAFrame());
        QVERIFY(fixture.view->sprites().pixels() > 0);
        const int kept = fixture.view->sprites().count();
        const qint64 pixels = fixture.view->sprites().pixels();
        fixture.stage.hide();
        QCOMPARE(fixture.view->sprites().count(), kept);
        fixture.stage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.stage));
        fixture.view->repaint();
        QCOMPARE(fixture.view->sprites().count(), kept);
        QCOMPARE(fixture.view->sprites().pixels(), pixels);
    }

    // An animation that runs while the view goes away ends with it.
    void viewGoingAwayStopsItsAnimation()
    {
        Fixture fixture;
        QVERIFY(fixture.shown());
        ZuvballSceneInputs chase = resting();
        chase.attract.chaseStep = 5;
        fixture.view->setInputs(chase);
        QCOMPARE(fixture.time.clock.registeredCount(), 1);
        delete fixture.view.data();
        QCOMPARE(fixture.time.clock.registeredCount(), 0);
        fixture.time.frame(0.1);
    }
};

QTEST_MAIN(TestSceneView)
#include "tst_scene_view.moc"
