/*
 * Mixes the voices into one mono stream and encodes it in the format the sound device asked for.
 * The play and set methods change the voices under the mutex; a pull enters through readData(),
 * which has renderLocked() advance the voices into a scratch buffer and then copies each mono
 * value to every channel. Completions of buffers that ended or were cut off are gathered in a
 * local list while the mutex is held and posted by dispatch() after it is released, so posting
 * does not hold up the other thread.
 */
#include "media/audio/ZuvballMixer.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A voice always moves, so every buffer ends and its completion runs.
constexpr double minimumRate = 1.0 / 32;
constexpr double maximumRate = 32;

// Needs room in out for frames * channels samples, and input already clamped to -1..1, since a
// float outside the integer type's range has no defined conversion. Fractions are cut off, not
// rounded.
template <class Sample>
void writeSamples(const float* mono, qint64 frames, int channels, char* out, float scale, float offset)
{
    auto* target = reinterpret_cast<Sample*>(out);
    for (qint64 f = 0; f < frames; ++f) {
        const auto value = static_cast<Sample>(mono[f] * scale + offset);
        for (int c = 0; c < channels; ++c)
            *target++ = value;
    }
}

} // namespace

ZuvballMixer::ZuvballMixer(QObject* parent) : QIODevice(parent), m_format(defaultFormat())
{
    // Unbuffered, so that QIODevice does not read ahead: that would advance the voices early and
    // delay the effect of later changes.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZuvballSampleFormat ZuvballMixer::defaultFormat()
{
    return {sourceSampleRate, 1, ZuvballSampleFormat::Encoding::float32};
}

int ZuvballMixer::addVoice()
{
    QMutexLocker lock(&m_mutex);
    // Growing the vector can move the voices, so it must not happen while a pull walks them.
    // Voices are never removed, so an index stays valid.
    m_voices.emplace_back();
    return static_cast<int>(m_voices.size()) - 1;
}

int ZuvballMixer::voiceCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_voices.size());
}

ZuvballMixer::VoiceState ZuvballMixer::voice(int index) const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, whose shared buffer stays alive even if the voice ends meanwhile. An index
    // out of range throws, here and in the other voice methods.
    return m_voices.at(static_cast<size_t>(index)).state;
}

void ZuvballMixer::setVoiceRate(int index, double rate)
{
    QMutexLocker lock(&m_mutex);
    // A NaN would pass through the clamp and make the position NaN, which is neither below nor
    // past the buffer's length, so the voice would never end.
    m_voices.at(static_cast<size_t>(index)).state.rate =
        std::isfinite(rate) ? std::clamp(rate, minimumRate, maximumRate) : 1.0;
}

void ZuvballMixer::setVoiceVolume(int index, double volume)
{
    QMutexLocker lock(&m_mutex);
    m_voices.at(static_cast<size_t>(index)).state.volume = volume;
}

void ZuvballMixer::playInterrupting(int index, Buffer buffer, Completion completion)
{
    std::vector<Completion> finished;
    {
        QMutexLocker lock(&m_mutex);
        Voice& voice = m_voices.at(static_cast<size_t>(index));
        // Taken before the new completion overwrites it. A voice that ended on its own has already
        // given its completion away, so none runs twice.
        if (voice.state.playing && voice.completion)
            finished.push_back(std::move(voice.completion));
        const bool playable = buffer && !buffer->empty();
        voice.state.buffer = playable ? std::move(buffer) : nullptr;
        voice.state.position = 0;
        voice.state.playing = playable;
        voice.completion = std::move(completion);
        // A null or empty buffer never reaches the renderer, which would otherwise report its end,
        // so its completion is posted right away.
        if (!playable && voice.completion)
            finished.push_back(std::exchange(voice.completion, {}));
    }
    dispatch(std::move(finished));
}

void ZuvballMixer::stopVoice(int index)
{
    std::vector<Completion> finished;
    {
        QMutexLocker lock(&m_mutex);
        Voice& voice = m_voices.at(static_cast<size_t>(index));
        if (voice.state.playing && voice.completion)
            finished.push_back(std::exchange(voice.completion, {}));
        voice.state.playing = false;
        voice.state.buffer = nullptr;
        voice.state.position = 0;
    }
    dispatch(std::move(finished));
}

double ZuvballMixer::outputVolume() const
{
    QMutexLocker lock(&m_mutex);
    return m_outputVolume;
}

void ZuvballMixer::setOutputVolume(double volume)
{
    QMutexLocker lock(&m_mutex);
    m_outputVolume = volume;
}

ZuvballSampleFormat ZuvballMixer::outputFormat() const
{
    QMutexLocker lock(&m_mutex);
    return m_format;
}

void ZuvballMixer::setOutputFormat(const ZuvballSampleFormat& format)
{
    QMutexLocker lock(&m_mutex);
    // Takes effect with the next block. Positions count source frames, so a voice in mid-buffer
    // keeps its place when the rate changes.
    m_format = format;
}

void ZuvballMixer::render(float* out, qint64 frames)
{
    std::vector<Completion> finished;
    {
        QMutexLocker lock(&m_mutex);
        renderLocked(out, frames, finished);
    }
    dispatch(std::move(finished));
}

std::vector<float> ZuvballMixer::render(qint64 frames)
{
    std::vector<float> out(static_cast<size_t>(std::max<qint64>(frames, 0)));
    render(out.data(), static_cast<qint64>(out.size()));
    return out;
}

// The caller holds m_mutex, and out has room for the given number of frames.
void ZuvballMixer::renderLocked(float* out, qint64 frames, std::vector<Completion>& finished)
{
    std::fill(out, out + frames, 0.0f);
    const double outputRate = m_format.sampleRate > 0 ? m_format.sampleRate : sourceSampleRate;
    for (Voice& voice : m_voices) {
        VoiceState& state = voice.state;
        if (!state.playing)
            continue;
        const std::vector<float>& samples = *state.buffer;
        const auto length = static_cast<double>(samples.size());
        // Source frames per output frame. At rate 2 into 48,000 Hz this is 2 * 44100 / 48000 =
        // 1.8375, so one second of source ends after 24,000 output frames, half a second.
        const double step = state.rate * sourceSampleRate / outputRate;
        const auto volume = static_cast<float>(state.volume);
        qint64 f = 0;
        for (; f < frames && state.position < length; ++f) {
            // Linear interpolation between neighbouring source samples.
            const auto index = static_cast<size_t>(state.position);
            const double fraction = state.position - static_cast<double>(index);
            const float current = samples[index];
            // The last sample fades towards zero instead of reading past the end. Between 0.4 and
            // 0.8, a position a quarter of the way gives 0.5.
            const float next = index + 1 < samples.size() ? samples[index + 1] : 0.0f;
            out[f] += volume * (current + static_cast<float>(fraction) * (next - current));
            state.position += step;
        }
        // Checked after the loop, so a voice ending exactly with the block is finished now, not at
        // the next pull. The completion marks the end of mixing; the device may still have to play
        // this block.
        if (state.position >= length) {
            state.playing = false;
            state.buffer = nullptr;
            state.position = 0;
            if (voice.completion)
                finished.push_back(std::exchange(voice.completion, {}));
        }
    }
    const auto master = static_cast<float>(m_outputVolume);
    // Clamped after summing: two voices at 0.8 under a master volume of 0.85 reach 1.36 and are
    // cut to 1.
    for (qint64 f = 0; f < frames; ++f)
        out[f] = std::clamp(out[f] * master, -1.0f, 1.0f);
}

void ZuvballMixer::dispatch(std::vector<Completion> finished)
{
    // Completions run later on the mixer's thread, as a player reports them from its own thread.
    for (Completion& completion : finished)
        QMetaObject::invokeMethod(this, std::move(completion), Qt::QueuedConnection);
}

qint64 ZuvballMixer::readData(char* data, qint64 maxSize)
{
    std::vector<Completion> finished;
    qint64 written = 0;
    {
        QMutexLocker lock(&m_mutex);
        const int channels = std::max(m_format.channelCount, 1);
        const int bytesPerFrame = m_format.bytesPerSample() * channels;
        // An unknown encoding has zero bytes per sample. Returning here avoids a division by zero
        // and leaves the voices where they are.
        if (bytesPerFrame <= 0)
            return 0;
        // Only whole frames are written: a request for 10 bytes of 16-bit stereo yields 2 frames
        // and returns 8.
        const qint64 frames = maxSize / bytesPerFrame;
        m_scratch.resize(static_cast<size_t>(frames));
        renderLocked(m_scratch.data(), frames, finished);
        switch (m_format.encoding) {
        case ZuvballSampleFormat::Encoding::uint8:
            // Unsigned samples rest at 128, so -1, 0 and 1 become 1, 128 and 255.
            writeSamples<quint8>(m_scratch.data(), frames, channels, data, 127.0f, 128.0f);
            break;
        case ZuvballSampleFormat::Encoding::int16:
            writeSamples<qint16>(m_scratch.data(), frames, channels, data, 32767.0f, 0.0f);
            break;
        case ZuvballSampleFormat::Encoding::int32:
            // The largest float below 2^31. The integer maximum itself would round up to 2^31 as a
            // float, and a full-scale sample would overflow.
            writeSamples<qint32>(m_scratch.data(), frames, channels, data, 2147483520.0f, 0.0f);
            break;
        case ZuvballSampleFormat::Encoding::float32:
            writeSamples<float>(m_scratch.data(), frames, channels, data, 1.0f, 0.0f);
            break;
        case ZuvballSampleFormat::Encoding::unknown:
            std::memset(data, 0, static_cast<size_t>(frames * bytesPerFrame));
            break;
        }
        written = frames * bytesPerFrame;
    }
    dispatch(std::move(finished));
    return written;
}

qint64 ZuvballMixer::writeData(const char*, qint64)
{
    return -1;
}
