/*
 * Drives the sink output, the sound console and the complete machine model against an unreachable
 * sound server, and checks that a refused start leaves nothing running and no voice playing.
 * Machine time comes from a manual scheduler while the console loads in real time, so the tests
 * wait for the ready state before they judge the sounds. The last steps put the same console under
 * the machine model, whose dispense and quiescence must not depend on sound.
 */
#include "media/audio/ZuvballAudioConsole.h"
#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballMixer.h"

#include "domain/machine/ZuvballMachineModel.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

// The machine on the real audio path with no sound server to reach: everything must stay silent, quick and
// alive. The test points the sound client at a server that does not exist, so it holds on any machine.
class TestAudioWithoutServer : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls initMain before it creates the application object, so the variable is set
    // before any multimedia code can look for a server.
    static void initMain() { qputenv("PULSE_SERVER", "unix:/nonexistent/twinkell-no-sound-server"); }

private Q_SLOTS:
    void noDefaultDevice() { QVERIFY(QMediaDevices::defaultAudioOutput().isNull()); }

    void sinkOutputRefusesQuietly()
    {
        ZuvballMixer mixer;
        ZuvballSinkOutput output;
        QVERIFY(!output.start(mixer));
        QVERIFY(!output.isRunning());
        // Pausing an output that did not start must be harmless and must not change the answer of
        // the next start.
        output.pause();
        QVERIFY(!output.start(mixer));
        QVERIFY(!output.isRunning());
    }

    void consoleDropsEverySound()
    {
        ZuvballManualScheduler scheduler;
        ZuvballAudioConsole console(scheduler, std::make_unique<ZuvballSinkOutput>());
        console.prepare();
        // The manual clock stands still here; QTRY spins the real event loop until loading ends.
        QTRY_COMPARE_WITH_TIMEOUT(console.loadState(), ZuvballAudioConsole::LoadState::ready, 10'000);
        for (int i = 0; i < 20; ++i) {
            console.click(100 + 40 * i);
            scheduler.advanceBy(30);
        }
        console.pawlKnock();
        console.emptyClack();
        console.dispense();
        console.flourish(true);
        scheduler.advanceBy(5000);
        QVERIFY(!console.isOutputRunning());
        QVERIFY(!console.isDispensing());
        // A dropped click must not advance the round robin either, so it still stands at 0 after
        // twenty clicks.
        QCOMPARE(console.clickRoundRobin(), 0);
        for (int voice = 0; voice < console.mixer().voiceCount(); ++voice)
            QVERIFY(!console.mixer().voice(voice).playing);
        console.quiet();
    }

    void wholeMachineRunsSilently()
    {
        ZuvballManualScheduler scheduler(10'000);
        ZuvballAudioConsole console(scheduler, std::make_unique<ZuvballSinkOutput>());
        ZuvballMachineModel model(scheduler, console);
        int quiesces = 0;
        int dispenses = 0;
        model.onQuiesce = [&quiesces] { ++quiesces; };
        model.onDispense = [&dispenses] { ++dispenses; };
        model.setCanDispense(true);
        model.beginWind(scheduler.nowSeconds());
        QTRY_COMPARE_WITH_TIMEOUT(console.loadState(), ZuvballAudioConsole::LoadState::ready, 10'000);
        scheduler.advanceBy(900);
        model.releaseWind(scheduler.nowSeconds());
        for (int frame = 0; frame < 600; ++frame) {
            // Moving the clock runs the previous frame's deferred steps, as the event loop would.
            scheduler.advanceBy(16);
            // Leaving before the next evaluate matters: another frame at rest could defer a second
            // quiescence report and break the count of one.
            if (quiesces > 0)
                break;
            model.evaluate(scheduler.nowSeconds());
        }
        QCOMPARE(quiesces, 1);
        QCOMPARE(dispenses, 1);
        QVERIFY(!console.isOutputRunning());
        model.teardown();
    }

    void sharedConsoleLoadsAndStaysSilent()
    {
        ZuvballAudioConsole& console = ZuvballAudioConsole::shared();
        QCOMPARE(&console, &ZuvballAudioConsole::shared());
        console.prepare();
        QTRY_COMPARE_WITH_TIMEOUT(console.loadState(), ZuvballAudioConsole::LoadState::ready, 10'000);
        console.click(300);
        console.dispense();
        QVERIFY(!console.isOutputRunning());
        QVERIFY(!console.isDispensing());
        console.quiet();
    }
};

QTEST_GUILESS_MAIN(TestAudioWithoutServer)
#include "tst_audio_without_server.moc"
