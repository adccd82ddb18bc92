#include "media/audio/ZuvballAudioOutput.h"

#include "media/audio/ZuvballMixer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace {

// Short enough that a click follows the crank closely, long enough not to underrun on a busy main thread.
constexpr qint64 sinkBufferMicroseconds = 60000;

} // namespace

ZuvballSinkOutput::ZuvballSinkOutput(QObject* parent) : QObject(parent) {}

ZuvballSinkOutput::~ZuvballSinkOutput()
{
    dropSink();
}

bool ZuvballSinkOutput::start(ZuvballMixer& mixer)
{
    if (sink_) {
        if (sink_->error() == QAudio::NoError && sink_->state() == QAudio::SuspendedState) {
            sink_->resume();
            if (sink_->error() == QAudio::NoError)
                return true;
        }
        if (isRunning())
            return true;
        dropSink();
    }

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format = ZuvballMixer::defaultFormat();
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (!format.isValid())
        return false;

    mixer.setOutputFormat(format);
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(format.bytesForDuration(sinkBufferMicroseconds));
    sink_->start(&mixer);
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        dropSink();
        return false;
    }
    return true;
}

void ZuvballSinkOutput::pause()
{
    if (sink_ && sink_->state() != QAudio::StoppedState)
        sink_->suspend();
}

bool ZuvballSinkOutput::isRunning() const
{
    if (!sink_ || sink_->error() != QAudio::NoError)
        return false;
    const QAudio::State state = sink_->state();
    return state == QAudio::ActiveState || state == QAudio::IdleState;
}

void ZuvballSinkOutput::dropSink()
{
    if (!sink_)
        return;
    sink_->stop();
    delete sink_.data();
}

bool ZuvballMemoryOutput::start(ZuvballMixer& mixer)
{
    mixer_ = &mixer;
    running_ = true;
    return true;
}

std::vector<float> ZuvballMemoryOutput::pull(qint64 frames)
{
    if (running_ && mixer_)
        return mixer_->render(frames);
    return std::vector<float>(static_cast<size_t>(std::max<qint64>(frames, 0)), 0.0f);
}
