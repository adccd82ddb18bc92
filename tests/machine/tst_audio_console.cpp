/*
 * Drives a real sound console through its calls and checks what reaches its mixer, its output
 * device and its own counters. Each test builds a fresh console, mostly through a rig with a
 * manual clock and a scripted device, so time and device refusals are set by the test. Tests that
 * need sound first wait for the samples to load, then trigger sounds and step the clock for
 * throttling, echoes and the idle pause. Playback moves on separately, only when frames are
 * pulled, and completions are delivered by flushing posted events. The last console test swaps in
 * a memory output and compares the samples themselves.
 */
#include "MachineTestSupport.h"

#include "media/audio/ZuvballAudioConsole.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using LoadState = ZuvballAudioConsole::LoadState;

namespace {

// Rendered on the first call and kept for the whole run, so the tests compare against one
// unchanging set of samples and pay for rendering once. A test that needs a gap in the bank edits
// its own copy.
const ZuvballSoundBank::Bank& renderedBank()
{
    static const ZuvballSoundBank::Bank bank = ZuvballSoundBank::renderBank();
    return bank;
}

// Delivers the events already posted, such as a voice's completion, without waiting for new ones.
// Until this or an event loop runs, a finished dispense has not yet been reported to the console.
void settle()
{
    QCoreApplication::sendPostedEvents();
}

// A console on a manual clock and a scripted device, counting how often it renders its samples.
struct ConsoleRig
{
    // The bank is captured by value, so a test may pass an edited one. The loader also captures
    // this rig's address, so the rig must stay where it was built. The raw device pointer has to
    // be taken before ownership moves into the console.
    explicit ConsoleRig(ZuvballSoundBank::Bank bank = renderedBank())
    {
        auto scripted = std::make_unique<ScriptedOutput>();
        output = scripted.get();
        console = std::make_unique<ZuvballAudioConsole>(scheduler, std::move(scripted), [this, bank] {
            ++renders;
            return bank;
        });
    }

    // Calls prepare() itself, so a test can go straight here. The wait runs the event loop in real
    // time, not on the manual clock, and gives up with false after ten seconds.
    bool ready()
    {
        console->prepare();
        return QTest::qWaitFor([this] { return console->loadState() == LoadState::ready; }, 10'000);
    }
    // Takes a place in the click rotation, 0 to 3, not a mixer voice number. The result is a
    // snapshot: a later click on the same voice does not show in it.
    ZuvballMixer::VoiceState clickVoice(int index) const
    {
        return console->mixer().voice(console->clickVoice(index));
    }
    // Dereferences the console's voice without a check, so call it once ready() has succeeded; the
    // same goes for the flourish below.
    ZuvballMixer::VoiceState dispenseVoice() const
    {
        return console->mixer().voice(*console->dispenseVoice());
    }
    ZuvballMixer::VoiceState flourishVoice() const
    {
        return console->mixer().voice(*console->flourishVoice());
    }
    // Lets the mixer play `frames` frames, as the device would pull them.
    void play(qint64 frames)
    {
        // The device learns its mixer from start(), so at least one sound must have been played
        // first. A failed check here leaves only this helper, not the test that called it.
        QVERIFY(output->mixer);
        output->mixer->render(frames);
        settle();
    }

    // Declared before the console so that it is destroyed after it: the console is built on this
    // clock and keeps using it.
    ZuvballManualScheduler scheduler{50'000};
    // Atomic so that the loader can count from whichever thread it is run on.
    std::atomic<int> renders = 0;
    // Not owned: the console holds the device, so this pointer dangles once the console is reset.
    ScriptedOutput* output = nullptr;
    std::unique_ptr<ZuvballAudioConsole> console;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name.
class TestAudioConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every data row. Without it the variable set by the disabled-sound
    // test would stay in the process and silence the consoles of later tests.
    void cleanup() { qunsetenv(ZuvballAudioConsole::disableVariable); }

    // Four prepare() calls, one of them inside ready(), must give one render and two state
    // changes: idle to loading, then loading to ready. The six voices are four for clicks, one for
    // the dispense and one for the flourish.
    void prepareLoadsOnce()
    {
        ConsoleRig rig;
        QSignalSpy states(rig.console.get(), &ZuvballAudioConsole::loadStateChanged);
        QCOMPARE(rig.console->loadState(), LoadState::idle);
        rig.console->prepare();
        QCOMPARE(rig.console->loadState(), LoadState::loading);
        rig.console->prepare();
        QVERIFY(rig.ready());
        rig.console->prepare();
        settle();
        QCOMPARE(rig.renders.load(), 1);
        QCOMPARE(states.count(), 2);
        QCOMPARE(rig.console->mixer().voiceCount(), 6);
        QCOMPARE(rig.console->mixer().outputVolume(), 0.85);
        QCOMPARE(rig.dispenseVoice().volume, 0.9);
        QCOMPARE(rig.flourishVoice().volume, 0.7);
        // Loading does not start the output: the first sound does.
        QCOMPARE(rig.output->starts, 0);
        QCOMPARE(*rig.console->clickBuffer(2, 3), *ZuvballAudioConsole::buffer(renderedBank().clicks[2][3]));
    }

    // Being set is what counts, not the value: an empty string and "0" disable the sound just as
    // "1" does.
    void disabledSoundLoadsAndPlaysNothing_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("one") << QByteArray("1");
    }
    void disabledSoundLoadsAndPlaysNothing()
    {
        QFETCH(QByteArray, value);
        qputenv(ZuvballAudioConsole::disableVariable, value);
        QVERIFY(ZuvballAudioConsole::isSoundDisabled());
        ConsoleRig rig;
        rig.console->prepare();
        // A load would have left the idle state before prepare() returned: no need to wait for one.
        settle();
        QCOMPARE(rig.console->loadState(), LoadState::idle);
        QCOMPARE(rig.renders.load(), 0);
        rig.console->click(300);
        rig.console->pawlKnock();
        rig.console->dispense();
        rig.console->flourish(true);
        rig.console->emptyClack();
        // Long enough for the echo of the empty clack, 110 ms after it, to have shown up if one
        // had been scheduled.
        rig.scheduler.advanceBy(500);
        QCOMPARE(rig.output->starts, 0);
        QVERIFY(!rig.console->isDispensing());
        // quiet() still reaches the device when sound is disabled, which is why one pause is
        // counted without any start.
        rig.console->quiet();
        QCOMPARE(rig.output->pauses, 1);
    }

    // Early sounds are lost rather than queued: after loading ends and time passes, the device has
    // not been started, no voice plays and the click score is untouched.
    void soundsBeforeReadyAreDropped()
    {
        ConsoleRig rig;
        rig.console->click(300);
        rig.console->dispense();
        rig.console->prepare();
        rig.console->flourish(false);
        rig.console->pawlKnock();
        // The event loop has not run since prepare(), so loading cannot have been reported as
        // finished yet and the flourish and knock above really came too early.
        QCOMPARE(rig.console->loadState(), LoadState::loading);
        QVERIFY(rig.ready());
        rig.scheduler.advanceBy(500);
        QCOMPARE(rig.output->starts, 0);
        for (int voice = 0; voice < rig.console->mixer().voiceCount(); ++voice)
            QVERIFY(!rig.console->mixer().voice(voice).playing);
        QCOMPARE(rig.console->score(), ZuvballClickScore{});
    }

    void clicksRotateThroughVoicesAndVariants()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        // A second score fed the same speeds in the same order as the console. Each cue moves the
        // score on, so one extra or skipped call would make the rates, volumes and final state
        // disagree.
        ZuvballClickScore expected;
        const std::array<double, 5> speeds{100, 300, 600, -300, 50};
        for (int i = 0; i < 5; ++i) {
            if (i == 4)
                rig.play(100); // every voice moves on, so the fifth click visibly restarts voice 0
            const auto cue = expected.cue(speeds[i]);
            rig.console->click(speeds[i]);
            const auto voice = rig.clickVoice(i % 4);
            QCOMPARE(voice.buffer, rig.console->clickBuffer(cue.tier, i % 4));
            QCOMPARE(voice.rate, cue.rate);
            QCOMPARE(voice.volume, cue.volume);
            QCOMPARE(voice.position, 0.0);
            QVERIFY(voice.playing);
            // Steps past the 24 ms throttle, so that each of the five clicks is accepted.
            rig.scheduler.advanceBy(30);
        }
        QCOMPARE(rig.console->score(), expected);
        QCOMPARE(rig.console->clickRoundRobin(), 5);
        // Voice 1 kept the position it reached in the 100 played frames, which shows that the
        // fifth click restarted voice 0 alone.
        QVERIFY(rig.clickVoice(1).position > 0);
        QCOMPARE(rig.output->starts, 1);
    }

    // The two clicks take voices 0 and 1, so the knock lands on voice 2. Its sample is tier 0,
    // variant 0 whatever the rotation says, with its own fixed rate and volume.
    void pawlKnockTakesTheNextVoice()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->click(100);
        rig.scheduler.advanceBy(30);
        rig.console->click(100);
        rig.scheduler.advanceBy(1);
        rig.console->pawlKnock();
        const auto knock = rig.clickVoice(2);
        QCOMPARE(knock.buffer, rig.console->clickBuffer(0, 0));
        QCOMPARE(knock.rate, 0.68);
        QCOMPARE(knock.volume, 0.55);
        // The knock is not throttled, and moved the rotation on: the next click plays variant 3 on voice 3.
        rig.scheduler.advanceBy(30);
        rig.console->click(100);
        QCOMPARE(rig.clickVoice(3).buffer, rig.console->clickBuffer(0, 3));
        QCOMPARE(rig.console->clickRoundRobin(), 4);
    }

    // The limit is inclusive: a click 23 ms after the last is dropped, one at 24 ms plays.
    void clicksAreThrottled_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<bool>("plays");
        QTest::newRow("10 ms") << qint64(10) << false;
        QTest::newRow("23 ms") << qint64(23) << false;
        QTest::newRow("24 ms") << qint64(24) << true;
        QTest::newRow("30 ms") << qint64(30) << true;
    }
    void clicksAreThrottled()
    {
        QFETCH(qint64, gapMs);
        QFETCH(bool, plays);
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->click(200);
        // A copy taken before the second click. A throttled click must leave the score as it was,
        // since the score shapes the clicks that follow.
        const auto score = rig.console->score();
        rig.scheduler.advanceBy(gapMs);
        rig.console->click(200);
        QCOMPARE(rig.console->clickRoundRobin(), plays ? 2 : 1);
        QCOMPARE(rig.console->score() != score, plays);
    }

    // A refused start leaves the rotation and score alone but still sets the throttle. With the
    // failure at 0 ms, the click at 10 ms is dropped before the device is asked, so starts stays
    // at 1, and the click at 24 ms tries again.
    void throttleCountsFromAClickThatFailedToStart()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.output->acceptsStart = false;
        rig.console->click(200);
        QCOMPARE(rig.output->starts, 1);
        QCOMPARE(rig.console->clickRoundRobin(), 0);
        QCOMPARE(rig.console->score(), ZuvballClickScore{});
        rig.output->acceptsStart = true;
        rig.scheduler.advanceBy(10);
        rig.console->click(200);
        QCOMPARE(rig.output->starts, 1);
        rig.scheduler.advanceBy(14);
        rig.console->click(200);
        QCOMPARE(rig.output->starts, 2);
        QCOMPARE(rig.console->clickRoundRobin(), 1);
    }

    // Each of the four sounds asks the device anew, hence four starts. With nothing running there
    // is no idle pause to arm, and the refused dispense must not leave the console dispensing, as
    // that would hold back later clicks.
    void refusedOutputDropsEverySoundAndRetries()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.output->acceptsStart = false;
        rig.console->click(200);
        rig.console->pawlKnock();
        rig.console->dispense();
        rig.console->flourish(true);
        QCOMPARE(rig.output->starts, 4);
        QVERIFY(!rig.console->isDispensing());
        for (int voice = 0; voice < rig.console->mixer().voiceCount(); ++voice)
            QVERIFY(!rig.console->mixer().voice(voice).playing);
        QVERIFY(!rig.console->isIdlePauseArmed());
    }

    void clicksAreHeldBackDuringTheDispense()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->click(200);
        // The time of the click that counts for the throttle. Had the dropped click 10 ms later
        // counted instead, the next one could play only from 34 ms, and the check at 24 ms would
        // fail.
        const qint64 accepted = rig.scheduler.nowMs();
        rig.scheduler.advanceBy(5);
        rig.console->dispense();
        QVERIFY(rig.console->isDispensing());
        QCOMPARE(rig.dispenseVoice().buffer, rig.console->dispenseBuffer());
        const auto score = rig.console->score();
        rig.scheduler.advanceBy(5);
        rig.console->click(200);
        QCOMPARE(rig.console->score(), score);
        QCOMPARE(rig.console->clickRoundRobin(), 1);
        // Knocks and clacks still play.
        rig.console->pawlKnock();
        QCOMPARE(rig.console->clickRoundRobin(), 2);

        // Pulls the whole dispense body through the mixer and then flushes its completion. The
        // manual clock does not end a dispense; only playback does.
        rig.play(ZuvballSoundBank::dispenseBodyLength);
        QVERIFY(!rig.console->isDispensing());
        // The dropped click did not count as the last accepted one: 24 ms after the first one plays.
        rig.scheduler.advanceTo(accepted + 24);
        rig.console->click(200);
        QCOMPARE(rig.console->clickRoundRobin(), 3);
    }

    // Nothing is played or flushed between quiet() and the checks, so the dispense has to end
    // inside the call itself. The click then goes through and starts the device a second time.
    void quietSilencesTheDispenseAtOnce()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->dispense();
        rig.console->quiet();
        QVERIFY(!rig.console->isDispensing());
        QVERIFY(!rig.dispenseVoice().playing);
        QVERIFY(!rig.console->isOutputRunning());
        rig.console->click(200);
        QCOMPARE(rig.console->clickRoundRobin(), 1);
        QVERIFY(rig.console->isOutputRunning());
        QCOMPARE(rig.output->starts, 2);
    }

    // Completions arrive late, as posted events, so one from a body that was cut off can turn up
    // while its successor plays. It must not clear the dispensing state, or clicks would sound
    // over the new dispense.
    void cutOffDispenseDoesNotEndItsSuccessor()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->dispense();
        rig.play(1000);
        // A second dispense cuts the first off; the first one's completion arrives after it started.
        rig.console->dispense();
        settle();
        QVERIFY(rig.console->isDispensing());
        // Likewise a body stopped by quiet() and followed at once by a new dispense.
        rig.console->quiet();
        rig.console->dispense();
        settle();
        QVERIFY(rig.console->isDispensing());
        // The successor's own completion does end the dispense, so stale completions are told
        // apart rather than all being ignored.
        rig.play(ZuvballSoundBank::dispenseBodyLength);
        QVERIFY(!rig.console->isDispensing());
    }

    // Clacks at 0 and 50 ms take voices 0 and 1. The second replaces the first one's echo, due at
    // 110 ms, with its own at 160 ms: the count is still 2 at 159 ms and becomes 3 at 160 ms.
    void emptyClackClacksTwice()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->emptyClack();
        rig.scheduler.advanceBy(50);
        rig.console->emptyClack();
        QCOMPARE(rig.console->clickRoundRobin(), 2);
        for (int voice : {0, 1}) {
            QCOMPARE(rig.clickVoice(voice).rate, 0.8);
            QCOMPARE(rig.clickVoice(voice).volume, 0.5);
            QCOMPARE(rig.clickVoice(voice).buffer, rig.console->clickBuffer(0, 0));
        }
        QVERIFY(rig.console->isSecondClackPending());
        // Only the later clack's echo is heard, 110 ms after it.
        rig.scheduler.advanceBy(109);
        QCOMPARE(rig.console->clickRoundRobin(), 2);
        rig.scheduler.advanceBy(1);
        QCOMPARE(rig.console->clickRoundRobin(), 3);
        QCOMPARE(rig.clickVoice(2).rate, 0.72);
        rig.scheduler.advanceBy(1000);
        QCOMPARE(rig.console->clickRoundRobin(), 3);
    }

    // Only the first clack is counted. An echo left pending would sound 110 ms later and start the
    // device again after it had been told to be quiet.
    void quietCancelsThePendingClack()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->emptyClack();
        rig.console->quiet();
        rig.scheduler.advanceBy(500);
        QCOMPARE(rig.console->clickRoundRobin(), 1);
    }

    void outputPausesAfterTheLastSound_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<qint64>("pauseAfterMs");
        QTest::newRow("click") << "click" << qint64(3000);
        QTest::newRow("pawl knock") << "pawlKnock" << qint64(3000);
        // The echo at 110 ms is a sound too and starts the 3000 ms wait again, so the pause comes
        // at 3110 ms.
        QTest::newRow("empty clack") << "emptyClack" << qint64(3000 + 110);
        QTest::newRow("dispense") << "dispense" << qint64(4000);
        QTest::newRow("flourish") << "flourish" << qint64(4000);
    }
    void outputPausesAfterTheLastSound()
    {
        QFETCH(QString, sound);
        QFETCH(qint64, pauseAfterMs);
        ConsoleRig rig;
        QVERIFY(rig.ready());
        if (sound == QLatin1String("click"))
            rig.console->click(100);
        else if (sound == QLatin1String("pawlKnock"))
            rig.console->pawlKnock();
        else if (sound == QLatin1String("emptyClack"))
            rig.console->emptyClack();
        else if (sound == QLatin1String("dispense"))
            rig.console->dispense();
        else
            rig.console->flourish(false);
        QVERIFY(rig.console->isOutputRunning());
        // Checked one millisecond before and exactly at the deadline, so a pause that is early or
        // late by a single millisecond fails.
        rig.scheduler.advanceBy(pauseAfterMs - 1);
        QVERIFY(rig.console->isOutputRunning());
        QCOMPARE(rig.output->pauses, 0);
        rig.scheduler.advanceBy(1);
        QVERIFY(!rig.console->isOutputRunning());
        QCOMPARE(rig.output->pauses, 1);
    }

    // The flourish alone would pause the device at 4000 ms. The click at 2000 ms moves that to
    // 5000 ms: still running at 4999, paused one millisecond later.
    void everySoundPutsThePauseOff()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->flourish(false);
        rig.scheduler.advanceBy(2000);
        rig.console->click(100);
        rig.scheduler.advanceBy(2999);
        QVERIFY(rig.console->isOutputRunning());
        rig.scheduler.advanceBy(1);
        QVERIFY(!rig.console->isOutputRunning());
        QCOMPARE(rig.output->starts, 1);
    }

    void droppedClickLetsTheOutputPauseAgain()
    {
        // Tier 0 lost its second variant: it keeps the other three in order, so the fourth index is missing.
        ZuvballSoundBank::Bank bank = renderedBank();
        // Clears a variant in the local copy only; the shared bank stays whole for the other
        // tests.
        bank.clicks[0][1].clear();
        ConsoleRig rig(bank);
        QVERIFY(rig.ready());
        QCOMPARE(*rig.console->clickBuffer(0, 1), *ZuvballAudioConsole::buffer(bank.clicks[0][2]));
        QVERIFY(!rig.console->clickBuffer(0, 3));
        // Uses up the three variants left, at indexes 0 to 2, so that the next click asks for
        // index 3, which has no buffer.
        for (int i = 0; i < 3; ++i) {
            rig.console->click(100);
            rig.scheduler.advanceBy(30);
        }
        rig.console->quiet();
        QVERIFY(!rig.console->isOutputRunning());

        // This click starts the device before it is dropped, and the rotation stays at 3. The idle
        // pause must be armed all the same, or the device would run on with nothing to play.
        rig.console->click(100);
        QCOMPARE(rig.console->clickRoundRobin(), 3);
        QVERIFY(rig.console->isOutputRunning());
        QVERIFY(rig.console->isIdlePauseArmed());
        rig.scheduler.advanceBy(3000);
        QVERIFY(!rig.console->isOutputRunning());
    }

    // A sound without samples does not keep the bank from becoming ready. It is skipped before the
    // device is started, while the common flourish, whose samples are present, still plays.
    void missingBuffersStaySilentWithoutStartingTheOutput()
    {
        ZuvballSoundBank::Bank bank = renderedBank();
        bank.flourishRare.clear();
        bank.dispenseBody.clear();
        ConsoleRig rig(bank);
        QVERIFY(rig.ready());
        QCOMPARE(rig.console->loadState(), LoadState::ready);
        rig.console->flourish(true);
        rig.console->dispense();
        QCOMPARE(rig.output->starts, 0);
        QVERIFY(!rig.console->isDispensing());
        rig.console->flourish(false);
        QCOMPARE(rig.flourishVoice().buffer, rig.console->flourishBuffer(false));
    }

    void knocksWithoutTheirClickStaySilentWithoutStartingTheOutput()
    {
        ZuvballSoundBank::Bank bank = renderedBank();
        for (auto& variant : bank.clicks[0])
            variant.clear();
        ConsoleRig rig(bank);
        QVERIFY(rig.ready());
        QVERIFY(!rig.console->clickBuffer(0, 0));
        rig.console->pawlKnock();
        rig.console->emptyClack();
        // Covers the 110 ms after which an echo would come, so the echo is shown to be silent as
        // well.
        rig.scheduler.advanceBy(200);
        QCOMPARE(rig.output->starts, 0);
        QCOMPARE(rig.console->clickRoundRobin(), 0);
        // A running output is left to its idle pause, not held open by the silent knock.
        rig.console->click(300);
        QCOMPARE(rig.output->starts, 1);
        rig.scheduler.advanceBy(2000);
        // Comes 2000 ms into the click's 3000 ms wait. Had the silent knock restarted the wait,
        // the device would run until 5000 ms instead of pausing at 3000.
        rig.console->pawlKnock();
        rig.scheduler.advanceBy(1000);
        QVERIFY(!rig.console->isOutputRunning());
    }

    void flourishPlaysTheArrangementOfTheSticker()
    {
        ConsoleRig rig;
        QVERIFY(rig.ready());
        rig.console->flourish(true);
        QCOMPARE(rig.flourishVoice().buffer, rig.console->flourishBuffer(true));
        QCOMPARE(*rig.console->flourishBuffer(true),
                 *ZuvballAudioConsole::buffer(renderedBank().flourishRare));
        // Replaces the rare flourish on the same voice, which must start again from position 0.
        rig.console->flourish(false);
        QCOMPARE(rig.flourishVoice().buffer, rig.console->flourishBuffer(false));
        QCOMPARE(rig.flourishVoice().position, 0.0);
    }

    // quiet() needs no loaded samples, and does not set off loading either.
    void quietWorksBeforeLoading()
    {
        ConsoleRig rig;
        rig.console->quiet();
        QCOMPARE(rig.output->pauses, 1);
        QCOMPARE(rig.console->loadState(), LoadState::idle);
    }

    // Leaves an echo, an idle pause and a cut-off body's completion outstanding when the console
    // is destroyed. Flushing events and running the clock ten seconds on must then reach nothing
    // of it.
    void consoleGoingAwayDropsPendingCompletions()
    {
        auto rig = std::make_unique<ConsoleRig>();
        QVERIFY(rig->ready());
        rig->console->dispense();
        rig->console->emptyClack();
        // The cut-off body's completion is posted to the mixer, which the console owns.
        rig->console->dispense();
        // A guarded pointer turns null when its object is destroyed, which proves that the mixer
        // went with the console.
        QPointer<const ZuvballMixer> mixer(&rig->console->mixer());
        rig->console.reset();
        QVERIFY(mixer.isNull());
        settle();
        rig->scheduler.advanceBy(10'000);
    }

    void clickIsHeardThroughTheOutput()
    {
        ZuvballManualScheduler scheduler;
        auto memory = std::make_unique<ZuvballMemoryOutput>();
        ZuvballMemoryOutput* output = memory.get();
        ZuvballAudioConsole console(scheduler, std::move(memory), [] { return renderedBank(); });
        console.prepare();
        QTRY_COMPARE(console.loadState(), LoadState::ready);
        QCOMPARE(output->pull(64), std::vector<float>(64, 0.0f));

        // A fresh score gives the same first cue as the console's own, as neither has seen a click
        // yet.
        ZuvballClickScore score;
        const auto cue = score.cue(720);
        console.click(720);
        const auto heard = output->pull(4000);
        // The tier-2 click at +145..195 cents: shorter than its 1984 samples, at -5.5 dB under the 0.85 main
        // volume.
        const auto& samples = *console.clickBuffer(2, 0);
        // Rebuilds the expected output by linear interpolation. At a rate of 1.1, frame 5 reads
        // position 5.5, halfway between samples 5 and 6, and the result is scaled by the cue's
        // volume and the main volume.
        for (size_t f = 0; f < 100; ++f) {
            const double position = static_cast<double>(f) * cue.rate;
            const auto index = static_cast<size_t>(position);
            const double source = samples[index] + (position - static_cast<double>(index)) *
                                                       (samples[index + 1] - samples[index]);
            QVERIFY(std::abs(heard[f] - source * cue.volume * 0.85) < 1e-5);
        }
        // Makes sure there is real signal, since silence compared with silence would also pass the
        // loop above.
        QVERIFY(std::abs(heard[40]) > 0.01f);
        int last = 0;
        for (int i = 0; i < 4000; ++i)
            if (heard[static_cast<size_t>(i)] != 0.0f)
                last = i;
        // A faster rate ends the click sooner. At 1.1 the 1984 samples last about 1803.6 frames,
        // so the last sounding frame must be below 1804; the next check, above about 1653, catches
        // a click cut short.
        QVERIFY(last < static_cast<int>(1984 / cue.rate) + 1);
        QVERIFY(last > 1984 / 1.2);

        // Paused by the idle pause, the output plays silence and the voices stand still.
        console.click(100);
        scheduler.advanceBy(3000);
        QVERIFY(!console.isOutputRunning());
        QCOMPARE(output->pull(64), std::vector<float>(64, 0.0f));
        QCOMPARE(console.mixer().voice(console.clickVoice(1)).position, 0.0);
    }

    // Samples are divided by 32767, so 32767 and -32767 map exactly to 1 and -1, and 16384 to just
    // over 0.5. Empty input gives no buffer at all, which is how a sound without samples is
    // recognised.
    void bufferConversionScalesToFullScale()
    {
        const auto converted = ZuvballAudioConsole::buffer({32767, -32767, 0, 16384});
        QCOMPARE(*converted, (std::vector<float>{1.0f, -1.0f, 0.0f, 16384.0f / 32767.0f}));
        QVERIFY(!ZuvballAudioConsole::buffer({}));
    }
};

// Supplies a main() with a core application and no GUI, enough for the posted events and waits
// used here. The generated file is included below because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(TestAudioConsole)
#include "tst_audio_console.moc"
