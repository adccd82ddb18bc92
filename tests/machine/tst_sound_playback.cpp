#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballMixer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The machine's sound on the real path: the sound library loaded on the first start, a real sound server
// (PulseAudio with a null sink, private to the test) pulling from the mixer at its own pace.
class TestSoundPlayback : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QProcess m_server;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            QSKIP("pulseaudio is not installed (scripts/install-deps.sh installs it)");
        QVERIFY(m_runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("HOME"), m_runtime.path());
        m_server.setProcessEnvironment(environment);
        // What the server says is kept, and shown only when a test fails.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // No default script, no exit when idle: one sink that plays into nothing, and its socket.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=info"),
                        QStringLiteral("--log-target=stderr"), QStringLiteral("--load=module-null-sink"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1")});
        QVERIFY(m_server.waitForStarted());
        const QString socket = m_runtime.filePath(QStringLiteral("pulse/native"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10'000);
        // Read when the sound library first asks for a device, which no test has done yet.
        qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toLocal8Bit());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning("the sound server said:\n%s", m_server.readAll().constData());
        else
            m_server.readAll();
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }

    void aSoundPlaysToItsEndAndResumesAfterAPause_data()
    {
        QTest::addColumn<bool>("starved");
        QTest::newRow("fed in time") << false;
        // The main thread held past the sink's buffer, as on a loaded machine: the sink runs dry before the
        // pause.
        QTest::newRow("starved before the pause") << true;
    }

    void aSoundPlaysToItsEndAndResumesAfterAPause()
    {
        QFETCH(bool, starved);
        ZuvballMixer mixer;
        ZuvballSinkOutput output;
        const int voice = mixer.addVoice();
        bool ended = false;
        const auto fifthOfASecond = std::make_shared<const std::vector<float>>(8820, 0.25f);
        mixer.playInterrupting(voice, fifthOfASecond, [&ended] { ended = true; });

        QVERIFY(output.start(mixer));
        QVERIFY(mixer.outputFormat().isValid());
        QVERIFY(output.isRunning());
        // The server pulls the fifth of a second at its own pace; the completion comes once it is played.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10'000);

        if (starved)
            QTest::qSleep(150);
        output.pause();
        QVERIFY(!output.isRunning());
        // Still paused once the sound server's thread has said all it had to say about the stream.
        QTest::qWait(100);
        QVERIFY(!output.isRunning());
        QVERIFY(output.start(mixer));
        QVERIFY(output.isRunning());
        // And it sounds again: the next sound is pulled to its end.
        ended = false;
        mixer.playInterrupting(voice, fifthOfASecond, [&ended] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10'000);
        QVERIFY(output.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestSoundPlayback)
#include "tst_sound_playback.moc"
