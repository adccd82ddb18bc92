#pragma once

#include <QString>

#include <optional>
#include <vector>

// Plain 16-bit PCM WAV files, mono or multi-channel, for people to listen to what the machine synthesizes.
namespace ZuvballWav {

struct Audio
{
    int sampleRate = 44100;
    int channelCount = 1;
    // Interleaved frames.
    std::vector<qint16> samples;

    bool operator==(const Audio&) const = default;
};

// Writes atomically; false when the file cannot be written.
bool write(const QString& path, const Audio& audio);
// Reads a file written by `write` (16-bit PCM only); absent for anything else.
std::optional<Audio> read(const QString& path);

// Floats in -1...1 (clamped) to 16-bit samples.
std::vector<qint16> toSamples(const std::vector<float>& values);

} // namespace ZuvballWav
