// The sound library: the default audio device through a QAudioSink in pull mode. Without a sound server there
// is no default device, or the sink fails with OpenError: start() then reports false and the caller stays
// silent. Each start tries again, which costs microseconds when nothing is there.
#include "media/audio/ZuvballSoundDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <memory>
#include <utility>

namespace {

// Short enough that a click follows the crank closely, long enough not to underrun on a busy main thread.
constexpr qint64 sinkBufferMicroseconds = 60000;

// The encodings the mixer writes, by the audio library's names.
constexpr std::pair<ZuvballSampleFormat::Encoding, QAudioFormat::SampleFormat> encodings[] = {
    {ZuvballSampleFormat::Encoding::uint8, QAudioFormat::UInt8},
    {ZuvballSampleFormat::Encoding::int16, QAudioFormat::Int16},
    {ZuvballSampleFormat::Encoding::int32, QAudioFormat::Int32},
    {ZuvballSampleFormat::Encoding::float32, QAudioFormat::Float},
};

QAudioFormat toAudioFormat(const ZuvballSampleFormat& format)
{
    QAudioFormat result;
    result.setSampleRate(format.sampleRate);
    result.setChannelCount(format.channelCount);
    for (const auto& [ours, theirs] : encodings)
        if (ours == format.encoding)
            result.setSampleFormat(theirs);
    return result;
}

ZuvballSampleFormat fromAudioFormat(const QAudioFormat& format)
{
    ZuvballSampleFormat result{format.sampleRate(), format.channelCount(),
                               ZuvballSampleFormat::Encoding::unknown};
    for (const auto& [ours, theirs] : encodings)
        if (theirs == format.sampleFormat())
            result.encoding = ours;
    return result;
}

class ZuvballSinkDevice final : public ZuvballSoundDevice
{
public:
    ~ZuvballSinkDevice() override { dropSink(); }

    bool start(QIODevice& source, const ZuvballSampleFormat& preferred,
               const std::function<void(const ZuvballSampleFormat&)>& useFormat) override
    {
        if (sink_) {
            // Resumed from the suspension pause() made, when the sink is still in it; a sink whose state
            // moved meanwhile (the sound server's thread may set it) is opened anew, as its stream is still
            // corked.
            if (std::exchange(paused_, false)) {
                if (sink_->state() == QAudio::SuspendedState) {
                    sink_->resume();
                    if (sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState)
                        return true;
                }
            } else if (isRunning()) {
                return true;
            }
            dropSink();
        }

        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        QAudioFormat format = toAudioFormat(preferred);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        const ZuvballSampleFormat chosen = fromAudioFormat(format);
        if (!chosen.isValid())
            return false;

        useFormat(chosen);
        sink_ = std::make_unique<QAudioSink>(device, format);
        sink_->setBufferSize(format.bytesForDuration(sinkBufferMicroseconds));
        sink_->start(&source);
        if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
            dropSink();
            return false;
        }
        return true;
    }

    void pause() override
    {
        if (!sink_ || paused_)
            return;
        paused_ = true;
        if (sink_->state() != QAudio::StoppedState)
            sink_->suspend();
    }

    // Paused is this device's own word, not read back from the sink, whose state the sound server's thread
    // may change at any moment. An underrun (a main thread late to feed it) passes with the next feed.
    bool isRunning() const override
    {
        if (!sink_ || paused_)
            return false;
        const QAudio::Error error = sink_->error();
        if (error != QAudio::NoError && error != QAudio::UnderrunError)
            return false;
        const QAudio::State state = sink_->state();
        return state == QAudio::ActiveState || state == QAudio::IdleState;
    }

private:
    void dropSink()
    {
        paused_ = false;
        if (!sink_)
            return;
        sink_->stop();
        sink_.reset();
    }

    std::unique_ptr<QAudioSink> sink_;
    bool paused_ = false;
};

} // namespace

extern "C" Q_DECL_EXPORT ZuvballSoundDevice* twinkellCreateSoundDevice()
{
    return new ZuvballSinkDevice;
}
