// The sticker machine's per-frame cost (crank physics, pose evaluation) and the one-time cost of rendering
// its sound bank, plus the mixer's cost per audio period.
// Targets: a frame's physics and model evaluation under 1 % of a 60 Hz frame (170 us), even the worst frame
// (a 0.25 s stall, 60 substeps); the whole bank rendered in under 100 ms of one core, so the first sound
// after the stage appears is ready; one mixer period under 1 % of the 23 ms it plays.

#include "BenchSilentSound.h"

#include "domain/machine/ZuvballCrankPhysics.h"
#include "domain/machine/ZuvballDispenseChoreography.h"
#include "domain/machine/ZuvballMachineModel.h"
#include "domain/machine/ZuvballScheduler.h"
#include "domain/machine/ZuvballSound.h"
#include "domain/machine/ZuvballStageLayout.h"
#include "media/audio/ZuvballAudioConsole.h"
#include "media/audio/ZuvballMixer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr double frame = 1.0 / 60.0;

void physicsFrame(benchmark::State& state)
{
    ZuvballCrankPhysics physics;
    double t = 0;
    physics.launch(2050, t);
    for (auto _ : state) {
        t += frame;
        benchmark::DoNotOptimize(physics.step(t));
        if (physics.isAtRest())
            physics.launch(2050, t);
    }
}
BENCHMARK(physicsFrame);

// The most a frame can cost: a 0.25 s stall, simulated in 60 substeps.
void physicsStalledFrame(benchmark::State& state)
{
    ZuvballCrankPhysics physics;
    double t = 0;
    for (auto _ : state) {
        physics.launch(2050, t);
        t += 0.25;
        benchmark::DoNotOptimize(physics.step(t));
    }
}
BENCHMARK(physicsStalledFrame);

void modelEvaluateFrame(benchmark::State& state)
{
    ZuvballManualScheduler scheduler;
    SilentSound sound;
    ZuvballMachineModel model(scheduler, sound);
    model.setCanDispense(true);
    model.onQuiesce = [&] {
        model.beginWind(scheduler.nowSeconds());
        model.releaseWind(scheduler.nowSeconds() + 0.9);
    };
    model.releaseWind(0);
    for (auto _ : state) {
        scheduler.advanceBy(16);
        benchmark::DoNotOptimize(model.evaluate(scheduler.nowSeconds()));
    }
}
BENCHMARK(modelEvaluateFrame);

void dispensePose(benchmark::State& state)
{
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZuvballDispenseChoreography::pose(t, false));
        t = t > 1.6 ? 0 : t + frame;
    }
}
BENCHMARK(dispensePose);

void gumballSlots(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvballStageLayout::gumballSlots(18));
}
BENCHMARK(gumballSlots);

void synthesizeWholeBank(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvballSoundBank::renderBank());
    state.counters["samples"] = static_cast<double>(ZuvballSoundBank::renderBank().totalSamples());
}
BENCHMARK(synthesizeWholeBank)->Unit(benchmark::kMillisecond);

void synthesizeOneClick(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvballSoundBank::clickSamples(1, 2));
}
BENCHMARK(synthesizeOneClick)->Unit(benchmark::kMicrosecond);

void synthesizeDispenseBody(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvballSoundBank::dispenseBodySamples());
}
BENCHMARK(synthesizeDispenseBody)->Unit(benchmark::kMillisecond);

void synthesizeFlourish(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvballSoundBank::flourishSamples(true));
}
BENCHMARK(synthesizeFlourish)->Unit(benchmark::kMillisecond);

// One 1024-frame period (23 ms of sound) with all six voices playing.
void mixerPeriod(benchmark::State& state)
{
    const auto bank = ZuvballSoundBank::renderBank();
    const auto flourish = ZuvballAudioConsole::buffer(bank.flourishRare);
    ZuvballMixer mixer;
    for (int i = 0; i < 6; ++i) {
        const int voice = mixer.addVoice();
        mixer.setVoiceRate(voice, 1 + 0.05 * i);
    }
    std::vector<float> out(1024);
    for (auto _ : state) {
        state.PauseTiming();
        for (int voice = 0; voice < 6; ++voice)
            if (!mixer.voice(voice).playing)
                mixer.playInterrupting(voice, flourish);
        state.ResumeTiming();
        mixer.render(out.data(), static_cast<qint64>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(mixerPeriod)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
