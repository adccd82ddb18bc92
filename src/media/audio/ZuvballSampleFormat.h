#pragma once

// How the mixer lays out what it hands to the sound device: the rate, the channels and the sample encoding.
// Our own type rather than the audio library's, so that the mixer, and everything that links it, does not
// pull the audio stack in.
struct ZuvballSampleFormat
{
    enum class Encoding { unknown, uint8, int16, int32, float32 };

    int sampleRate = 0;
    int channelCount = 0;
    Encoding encoding = Encoding::unknown;

    constexpr int bytesPerSample() const
    {
        switch (encoding) {
        case Encoding::uint8:
            return 1;
        case Encoding::int16:
            return 2;
        case Encoding::int32:
        case Encoding::float32:
            return 4;
        case Encoding::unknown:
            break;
        }
        return 0;
    }
    constexpr int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    constexpr bool isValid() const { return sampleRate > 0 && channelCount > 0 && bytesPerSample() > 0; }

    bool operator==(const ZuvballSampleFormat&) const = default;
};
