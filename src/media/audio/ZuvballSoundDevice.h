#pragma once

#include "media/audio/ZuvballSampleFormat.h"

#include <functional>

class QIODevice;

// The default sound output, pulling from a device of ours. It is built in a library of its own that is loaded
// the first time something plays (see ZuvballSinkOutput): the audio stack behind it (Qt Multimedia, the sound
// server's client and every codec that client links) is megabytes of libraries a tray that never plays a
// sound need not map.
class ZuvballSoundDevice
{
public:
    virtual ~ZuvballSoundDevice() = default;

    // Starts or resumes pulling from `source`. Opening anew, it asks for `preferred` or, when the device
    // refuses that, the device's own format, and tells `useFormat` which one before the first pull. False
    // when there is no device or it refuses to open; each call tries again.
    virtual bool start(QIODevice& source, const ZuvballSampleFormat& preferred,
                       const std::function<void(const ZuvballSampleFormat&)>& useFormat) = 0;
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
};

// The one symbol the sound library exports: it makes a device, owned by the caller.
using ZuvballSoundDeviceFactory = ZuvballSoundDevice* (*)();
inline constexpr char zuvballSoundDeviceFactoryName[] = "twinkellCreateSoundDevice";
