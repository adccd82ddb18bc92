/*
 * Pulls sound out of a voice mixer by hand and checks the returned samples, the voice positions
 * and the completion callbacks, with no sound device involved. The usual path through a test is to
 * add a voice, start a buffer on it, ask for a number of frames and compare them with values
 * worked out from the buffer. Completions are delivered through the event loop, so a test has to
 * let posted events run before it counts them. The last test writes a file to listen to instead of
 * comparing samples.
 */
#include "ArtifactFolder.h"

#include "media/audio/ZuvballMixer.h"
#include "media/audio/ZuvballWav.h"

#include <QAudioFormat>
#include <QDir>
#include <QTest>

#include <cmath>

namespace {

// Sample i holds i / length, so a value tells where it was read: in ramp(100) sample 60 is 0.6.
// Only sample 0 is zero, which lets a test find the end of the sound by looking for the next zero.
ZuvballMixer::Buffer ramp(int length)
{
    auto samples = std::make_shared<std::vector<float>>();
    for (int i = 0; i < length; ++i)
        samples->push_back(static_cast<float>(i) / static_cast<float>(length));
    return samples;
}

ZuvballMixer::Buffer constant(int length, float value)
{
    return std::make_shared<std::vector<float>>(static_cast<size_t>(length), value);
}

// Delivers the events already posted to objects of this thread and returns without waiting for new
// ones. A completion count is up to date only after this call.
int settle()
{
    QCoreApplication::sendPostedEvents();
    return 0;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a _data partner runs once for each row
// that partner adds.
class TestMixer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleMixerIsSilence()
    {
        ZuvballMixer mixer;
        mixer.addVoice();
        QCOMPARE(mixer.render(256), std::vector<float>(256, 0.0f));
        // The mixer is read like a Qt device. It has to be open before anything can read from it,
        // and sequential because a running mix has no size and no position to seek to.
        QVERIFY(mixer.isOpen());
        QVERIFY(mixer.isSequential());
    }

    // Pulls 100 samples as two blocks of 60. The first block stops inside the buffer, and the
    // second crosses its end, giving 40 samples and then 20 zeros.
    void voicePlaysItsBufferOnceThenCompletes()
    {
        ZuvballMixer mixer;
        const int voice = mixer.addVoice();
        mixer.setVoiceVolume(voice, 0.5);
        int completions = 0;
        const auto buffer = ramp(100);
        mixer.playInterrupting(voice, buffer, [&completions] { ++completions; });
        QVERIFY(mixer.voice(voice).playing);

        const auto first = mixer.render(60);
        for (int i = 0; i < 60; ++i)
            QCOMPARE(first[i], 0.5f * (*buffer)[i]);
        settle();
        QCOMPARE(completions, 0);
        // The position counts source samples. It equals the 60 rendered frames here because the
        // voice rate was left unchanged.
        QCOMPARE(mixer.voice(voice).position, 60.0);

        const auto rest = mixer.render(60);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(rest[i], 0.5f * (*buffer)[60 + i]);
        for (int i = 40; i < 60; ++i)
            QCOMPARE(rest[i], 0.0f);
        QVERIFY(!mixer.voice(voice).playing);
        // The completion runs on a later turn of the event loop, as a player reports from its own thread.
        QCOMPARE(completions, 0);
        settle();
        QCOMPARE(completions, 1);
        // Rendering a voice that has already finished must not report its completion a second
        // time.
        mixer.render(100);
        settle();
        QCOMPARE(completions, 1);
    }

    // The expected length is 100 / rate rounded up, since a frame sounds as long as its position
    // is still inside the buffer. For +170 cents the rate is about 1.1032, and 100 / 1.1032 is
    // about 90.65, which gives 91 frames.
    void varispeedChangesPitchAndLength_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("frames");
        QTest::newRow("octave up") << 2.0 << 50;
        QTest::newRow("unchanged") << 1.0 << 100;
        QTest::newRow("octave down") << 0.5 << 200;
        QTest::newRow("a click at +170 cents") << std::pow(2.0, 170.0 / 1200) << 91;
    }
    void varispeedChangesPitchAndLength()
    {
        QFETCH(double, rate);
        QFETCH(int, frames);
        ZuvballMixer mixer;
        const int voice = mixer.addVoice();
        mixer.setVoiceRate(voice, rate);
        const auto buffer = ramp(100);
        mixer.playInterrupting(voice, buffer);
        const auto out = mixer.render(400);
        int sounding = 0;
        // Frame 0 is counted unseen because the ramp starts at zero. After it the ramp is
        // positive, so the first zero marks the end of the sound.
        while (sounding < 400 && (sounding == 0 || out[sounding] != 0.0f))
            ++sounding;
        QCOMPARE(sounding, frames);
        // Each output frame reads the source at rate x frame, between neighbouring samples.
        for (int f = 0; f + 1 < frames; ++f) {
            const double position = f * rate;
            const auto index = static_cast<size_t>(position);
            const double expected =
                (*buffer)[index] + (position - index) * ((*buffer)[index + 1] - (*buffer)[index]);
            QVERIFY(std::abs(out[f] - expected) < 1e-5);
        }
    }

    // Replacing a buffer completes the old one although only 10 of its 100 samples were played,
    // and the new one starts at position 0.
    void newBufferInterruptsTheVoice()
    {
        ZuvballMixer mixer;
        const int voice = mixer.addVoice();
        QStringList completed;
        // The two buffers differ in sign and length, so the output shows which one is playing: B
        // fills frames 0 to 29 with -0.5 and frame 30 is silent.
        mixer.playInterrupting(voice, constant(100, 0.25f),
                               [&completed] { completed.append(QStringLiteral("A")); });
        mixer.render(10);
        mixer.playInterrupting(voice, constant(30, -0.5f),
                               [&completed] { completed.append(QStringLiteral("B")); });
        QCOMPARE(mixer.voice(voice).position, 0.0);
        settle();
        QCOMPARE(completed, QStringList{QStringLiteral("A")});
        const auto out = mixer.render(40);
        QCOMPARE(out[0], -0.5f);
        QCOMPARE(out[29], -0.5f);
        QCOMPARE(out[30], 0.0f);
        settle();
        QCOMPARE(completed, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }

    // Stopping completes the buffer without any frame being rendered. A second stop finds the
    // voice idle and must not complete again.
    void stopCompletesAtOnceAndSilences()
    {
        ZuvballMixer mixer;
        const int voice = mixer.addVoice();
        int completions = 0;
        mixer.playInterrupting(voice, constant(100, 0.3f), [&completions] { ++completions; });
        mixer.stopVoice(voice);
        settle();
        QCOMPARE(completions, 1);
        QCOMPARE(mixer.render(10), std::vector<float>(10, 0.0f));
        mixer.stopVoice(voice);
        settle();
        QCOMPARE(completions, 1);
    }

    // A buffer without samples still reports its completion, so a caller that waits for the
    // callback is not left waiting.
    void emptyBufferCompletesWithoutPlaying()
    {
        ZuvballMixer mixer;
        const int voice = mixer.addVoice();
        int completions = 0;
        mixer.playInterrupting(voice, std::make_shared<std::vector<float>>(),
                               [&completions] { ++completions; });
        QVERIFY(!mixer.voice(voice).playing);
        settle();
        QCOMPARE(completions, 1);
    }

    void voicesSumUnderTheMainVolumeAndClip()
    {
        ZuvballMixer mixer;
        const int a = mixer.addVoice();
        const int b = mixer.addVoice();
        mixer.setOutputVolume(0.85);
        mixer.setVoiceVolume(b, 0.5);
        mixer.playInterrupting(a, constant(10, 0.4f));
        mixer.playInterrupting(b, constant(20, 0.2f));
        const auto out = mixer.render(20);
        // Voice volumes apply before the sum and the main volume after it: (0.4 + 0.1) * 0.85 =
        // 0.425. By frame 15 the 10 samples of a have run out, and b alone gives 0.1 * 0.85 =
        // 0.085.
        QCOMPARE(out[0], (0.4f + 0.5f * 0.2f) * 0.85f);
        QCOMPARE(out[15], 0.5f * 0.2f * 0.85f);
        mixer.setOutputVolume(1);
        mixer.playInterrupting(a, constant(10, 0.9f));
        mixer.playInterrupting(b, constant(10, 0.9f));
        mixer.setVoiceVolume(b, 1);
        // The voices add up to 0.9 + 0.9 = 1.8, which is held at 1.0.
        QCOMPARE(mixer.render(1).front(), 1.0f);
    }

    void readDataFillsTheSinkFormat_data()
    {
        using Encoding = ZuvballSampleFormat::Encoding;
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<int>("sampleFormat"); // the same encoding as the audio library names it
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sampleRate");
        QTest::newRow("float mono") << Encoding::float32 << int(QAudioFormat::Float) << 1 << 44100;
        QTest::newRow("int16 stereo") << Encoding::int16 << int(QAudioFormat::Int16) << 2 << 44100;
        QTest::newRow("int32 stereo at 22050") << Encoding::int32 << int(QAudioFormat::Int32) << 2 << 22050;
        QTest::newRow("uint8 mono") << Encoding::uint8 << int(QAudioFormat::UInt8) << 1 << 44100;
    }
    void readDataFillsTheSinkFormat()
    {
        QFETCH(ZuvballSampleFormat::Encoding, encoding);
        QFETCH(int, sampleFormat);
        QFETCH(int, channels);
        QFETCH(int, sampleRate);
        ZuvballMixer mixer;
        mixer.setOutputFormat({sampleRate, channels, encoding});
        // The audio library's own reading of the same layout checks what the mixer wrote.
        QAudioFormat format;
        format.setSampleFormat(static_cast<QAudioFormat::SampleFormat>(sampleFormat));
        format.setChannelCount(channels);
        format.setSampleRate(sampleRate);
        // The frame sizes have to agree before the byte offsets below mean anything. For int16
        // stereo both are 4 bytes.
        QCOMPARE(mixer.outputFormat().bytesPerFrame(), format.bytesPerFrame());
        const int voice = mixer.addVoice();
        // 64 samples outlast the 16 frames even at 22050 Hz, where 32 of them are used, so no
        // checked frame falls into silence.
        mixer.playInterrupting(voice, constant(64, 0.5f));

        // Reads whole frames only (a partial frame asked for is left out); each frame holds the same value in
        // every channel.
        const int frames = 16;
        // Asks for one byte less than 17 frames: for int16 stereo 67 bytes are asked for and 64
        // come back. With uint8 mono a frame is one byte, so nothing is left over in that row.
        const qint64 asked = frames * format.bytesPerFrame() + format.bytesPerFrame() - 1;
        QByteArray bytes(asked, '\0');
        QCOMPARE(mixer.read(bytes.data(), asked), qint64(frames * format.bytesPerFrame()));
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                // The tolerance of 0.01 used on this sample is just wider than one step of the
                // 8-bit format, about 0.008.
                const char* sample =
                    bytes.constData() + f * format.bytesPerFrame() + c * format.bytesPerSample();
                // Within the resolution of the sample format.
                QVERIFY(std::abs(format.normalizedSampleValue(sample) - 0.5f) < 0.01f);
            }
        }
        // At half the source rate the voice moves two source samples a frame.
        QCOMPARE(mixer.voice(voice).position, frames * 44100.0 / sampleRate);
    }

    // Plays a 440 Hz tone at four rates in a row, heard as 440, 550, 660 and 880 Hz. The only
    // check is that the file could be written.
    void mixIsWrittenForListening()
    {
        ZuvballMixer mixer;
        const int voice = mixer.addVoice();
        auto tone = std::make_shared<std::vector<float>>();
        for (int i = 0; i < 4410; ++i)
            tone->push_back(0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440 * i / 44100.0)));
        std::vector<float> all;
        for (double rate : {1.0, 1.25, 1.5, 2.0}) {
            mixer.setVoiceRate(voice, rate);
            mixer.playInterrupting(voice, tone);
            // 4410 frames are as long as the tone at rate 1, so the voice has run out before the
            // next start and no part cuts off another. At rate 2 the tone fills 2205 frames and
            // silence the rest.
            const auto part = mixer.render(4410);
            all.insert(all.end(), part.begin(), part.end());
        }
        QVERIFY(ZuvballWav::write(artifactFolder(QStringLiteral("machine")) +
                                      QStringLiteral("/mixer-varispeed.wav"),
                                  {44100, 1, ZuvballWav::toSamples(all)}));
    }
};

// Creates a core application without a GUI, which the posted completions need for their delivery.
QTEST_GUILESS_MAIN(TestMixer)
#include "tst_mixer.moc"
