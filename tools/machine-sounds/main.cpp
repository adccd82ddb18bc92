// Writes every sound the sticker machine synthesizes to WAV files, plus two short scenes played through the
// real machine model, audio console and mixer (a full throw that dispenses a rare sticker, and a free spin),
// so a person can listen to what the machine sounds like.
//
// Usage: machine-sounds [output-folder]   (default: ./machine-sounds)

#include "domain/machine/ZuvballMachineModel.h"
#include "domain/machine/ZuvballScheduler.h"
#include "domain/machine/ZuvballSound.h"
#include "media/audio/ZuvballAudioConsole.h"
#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballWav.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace {

constexpr int sampleRate = ZuvballSoundBank::sampleRate;

bool writeSound(const QDir& folder, const QString& name, const ZuvballSoundBank::Samples& samples)
{
    const QString path = folder.filePath(name);
    if (!ZuvballWav::write(path, {sampleRate, 1, samples})) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%-28s %6zu samples  %.3f s\n", qPrintable(name), samples.size(),
                static_cast<double>(samples.size()) / sampleRate);
    return true;
}

// One scene on a manual clock: frames at 60 per second, the console's output rendered into memory as the
// clock moves, so the recording matches what a speaker would have played.
struct Scene
{
    ZuvballManualScheduler scheduler{1'000'000};
    ZuvballMemoryOutput* output = nullptr;
    std::unique_ptr<ZuvballAudioConsole> console;
    std::unique_ptr<ZuvballMachineModel> model;
    std::vector<float> recording;

    Scene()
    {
        auto memory = std::make_unique<ZuvballMemoryOutput>();
        output = memory.get();
        console = std::make_unique<ZuvballAudioConsole>(scheduler, std::move(memory));
        model = std::make_unique<ZuvballMachineModel>(scheduler, *console);
        console->prepare();
        while (console->loadState() != ZuvballAudioConsole::LoadState::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // Moves the clock by `ms`, recording what plays meanwhile, and evaluates a frame when `frame` is set.
    void advance(qint64 ms, bool frame)
    {
        const qint64 before = scheduler.nowMs();
        scheduler.advanceBy(ms);
        const qint64 samples = (scheduler.nowMs() * sampleRate) / 1000 - (before * sampleRate) / 1000;
        const auto played = output->pull(samples);
        recording.insert(recording.end(), played.begin(), played.end());
        // Completions of finished buffers (the end of the dispense body) arrive as posted events.
        QCoreApplication::sendPostedEvents();
        if (frame)
            model->evaluate(scheduler.nowSeconds());
    }
    void run(qint64 ms)
    {
        for (qint64 elapsed = 0; elapsed < ms; elapsed += 16)
            advance(16, true);
    }
};

std::vector<float> fullThrowWithRareSticker()
{
    Scene scene;
    scene.model->setCanDispense(true);
    bool dispensed = false;
    scene.model->onDispense = [&dispensed] { dispensed = true; };
    scene.model->beginWind(scene.scheduler.nowSeconds());
    scene.run(1000);
    scene.model->releaseWind(scene.scheduler.nowSeconds());
    scene.run(800);
    if (dispensed) {
        const ZuvballCelebration sticker{QUuid::createUuid(), QStringLiteral("🦄"),
                                         QStringLiteral("Unicorn"), true, true};
        scene.model->celebrate(sticker, scene.scheduler.nowSeconds());
    }
    scene.run(4000);
    return scene.recording;
}

std::vector<float> freeSpin()
{
    Scene scene;
    scene.model->beginWind(scene.scheduler.nowSeconds());
    scene.run(200);
    scene.model->releaseWind(scene.scheduler.nowSeconds());
    scene.run(3000);
    return scene.recording;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the sticker machine's sounds to WAV files."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("Output folder (default: machine-sounds)"));
    parser.process(app);
    const QString folderPath = parser.positionalArguments().value(0, QStringLiteral("machine-sounds"));
    QDir folder(folderPath);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folderPath));
        return 1;
    }

    const ZuvballSoundBank::Bank bank = ZuvballSoundBank::renderBank();
    bool ok = true;
    for (int tier = 0; tier < ZuvballSoundBank::clickTierCount; ++tier)
        for (int variant = 0; variant < ZuvballSoundBank::clickVariantCount; ++variant)
            ok &= writeSound(folder, QStringLiteral("click-tier%1-variant%2.wav").arg(tier).arg(variant),
                             bank.clicks[static_cast<size_t>(tier)][static_cast<size_t>(variant)]);
    ok &= writeSound(folder, QStringLiteral("dispense-body.wav"), bank.dispenseBody);
    ok &= writeSound(folder, QStringLiteral("flourish-common.wav"), bank.flourishCommon);
    ok &= writeSound(folder, QStringLiteral("flourish-rare.wav"), bank.flourishRare);
    // The scenes play through the console, which never loads while sound is switched off: waiting for it
    // would never end.
    if (ZuvballAudioConsole::isSoundDisabled()) {
        std::fprintf(stderr, "%s is set: the scenes are not recorded\n",
                     ZuvballAudioConsole::disableVariable);
        return ok ? 0 : 1;
    }
    ok &= writeSound(folder, QStringLiteral("scene-full-throw.wav"),
                     ZuvballWav::toSamples(fullThrowWithRareSticker()));
    ok &= writeSound(folder, QStringLiteral("scene-free-spin.wav"), ZuvballWav::toSamples(freeSpin()));
    return ok ? 0 : 1;
}
