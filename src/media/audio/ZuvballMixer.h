#pragma once

#include "media/audio/ZuvballSampleFormat.h"

#include <QIODevice>
#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

// Our small audio engine: a read-only device that the sound device pulls from, mixing a fixed set of voices.
// Each voice plays one buffer of 44,100 Hz mono float samples at a variable speed (rate 2 is an octave up and
// half as long) and volume; starting a buffer on a voice cuts off what that voice was playing. With nothing
// to play it yields silence, like a running engine.
//
// Voices are set up and played on the main thread; the sink may pull on another thread, so the voices are
// guarded by a mutex. Completions run on the mixer's thread (the main one) on a later turn of its event loop.
class ZuvballMixer final : public QIODevice
{
    Q_OBJECT

public:
    using Buffer = std::shared_ptr<const std::vector<float>>;
    using Completion = std::function<void()>;

    static constexpr int sourceSampleRate = 44100;

    struct VoiceState
    {
        Buffer buffer;
        double rate = 1;
        double volume = 1;
        // Source frames played so far, fractional under varispeed.
        double position = 0;
        bool playing = false;
    };

    explicit ZuvballMixer(QObject* parent = nullptr);

    // Adds a silent voice at rate 1 and volume 1; returns its index.
    int addVoice();
    int voiceCount() const;
    VoiceState voice(int index) const;
    void setVoiceRate(int index, double rate);
    void setVoiceVolume(int index, double volume);
    // Plays `buffer` on the voice from its start, cutting off what it played. The cut-off buffer's
    // completion runs as if it had ended; `completion` runs when this one ends, is cut off or stopped.
    void playInterrupting(int index, Buffer buffer, Completion completion = {});
    void stopVoice(int index);

    double outputVolume() const;
    void setOutputVolume(double volume);

    // The format handed to the sink; 44,100 Hz mono float until told otherwise.
    ZuvballSampleFormat outputFormat() const;
    void setOutputFormat(const ZuvballSampleFormat& format);

    // Mixes the next `frames` frames (mono, at the output rate) into `out`, advancing every voice.
    void render(float* out, qint64 frames);
    std::vector<float> render(qint64 frames);

    static ZuvballSampleFormat defaultFormat();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

public:
    bool isSequential() const override { return true; }
    // Never: the mix is endless, silence while no voice plays. A sink that finds its source at its end when
    // it starves (a main thread late to feed it) drains its stream, and Qt's PulseAudio sink hears that the
    // drain is over on the sound server's thread, which then sets the sink's state behind its owner's back:
    // to idle after a pause had suspended it, or on a sink already gone.
    bool atEnd() const override { return false; }

private:
    struct Voice
    {
        VoiceState state;
        Completion completion;
    };

    void renderLocked(float* out, qint64 frames, std::vector<Completion>& finished);
    void dispatch(std::vector<Completion> finished);

    mutable QMutex m_mutex;
    std::vector<Voice> m_voices;
    double m_outputVolume = 1;
    ZuvballSampleFormat m_format;
    std::vector<float> m_scratch;
};
