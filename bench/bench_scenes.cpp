// One frame of each machine style per pose, at the stage's size (the 300 x 380 design canvas at scale
// 1) and twice the pixels, with the cached images warm, as the play stage draws it every frame while the
// crank moves; and the same frame with every layer drawn afresh, which is what the cached images save. A
// frame that leans (wound, full speed) or squashes (a dispense) is drawn upright offscreen and turned onto
// the device.
#include "BenchGuiMain.h"
#include "domain/machine/ZuvballDispenseChoreography.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneView.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/families/ZuvballGumballs.h"
#include "scenes/neon/ZuvballNeonJackpotScene.h"
#include "scenes/pet/ZuvballStickerPetScene.h"
#include "scenes/toy/ZuvballToyRenderScene.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr QSize stage(300, 380);
constexpr qreal retina = 2;

ZuvballSceneInputs resting()
{
    ZuvballSceneInputs inputs;
    inputs.capsules = 3;
    inputs.mascotEmoji = QStringLiteral("🦄");
    inputs.showWindRing = true;
    return inputs;
}

// The poses of the benchmark, by index.
ZuvballSceneInputs pose(int index)
{
    ZuvballSceneInputs inputs = resting();
    switch (index) {
    case 0: // rest
        break;
    case 1: // a chase step
        inputs.attract.chaseStep = 2;
        break;
    case 2: // wound, charged, the crank turning slowly
        inputs.pose.windProgress = 0.8;
        inputs.pose.crankAngle = 150;
        inputs.pose.crankSpeed = 240;
        inputs.pose.stirPhase = 0.2;
        break;
    case 3: // the capsule falling, the cabinet squashed
        inputs.pose.dispense = ZuvballDispenseChoreography::pose(0.15, false);
        break;
    case 4: // the landing: flap open, tray bouncing, globe jolting
        inputs.pose.dispense = ZuvballDispenseChoreography::pose(0.78, false);
        break;
    case 5: // a rare new sticker's celebration
        inputs.pose.dispense = ZuvballDispenseChoreography::pose(1.4, false);
        inputs.celebration = ZuvballCelebration{QUuid::createUuid(), QStringLiteral("🦊"),
                                                QStringLiteral("Fox"), true, true};
        inputs.pose.celebrationPhase = 0.3;
        break;
    case 6: // reduce motion, a glow steady
        inputs.reduceMotion = true;
        inputs.attract.steadyGlow = true;
        inputs.pose.dispense = ZuvballDispenseChoreography::pose(0.3, true);
        break;
    case 7: // empty: no capsules, no mascot, no ring
        inputs = ZuvballSceneInputs{};
        break;
    case 8: // full speed: the machine leans and turns
        inputs.pose.crankSpeed = 1600;
        inputs.pose.crankAngle = 210;
        inputs.pose.stirPhase = 0.37;
        inputs.pose.windProgress = 0.45;
        break;
    default:
        break;
    }
    return inputs;
}

const char* poseName(int index)
{
    static const char* names[] = {
        "rest",        "chase step",    "wound", "dispense falling", "dispense landing",
        "celebration", "reduce motion", "empty", "full speed"};
    return names[index];
}

void drawFrames(benchmark::State& state, const ZuvballScenePainter& scene, ZuvballSceneSprites::Mode mode)
{
    const ZuvballSceneInputs inputs = zuvballSceneInputsAtEntry(pose(int(state.range(0))));
    const ZuvballSceneMotion motion = ZuvballSceneMotion::settled(scene.lightTargets(inputs), inputs);
    ZuvballSceneSprites sprites;
    sprites.setMode(mode);
    QImage target(stage * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    const auto frame = [&] {
        target.fill(Qt::transparent);
        QPainter p(&target);
        paintZuvballScene(p, QRectF(QPointF(), QSizeF(stage)), scene, inputs, motion, sprites);
    };
    frame(); // warms the cached images
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(poseName(int(state.range(0))));
}

void BM_NeonFrameWarm(benchmark::State& state)
{
    drawFrames(state, ZuvballNeonJackpotScene(), ZuvballSceneSprites::Mode::cached);
}
BENCHMARK(BM_NeonFrameWarm)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_NeonFrameFresh(benchmark::State& state)
{
    drawFrames(state, ZuvballNeonJackpotScene(), ZuvballSceneSprites::Mode::direct);
}
BENCHMARK(BM_NeonFrameFresh)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_PetFrameWarm(benchmark::State& state)
{
    drawFrames(state, ZuvballStickerPetScene(), ZuvballSceneSprites::Mode::cached);
}
BENCHMARK(BM_PetFrameWarm)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_PetFrameFresh(benchmark::State& state)
{
    drawFrames(state, ZuvballStickerPetScene(), ZuvballSceneSprites::Mode::direct);
}
BENCHMARK(BM_PetFrameFresh)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ToyFrameWarm(benchmark::State& state)
{
    drawFrames(state, ZuvballToyRenderScene(), ZuvballSceneSprites::Mode::cached);
}
BENCHMARK(BM_ToyFrameWarm)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_ToyFrameFresh(benchmark::State& state)
{
    drawFrames(state, ZuvballToyRenderScene(), ZuvballSceneSprites::Mode::direct);
}
BENCHMARK(BM_ToyFrameFresh)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

// The same frames as the play section draws them: the scene's view placed in a window (so its painter is
// moved by the view's place in it), the window's background and the view painted into twice the pixels.
void BM_ViewFrame(benchmark::State& state)
{
    constexpr ZuvballMachineStyle styles[] = {
        ZuvballMachineStyle::neonJackpot, ZuvballMachineStyle::stickerPet, ZuvballMachineStyle::toyRender};
    QWidget window;
    window.resize(stage + QSize(40, 60));
    auto* view = new ZuvballSceneView(makeZuvballScenePainter(styles[state.range(0)]), &window);
    view->setGeometry(QRect(QPoint(20, 44), stage));
    view->setInputs(pose(int(state.range(1))), false);
    QImage target(window.size() * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    window.render(&target); // warms the cached images
    for (auto _ : state) {
        window.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(poseName(int(state.range(1))));
}
BENCHMARK(BM_ViewFrame)
    ->ArgsProduct({{0, 1, 2}, benchmark::CreateDenseRange(0, 8, 1)})
    ->Unit(benchmark::kMillisecond);

// The first frame after the view was shown again: every cached image made anew.
void BM_NeonFrameCold(benchmark::State& state)
{
    const ZuvballNeonJackpotScene scene;
    const ZuvballSceneInputs inputs = zuvballSceneInputsAtEntry(pose(0));
    const ZuvballSceneMotion motion = ZuvballSceneMotion::settled(scene.lightTargets(inputs), inputs);
    QImage target(stage * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    for (auto _ : state) {
        ZuvballSceneSprites sprites;
        target.fill(Qt::transparent);
        QPainter p(&target);
        paintZuvballScene(p, QRectF(QPointF(), QSizeF(stage)), scene, inputs, motion, sprites);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_NeonFrameCold)->Unit(benchmark::kMillisecond);

// The shared families alone, warm, at the same resolution: where a frame's time goes.
void BM_NeonPart(benchmark::State& state)
{
    const ZuvballNeonJackpotScene scene;
    const ZuvballSceneInputs inputs = zuvballSceneInputsAtEntry(pose(2));
    const ZuvballSceneMotion motion = ZuvballSceneMotion::settled(scene.lightTargets(inputs), inputs);
    ZuvballSceneSprites sprites;
    QImage target(stage * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    const ZuvballSceneState sceneState{inputs, motion, sprites, 1, retina};
    const int part = int(state.range(0));
    const auto draw = [&] {
        QPainter p(&target);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        switch (part) {
        case 0:
            paintZuvballGumballs(p, zuvballNeonGumballLook(), sceneState, zuvball_neon::globeCenter, 168);
            break;
        case 1:
            paintZuvballCrank(p, zuvballNeonCrankLook(), sceneState);
            break;
        case 2:
            p.translate(zuvball_crank::center);
            paintZuvballWindRing(p, zuvballNeonCrankLook().ring, sceneState, motion.windRing,
                                 inputs.pose.windProgress);
            break;
        case 3:
            paintZuvballMascot(p, zuvballNeonGumballLook().mascot, sceneState, QStringLiteral("🦄"),
                               zuvball_neon::globeCenter);
            break;
        }
    };
    draw();
    for (auto _ : state)
        draw();
    static const char* names[] = {"gumballs", "crank", "wind ring", "mascot"};
    state.SetLabel(names[part]);
}
BENCHMARK(BM_NeonPart)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
