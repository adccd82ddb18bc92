#include "media/audio/ZuvballAudioConsole.h"

#include "platform/Background.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

constexpr double mainVolume = 0.85;
constexpr double dispenseVolume = 0.9;
constexpr double flourishVolume = 0.7;
constexpr double pawlKnockRate = 0.68;
constexpr double pawlKnockVolume = 0.55;
constexpr double dryClickVolume = 0.5;
constexpr double firstClackRate = 0.8;
constexpr double secondClackRate = 0.72;
constexpr float sampleScale = 32767.0f;

} // namespace

ZuvballAudioConsole::ZuvballAudioConsole(ZuvballScheduler& scheduler,
                                         std::unique_ptr<ZuvballAudioOutput> output, BankRenderer renderer,
                                         QObject* parent)
    : QObject(parent), scheduler_(scheduler), output_(std::move(output)), renderer_(std::move(renderer)),
      mixer_(new ZuvballMixer(this))
{}

ZuvballAudioConsole::~ZuvballAudioConsole()
{
    idlePause_.cancel();
    pendingClack_.cancel();
    // The sink pulls from the mixer: let go of the output first.
    output_.reset();
}

ZuvballAudioConsole& ZuvballAudioConsole::shared()
{
    static QPointer<ZuvballAudioConsole> console;
    if (!console) {
        console = new ZuvballAudioConsole(ZuvballEventLoopScheduler::shared(),
                                          std::make_unique<ZuvballSinkOutput>(), ZuvballSoundBank::renderBank,
                                          QCoreApplication::instance());
    }
    return *console;
}

bool ZuvballAudioConsole::isSoundDisabled()
{
    return qEnvironmentVariableIsSet(disableVariable);
}

ZuvballMixer::Buffer ZuvballAudioConsole::buffer(const ZuvballSoundBank::Samples& samples)
{
    if (samples.empty())
        return nullptr;
    auto converted = std::make_shared<std::vector<float>>();
    converted->reserve(samples.size());
    for (const qint16 sample : samples)
        converted->push_back(static_cast<float>(sample) / sampleScale);
    return converted;
}

ZuvballMixer::Buffer ZuvballAudioConsole::clickBuffer(int tier, int variant) const
{
    if (tier < 0 || tier >= static_cast<int>(clickBuffers_.size()))
        return nullptr;
    const auto& variants = clickBuffers_[static_cast<size_t>(tier)];
    if (variant < 0 || variant >= static_cast<int>(variants.size()))
        return nullptr;
    return variants[static_cast<size_t>(variant)];
}

void ZuvballAudioConsole::prepare()
{
    if (isSoundDisabled() || loadState_ != LoadState::idle)
        return;
    loadState_ = LoadState::loading;
    Q_EMIT loadStateChanged(loadState_);
    // Rendering, and readying the output, take a few tens of milliseconds each: never on the main thread.
    runInBackground(
        this,
        [renderer = renderer_, readyOutput = output_->preparation()] {
            if (readyOutput)
                readyOutput();
            return renderer();
        },
        [this](const ZuvballSoundBank::Bank& bank) { install(bank); });
}

void ZuvballAudioConsole::install(const ZuvballSoundBank::Bank& bank)
{
    clickBuffers_.clear();
    for (const auto& tier : bank.clicks) {
        std::vector<ZuvballMixer::Buffer> variants;
        for (const auto& samples : tier)
            if (auto converted = buffer(samples))
                variants.push_back(std::move(converted));
        clickBuffers_.push_back(std::move(variants));
    }
    dispenseBuffer_ = buffer(bank.dispenseBody);
    flourishBuffers_ = {buffer(bank.flourishCommon), buffer(bank.flourishRare)};

    for (int i = 0; i < clickVoiceCount; ++i)
        clickVoices_.push_back(mixer_->addVoice());
    dispenseVoice_ = mixer_->addVoice();
    flourishVoice_ = mixer_->addVoice();
    mixer_->setOutputVolume(mainVolume);
    mixer_->setVoiceVolume(*dispenseVoice_, dispenseVolume);
    mixer_->setVoiceVolume(*flourishVoice_, flourishVolume);

    loadState_ = LoadState::ready;
    Q_EMIT loadStateChanged(loadState_);
}

bool ZuvballAudioConsole::ensureRunning()
{
    idlePause_.cancel();
    if (output_->isRunning())
        return true;
    return output_->start(*mixer_);
}

void ZuvballAudioConsole::scheduleIdlePause(qint64 delayMs)
{
    idlePause_.cancel();
    idlePause_ = scheduler_.schedule(this, delayMs, [this] { output_->pause(); });
}

int ZuvballAudioConsole::nextClickVoice()
{
    const int voice = clickVoices_[static_cast<size_t>(clickRoundRobin_) % clickVoices_.size()];
    ++clickRoundRobin_;
    return voice;
}

void ZuvballAudioConsole::click(double speed)
{
    if (loadState_ != LoadState::ready || isDispensing_)
        return;
    const qint64 now = scheduler_.nowMs();
    if (lastClickUptimeMs_ && now - *lastClickUptimeMs_ < clickSpacingMs)
        return;
    lastClickUptimeMs_ = now;
    if (!ensureRunning())
        return;
    const ZuvballClickScore::Cue cue = score_.cue(speed);
    const ZuvballMixer::Buffer samples =
        clickBuffer(cue.tier, clickRoundRobin_ % ZuvballSoundBank::clickVariantCount);
    if (!samples) {
        // The output was started for nothing: let it pause again rather than run until the next sound.
        scheduleIdlePause(shortIdlePauseMs);
        return;
    }
    const int voice = nextClickVoice();
    mixer_->setVoiceRate(voice, cue.rate);
    mixer_->setVoiceVolume(voice, cue.volume);
    mixer_->playInterrupting(voice, samples);
    scheduleIdlePause(shortIdlePauseMs);
}

void ZuvballAudioConsole::playTierZero(double rate, double volume)
{
    if (loadState_ != LoadState::ready)
        return;
    const ZuvballMixer::Buffer samples = clickBuffer(0, 0);
    if (!samples || !ensureRunning())
        return;
    const int voice = nextClickVoice();
    mixer_->setVoiceRate(voice, rate);
    mixer_->setVoiceVolume(voice, volume);
    mixer_->playInterrupting(voice, samples);
    scheduleIdlePause(shortIdlePauseMs);
}

void ZuvballAudioConsole::playDryClick(double rate)
{
    playTierZero(rate, dryClickVolume);
}

void ZuvballAudioConsole::pawlKnock()
{
    playTierZero(pawlKnockRate, pawlKnockVolume);
}

void ZuvballAudioConsole::emptyClack()
{
    playDryClick(firstClackRate);
    pendingClack_.cancel();
    pendingClack_ = scheduler_.schedule(this, secondClackDelayMs, [this] { playDryClick(secondClackRate); });
}

void ZuvballAudioConsole::dispense()
{
    if (loadState_ != LoadState::ready || !dispenseBuffer_ || !ensureRunning())
        return;
    isDispensing_ = true;
    const quint64 generation = ++dispenseGeneration_;
    mixer_->playInterrupting(*dispenseVoice_, dispenseBuffer_, [this, generation] {
        if (generation == dispenseGeneration_)
            isDispensing_ = false;
    });
    scheduleIdlePause(longIdlePauseMs);
}

void ZuvballAudioConsole::flourish(bool rare)
{
    if (loadState_ != LoadState::ready)
        return;
    const ZuvballMixer::Buffer samples = flourishBuffer(rare);
    if (!samples || !ensureRunning())
        return;
    mixer_->playInterrupting(*flourishVoice_, samples);
    scheduleIdlePause(longIdlePauseMs);
}

void ZuvballAudioConsole::quiet()
{
    idlePause_.cancel();
    pendingClack_.cancel();
    if (isDispensing_) {
        // The stopped body's completion arrives later and must not touch a dispense started after this.
        ++dispenseGeneration_;
        if (dispenseVoice_)
            mixer_->stopVoice(*dispenseVoice_);
        isDispensing_ = false;
    }
    output_->pause();
}
