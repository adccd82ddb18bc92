#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class ZuvballMixer;
class ZuvballSoundDevice;

// Where the mixer's sound goes: the console starts it on demand and pauses it when the machine falls silent.
class ZuvballAudioOutput
{
public:
    virtual ~ZuvballAudioOutput() = default;

    // Starts or resumes pulling from `mixer`; false when there is no device or it refuses to open.
    virtual bool start(ZuvballMixer& mixer) = 0;
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
    // Readies the output ahead of its first start, on a worker thread (the console runs it beside rendering
    // its sounds); none by default. It must not refer to the output, which may be gone by the time it runs.
    virtual std::function<void()> preparation() const { return {}; }
};

// The default audio device. The device itself lives in the sound library (ZuvballSoundDevice), loaded by the
// preparation or else the first start, and kept loaded; until then no part of the audio stack is mapped.
// Without the library, without a sound server or when the device refuses to open, start() reports false and
// the caller stays silent; each start tries the device again, which costs microseconds when nothing is there.
class ZuvballSinkOutput final : public ZuvballAudioOutput
{
public:
    ZuvballSinkOutput();
    ~ZuvballSinkOutput() override;

    bool start(ZuvballMixer& mixer) override;
    void pause() override;
    bool isRunning() const override;
    // Loads the sound library, which takes tens of milliseconds that the first sound would otherwise wait.
    std::function<void()> preparation() const override;

private:
    std::unique_ptr<ZuvballSoundDevice> m_device;
};

// An output without a device: it renders the mixer into memory when pulled, for tools that write what the
// machine would play and for listening tests. Paused, it yields silence and the voices stand still.
class ZuvballMemoryOutput final : public ZuvballAudioOutput
{
public:
    bool start(ZuvballMixer& mixer) override;
    void pause() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // The next `frames` frames of mono output at the mixer's rate.
    std::vector<float> pull(qint64 frames);

private:
    ZuvballMixer* m_mixer = nullptr;
    bool m_running = false;
};
