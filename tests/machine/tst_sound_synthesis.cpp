/*
 * Checks the sounds rendered by ZuvballSoundBank, the cues chosen by ZuvballClickScore and a WAV
 * round trip. The sounds are tested from several sides: exact length and peak, the faded end, the
 * power at chosen frequencies, and a sample-by-sample comparison with a second rendering in the
 * reference namespace. Each reference generator builds raw doubles at 44100 Hz and passes them to
 * reference::finish, which filters, fades, normalises and truncates them to 16 bits. A deliberate
 * change to a generator's figures therefore has to be made in the reference as well. The tests
 * share no state: each builds its own samples and scores.
 */
#include "ArtifactFolder.h"

#include "domain/machine/ZuvballSound.h"
#include "media/audio/ZuvballWav.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using Samples = ZuvballSoundBank::Samples;

namespace {

// Largest magnitude in the samples, 0 when there are none. Widening to int first means that even
// -32768 has a representable magnitude.
int loudest(const Samples& samples)
{
    int peak = 0;
    for (const qint16 s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// Power of one frequency over samples [from, to) seconds (Goertzel).
double powerAt(const Samples& samples, double frequency, double from, double to)
{
    // The times are cut down to sample indices, so 0.002 s becomes index 88. Only the end is
    // limited to the sample count, so the window must start inside the sound and hold at least one
    // sample.
    const auto first = static_cast<size_t>(from * 44100);
    const auto last = std::min(samples.size(), static_cast<size_t>(to * 44100));
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / 44100);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = first; i < last; ++i) {
        // The recurrence is a resonator tuned to the asked frequency: s1 and s2 carry its last two
        // outputs, and the power is read from them once, after the last sample.
        const double s = samples[i] / 32767.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / static_cast<double>(last - first);
}

// The sounds written out a second time, term by term in the plainest form, so that a changed figure in the
// generators shows up here even though normalisation hides it from the peaks.
namespace reference {

constexpr double twoPi = 2 * std::numbers::pi;

// Linear congruential generator that relies on quint32 wrapping modulo 2^32. The state moves on
// before it is read, so the seed itself is never heard. The upper 24 bits are scaled by 2^24 - 1,
// which gives values from -1 to 1 with both ends included.
struct Noise
{
    quint32 state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return 2 * (static_cast<double>(state >> 8) / 16777215.0) - 1;
    }
};

// Turns raw doubles into 16-bit samples in a fixed order: high-pass, fade, then scaling. The peak
// is measured after the fade, so the finished sound reaches the asked level even if its loudest
// raw sample lay in the faded part. The vector is taken by value because it is reworked in place.
Samples finish(std::vector<double> raw, double peak, int fade)
{
    double s = 0;
    for (double& x : raw) {
        // s is a one-pole low-pass at 40 Hz that starts from 0, and taking it away from x leaves
        // the high-pass. The update comes first, so x loses a value that already includes itself.
        s = s + (x - s) * (1 - std::exp(-twoPi * 40 / 44100));
        x = x - s;
    }
    const int n = static_cast<int>(raw.size());
    // The fade runs only when the sound is longer than it, which also keeps the index from going
    // negative. Its factor is 1 at i = 0, so there is no step where it begins, and with fade = 132
    // it is down to about 0.00014 on the last sample.
    if (fade >= 1 && n > fade)
        for (int i = 0; i < fade; ++i)
            raw[static_cast<size_t>(n - fade + i)] *= 0.5 + 0.5 * std::cos(std::numbers::pi * i / fade);
    double top = 0;
    for (const double x : raw)
        top = std::max(top, std::abs(x));
    Samples out;
    // Silence has top = 0 and is multiplied by 0 instead of being divided by it. The cast
    // truncates towards zero: a peak of 0.7 gives 0.7 x 32767 = 22936.9, stored as 22936, the
    // figure lengthsAndPeaks expects.
    for (const double x : raw)
        out.push_back(static_cast<qint16>(std::clamp(x * (top > 0 ? peak / top : 0), -1.0, 1.0) * 32767));
    return out;
}

// One click of 1984 samples, about 45 ms. The tier indexes the arrays directly, so it must be 0 to
// 2 here; clamping is tested only on the bank's own function.
Samples click(int tier, int variant)
{
    const double tone[] = {1900, 2150, 2600};
    const double bodyGain[] = {0.4, 0.32, 0.22};
    // Variants 0 to 3 give factors of 0.97, 0.99, 1.01 and 1.03. They detune the tone and the
    // later ping, but not the 320 Hz body.
    const double d = 1 + (variant - 1.5) * 0.02;
    // Tier and variant land in separate bits, so no two clicks share a seed: tier 2 with variant 3
    // gives 0xC11E0303.
    Noise noise{0xC11C0000u | (static_cast<quint32>(tier) << 16) | static_cast<quint32>(variant * 257)};
    double previous = 0;
    std::vector<double> raw;
    for (int i = 0; i < 1984; ++i) {
        const double t = i / 44100.0;
        const double n = noise.next();
        // Taking the difference of neighbouring noise values favours the high frequencies, and the
        // 1.2 ms decay leaves it as a short tick on top of the longer ringing tone and body.
        double v = 0.85 * (n - previous) * std::exp(-t / 0.0012) +
                   0.5 * std::sin(twoPi * tone[tier] * d * t) * std::exp(-t / 0.006) +
                   bodyGain[tier] * std::sin(twoPi * 320 * t) * std::exp(-t / 0.012);
        if (t >= 0.0015)
            v += 0.16 * std::sin(twoPi * 4300 * d * (t - 0.0015)) * std::exp(-(t - 0.0015) / 0.004);
        // The 0.6 ms ramp makes the first sample exactly 0 and reaches full level at sample 27, so
        // the click does not begin with a jump.
        raw.push_back(v * std::min(t / 0.0006, 1.0));
        previous = n;
    }
    return finish(raw, 0.7, 132);
}

// One second built from layers: an opening thump, four chute taps, a band of noise, and two
// landings at 0.7 s and 0.86 s. All layers share one noise value per sample, drawn whether or not
// a layer uses it; drawing it only on demand would shift the noise for everything after.
Samples dispenseBody()
{
    // Pole radius of the tap resonators. It sets how fast a tap dies: the ringing falls by a
    // factor of e in about 100 samples, or 2.3 ms.
    const double rho = 0.99008;
    struct Tap
    {
        // y1 and y2 are the resonator's last two outputs. They belong to the tap because the four
        // ring independently and must keep their state from sample to sample.
        double start, gain, frequency, y1 = 0, y2 = 0;
    };
    Tap taps[] = {{0.12, 0.30, 980}, {0.26, 0.34, 860}, {0.37, 0.38, 760}, {0.45, 0.42, 640}};
    Noise noise{0xD15FE45Eu};
    double previous = 0, phase = 0, r = 0, b1 = 0, b2 = 0;
    std::vector<double> raw;
    for (int i = 0; i < 44100; ++i) {
        const double t = i / 44100.0;
        const double n = noise.next();
        double v = 0;
        if (t < 0.25) {
            // The pitch glides from 180 Hz down towards 70 Hz, so the phase is summed step by
            // step. r, below, is likewise a running state: noise through a low-pass at about 400
            // Hz.
            phase += twoPi * (110 * std::exp(-t / 0.03) + 70) / 44100;
            v += 0.8 * std::sin(phase) * std::exp(-t / 0.055);
            r += (n - r) * 0.0554;
            v += 0.5 * r * std::exp(-t / 0.01);
            v += 0.12 * std::sin(twoPi * 1150 * t) * std::exp(-t / 0.008);
        }
        for (Tap& tap : taps) {
            if (t < tap.start)
                continue;
            // Noise feeds the resonator for the first 8 ms only. After that the input is 0, but
            // the recurrence must go on running, since the ringing comes from its stored outputs.
            const double x = t - tap.start < 0.008 ? n * std::exp(-(t - tap.start) / 0.004) : 0.0;
            const double y =
                x + 2 * rho * std::cos(twoPi * tap.frequency / 44100) * tap.y1 - rho * rho * tap.y2;
            // The older output has to be saved before y1 is overwritten, or both would hold the
            // same value.
            tap.y2 = tap.y1;
            tap.y1 = y;
            v += y * tap.gain;
        }
        // Two low-passes at about 1600 Hz and 500 Hz, whose difference keeps the band between
        // them. They run from the first sample, outside the audible window too, so their state has
        // settled by 0.1 s.
        b1 += (n - b1) * 0.2036;
        b2 += (n - b2) * 0.0687;
        // The raised cosine makes a single hump: 0 at 0.1 s, full at 0.35 s and 0 again at 0.6 s,
        // so the noise enters and leaves without a step.
        if (t >= 0.1 && t <= 0.6)
            v += (0.5 - 0.5 * std::cos(4 * std::numbers::pi * (t - 0.1))) * 0.05 * (b1 - b2);
        if (t >= 0.7) {
            const double tau = t - 0.7;
            // Here the falling factor multiplies the whole phase, unlike the summed phase of the
            // opening. From 50 ms on it stays at 0.75, which leaves a steady 115 x 0.75 = 86.25
            // Hz. Changing to a summed phase would give a different waveform.
            v += 0.9 * std::sin(twoPi * 115 * (1 - 0.25 * std::min(tau / 0.05, 1.0)) * tau) *
                 std::exp(-tau / 0.045);
            if (tau < 0.003)
                v += 0.4 * (n - previous);
            v += 0.25 * std::sin(twoPi * 1400 * tau) * std::exp(-tau / 0.006);
        }
        if (t >= 0.86) {
            const double tau = t - 0.86;
            // The second landing is the first one scaled: half the gain, 1.12 times the
            // frequencies (115 to 128.8, 1400 to 1568) and 0.7 times the decay times, without the
            // noise burst.
            v += 0.45 * std::sin(twoPi * 128.8 * (1 - 0.25 * std::min(tau / 0.05, 1.0)) * tau) *
                 std::exp(-tau / 0.0315);
            v += 0.125 * std::sin(twoPi * 1568 * tau) * std::exp(-tau / 0.0042);
        }
        raw.push_back(v);
        previous = n;
    }
    return finish(raw, 0.85, 132);
}

// Rising notes over 1.4 s with a band of filtered noise behind them. The notes overlap, as each
// rings on after the next has started.
Samples flourish(bool rare)
{
    struct Note
    {
        double start, frequency, gain;
    };
    // The first four rare notes are the common ones times 1.12246, two semitones up, with the same
    // starts and gains. The fifth note, at 0.30 s, exists only in the rare version.
    const std::vector<Note> notes =
        rare
            ? std::vector<Note>{{0.00, 1479.9747346, 0.55},
                                {0.07, 1864.6530012, 0.70},
                                {0.14, 2217.4534038, 0.85},
                                {0.21, 2959.9494692, 1.00},
                                {0.30, 3322.44, 1.00}}
            : std::vector<Note>{
                  {0.00, 1318.51, 0.55}, {0.07, 1661.22, 0.70}, {0.14, 1975.53, 0.85}, {0.21, 2637.02, 1.00}};
    // The shimmer's resonator: radius 0.938 around 7800 Hz.
    const double a1 = 2 * 0.938 * std::cos(twoPi * 7800 / 44100);
    const double a2 = -0.938 * 0.938;
    Noise noise{0x0F10412Au};
    double y1 = 0, y2 = 0;
    std::vector<double> raw;
    for (int i = 0; i < 61740; ++i) {
        const double t = i / 44100.0;
        double v = 0;
        for (const Note& note : notes) {
            if (note.start > t)
                continue;
            const double tau = t - note.start;
            const double w = twoPi * note.frequency;
            // Each note is a fundamental with two partials at non-integer ratios. The higher the
            // partial, the sooner it dies: 0.3, 0.15 and 0.08 s. The 2 ms ramp starts a note from
            // 0.
            v += std::min(tau / 0.002, 1.0) * note.gain * 0.3 *
                 (std::exp(-tau / 0.3) * std::sin(w * tau) +
                  0.38 * std::exp(-tau / 0.15) * std::sin(2.756 * w * tau) +
                  0.12 * std::exp(-tau / 0.08) * std::sin(5.404 * w * tau));
        }
        // The resonator runs over the whole sound although it is heard only from 0.15 s to 0.55 s.
        // Starting it later would change both its state and the noise values that fall in the
        // window.
        const double y = noise.next() + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        if (t >= 0.15 && t <= 0.55)
            v += (0.5 - 0.5 * std::cos(twoPi * (t - 0.15) / 0.4)) * 0.06 * y;
        raw.push_back(v);
    }
    return finish(raw, 0.8, 1764);
}

} // namespace reference

} // namespace

// Qt Test runs a slot once for each row that the function of the same name ending in _data adds.
// The column names and types there must match the QFETCH lines in the slot.
class TestSoundSynthesis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lengthsAndPeaks_data()
    {
        QTest::addColumn<Samples>("samples");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("peak");
        for (int tier = 0; tier < 3; ++tier)
            for (int variant = 0; variant < 4; ++variant)
                QTest::addRow("click %d/%d", tier, variant)
                    << ZuvballSoundBank::clickSamples(tier, variant) << 1984 << 22936;
        QTest::newRow("dispense body") << ZuvballSoundBank::dispenseBodySamples() << 44100 << 27851;
        QTest::newRow("common flourish") << ZuvballSoundBank::flourishSamples(false) << 61740 << 26213;
        QTest::newRow("rare flourish") << ZuvballSoundBank::flourishSamples(true) << 61740 << 26213;
    }
    void lengthsAndPeaks()
    {
        QFETCH(Samples, samples);
        QFETCH(int, length);
        QFETCH(int, peak);
        QCOMPARE(static_cast<int>(samples.size()), length);
        QCOMPARE(loudest(samples), peak);
        QVERIFY(*std::min_element(samples.begin(), samples.end()) >= -peak);
    }

    void everySoundEndsFadedOut_data()
    {
        QTest::addColumn<Samples>("samples");
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("fade");
        QTest::newRow("click") << ZuvballSoundBank::clickSamples(1, 2) << 0.7 << 132;
        QTest::newRow("dispense body") << ZuvballSoundBank::dispenseBodySamples() << 0.85 << 132;
        QTest::newRow("flourish") << ZuvballSoundBank::flourishSamples(true) << 0.8 << 1764;
    }
    void everySoundEndsFadedOut()
    {
        QFETCH(Samples, samples);
        QFETCH(double, peak);
        QFETCH(int, fade);
        const double lastFactor = 0.5 + 0.5 * std::cos(std::numbers::pi * (fade - 1) / fade);
        // The limit is the asked peak times the fade's last factor: for the click 22936.9 x
        // 0.00014 is about 3.2, rounded up to 4. This holds as long as the tail before the fade is
        // no louder than the finished peak.
        QVERIFY(std::abs(samples.back()) <= std::ceil(peak * 32767 * lastFactor));
        QVERIFY(lastFactor < 0.001);
    }

    void soundsFollowTheirFormulas_data()
    {
        QTest::addColumn<Samples>("rendered");
        QTest::addColumn<Samples>("expected");
        for (int tier = 0; tier < 3; ++tier)
            for (int variant = 0; variant < 4; ++variant)
                QTest::addRow("click %d/%d", tier, variant)
                    << ZuvballSoundBank::clickSamples(tier, variant) << reference::click(tier, variant);
        QTest::newRow("dispense body")
            << ZuvballSoundBank::dispenseBodySamples() << reference::dispenseBody();
        QTest::newRow("common flourish")
            << ZuvballSoundBank::flourishSamples(false) << reference::flourish(false);
        QTest::newRow("rare flourish")
            << ZuvballSoundBank::flourishSamples(true) << reference::flourish(true);
    }
    void soundsFollowTheirFormulas()
    {
        QFETCH(Samples, rendered);
        QFETCH(Samples, expected);
        // Must come before the loop, which indexes both vectors by the size of the first; a failed
        // comparison leaves the test here.
        QCOMPARE(rendered.size(), expected.size());
        // Summing the same terms in another order may move a sample across a truncation step, never further.
        int worst = 0;
        for (size_t i = 0; i < rendered.size(); ++i)
            worst = std::max(worst, std::abs(rendered[i] - expected[i]));
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1").arg(worst)));
    }

    void renderingIsDeterministic()
    {
        QCOMPARE(ZuvballSoundBank::clickSamples(2, 3), ZuvballSoundBank::clickSamples(2, 3));
        QCOMPARE(ZuvballSoundBank::dispenseBodySamples(), ZuvballSoundBank::dispenseBodySamples());
        const auto bank = ZuvballSoundBank::renderBank();
        QCOMPARE(bank, ZuvballSoundBank::renderBank());
        // Twelve clicks of 1984, one body of 44100 and two flourishes of 61740: 23808 + 44100 +
        // 123480 = 191388.
        QCOMPARE(bank.totalSamples(), qsizetype(191388));
        QCOMPARE(bank.clicks[1][2], ZuvballSoundBank::clickSamples(1, 2));
        QCOMPARE(bank.flourishRare, ZuvballSoundBank::flourishSamples(true));
        // Every click differs from every other: each has its own noise seed and detune.
        for (int a = 0; a < 12; ++a)
            for (int b = a + 1; b < 12; ++b)
                QVERIFY(bank.clicks[a / 4][a % 4] != bank.clicks[b / 4][b % 4]);
        QVERIFY(bank.flourishCommon != bank.flourishRare);
    }

    // Tiers are held to 0 to 2 and variants to 0 to 3. Both rows push one argument over its upper
    // end and the other below 0, so each argument is tried in both directions.
    void clickArgumentsAreClamped_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("clampedTier");
        QTest::addColumn<int>("clampedVariant");
        QTest::newRow("above and below") << 5 << -1 << 2 << 0;
        QTest::newRow("below and above") << -2 << 9 << 0 << 3;
    }
    void clickArgumentsAreClamped()
    {
        QFETCH(int, tier);
        QFETCH(int, variant);
        QFETCH(int, clampedTier);
        QFETCH(int, clampedVariant);
        QCOMPARE(ZuvballSoundBank::clickSamples(tier, variant),
                 ZuvballSoundBank::clickSamples(clampedTier, clampedVariant));
    }

    void clickTiersRingAtTheirTone_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<double>("tone");
        QTest::addColumn<double>("otherTone");
        QTest::newRow("tier 0") << 0 << 1900.0 << 2600.0;
        QTest::newRow("tier 1") << 1 << 2150.0 << 1700.0;
        QTest::newRow("tier 2") << 2 << 2600.0 << 1900.0;
    }
    void clickTiersRingAtTheirTone()
    {
        QFETCH(int, tier);
        QFETCH(double, tone);
        QFETCH(double, otherTone);
        for (int variant = 0; variant < 4; ++variant) {
            // The tone must be looked for where the variant puts it. An 18 ms window separates
            // frequencies only about 55 Hz apart, and variant 0 of tier 0 already sits 57 Hz below
            // 1900.
            const double detune = 1 + (variant - 1.5) * 0.02;
            const auto samples = ZuvballSoundBank::clickSamples(tier, variant);
            // The window opens at 2 ms, when the click's noise, with its 1.2 ms decay, has dropped
            // to about a fifth and the tone stands out.
            QVERIFY(powerAt(samples, tone * detune, 0.002, 0.02) >
                    2 * powerAt(samples, otherTone, 0.002, 0.02));
        }
    }

    void chuteTapsStartAtAThirdOfASecond()
    {
        const auto body = ZuvballSoundBank::dispenseBodySamples();
        // The first chute tap rings at 980 Hz from 0.12 s; before it only the opening and the band noise
        // sound.
        const double before = powerAt(body, 980, 0.075, 0.118);
        // This window closes well before the second tap at 0.26 s, and the one before it stops at
        // 0.118 s, just short of the first tap, so the ratio compares the first tap with its
        // absence.
        const double after = powerAt(body, 980, 0.12, 0.16);
        QVERIFY(after > 20 * before);
        // The landing: a loud low thump at 0.7 s where there was quiet just before.
        QVERIFY(powerAt(body, 115, 0.7, 0.75) > 20 * powerAt(body, 115, 0.64, 0.69));
    }

    void rareFlourishAddsAFifthNote()
    {
        const auto common = ZuvballSoundBank::flourishSamples(false);
        const auto rare = ZuvballSoundBank::flourishSamples(true);
        // The window opens just after the fifth note enters at 0.30 s. The two checks below use
        // the first notes, which differ because the rare flourish is transposed: 1318.51 Hz
        // against 1479.97 Hz.
        QVERIFY(powerAt(rare, 3322.44, 0.31, 0.6) > 10 * powerAt(common, 3322.44, 0.31, 0.6));
        QVERIFY(powerAt(common, 1318.51, 0.0, 0.2) > 10 * powerAt(rare, 1318.51, 0.0, 0.2));
        QVERIFY(powerAt(rare, 1479.97, 0.0, 0.2) > 10 * powerAt(common, 1479.97, 0.0, 0.2));
    }

    void finishEdgeCases()
    {
        QCOMPARE(ZuvballSoundBank::finish({}, 0.8, 10), Samples{});
        // Silence has no peak to scale by, and must come out as zeros of the same length.
        QCOMPARE(ZuvballSoundBank::finish(std::vector<double>(50, 0.0), 0.8, 10), Samples(50, 0));
        // A fade as long as the input is not applied: same as no fade at all.
        std::vector<double> ramp;
        for (int i = 0; i < 64; ++i)
            ramp.push_back(std::sin(i * 0.3));
        QCOMPARE(ZuvballSoundBank::finish(ramp, 0.5, 64), ZuvballSoundBank::finish(ramp, 0.5, 0));
        QCOMPARE(ZuvballSoundBank::finish(ramp, 0.5, 100), ZuvballSoundBank::finish(ramp, 0.5, 0));
        // 63 is the longest fade that 64 samples accept, so together with the 64 above it pins the
        // limit from both sides.
        QVERIFY(ZuvballSoundBank::finish(ramp, 0.5, 63) != ZuvballSoundBank::finish(ramp, 0.5, 0));
    }

    void finishNormalisesSymmetrically()
    {
        // A negative peak reaches -peak x 32767 (truncated), never -32768; full scale stays at 32767.
        const auto negative = ZuvballSoundBank::finish({0, -1, 0.25, 0}, 1.0, 0);
        QCOMPARE(*std::min_element(negative.begin(), negative.end()), qint16(-32767));
        const auto scaled = ZuvballSoundBank::finish({0, 1, -0.5, 0}, 0.5, 0);
        // 0.5 x 32767 = 16383.5, and truncation makes it 16383; rounding would give 16384.
        QCOMPARE(*std::max_element(scaled.begin(), scaled.end()), qint16(16383));
        // The 40 Hz high-pass removes a constant offset over time.
        std::vector<double> offset(44100, 1.0);
        // The input becomes a step from 0 to 1. The filter forgets it with a time constant of
        // about 4 ms, so after one second practically nothing of the offset is left.
        offset[0] = 0;
        const auto settled = ZuvballSoundBank::finish(offset, 1.0, 0);
        QVERIFY(std::abs(settled.back()) < 5);
    }

    // The rows sit on both sides of the limits: 229 and 516 already belong to the higher tier.
    // Negative speeds count by their size, so -300 gives tier 1.
    void cueTiers_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("tier");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("228.9") << 228.9 << 0;
        QTest::newRow("229") << 229.0 << 1;
        QTest::newRow("515.9") << 515.9 << 1;
        QTest::newRow("516") << 516.0 << 2;
        QTest::newRow("-300") << -300.0 << 1;
        QTest::newRow("-2000") << -2000.0 << 2;
    }
    void cueTiers()
    {
        QFETCH(double, speed);
        QFETCH(int, tier);
        ZuvballClickScore score;
        QCOMPARE(score.cue(speed).tier, tier);
    }

    // Expected values grow with speed / 720, capped at 1, whatever the direction. Volume goes from
    // -10 dB to -5.5 dB, linear in decibels: half speed gives -10 + 2.25 = -7.75 dB. Pitch centres
    // on 170 cents times the same fraction, with 25 cents of jitter either way: 85 at half speed,
    // hence 60 to 110.
    void cueRateAndVolumeFollowSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("lowestCents");
        QTest::addColumn<double>("highestCents");
        QTest::newRow("at rest") << 0.0 << std::pow(10.0, -0.5) << -25.0 << 25.0;
        QTest::newRow("half speed") << 360.0 << std::pow(10.0, (2.25 - 10) / 20) << 60.0 << 110.0;
        QTest::newRow("full speed") << 720.0 << std::pow(10.0, -0.275) << 145.0 << 195.0;
        QTest::newRow("beyond full speed") << 2000.0 << std::pow(10.0, -0.275) << 145.0 << 195.0;
        QTest::newRow("backwards full speed") << -720.0 << std::pow(10.0, -0.275) << 145.0 << 195.0;
    }
    void cueRateAndVolumeFollowSpeed()
    {
        QFETCH(double, speed);
        QFETCH(double, volume);
        QFETCH(double, lowestCents);
        QFETCH(double, highestCents);
        ZuvballClickScore score;
        double lowest = 1e9;
        double highest = -1e9;
        // One score is kept for all 400 cues, because its state advances with each call; a new
        // score per cue would repeat the same jitter. The volume has no jitter, so it is compared
        // on every pass.
        for (int i = 0; i < 400; ++i) {
            const auto cue = score.cue(speed);
            QCOMPARE(cue.volume, volume);
            // Converts the playback rate to cents, 1200 to the octave: a rate of 1 is 0 cents and
            // a rate of 2 is 1200.
            const double cents = 1200 * std::log2(cue.rate);
            lowest = std::min(lowest, cents);
            highest = std::max(highest, cents);
        }
        QVERIFY(lowest >= lowestCents - 1e-9);
        QVERIFY(highest <= highestCents + 1e-9);
        // The jitter spreads over most of its 50 cents.
        QVERIFY(highest - lowest > 45);
    }

    // Two new scores given the same speeds must yield equal cues and end in equal states. The
    // start state and the step are pinned too, so a change to either alters the whole click
    // sequence and fails here.
    void cueSequenceFollowsTheJitterState()
    {
        ZuvballClickScore a;
        ZuvballClickScore b;
        QCOMPARE(a.jitterState, quint32(0x01177E12));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(a.cue(i * 17.0), b.cue(i * 17.0));
        QCOMPARE(a, b);
        // Every call moves the state on by one step of the noise rule.
        const quint32 before = a.jitterState;
        a.cue(100);
        QCOMPARE(a.jitterState, before * 1664525u + 1013904223u);
    }

    void bankIsWrittenForListening()
    {
        const QString path = artifactFolder(QStringLiteral("machine")) + QStringLiteral("/dispense-body.wav");
        const ZuvballWav::Audio audio{44100, 1, ZuvballSoundBank::dispenseBodySamples()};
        QVERIFY(ZuvballWav::write(path, audio));
        // Reading the file back must return the rate, the channel count and the samples unchanged.
        // The file is not removed here, so it can be played afterwards.
        QCOMPARE(ZuvballWav::read(path), std::optional<ZuvballWav::Audio>(audio));
    }
};

QTEST_GUILESS_MAIN(TestSoundSynthesis)
#include "tst_sound_synthesis.moc"
