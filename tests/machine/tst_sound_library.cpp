#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballMixer.h"

#include <QFile>
#include <QTest>

// The audio stack stays out of the process until something is to be played: a tray that never plays a
// sound never maps it. This test links what the application links, and nothing of the audio library.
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
    void theAudioStackIsLoadedByTheFirstStart()
    {
        ZuvballMixer mixer;
        ZuvballSinkOutput output;
        QVERIFY(!isMapped("libQt6Multimedia"));
        QVERIFY(!isMapped("libtwinkell-sound"));

        QVERIFY(!output.start(mixer));
        QVERIFY(isMapped("libtwinkell-sound"));
        QVERIFY(isMapped("libQt6Multimedia"));
        QVERIFY(!output.isRunning());
        // Still refused, quietly, by the library already loaded.
        QVERIFY(!output.start(mixer));
    }
};

QTEST_GUILESS_MAIN(TestSoundLibrary)
#include "tst_sound_library.moc"
