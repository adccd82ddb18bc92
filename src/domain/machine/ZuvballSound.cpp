/*
 * Synthesises the machine's sounds from sines, decays and seeded noise, and picks how a click is
 * played. The generators sum their layers sample by sample as doubles, then hand the raw wave to
 * `finish`, which removes the low end, fades the tail and scales the peak into 16-bit samples.
 * Because the peak is set there, gains inside a generator matter only relative to one another.
 * Filter and noise state carries over between samples, so the loops must run in order from the
 * first one. `renderBank` gathers the results, while `ZuvballClickScore::cue` turns a speed into
 * tier, rate and volume.
 */
#include "domain/machine/ZuvballSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2 * pi;
constexpr double rate = ZuvballSoundBank::sampleRate;
constexpr double fullScale = 32767;

// The one noise rule every generator and the click score use, each from its own state.
struct Noise
{
    quint32 state;

    double next()
    {
        // Unsigned overflow is the modulus 2^32, so the type must stay 32 bits wide. The low bits
        // of such a sequence repeat quickly, and `unit` drops the lowest eight.
        state = state * 1664525u + 1013904223u;
        return 2 * unit() - 1;
    }
    // The last drawn value as a fraction in 0...1.
    double unit() const { return static_cast<double>(state >> 8) / 16777215.0; }
};

// Rings at one frequency f: a1 is 2 r cos(2 pi f / rate) and a2 is -(r^2). A radius r below 1 lets
// the ring die out, more slowly the closer it is to 1. Step it once per sample, as y1 and y2 are
// the last two outputs.
struct TwoPoleResonator
{
    double a1 = 0;
    double a2 = 0;
    double y1 = 0;
    double y2 = 0;

    double step(double x)
    {
        const double y = x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct ChuteTap
{
    double start;
    double gain;
    TwoPoleResonator resonator;
};

// 1 - e^(-2 pi 40 / 44100): the one-pole corner of the finishing high-pass.
constexpr double highPassCoefficient = 0.005682825602205677;

// Clicks.
struct ClickTier
{
    double tone;
    double bodyGain;
};
constexpr std::array<ClickTier, ZuvballSoundBank::clickTierCount> clickTiers{
    {{1900, 0.4}, {2150, 0.32}, {2600, 0.22}}};
constexpr quint32 clickNoiseSeed = 0xC11C0000;
constexpr double clickBodyTone = 320;
constexpr double clickRingTone = 4300;
constexpr double clickRingDelay = 0.0015;
constexpr double clickAttack = 0.0006;
constexpr double clickPeak = 0.7;
// Fades are counted in samples: 132 is about 3 ms, and the flourish's 1764 is 40 ms.
constexpr int clickFade = 132;

// Dispense body.
constexpr quint32 dispenseNoiseSeed = 0xD15FE45E;
constexpr double openingEnd = 0.25;
constexpr double chuteRadiusSquared = -0.9802584064; // -(0.99008^2)
constexpr double chuteExcitation = 0.008;
constexpr double bandStart = 0.1;
constexpr double bandEnd = 0.6;
constexpr double firstHit = 0.7;
constexpr double secondHit = 0.86;
constexpr double dispensePeak = 0.85;
constexpr int dispenseFade = 132;

// Flourish.
struct Note
{
    double start;
    double frequency;
    double gain;
};
constexpr std::array<Note, 4> commonNotes{
    {{0.00, 1318.51, 0.55}, {0.07, 1661.22, 0.70}, {0.14, 1975.53, 0.85}, {0.21, 2637.02, 1.00}}};
// The first four are the common notes times 1.12246, a whole tone up. The added fifth is twice the
// common second note, 1661.22 Hz.
constexpr std::array<Note, 5> rareNotes{{{0.00, 1479.9747346, 0.55},
                                         {0.07, 1864.6530012, 0.70},
                                         {0.14, 2217.4534038, 0.85},
                                         {0.21, 2959.9494692, 1.00},
                                         {0.30, 3322.44, 1.00}}};
constexpr quint32 shimmerNoiseSeed = 0x0F10412A;
// A noise resonator centred on 7800 Hz (radius 0.938).
constexpr double shimmerA1 = 0.8319802204691459;
constexpr double shimmerA2 = -0.8798439999999998;
constexpr double shimmerStart = 0.15;
constexpr double shimmerEnd = 0.55;
constexpr double flourishPeak = 0.8;
constexpr int flourishFade = 1764;

double timeOf(int i)
{
    return static_cast<double>(i) / rate;
}

// One bell note: a fundamental with two inharmonic partials, each decaying at its own pace.
template <size_t N> double bells(const std::array<Note, N>& notes, double t)
{
    double sum = 0;
    for (const Note& note : notes) {
        if (note.start > t)
            continue;
        const double tau = t - note.start;
        const double omega = twoPi * note.frequency;
        // A 2 ms ramp, so that a note starting over the ringing of earlier ones sets in softly.
        const double attack = std::min(tau / 0.002, 1.0);
        sum += attack * note.gain * 0.3 *
               (std::exp(-tau / 0.3) * std::sin(omega * tau) +
                0.38 * std::exp(-tau / 0.15) * std::sin(2.756 * omega * tau) +
                0.12 * std::exp(-tau / 0.08) * std::sin(5.404 * omega * tau));
    }
    return sum;
}

// A low thump whose pitch falls by a quarter over its first 50 ms (the elapsed time is scaled, not a phase).
double fallingThump(double tau, double frequency, double gain, double decay)
{
    // From 50 ms on the factor stays at 0.75, so a 115 Hz thump settles at 86.25 Hz.
    return gain * std::sin(twoPi * frequency * (1 - 0.25 * std::min(tau / 0.05, 1.0)) * tau) *
           std::exp(-tau / decay);
}

} // namespace

namespace ZuvballSoundBank {

Samples finish(std::vector<double> raw, double peak, int fadeSamples)
{
    double lowPass = 0;
    for (double& x : raw) {
        // `lowPass` follows the slow part of the wave, and subtracting it leaves the rest. This
        // and the fade come before the peak search, since both change the peak.
        lowPass += (x - lowPass) * highPassCoefficient;
        x -= lowPass;
    }
    const auto count = static_cast<int>(raw.size());
    // A half cosine from 1 down to almost 0. A sound no longer than its fade is left unfaded.
    if (fadeSamples >= 1 && count > fadeSamples) {
        const int first = count - fadeSamples;
        for (int i = 0; i < fadeSamples; ++i)
            raw[static_cast<size_t>(first + i)] *= 0.5 + 0.5 * std::cos(pi * i / fadeSamples);
    }
    double loudest = 0;
    for (const double x : raw)
        loudest = std::max(loudest, std::abs(x));
    // A silent wave gets scale 0 and stays silent instead of dividing by zero.
    const double scale = loudest > 0 ? peak / loudest : 0.0;

    Samples result;
    result.reserve(raw.size());
    for (const double x : raw)
        result.push_back(static_cast<qint16>(std::clamp(x * scale, -1.0, 1.0) * fullScale));
    return result;
}

Samples clickSamples(int tier, int variant)
{
    tier = std::clamp(tier, 0, clickTierCount - 1);
    variant = std::clamp(variant, 0, clickVariantCount - 1);
    const ClickTier& shape = clickTiers[static_cast<size_t>(tier)];
    // Spreads the variants 2 % apart around the tier's tone: variant 0 gives 0.97, variant 1 gives
    // 0.99. The body tone is not detuned.
    const double detune = 1 + (variant - 1.5) * 0.02;
    // Gives tier and variant separate bits, so no two clicks share their noise: tier 2, variant 1
    // starts from 0xC11E0101.
    Noise noise{clickNoiseSeed | (static_cast<quint32>(tier) << 16) | static_cast<quint32>(variant * 257)};
    double previous = 0;

    std::vector<double> raw;
    raw.reserve(clickLength);
    for (int i = 0; i < clickLength; ++i) {
        const double t = timeOf(i);
        const double n = noise.next();
        // The difference of neighbouring draws favours high frequencies, which makes the noise a
        // sharp tick.
        double v = 0.85 * (n - previous) * std::exp(-t / 0.0012);
        previous = n;
        v += 0.5 * std::sin(twoPi * shape.tone * detune * t) * std::exp(-t / 0.006);
        v += shape.bodyGain * std::sin(twoPi * clickBodyTone * t) * std::exp(-t / 0.012);
        if (t >= clickRingDelay) {
            const double s = t - clickRingDelay;
            v += 0.16 * std::sin(twoPi * clickRingTone * detune * s) * std::exp(-s / 0.004);
        }
        raw.push_back(v * std::min(t / clickAttack, 1.0));
    }
    return finish(std::move(raw), clickPeak, clickFade);
}

Samples dispenseBodySamples()
{
    Noise noise{dispenseNoiseSeed};
    double previous = 0;
    // The glide's phase is summed per sample because its frequency keeps changing.
    double glidePhase = 0;
    double rattle = 0;
    double band1 = 0;
    double band2 = 0;
    // Four knocks down the chute, each a resonator a little lower than the last (radius 0.99008).
    std::array<ChuteTap, 4> taps{{
        {0.12, 0.30, {1.960889218999308, chuteRadiusSquared}},
        {0.26, 0.34, {1.9653141069903732, chuteRadiusSquared}},
        {0.37, 0.38, {1.9685627331655524, chuteRadiusSquared}},
        {0.45, 0.42, {1.9719335614798497, chuteRadiusSquared}},
    }};

    std::vector<double> raw;
    raw.reserve(dispenseBodyLength);
    for (int i = 0; i < dispenseBodyLength; ++i) {
        const double t = timeOf(i);
        const double n = noise.next();
        double v = 0;
        if (t < openingEnd) {
            // The gate opening: a glide from 180 Hz towards 70 Hz, a burst of rattle and a short ping.
            glidePhase += twoPi * (110 * std::exp(-t / 0.03) + 70) / rate;
            v += 0.8 * std::sin(glidePhase) * std::exp(-t / 0.055);
            rattle += (n - rattle) * 0.0554;
            v += 0.5 * rattle * std::exp(-t / 0.01);
            v += 0.12 * std::sin(twoPi * 1150 * t) * std::exp(-t / 0.008);
        }
        for (ChuteTap& tap : taps) {
            if (t < tap.start)
                continue;
            const double since = t - tap.start;
            // After 8 ms the input is zero and the resonator rings on by itself, so it still has
            // to be stepped.
            const double x = since < chuteExcitation ? n * std::exp(-since / 0.004) : 0.0;
            v += tap.resonator.step(x) * tap.gain;
        }
        // Two low-passes at about 1600 and 500 Hz; their difference keeps the band between. They
        // run from the first sample so that they have settled when the band fades in.
        band1 += (n - band1) * 0.2036;
        band2 += (n - band2) * 0.0687;
        if (t >= bandStart && t <= bandEnd)
            v += (0.5 - 0.5 * std::cos(4 * pi * (t - bandStart))) * 0.05 * (band1 - band2);
        if (t >= firstHit) {
            const double tau = t - firstHit;
            v += fallingThump(tau, 115, 0.9, 0.045);
            if (tau < 0.003)
                v += 0.4 * (n - previous);
            v += 0.25 * std::sin(twoPi * 1400 * tau) * std::exp(-tau / 0.006);
        }
        // A weaker echo of the first hit: pitches times 1.12, gains halved, decays times 0.7, and
        // no noise burst.
        if (t >= secondHit) {
            const double tau = t - secondHit;
            v += fallingThump(tau, 128.8, 0.45, 0.0315);
            v += 0.125 * std::sin(twoPi * 1568 * tau) * std::exp(-tau / 0.0042);
        }
        // Updated last, as the first hit's burst still needs the preceding draw.
        previous = n;
        raw.push_back(v);
    }
    return finish(std::move(raw), dispensePeak, dispenseFade);
}

Samples flourishSamples(bool rare)
{
    Noise noise{shimmerNoiseSeed};
    TwoPoleResonator shimmer{shimmerA1, shimmerA2};
    std::vector<double> raw;
    raw.reserve(flourishLength);
    for (int i = 0; i < flourishLength; ++i) {
        const double t = timeOf(i);
        double v = rare ? bells(rareNotes, t) : bells(commonNotes, t);
        // Stepped outside the shimmer's window too, so the resonator is already ringing when the
        // window opens. The window rises from 0 at 0.15 s to 1 at 0.35 s and is back at 0 at 0.55
        // s.
        const double y = shimmer.step(noise.next());
        if (t >= shimmerStart && t <= shimmerEnd)
            v += (0.5 - 0.5 * std::cos(twoPi * (t - shimmerStart) / (shimmerEnd - shimmerStart))) * 0.06 * y;
        raw.push_back(v);
    }
    return finish(std::move(raw), flourishPeak, flourishFade);
}

qsizetype Bank::totalSamples() const
{
    qsizetype total = 0;
    for (const auto& tier : clicks)
        for (const auto& variant : tier)
            total += static_cast<qsizetype>(variant.size());
    return total + static_cast<qsizetype>(dispenseBody.size() + flourishCommon.size() + flourishRare.size());
}

// The seeds are fixed, so rendering again yields the same bank.
Bank renderBank()
{
    Bank bank;
    for (int tier = 0; tier < clickTierCount; ++tier)
        for (int variant = 0; variant < clickVariantCount; ++variant)
            bank.clicks[static_cast<size_t>(tier)][static_cast<size_t>(variant)] =
                clickSamples(tier, variant);
    bank.dispenseBody = dispenseBodySamples();
    bank.flourishCommon = flourishSamples(false);
    bank.flourishRare = flourishSamples(true);
    return bank;
}

} // namespace ZuvballSoundBank

namespace {

constexpr double tierOneFrom = 229;
constexpr double tierTwoFrom = 516;
constexpr double jitterCents = 25;
constexpr double fullSpeed = 720;
constexpr double pitchRiseCents = 170;
constexpr double quietestDecibels = -10;
constexpr double loudnessRiseDecibels = 4.5;

} // namespace

// Direction does not matter, only the size of the speed. Speed 360 picks tier 1 and x = 0.5: 85
// cents up is a rate of about 1.050 before jitter, and -7.75 dB is a volume of about 0.41. Above
// 720 pitch and loudness rise no further.
ZuvballClickScore::Cue ZuvballClickScore::cue(double speed)
{
    const double v = std::abs(speed);
    Cue result;
    result.tier = v < tierOneFrom ? 0 : (v < tierTwoFrom ? 1 : 2);
    Noise jitter{jitterState};
    jitter.next();
    // Stored back so that the next cue draws a different jitter, which spans -25 to 25 cents.
    jitterState = jitter.state;
    const double cents = jitter.unit() * 2 * jitterCents - jitterCents;
    const double x = std::min(v / fullSpeed, 1.0);
    result.rate = std::pow(2.0, (pitchRiseCents * x + cents) / 1200);
    result.volume = std::pow(10.0, (loudnessRiseDecibels * x + quietestDecibels) / 20);
    return result;
}
