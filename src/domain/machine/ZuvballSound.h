#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

// Every sound of the sticker machine is synthesized here, in double precision, into one-channel signed 16-bit
// samples at 44,100 Hz: twelve detent clicks (three tiers by four variants), the one-second dispense body and
// two flourishes. Pure functions seeded with fixed noise states: the same call always gives the same samples,
// on any thread.
namespace ZuvballSoundBank {

using Samples = std::vector<qint16>;

inline constexpr int sampleRate = 44100;
inline constexpr int clickTierCount = 3;
inline constexpr int clickVariantCount = 4;
inline constexpr int clickLength = 1984;
inline constexpr int dispenseBodyLength = 44100;
inline constexpr int flourishLength = 61740;

// Tier and variant are clamped to 0...2 and 0...3. Higher tiers are brighter and thinner; variants detune.
Samples clickSamples(int tier, int variant);
// The dispense: an opening thunk, four knocks down the chute, the capsule landing twice.
Samples dispenseBodySamples();
// A bell arpeggio: four notes for a common sticker, five a tone higher for a rare one.
Samples flourishSamples(bool rare);

// The last stage of every generator: a 40 Hz high-pass, a raised-cosine fade of the last `fadeSamples`
// samples (only when the input is longer), normalisation to `peak` (full scale 1) and truncation to 16 bits.
Samples finish(std::vector<double> raw, double peak, int fadeSamples);

struct Bank
{
    // Indexed by tier, then variant.
    std::array<std::array<Samples, clickVariantCount>, clickTierCount> clicks;
    Samples dispenseBody;
    Samples flourishCommon;
    Samples flourishRare;

    bool operator==(const Bank&) const = default;
    qsizetype totalSamples() const;
};

// Renders every sound once, in the order the audio console installs them.
Bank renderBank();

} // namespace ZuvballSoundBank

// Maps a crank speed to the tier, playback rate and volume of one detent click, with a little pitch jitter
// from its own noise state so repeated clicks never sound machine-gunned.
struct ZuvballClickScore
{
    struct Cue
    {
        int tier = 0;
        double rate = 1;
        double volume = 1;
        bool operator==(const Cue&) const = default;
    };

    static constexpr quint32 consoleSeed = 0x01177E12;

    quint32 jitterState = consoleSeed;

    // Speed in degrees per second, sign ignored. Advances the jitter state on every call.
    Cue cue(double speed);

    bool operator==(const ZuvballClickScore&) const = default;
};
