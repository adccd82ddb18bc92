#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAudioSink;
class ZuvballMixer;

// Where the mixer's sound goes: the console starts it on demand and pauses it when the machine falls silent.
class ZuvballAudioOutput
{
public:
    virtual ~ZuvballAudioOutput() = default;

    // Starts or resumes pulling from `mixer`; false when there is no device or it refuses to open.
    virtual bool start(ZuvballMixer& mixer) = 0;
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
};

// The default audio device through a QAudioSink in pull mode. Without a sound server there is no default
// device, or the sink fails with OpenError: start() then reports false and the caller stays silent. Each
// start tries again, which costs microseconds when nothing is there.
class ZuvballSinkOutput final : public QObject, public ZuvballAudioOutput
{
    Q_OBJECT

public:
    explicit ZuvballSinkOutput(QObject* parent = nullptr);
    ~ZuvballSinkOutput() override;

    bool start(ZuvballMixer& mixer) override;
    void pause() override;
    bool isRunning() const override;

private:
    void dropSink();

    // Owned; recreated after a failure.
    QPointer<QAudioSink> sink_;
};

// An output without a device: it renders the mixer into memory when pulled, for tools that write what the
// machine would play and for listening tests. Paused, it yields silence and the voices stand still.
class ZuvballMemoryOutput final : public ZuvballAudioOutput
{
public:
    bool start(ZuvballMixer& mixer) override;
    void pause() override { running_ = false; }
    bool isRunning() const override { return running_; }

    // The next `frames` frames of mono output at the mixer's rate.
    std::vector<float> pull(qint64 frames);

private:
    ZuvballMixer* mixer_ = nullptr;
    bool running_ = false;
};
