#include "media/audio/ZuvballAudioConsole.h"
#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballMixer.h"

#include "domain/machine/ZuvballScheduler.h"

#include <QFile>
#include <QTest>

// The audio stack stays out of the process until sound is near: a tray that never plays a sound never maps
// it. The console loads it while it renders its sounds, so the first sound does not wait for it. This test
// links what the application links, and nothing of the audio library.
class TestSoundLibrary : public QObject
{
    Q_OBJECT

public:
    // No sound server to reach, so the device refuses to open on any machine.
    static void initMain() { qputenv("PULSE_SERVER", "unix:/nonexistent/twinkell-no-sound-server"); }

private:
    static bool isMapped(const QByteArray& library)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
    }

private Q_SLOTS:
    void theConsoleLoadsTheAudioStackAsItPrepares()
    {
        ZuvballManualScheduler scheduler;
        ZuvballAudioConsole console(scheduler, std::make_unique<ZuvballSinkOutput>());
        QVERIFY(!isMapped("libQt6Multimedia"));
        QVERIFY(!isMapped("libtwinkell-sound"));

        console.prepare();
        QTRY_COMPARE_WITH_TIMEOUT(console.loadState(), ZuvballAudioConsole::LoadState::ready, 10'000);
        QVERIFY(isMapped("libtwinkell-sound"));
        QVERIFY(isMapped("libQt6Multimedia"));
        QVERIFY(!console.isOutputRunning());

        // The device is still only asked for by a sound, and refuses quietly.
        console.click(200);
        QVERIFY(!console.isOutputRunning());
        ZuvballMixer mixer;
        ZuvballSinkOutput output;
        QVERIFY(!output.start(mixer));
        QVERIFY(!output.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestSoundLibrary)
#include "tst_sound_library.moc"
