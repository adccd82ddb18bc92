#pragma once

#include "domain/machine/ZuvballScheduler.h"
#include "domain/machine/ZuvballSound.h"
#include "domain/machine/ZuvballSoundPlaying.h"
#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballMixer.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Plays the sticker machine's sounds: a click for every detent (throttled, rotating over four voices at a
// speed-dependent pitch and loudness), a pawl knock, a dry double clack, the dispense body and the flourish.
// The samples are rendered once, off the main thread, on the first prepare(); a sound asked for before they
// are ready is dropped. The output is started by the first sound and paused 3 s (4 s after a dispense or a
// flourish) after the last one, or at once by quiet(). While the dispense body plays, clicks are held back.
// With "TWINKELL_DISABLE_AUDIO" in the environment (any value) nothing loads and nothing plays.
//
// Main thread only. The process shares one console (`shared()`); tests make their own with a manual clock
// and an output of their choosing.
class ZuvballAudioConsole final : public QObject, public ZuvballSoundPlaying
{
    Q_OBJECT

public:
    enum class LoadState { idle, loading, ready };
    using BankRenderer = std::function<ZuvballSoundBank::Bank()>;

    static constexpr char disableVariable[] = "TWINKELL_DISABLE_AUDIO";
    static constexpr int clickVoiceCount = 4;
    // Accepted clicks are at least this far apart (about 41 a second).
    static constexpr qint64 clickSpacingMs = 24;
    static constexpr qint64 shortIdlePauseMs = 3000;
    static constexpr qint64 longIdlePauseMs = 4000;
    static constexpr qint64 secondClackDelayMs = 110;

    ZuvballAudioConsole(ZuvballScheduler& scheduler, std::unique_ptr<ZuvballAudioOutput> output,
                        BankRenderer renderer = ZuvballSoundBank::renderBank, QObject* parent = nullptr);
    ~ZuvballAudioConsole() override;

    // The process's console, on the default audio device, created on first use and owned by the application.
    static ZuvballAudioConsole& shared();
    static bool isSoundDisabled();

    void prepare() override;
    void click(double speed) override;
    void pawlKnock() override;
    void dispense() override;
    void flourish(bool rare) override;
    void emptyClack() override;
    void quiet() override;

    LoadState loadState() const { return m_loadState; }
    bool isDispensing() const { return m_isDispensing; }
    bool isOutputRunning() const { return m_output->isRunning(); }
    bool isIdlePauseArmed() const { return m_idlePause.isPending(); }
    bool isSecondClackPending() const { return m_pendingClack.isPending(); }
    const ZuvballClickScore& score() const { return m_score; }
    int clickRoundRobin() const { return m_clickRoundRobin; }

    // What the mixer plays: for inspection by tests and tools.
    const ZuvballMixer& mixer() const { return *m_mixer; }
    int clickVoice(int index) const { return m_clickVoices.at(static_cast<size_t>(index)); }
    std::optional<int> dispenseVoice() const { return m_dispenseVoice; }
    std::optional<int> flourishVoice() const { return m_flourishVoice; }
    // Absent while loading, or when the variant could not be made.
    ZuvballMixer::Buffer clickBuffer(int tier, int variant) const;
    ZuvballMixer::Buffer dispenseBuffer() const { return m_dispenseBuffer; }
    ZuvballMixer::Buffer flourishBuffer(bool rare) const { return m_flourishBuffers[rare ? 1 : 0]; }

    // 16-bit samples as the mixer's float buffer; absent for an empty input.
    static ZuvballMixer::Buffer buffer(const ZuvballSoundBank::Samples& samples);

Q_SIGNALS:
    void loadStateChanged(ZuvballAudioConsole::LoadState state);

private:
    void install(const ZuvballSoundBank::Bank& bank);
    bool ensureRunning();
    void scheduleIdlePause(qint64 delayMs);
    void playDryClick(double rate);
    void playTierZero(double rate, double volume);
    int nextClickVoice();

    ZuvballScheduler& m_scheduler;
    std::unique_ptr<ZuvballAudioOutput> m_output;
    BankRenderer m_renderer;
    // Owned through the QObject tree; completions it posts die with it.
    ZuvballMixer* m_mixer = nullptr;

    std::vector<int> m_clickVoices;
    std::optional<int> m_dispenseVoice;
    std::optional<int> m_flourishVoice;
    // Indexed by tier; a tier keeps the variants that could be made, in order.
    std::vector<std::vector<ZuvballMixer::Buffer>> m_clickBuffers;
    ZuvballMixer::Buffer m_dispenseBuffer;
    std::array<ZuvballMixer::Buffer, 2> m_flourishBuffers;
    ZuvballClickScore m_score;
    int m_clickRoundRobin = 0;
    std::optional<qint64> m_lastClickUptimeMs;
    bool m_isDispensing = false;
    // Which dispense body is current: the completion of one that was cut off must not end its successor.
    quint64 m_dispenseGeneration = 0;
    LoadState m_loadState = LoadState::idle;
    ZuvballTask m_idlePause;
    ZuvballTask m_pendingClack;
};
