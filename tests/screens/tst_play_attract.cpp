// The machine's idle attract loop on the machine's manual clock: a beat every 12 to 18 s in the seeded
// order, the chase's sixteen steps, the glint, the wiggle's four angles and the hop, each ending at rest;
// a live machine skips a beat and stops a running chase; hiding the host and reduce motion return to rest.
#include "screens/play/ZuvballAttractRunner.h"

#include <QTest>

namespace {

using Beat = ZuvballAttractScheduler::Beat;

// The rig drives the runner and keeps a second schedule beside it. Both start equal and must be
// stepped once for each beat, otherwise the waits the tests compute no longer match the runner's.
// The scheduler stands before the runner because the runner is constructed from it.
struct Rig
{
    ZuvballManualScheduler scheduler{50'000};
    ZuvballAttractRunner runner{scheduler};
    // The same seeded schedule, stepped alongside to know what comes.
    ZuvballAttractScheduler expected;
    bool live = false;
    bool lowPower = false;

    Rig()
    {
        // The callbacks capture this, so a rig must stay where it was built; tests flip live and
        // lowPower on it later.
        runner.isLive = [this] { return live; };
        runner.isLowPower = [this] { return lowPower; };
        // A fixed ball makes the hop predictable: its test expects exactly 7.
        runner.pickBall = [] { return 7; };
    }

    // How long a beat plays.
    static qint64 beatMs(Beat beat)
    {
        switch (beat) {
        case Beat::chase:
            return ZuvballAttractRunner::chaseSteps * ZuvballAttractRunner::chaseStepMs;
        case Beat::glint:
            return ZuvballAttractRunner::glintHoldMs;
        case Beat::wiggle: {
            qint64 total = 0;
            // The wiggle's steps carry their own hold times, so its length is their sum, not a
            // count times a constant.
            for (const ZuvballAttractRunner::WiggleStep& step : ZuvballAttractRunner::wiggleSteps)
                total += step.holdMs;
            return total;
        }
        case Beat::hop:
            return ZuvballAttractRunner::hopHoldMs;
        }
        return 0;
    }

    // Moves to the next beat's start; the beat it plays.
    Beat toNextBeat(int capsules)
    {
        // Call this only when the previous beat has played out, since the wait counts from there.
        // The division drops part milliseconds: 12,345,678,901 ns moves the clock by 12,345 ms.
        const ZuvballAttractScheduler::Step step = expected.step(capsules);
        scheduler.advanceBy(step.waitNanoseconds / 1'000'000);
        return step.beat;
    }
};

bool atRest(const ZuvballAttractState& state)
{
    // Compared with a default state, so one field left set, the steady glow included, is enough to
    // fail.
    return state == ZuvballAttractState{};
}

} // namespace

class PlayAttractTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void beatsComeInTheSeededOrderAndEndAtRest_data()
    {
        QTest::addColumn<int>("capsules");
        QTest::newRow("no capsules") << 0;
        QTest::newRow("capsules ready") << 2;
    }
    void beatsComeInTheSeededOrderAndEndAtRest()
    {
        QFETCH(int, capsules);
        Rig rig;
        rig.runner.configure(true, false, capsules);
        QVERIFY(rig.runner.isRunning());
        QSet<Beat> seen;
        for (int beatIndex = 0; beatIndex < 24; ++beatIndex) {
            // Nothing before the beat's time.
            const ZuvballAttractScheduler::Step step = rig.expected.step(capsules);
            const qint64 waitMs = step.waitNanoseconds / 1'000'000;
            // The range is half open: 12,000 ms may come, 18,000 ms may not.
            QVERIFY(waitMs >= 12'000 && waitMs < 18'000);
            // Stopping one millisecond short and then adding it pins the start to the exact
            // millisecond.
            rig.scheduler.advanceBy(waitMs - 1);
            QVERIFY(atRest(rig.runner.state()));
            rig.scheduler.advanceBy(1);
            seen.insert(step.beat);
            // Indexes 3, 7, 11 and so on up to 23 must be chases, six of the 24 beats.
            if ((beatIndex + 1) % 4 == 0)
                QCOMPARE(step.beat, Beat::chase);
            switch (step.beat) {
            case Beat::chase:
                for (int i = 0; i < ZuvballAttractRunner::chaseSteps; ++i) {
                    // The step is read before its time is spent, so the first shows 0 at the very
                    // start of the beat.
                    QCOMPARE(rig.runner.state().chaseStep, std::optional<int>(i));
                    rig.scheduler.advanceBy(ZuvballAttractRunner::chaseStepMs);
                }
                break;
            case Beat::glint:
                QCOMPARE(rig.runner.state().glintProgress, std::optional<double>(0));
                rig.scheduler.advanceBy(ZuvballAttractRunner::glintHoldMs - 1);
                QVERIFY(rig.runner.state().glintProgress);
                rig.scheduler.advanceBy(1);
                break;
            case Beat::wiggle:
                QVERIFY(capsules > 0);
                for (const ZuvballAttractRunner::WiggleStep& wiggle : ZuvballAttractRunner::wiggleSteps) {
                    QCOMPARE(rig.runner.state().crankWiggle, wiggle.angle);
                    QVERIFY(rig.runner.isWiggleAnimated());
                    rig.scheduler.advanceBy(wiggle.holdMs);
                }
                break;
            case Beat::hop:
                QCOMPARE(rig.runner.state().hoppingBall, std::optional<int>(7));
                rig.scheduler.advanceBy(ZuvballAttractRunner::hopHoldMs);
                break;
            }
            // No further time passes here: the end of the last hold must itself bring the rest
            // state.
            QVERIFY(atRest(rig.runner.state()));
            // The next beat is already scheduled.
            ZuvballAttractScheduler ahead = rig.expected;
            // A copy is stepped, so expected stays in place for the next round. The runner has
            // already drawn its next step and is one ahead.
            ahead.step(capsules);
            QCOMPARE(rig.runner.schedule(), ahead);
        }
        QVERIFY(seen.contains(Beat::chase));
        QCOMPARE(seen.contains(Beat::wiggle), capsules > 0);
    }

    void aLiveMachineSkipsTheBeatButCountsIt()
    {
        Rig rig;
        rig.runner.configure(true, false, 0);
        rig.live = true;
        rig.toNextBeat(0);
        QVERIFY(atRest(rig.runner.state()));
        // One step was drawn by configure and one after the skipped beat. A skipped beat takes no
        // playing time, so the next wait starts at once.
        QCOMPARE(rig.runner.schedule().beatCount, 2);
        QVERIFY(rig.runner.isRunning());
        rig.live = false;
        rig.lowPower = true;
        rig.toNextBeat(0);
        QVERIFY(atRest(rig.runner.state()));
        QCOMPARE(rig.runner.schedule().beatCount, 3);
    }

    void aPressStopsAChase()
    {
        Rig rig;
        rig.runner.configure(true, false, 0);
        // The fourth beat is always a chase.
        for (int i = 0; i < 3; ++i) {
            const Beat beat = rig.toNextBeat(0);
            // Each earlier beat plays to its end to keep the clock in step with the expected
            // schedule.
            rig.scheduler.advanceBy(Rig::beatMs(beat));
        }
        QCOMPARE(rig.toNextBeat(0), Beat::chase);
        // Steps count from 0, so after three step lengths the chase shows step 3.
        rig.scheduler.advanceBy(3 * ZuvballAttractRunner::chaseStepMs);
        QCOMPARE(rig.runner.state().chaseStep, std::optional<int>(3));
        rig.live = true;
        rig.runner.machineWentLive();
        // Checked without moving the clock: the chase must stop at once, not at its next step.
        QVERIFY(!rig.runner.state().chaseStep);
        // The loop goes on to the next beat.
        QVERIFY(rig.runner.isRunning());
    }

    void hidingTheHostReturnsToRest()
    {
        Rig rig;
        rig.runner.configure(true, false, 0);
        Beat beat = rig.toNextBeat(0);
        QVERIFY(!atRest(rig.runner.state()) || beat == Beat::chase);
        rig.runner.configure(false, false, 0);
        QVERIFY(atRest(rig.runner.state()));
        QVERIFY(!rig.runner.isRunning());
        // Nothing plays while hidden.
        rig.scheduler.advanceBy(60'000);
        QVERIFY(atRest(rig.runner.state()));
        // Shown again, the schedule goes on where it was.
        const int beats = rig.runner.schedule().beatCount;
        rig.runner.configure(true, false, 0);
        // Showing the host draws one new step; the count is neither reset nor raised by hiding.
        QCOMPARE(rig.runner.schedule().beatCount, beats + 1);
    }

    void reduceMotionLeavesOnlyTheSteadyGlow_data()
    {
        QTest::addColumn<int>("capsules");
        QTest::addColumn<bool>("glow");
        QTest::newRow("capsules") << 3 << true;
        QTest::newRow("none") << 0 << false;
    }
    void reduceMotionLeavesOnlyTheSteadyGlow()
    {
        QFETCH(int, capsules);
        QFETCH(bool, glow);
        Rig rig;
        rig.runner.configure(true, true, capsules);
        ZuvballAttractState expected;
        // Only the glow depends on the capsules here: 3 light it, 0 leave the plain rest state.
        expected.steadyGlow = glow;
        QCOMPARE(rig.runner.state(), expected);
        QVERIFY(!rig.runner.isRunning());
        rig.scheduler.advanceBy(60'000);
        QCOMPARE(rig.runner.state(), expected);
    }

    void onlyAChangeOfTheKeyRestarts()
    {
        Rig rig;
        rig.runner.configure(true, false, 2);
        // Five seconds is short of the shortest wait, so no beat can have raised the count.
        rig.scheduler.advanceBy(5000);
        // More capsules, still "capsules ready": the wait goes on.
        rig.runner.configure(true, false, 5);
        QCOMPARE(rig.runner.schedule().beatCount, 1);
        rig.runner.configure(true, false, 0);
        // Going from 5 to 0 changes whether capsules are ready, so the wait restarts and a second
        // step is drawn.
        QCOMPARE(rig.runner.schedule().beatCount, 2);
    }
};

// No widgets are needed: the tests move the manual clock themselves, so a core application is
// enough.
QTEST_GUILESS_MAIN(PlayAttractTest)
#include "tst_play_attract.moc"
