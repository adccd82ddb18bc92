/*
 * Turns requests for sounds into buffers playing on the voices of one mixer. prepare() has the
 * bank rendered on a worker thread, and install() converts it to float buffers and adds the
 * voices; until that is done the play methods return without effect. A play method makes sure the
 * output runs, which also cancels a waiting pause, sets up its voice, starts the buffer and arms
 * the pause again. Detent clicks, knocks and dry clicks share the click voices and one rotating
 * counter, while the dispense body and the flourish have a voice each.
 */
#include "media/audio/ZuvballAudioConsole.h"

#include "platform/Background.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The main volume multiplies the voice volumes, so a flourish leaves the mixer at 0.7 * 0.85 =
// 0.595 of its sample level.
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
    : QObject(parent), m_scheduler(scheduler), m_output(std::move(output)), m_renderer(std::move(renderer)),
      m_mixer(new ZuvballMixer(this))
{}

ZuvballAudioConsole::~ZuvballAudioConsole()
{
    // Both tasks capture this, and the idle one uses m_output, so neither may fire once the output
    // is released.
    m_idlePause.cancel();
    m_pendingClack.cancel();
    // The sink pulls from the mixer: let go of the output first.
    m_output.reset();
}

ZuvballAudioConsole& ZuvballAudioConsole::shared()
{
    // The application deletes the console as its child while this static lives on. The QPointer
    // then turns null, so a later call makes a new console instead of returning a dangling
    // reference.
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
    // Full scale is 32767, so 16384 becomes about 0.5 and -32768 lands a hair below -1; the mixer
    // clamps its final sum.
    for (const qint16 sample : samples)
        converted->push_back(static_cast<float>(sample) / sampleScale);
    return converted;
}

ZuvballMixer::Buffer ZuvballAudioConsole::clickBuffer(int tier, int variant) const
{
    // Both indices are checked because the tiers can differ in length: install() leaves out empty
    // variants.
    if (tier < 0 || tier >= static_cast<int>(m_clickBuffers.size()))
        return nullptr;
    const auto& variants = m_clickBuffers[static_cast<size_t>(tier)];
    if (variant < 0 || variant >= static_cast<int>(variants.size()))
        return nullptr;
    return variants[static_cast<size_t>(variant)];
}

void ZuvballAudioConsole::prepare()
{
    if (isSoundDisabled() || m_loadState != LoadState::idle)
        return;
    // Leaving idle before the work is posted makes a second prepare() return early. No path leads
    // back to idle, so a console loads at most once.
    m_loadState = LoadState::loading;
    Q_EMIT loadStateChanged(m_loadState);
    // Rendering, and readying the output, take a few tens of milliseconds each: never on the main thread.
    runInBackground(
        this,
        [renderer = m_renderer, readyOutput = m_output->preparation()] {
            // The worker uses only what the lambda holds itself, not the console, which may be
            // destroyed meanwhile. An output with nothing to prepare gives an empty function, and
            // calling that would throw.
            if (readyOutput)
                readyOutput();
            return renderer();
        },
        [this](const ZuvballSoundBank::Bank& bank) { install(bank); });
}

void ZuvballAudioConsole::install(const ZuvballSoundBank::Bank& bank)
{
    m_clickBuffers.clear();
    for (const auto& tier : bank.clicks) {
        std::vector<ZuvballMixer::Buffer> variants;
        for (const auto& samples : tier)
            if (auto converted = buffer(samples))
                variants.push_back(std::move(converted));
        // A tier is added even when all its variants were empty, so that the later tiers keep
        // their index.
        m_clickBuffers.push_back(std::move(variants));
    }
    m_dispenseBuffer = buffer(bank.dispenseBody);
    m_flourishBuffers = {buffer(bank.flourishCommon), buffer(bank.flourishRare)};

    for (int i = 0; i < clickVoiceCount; ++i)
        m_clickVoices.push_back(m_mixer->addVoice());
    m_dispenseVoice = m_mixer->addVoice();
    m_flourishVoice = m_mixer->addVoice();
    m_mixer->setOutputVolume(mainVolume);
    m_mixer->setVoiceVolume(*m_dispenseVoice, dispenseVolume);
    m_mixer->setVoiceVolume(*m_flourishVoice, flourishVolume);

    // Set after the voices exist, because the play methods take it as proof: they dereference the
    // dispense and flourish voices and divide by the number of click voices. A slot on the signal
    // may play at once.
    m_loadState = LoadState::ready;
    Q_EMIT loadStateChanged(m_loadState);
}

bool ZuvballAudioConsole::ensureRunning()
{
    // Cancelled first, so that a pause armed by an earlier sound cannot cut into the new one. The
    // caller has to arm a new pause after a successful start, or the output keeps running.
    m_idlePause.cancel();
    if (m_output->isRunning())
        return true;
    return m_output->start(*m_mixer);
}

void ZuvballAudioConsole::scheduleIdlePause(qint64 delayMs)
{
    // Only one pause is armed at a time, and the latest sound sets it: a click at 0 ms arms it for
    // 3000 ms, and another at 1000 ms moves it to 4000 ms.
    m_idlePause.cancel();
    m_idlePause = m_scheduler.schedule(this, delayMs, [this] { m_output->pause(); });
}

int ZuvballAudioConsole::nextClickVoice()
{
    // With four voices the fifth click reuses the first voice and cuts off whatever still sounds
    // there.
    const int voice = m_clickVoices[static_cast<size_t>(m_clickRoundRobin) % m_clickVoices.size()];
    ++m_clickRoundRobin;
    return voice;
}

void ZuvballAudioConsole::click(double speed)
{
    if (m_loadState != LoadState::ready || m_isDispensing)
        return;
    const qint64 now = m_scheduler.nowMs();
    if (m_lastClickUptimeMs && now - *m_lastClickUptimeMs < clickSpacingMs)
        return;
    // A rejected click does not move this time: detents every 10 ms sound at 0, 30 and 60 ms. It
    // is noted before the output starts, so clicks retry a refusing device no more often than the
    // spacing allows.
    m_lastClickUptimeMs = now;
    if (!ensureRunning())
        return;
    const ZuvballClickScore::Cue cue = m_score.cue(speed);
    const ZuvballMixer::Buffer samples =
        clickBuffer(cue.tier, m_clickRoundRobin % ZuvballSoundBank::clickVariantCount);
    if (!samples) {
        // The output was started for nothing: let it pause again rather than run until the next sound.
        scheduleIdlePause(shortIdlePauseMs);
        return;
    }
    const int voice = nextClickVoice();
    m_mixer->setVoiceRate(voice, cue.rate);
    m_mixer->setVoiceVolume(voice, cue.volume);
    m_mixer->playInterrupting(voice, samples);
    scheduleIdlePause(shortIdlePauseMs);
}

void ZuvballAudioConsole::playTierZero(double rate, double volume)
{
    if (m_loadState != LoadState::ready)
        return;
    const ZuvballMixer::Buffer samples = clickBuffer(0, 0);
    // The buffer is looked up before the output is started, so a missing one leaves no running
    // output to pause. Unlike click(), this path has neither spacing nor a dispense check, so a
    // knock can sound over the dispense body.
    if (!samples || !ensureRunning())
        return;
    const int voice = nextClickVoice();
    m_mixer->setVoiceRate(voice, rate);
    m_mixer->setVoiceVolume(voice, volume);
    m_mixer->playInterrupting(voice, samples);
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
    // A repeat replaces the waiting second clack: calls at 0 and 50 ms sound at 0, 50 and 160 ms.
    m_pendingClack.cancel();
    m_pendingClack =
        m_scheduler.schedule(this, secondClackDelayMs, [this] { playDryClick(secondClackRate); });
}

void ZuvballAudioConsole::dispense()
{
    if (m_loadState != LoadState::ready || !m_dispenseBuffer || !ensureRunning())
        return;
    // Set only once the output runs, since the completion that clears it comes from the mixer
    // being pulled.
    m_isDispensing = true;
    const quint64 generation = ++m_dispenseGeneration;
    m_mixer->playInterrupting(*m_dispenseVoice, m_dispenseBuffer, [this, generation] {
        if (generation == m_dispenseGeneration)
            m_isDispensing = false;
    });
    scheduleIdlePause(longIdlePauseMs);
}

void ZuvballAudioConsole::flourish(bool rare)
{
    if (m_loadState != LoadState::ready)
        return;
    const ZuvballMixer::Buffer samples = flourishBuffer(rare);
    if (!samples || !ensureRunning())
        return;
    m_mixer->playInterrupting(*m_flourishVoice, samples);
    scheduleIdlePause(longIdlePauseMs);
}

void ZuvballAudioConsole::quiet()
{
    // The second clack must go too, or it would start the output again after the pause below.
    m_idlePause.cancel();
    m_pendingClack.cancel();
    if (m_isDispensing) {
        // The stopped body's completion arrives later and must not touch a dispense started after this.
        ++m_dispenseGeneration;
        if (m_dispenseVoice)
            m_mixer->stopVoice(*m_dispenseVoice);
        // Cleared by hand, because the new generation makes the stopped body's completion skip it.
        m_isDispensing = false;
    }
    m_output->pause();
}
