/*
 * Runs the machine model on a manual clock with recording sound and haptics, and checks gestures,
 * dispenses, celebrations and the return to rest. A press and a release set the physics going,
 * evaluate turns a time into a pose and detects gates, and notices to the owner are deferred to
 * the scheduler instead of being sent from inside a frame. The Rig stands in for the stage, so it
 * must move the clock, evaluate and run due work in that order. Once frames stop, the scheduler
 * alone drives cleanup, wind drain and accessible turns, with the static pose as the result.
 */
#include "MachineTestSupport.h"

#include "domain/machine/ZuvballMachineModel.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

constexpr qint64 frameMs = 16;

// One machine on a manual clock, with recording sound and haptics, driven the way the stage drives it.
struct Rig
{
    ZuvballManualScheduler scheduler{100'000};
    RecordingSound sound;
    RecordingHapticPerformer haptics;
    // Declared after the scheduler, sound and haptics it is built on: members are initialised in
    // order and destroyed in reverse, so the model goes first and its dependencies outlive it.
    ZuvballMachineModel model{scheduler, sound, std::make_unique<ZuvballPointerFeedback>(haptics, scheduler)};
    int dispenses = 0;
    int quiesces = 0;
    int wakes = 0;
    ZuvballStagePose lastPose;

    // The callbacks capture this Rig's address, so a Rig has to stay where it was created.
    Rig()
    {
        model.onDispense = [this] { ++dispenses; };
        model.onQuiesce = [this] { ++quiesces; };
        model.onWake = [this] { ++wakes; };
    }

    double now() const { return scheduler.nowSeconds(); }
    void press() { model.beginWind(now()); }
    void release() { model.releaseWind(now()); }
    void tap()
    {
        press();
        release();
    }

    // Evaluates one frame at the clock's time after moving it by `ms` (running what fell due meanwhile).
    const ZuvballStagePose& frameAfter(qint64 ms)
    {
        // Moving the clock first runs what the previous frame deferred. Whatever this evaluation
        // defers stays pending until the next advance or runDue, which lets a test look at the
        // state between the two.
        scheduler.advanceBy(ms);
        lastPose = model.evaluate(now());
        return lastPose;
    }
    // Frames every 16 ms for `ms`.
    void frames(qint64 ms)
    {
        // The count rounds up to whole frames: 200 ms gives 13 frames, or 208 ms of clock time.
        for (qint64 elapsed = 0; elapsed < ms; elapsed += frameMs)
            frameAfter(frameMs);
        // Runs the steps deferred by the last frame, which no further advance would pick up.
        scheduler.runDue();
    }
    // Frames until the model reports quiescence, as the stage stops its timeline then; false after 12 s.
    bool framesUntilQuiescent()
    {
        const int before = quiesces;
        for (int i = 0; i < 12'000 / frameMs; ++i) {
            frameAfter(frameMs);
            scheduler.runDue();
            // Comparing with the count taken on entry lets a test wait for a second rest after an
            // earlier one.
            if (quiesces > before)
                return true;
        }
        return false;
    }
    // With a capsule ready, a tap and frames until its dispense starts; the frame time it started at.
    std::optional<double> tapIntoDispense()
    {
        model.setCanDispense(true);
        tap();
        return framesUntilGate();
    }
    // Frames until a dispense or empty gate starts; the frame time it started at.
    std::optional<double> framesUntilGate()
    {
        for (int i = 0; i < 6'000 / frameMs; ++i) {
            // No runDue follows the frame, so the caller gets control while the dispense notice is
            // still pending; the tests on announcement and teardown rely on that. A gate already
            // open on entry is returned after the first frame.
            frameAfter(frameMs);
            if (model.dispenseStart())
                return model.dispenseStart();
            if (model.emptyGateStart())
                return model.emptyGateStart();
        }
        return std::nullopt;
    }
};

ZuvballCelebration sticker(bool rare)
{
    return {QUuid::createUuid(), QStringLiteral("🦊"), QStringLiteral("Fox"), true, rare};
}

} // namespace

class TestMachineModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseThrowsWithTheHoldsCharge_data()
    {
        QTest::addColumn<qint64>("heldMs");
        QTest::addColumn<double>("velocity");
        QTest::newRow("tap") << qint64(0) << 760.0;
        // The throw ranges from 760 to 2050. Half of the 900 ms hold already earns 967.5 of the
        // 1290 between them, a charge of 0.75, which fits 1 - (1 - 0.5)² and not a linear rise.
        QTest::newRow("half a hold") << qint64(450) << 1727.5;
        QTest::newRow("full hold") << qint64(900) << 2050.0;
        QTest::newRow("longer gains nothing") << qint64(2000) << 2050.0;
    }
    void releaseThrowsWithTheHoldsCharge()
    {
        QFETCH(qint64, heldMs);
        QFETCH(double, velocity);
        Rig rig;
        rig.press();
        // No frame is evaluated during the hold, so the charge has to come from the two times and
        // not from counting frames.
        rig.scheduler.advanceBy(heldMs);
        rig.release();
        QCOMPARE(rig.model.physics().angularVelocity(), velocity);
        QVERIFY(!rig.model.windStart());
        // Press and release each wake the stage and prepare the sound, since either may find the
        // machine at rest.
        QCOMPARE(rig.wakes, 2);
        QCOMPARE(rig.sound.count(QStringLiteral("prepare")), 2);
    }

    void releaseWithoutPressIsATap()
    {
        Rig rig;
        // With no wind start to measure from, the hold counts as zero and gives the slowest throw.
        rig.release();
        QCOMPARE(rig.model.physics().angularVelocity(), 760.0);
    }

    void secondPressDuringAPressIsIgnored()
    {
        Rig rig;
        rig.press();
        const auto started = rig.model.windStart();
        rig.scheduler.advanceBy(300);
        // Taking this press would restart the charge 300 ms late and give a second accent.
        rig.press();
        QCOMPARE(rig.model.windStart(), started);
        QCOMPARE(rig.haptics.count(ZuvballHapticPattern::levelChange), 1);
    }

    void windUpTicksSlowAndRise()
    {
        Rig rig;
        rig.press();
        QCOMPARE(rig.haptics.performed, (std::vector<PerformedHaptic>{
                                            {ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now}}));
        rig.frames(1600);
        const auto& speeds = rig.sound.clickSpeeds;
        QVERIFY(speeds.size() >= 8);
        QVERIFY(speeds.front() < 130);
        // The frames run to 1600 ms, well past the full hold of 900 ms, so the last ticks sound at
        // the speed of a full charge.
        QCOMPARE(speeds.back(), 380.0);
        for (size_t i = 1; i < speeds.size(); ++i)
            QVERIFY(speeds[i] >= speeds[i - 1]);
        // The wound crank leans back by up to 34 degrees.
        QCOMPARE(rig.lastPose.windCharge, 1.0);
        QCOMPARE(rig.lastPose.crankAngle, -34.0);
        // The unarmed driver adds no taps to the ticks.
        QCOMPARE(rig.haptics.count(ZuvballHapticPattern::alignment), 0);
        QVERIFY(!rig.model.isQuiescent());
    }

    void windTickIntervalsStretchWithTheCharge()
    {
        Rig rig;
        rig.press();
        std::vector<qint64> tickTimes;
        for (int i = 0; i < 100; ++i) {
            const auto before = rig.sound.clickSpeeds.size();
            rig.frameAfter(frameMs);
            if (rig.sound.clickSpeeds.size() > before)
                tickTimes.push_back(rig.scheduler.nowMs());
        }
        QVERIFY(tickTimes.size() >= 6);
        // About 50 ms apart at the start of a press (on the 16 ms frame grid), 210 ms at full charge.
        QVERIFY(tickTimes[1] - tickTimes[0] <= 80);
        const qint64 last = tickTimes.back() - tickTimes[tickTimes.size() - 2];
        // Ticks sound only in frames, so every measured interval is a multiple of 16 ms. The one
        // multiple between 210 and 226 is 224, the first frame after the interval has run out.
        QVERIFY(last >= 210);
        QVERIFY(last <= 210 + frameMs);
    }

    void letGoOutsideDropsTheWind()
    {
        Rig rig;
        rig.press();
        rig.frames(300);
        // Dropping the wind is not a release: the ticks stop, the charge falls to 0 and the crank
        // gets no throw.
        rig.model.clearWindStart();
        const auto ticks = rig.sound.clickSpeeds.size();
        rig.frames(500);
        QCOMPARE(rig.sound.clickSpeeds.size(), ticks);
        QCOMPARE(rig.lastPose.windCharge, 0.0);
        QCOMPARE(rig.model.physics().angularVelocity(), 0.0);
    }

    void detentsClickAtTheirSpeed()
    {
        Rig rig;
        rig.tap();
        QVERIFY(rig.framesUntilQuiescent());
        // One click per detent crossed (12 on a tap), each at the crank's speed then, slowing down.
        const auto& speeds = rig.sound.clickSpeeds;
        QCOMPARE(speeds.size(), size_t(12));
        QVERIFY(speeds.front() > 600);
        QVERIFY(speeds.back() < speeds.front());
    }

    void emptyGateWobblesWithoutCapsules()
    {
        Rig rig;
        rig.tap();
        const auto gate = rig.framesUntilGate();
        QVERIFY(gate);
        QCOMPARE(rig.model.emptyGateStart(), gate);
        QVERIFY(!rig.model.dispenseStart());
        QCOMPARE(rig.sound.count(QStringLiteral("emptyClack")), 1);
        QCOMPARE(rig.sound.count(QStringLiteral("dispense")), 0);
        // The press, the release and the opening of the gate wake the stage once each.
        QCOMPARE(rig.wakes, 3);

        for (int i = 0; i < 20; ++i) {
            const auto& pose = rig.frameAfter(frameMs);
            const double g = rig.now() - *gate;
            if (g >= 0.45) {
                QVERIFY(!pose.dispense);
                QVERIFY(!rig.model.emptyGateStart());
                break;
            }
            QVERIFY(pose.dispense);
            ZuvballDispenseChoreography::Pose expected;
            // The flap swings twice a second while its reach shrinks to nothing at 0.45 s. At g =
            // 0.125 the sine is 1 and the angle 16 * (1 - 0.125 / 0.45), about 11.6 degrees.
            expected.flapAngle = 16 * std::sin(4 * std::numbers::pi * g) * (1 - g / 0.45);
            QCOMPARE(*pose.dispense, expected);
        }
        QVERIFY(rig.framesUntilQuiescent());
        QCOMPARE(rig.dispenses, 0);
    }

    void reducedEmptyGateTiltsStill()
    {
        Rig rig;
        rig.model.setReduceMotion(true);
        rig.tap();
        // The gate opens within the release itself, with no frame in between, so its start is the
        // current clock time.
        QCOMPARE(rig.model.emptyGateStart(), std::optional<double>(rig.now()));
        const double gate = rig.now();
        // Under reduced motion the release advances exactly ten detents, without a spin.
        QCOMPARE(rig.model.physics().angleDegrees(), 300.0);
        QCOMPARE(rig.model.staticPose().crankAngle, 300.0);
        for (int i = 0; i < 40; ++i) {
            const auto& pose = rig.frameAfter(frameMs);
            const double g = rig.now() - gate;
            if (g >= 0.45) {
                QVERIFY(!pose.dispense);
                break;
            }
            // A fixed tilt replaces the wobble: 10 degrees up to the frame at 0.288 s, then 0 from
            // 0.304 s. The pose goes on carrying the gate until 0.45 s, so the full length is
            // kept.
            QCOMPARE(pose.dispense->flapAngle, g < 0.3 ? 10.0 : 0.0);
        }
    }

    void oneDispensePerGesture()
    {
        Rig rig;
        rig.model.setCanDispense(true);
        rig.press();
        rig.scheduler.advanceBy(900);
        rig.release();
        QVERIFY(rig.framesUntilQuiescent());
        // The full throw earned several windings; only the first dispensed.
        QVERIFY(rig.model.physics().windCount() >= 2);
        QCOMPARE(rig.sound.count(QStringLiteral("dispense")), 1);
        // A further winding in the same gesture is swallowed by the latch. It must not sound like
        // an empty machine, because a capsule was there.
        QCOMPARE(rig.sound.count(QStringLiteral("emptyClack")), 0);
        QCOMPARE(rig.dispenses, 1);
        // The latch outlasts the return to rest; a new gesture lifts it, not the end of the
        // motion.
        QVERIFY(rig.model.isDispenseLatched());
    }

    void dispenseIsAnnouncedAfterItsFrame()
    {
        Rig rig;
        const auto start = rig.tapIntoDispense();
        QVERIFY(start);
        QCOMPARE(rig.model.dispenseStart(), start);
        // The model knows the dispense at once, but its owner hears of it from a deferred step, so
        // the callback cannot change the model in the middle of an evaluation.
        QCOMPARE(rig.dispenses, 0);
        rig.scheduler.runDue();
        QCOMPARE(rig.dispenses, 1);
        QVERIFY(!rig.model.emptyGateStart());
        // The choreography starts with the frame that dispensed.
        QCOMPARE(rig.lastPose.dispense, ZuvballDispenseChoreography::pose(0, false));
    }

    void newPressDuringADispenseRestartsIt()
    {
        Rig rig;
        const auto first = rig.tapIntoDispense();
        QVERIFY(first);
        rig.frames(200);
        rig.tap();
        std::optional<double> second;
        for (int i = 0; i < 300 && !second; ++i) {
            rig.frameAfter(frameMs);
            // The old dispense is still running when the new throw completes its winding, so a
            // change of the start time is what marks the second one.
            if (rig.model.dispenseStart() != first)
                second = rig.model.dispenseStart();
        }
        QVERIFY(second);
        QVERIFY(*second > *first);
        QCOMPARE(rig.sound.count(QStringLiteral("dispense")), 2);
        rig.scheduler.runDue();
        QCOMPARE(rig.dispenses, 2);
    }

    void waitingHoldsTheLastFrameUntilSixSeconds()
    {
        Rig rig;
        const auto start = rig.tapIntoDispense();
        QVERIFY(start);
        // The waiting picture is the choreography at 1.4 s with the capsule moved to the end of
        // its path, not the pose of the last moving frame.
        ZuvballDispenseChoreography::Pose held = ZuvballDispenseChoreography::pose(1.4, false);
        held.capsuleProgress = 1;
        bool sawWaiting = false;
        bool sawHidden = false;
        while (rig.model.dispenseStart()) {
            const auto& pose = rig.frameAfter(frameMs);
            const double e = rig.now() - *start;
            QVERIFY(e < 6.1);
            // The moving part lasts through 1.6 s, the held frame up to 6 s, and after that the
            // capsule is hidden. The dispense must be over before any frame at 6.1 s or later.
            if (e <= 1.6) {
                QCOMPARE(pose.dispense, ZuvballDispenseChoreography::pose(e, false));
                QVERIFY(!rig.model.isDispenseWaiting());
            } else if (e < 6) {
                QCOMPARE(pose.dispense, held);
                QVERIFY(rig.model.isDispenseWaiting());
                sawWaiting = true;
            } else {
                held.capsuleVisible = false;
                QCOMPARE(pose.dispense, held);
                sawHidden = true;
            }
        }
        QVERIFY(sawWaiting);
        QVERIFY(sawHidden);
        QVERIFY(!rig.model.isDispenseWaiting());
        QVERIFY(!rig.frameAfter(frameMs).dispense);
    }

    void waitingCleanupEndsTheDispenseWhenFramesStopped()
    {
        Rig rig;
        const auto start = rig.tapIntoDispense();
        QVERIFY(start);
        QVERIFY(rig.framesUntilQuiescent());
        // Waiting for the sticker does not keep the frames going: the machine comes to rest with
        // the capsule still on show.
        QVERIFY(rig.model.isDispenseWaiting());
        QCOMPARE(rig.model.staticPose().dispense->capsuleProgress, 1.0);
        QSignalSpy published(&rig.model, &ZuvballMachineModel::staticPoseChanged);

        // Rounding down here and up below keeps whole milliseconds on the right side of each
        // limit: no later than 6.0 s for the first check, no earlier than 6.1 s for the second.
        rig.scheduler.advanceTo(static_cast<qint64>(std::floor((*start + 6.0) * 1000)));
        QVERIFY(rig.model.dispenseStart());
        rig.scheduler.advanceTo(static_cast<qint64>(std::ceil((*start + 6.1) * 1000)));
        QVERIFY(!rig.model.dispenseStart());
        QVERIFY(!rig.model.isDispenseWaiting());
        QVERIFY(!rig.model.staticPose().dispense);
        // With no frames running, publishing the static pose is the way the stage learns that the
        // capsule has gone.
        QCOMPARE(published.count(), 1);
        // The wind-expiry poke was replaced by the cleanup: the leftover wind stays on show.
        QVERIFY(rig.model.staticPose().windProgress > 0);
    }

    void celebrationWaitsForTheCapsuleAndClears()
    {
        Rig rig;
        const auto start = rig.tapIntoDispense();
        QVERIFY(start);
        rig.frames(200);
        const int wakes = rig.wakes;
        const auto arrival = sticker(true);
        rig.model.celebrate(arrival, rig.now());
        QCOMPARE(rig.wakes, wakes + 1);
        QCOMPARE(rig.sound.calls.last(), QStringLiteral("flourish rare"));
        QCOMPARE(rig.model.celebration(), std::optional<ZuvballCelebration>(arrival));
        // The sticker arrives about 0.2 s into the dispense, but its celebration is put off to
        // 1.05 s after the start, when the capsule is due.
        const double celebrationStart = *start + 1.05;
        QCOMPARE(rig.model.celebrationStart(), std::optional<double>(celebrationStart));

        auto poseAt = [&rig](double time) {
            // The clock moves to the nearest millisecond while the pose is asked for at the exact
            // time, so rounding does not blur the phases compared below.
            rig.scheduler.advanceTo(static_cast<qint64>(std::llround(time * 1000)));
            return rig.model.evaluate(time);
        };
        QCOMPARE(poseAt(celebrationStart - 0.1).celebrationPhase, 0.0);
        // The phase rises over 1.5 s, so 0.75 s is 0.5. It then stays at 1 until the celebration
        // is cleared, between 2.19 and 2.25 s.
        QCOMPARE(poseAt(celebrationStart + 0.75).celebrationPhase, 0.5);
        // Past the choreography a running celebration replaces the waiting frame.
        QVERIFY(!poseAt(celebrationStart + 0.9).dispense);
        QCOMPARE(poseAt(celebrationStart + 1.5).celebrationPhase, 1.0);
        QCOMPARE(poseAt(celebrationStart + 2.19).celebrationPhase, 1.0);
        QVERIFY(rig.model.celebration());
        const auto after = poseAt(celebrationStart + 2.25);
        QCOMPARE(after.celebrationPhase, 0.0);
        QVERIFY(!rig.model.celebration());
        QVERIFY(!rig.model.celebrationStart());
        // The celebration takes the dispense with it when it ends, about 3.3 s after the dispense
        // began and well before the cleanup at 6 s.
        QVERIFY(!rig.model.dispenseStart());
    }

    void celebrationWithoutADispenseStartsAtOnce()
    {
        Rig rig;
        rig.model.celebrate(sticker(false), rig.now());
        // There is no capsule to wait for, so the delay of 1.05 s does not apply.
        QCOMPARE(rig.model.celebrationStart(), std::optional<double>(rig.now()));
        QCOMPARE(rig.sound.calls.last(), QStringLiteral("flourish"));
        QVERIFY(!rig.model.isQuiescent());
    }

    void quiescenceIsReportedAfterTheFrame()
    {
        Rig rig;
        rig.tap();
        QSignalSpy published(&rig.model, &ZuvballMachineModel::staticPoseChanged);
        rig.frameAfter(frameMs);
        QVERIFY(!rig.model.isQuiescent());
        QVERIFY(rig.framesUntilQuiescent());
        QCOMPARE(rig.quiesces, 1);
        QCOMPARE(published.count(), 1);
        // The published pose equals the last frame and carries the default transition, so the
        // picture does not jump when the stage switches from frames to the static pose.
        QCOMPARE(rig.model.staticPose(), rig.lastPose);
        QCOMPARE(rig.model.staticPoseTransition(), ZuvballPoseTransition{});
        QCOMPARE(rig.sound.calls.last(), QStringLiteral("quiet"));
        QCOMPARE(rig.lastPose.crankSpeed, 0.0);
        QCOMPARE(std::fmod(rig.lastPose.crankAngle, 30.0), 0.0);
    }

    void quiescenceStepChecksAgainBeforeItRuns()
    {
        Rig rig;
        // A frame of a machine at rest defers the quiescence step; without a second check, that
        // step would silence the press made in the meantime.
        rig.model.evaluate(rig.now());
        // A press between the frame and its deferred step keeps the machine awake.
        rig.press();
        rig.scheduler.runDue();
        QCOMPARE(rig.quiesces, 0);
        QVERIFY(!rig.sound.calls.contains(QStringLiteral("quiet")));
    }

    void leftoverWindDrainsAfterTheMachineRests()
    {
        Rig rig;
        rig.tap();
        QVERIFY(rig.framesUntilQuiescent());
        const qint64 quietAt = rig.scheduler.nowMs();
        // A tap travels about 390 degrees: one winding spent on the empty gate, nearly 90 degrees left over.
        const double leftover = rig.model.physics().windDegrees() / 300;
        QVERIFY(leftover > 0.29);
        QCOMPARE(rig.model.staticPose().windProgress, leftover);
        rig.scheduler.advanceTo(quietAt + 2690);
        QCOMPARE(rig.model.staticPose().windProgress, leftover);
        // The drain comes 2.7 s after the rest was reported, later than the 2.5 s expiry in the
        // physics, so the wind has run out by then. The transition of 0.6 lets the display fall
        // gradually and not in one jump.
        rig.scheduler.advanceTo(quietAt + 2700);
        QCOMPARE(rig.model.staticPose().windProgress, 0.0);
        QCOMPARE(rig.model.staticPoseTransition(), ZuvballPoseTransition{0.6});
        QCOMPARE(rig.model.physics().windDegrees(), 0.0);
    }

    void pressCancelsTheWindDrain()
    {
        Rig rig;
        rig.tap();
        QVERIFY(rig.framesUntilQuiescent());
        const double leftover = rig.model.staticPose().windProgress;
        QVERIFY(leftover > 0);
        rig.scheduler.advanceBy(1000);
        rig.press();
        // The clock ends 4 s after the rest, past the 2.7 s at which the drain would have come, so
        // an unchanged value shows that the press cancelled it.
        rig.scheduler.advanceBy(3000);
        QCOMPARE(rig.model.staticPose().windProgress, leftover);
    }

    void accessibleTurnTicksThenDispenses()
    {
        Rig rig;
        rig.model.setCanDispense(true);
        QStringList announced;
        rig.model.accessibleTurn([&](const QString& text) { announced.append(text); });
        // The text is chosen and spoken when the turn is asked for, before any sound, from whether
        // a capsule is ready at that moment.
        QCOMPARE(announced, QStringList{QStringLiteral("Turning the crank. A capsule is dispensing.")});
        QVERIFY(rig.sound.calls.isEmpty());
        QVERIFY(rig.model.isAccessibleRunActive());
        QVERIFY(!rig.model.isQuiescent());

        // Even the first tick is deferred, so the call returns before it makes a sound.
        rig.scheduler.runDue();
        QCOMPARE(rig.sound.calls, (QStringList{QStringLiteral("prepare"), QStringLiteral("click")}));
        for (int tick = 2; tick <= 5; ++tick) {
            // Stopping at 199 ms and adding one more pins the spacing to exactly 200 ms: ticks at
            // 0, 200, 400, 600 and 800.
            rig.scheduler.advanceBy(199);
            QCOMPARE(rig.sound.clickSpeeds.size(), size_t(tick - 1));
            rig.scheduler.advanceBy(1);
            QCOMPARE(rig.sound.clickSpeeds.size(), size_t(tick));
        }
        QCOMPARE(rig.sound.clickSpeeds, std::vector<double>(5, 180.0));
        // The ticks are sound alone. The crank stays at 0 until 1000 ms and then moves the whole
        // 300 degrees in one step.
        QCOMPARE(rig.model.physics().angleDegrees(), 0.0);

        QSignalSpy published(&rig.model, &ZuvballMachineModel::staticPoseChanged);
        rig.scheduler.advanceBy(200);
        QCOMPARE(rig.model.physics().angleDegrees(), 300.0);
        QCOMPARE(rig.sound.count(QStringLiteral("dispense")), 1);
        QCOMPARE(published.count(), 1);
        QCOMPARE(rig.model.staticPose().crankAngle, 300.0);
        QVERIFY(!rig.model.isAccessibleRunActive());
        rig.scheduler.runDue();
        QCOMPARE(rig.dispenses, 1);
    }

    void accessibleTurnWithoutCapsulesIsAFreeSpin()
    {
        Rig rig;
        QStringList announced;
        rig.model.accessibleTurn([&](const QString& text) { announced.append(text); });
        rig.scheduler.advanceBy(1000);
        QCOMPARE(announced, QStringList{QStringLiteral("Turning the crank. Free spin, no capsules ready.")});
        QCOMPARE(rig.sound.count(QStringLiteral("emptyClack")), 1);
        QCOMPARE(rig.sound.count(QStringLiteral("dispense")), 0);
    }

    void accessibleTurnIsAGestureOfItsOwn()
    {
        Rig rig;
        const auto first = rig.tapIntoDispense();
        QVERIFY(first);
        QVERIFY(rig.framesUntilQuiescent());
        QVERIFY(rig.model.isDispenseLatched());
        // The tap's dispense is still waiting for its sticker; the turn lifts the latch and dispenses again.
        rig.model.accessibleTurn({});
        QVERIFY(!rig.model.isDispenseLatched());
        rig.scheduler.advanceBy(1000);
        QCOMPARE(rig.sound.count(QStringLiteral("dispense")), 2);
        QCOMPARE(rig.sound.count(QStringLiteral("emptyClack")), 0);
        QCOMPARE(rig.model.dispenseStart(), std::optional<double>(rig.now()));
        QVERIFY(rig.model.isDispenseLatched());
        rig.scheduler.runDue();
        QCOMPARE(rig.dispenses, 2);
    }

    void secondAccessibleTurnReplacesTheFirst()
    {
        Rig rig;
        rig.model.setCanDispense(true);
        rig.model.accessibleTurn({});
        rig.scheduler.advanceBy(300);
        QCOMPARE(rig.sound.clickSpeeds.size(), size_t(2));
        rig.model.accessibleTurn({});
        QVERIFY(rig.model.isAccessibleRunActive());
        // When the first turn would have ended, the second one is still running and keeps the machine awake.
        rig.scheduler.advanceBy(800);
        QVERIFY(rig.model.isAccessibleRunActive());
        QCOMPARE(rig.model.physics().angleDegrees(), 0.0);
        rig.scheduler.advanceBy(200);
        // Two ticks of the first turn and five of the second make 7. The ten detents of the final
        // jump add no clicks here, unlike a release under reduced motion.
        QCOMPARE(rig.sound.clickSpeeds.size(), size_t(7));
        QCOMPARE(rig.model.physics().angleDegrees(), 300.0);
        QVERIFY(!rig.model.isAccessibleRunActive());
        rig.scheduler.advanceBy(2000);
        // A leftover step of the first turn would have moved the crank to 600 degrees by now.
        QCOMPARE(rig.model.physics().angleDegrees(), 300.0);
    }

    void reducedMotionReleaseDispensesWithoutSpin()
    {
        Rig rig;
        rig.model.setReduceMotion(true);
        rig.model.setCanDispense(true);
        rig.press();
        rig.frames(500);
        // Under reduced motion the hold makes no ticks, although the frames run as usual.
        QVERIFY(rig.sound.clickSpeeds.empty());
        QSignalSpy published(&rig.model, &ZuvballMachineModel::staticPoseChanged);
        rig.release();
        const double start = rig.now();
        QCOMPARE(published.count(), 1);
        QCOMPARE(rig.model.staticPose().crankAngle, 300.0);
        // The static pose is published for the moved crank without the dispense; the choreography
        // shows up in the frames evaluated from here on.
        QVERIFY(!rig.model.staticPose().dispense);
        QVERIFY(rig.model.physics().isAtRest());
        QCOMPARE(rig.model.dispenseStart(), std::optional<double>(start));
        // The detents crossed still click, at the crank's resting speed.
        QCOMPARE(rig.sound.clickSpeeds, std::vector<double>(10, 0.0));

        rig.scheduler.advanceBy(300);
        QCOMPARE(rig.model.evaluate(rig.now()).dispense,
                 ZuvballDispenseChoreography::pose(rig.now() - start, true));
        rig.scheduler.advanceBy(500);
        const auto waiting = rig.model.evaluate(rig.now());
        // At 0.8 s the shorter choreography is over and its pose at 0.5 s is held, with no change
        // to the capsule's progress.
        ZuvballDispenseChoreography::Pose held = ZuvballDispenseChoreography::pose(0.5, true);
        QCOMPARE(waiting.dispense, held);
        QVERIFY(rig.model.isDispenseWaiting());
    }

    void stirPhaseStepIsCapped()
    {
        Rig rig;
        rig.press();
        rig.scheduler.advanceBy(900);
        rig.release();
        rig.frameAfter(frameMs);
        const double before = rig.model.stirPhase();
        // A stalled frame of 0.2 s is still simulated but stirs at most 0.05 s worth.
        rig.frameAfter(200);
        const double speed = std::abs(rig.model.physics().angularVelocity());
        QVERIFY(speed > 1000);
        // Stirring uses the speed after the step: at 1800 degrees a second, 0.05 s adds 0.25 of a
        // turn where the full 0.2 s would add a whole one. The cap keeps the contents from leaping
        // after a stall.
        QCOMPARE(rig.model.stirPhase() - before, 0.05 * speed / 360);
        QCOMPARE(rig.lastPose.stirPhase, rig.model.stirPhase());
    }

    void accentsAreFeltOnlyFromAnArmedDriver_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("rare");
        QTest::addColumn<int>("accents");
        QTest::newRow("unarmed, rare sticker") << false << true << 0;
        QTest::newRow("armed, common sticker") << true << false << 1;
        QTest::newRow("armed, rare sticker") << true << true << 2;
    }
    void accentsAreFeltOnlyFromAnArmedDriver()
    {
        QFETCH(bool, armed);
        QFETCH(bool, rare);
        QFETCH(int, accents);
        Rig rig;
        // Pressing through the model does not arm the driver, so the test has to set the drag
        // itself before the tap.
        rig.model.feedback().setDragging(armed);
        QVERIFY(rig.tapIntoDispense());
        rig.model.celebrate(sticker(rare), rig.now());
        // One generic accent for the dispense and one more for a rare sticker; detents tap alignment.
        QCOMPARE(rig.haptics.count(ZuvballHapticPattern::generic), accents);
        QCOMPARE(rig.haptics.count(ZuvballHapticPattern::alignment) > 0, armed);
        // The press is felt either way.
        QCOMPARE(rig.haptics.performed.front(),
                 (PerformedHaptic{ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now}));
    }

    void teardownCancelsAndSilences()
    {
        Rig rig;
        rig.model.feedback().setDragging(true);
        rig.model.accessibleTurn({});
        rig.scheduler.advanceBy(300);
        // Two of the five ticks have sounded. Teardown has to cancel the other three and the final
        // jump, and disarm the driver as well.
        rig.model.teardown();
        QVERIFY(!rig.model.isAccessibleRunActive());
        QVERIFY(!rig.model.feedback().isDragging());
        QCOMPARE(rig.sound.calls.last(), QStringLiteral("quiet"));
        const auto clicks = rig.sound.clickSpeeds.size();
        rig.scheduler.advanceBy(3000);
        QCOMPARE(rig.sound.clickSpeeds.size(), clicks);
        QCOMPARE(rig.model.physics().angleDegrees(), 0.0);
    }

    // A stage hidden in the frame that dispensed: the owner never hears of the dispense, the sound stops,
    // and the machine rests without a capsule in the tray; a dispense already handed on is not taken back.
    void teardownDropsADispenseNotYetHandedOn_data()
    {
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("torn down in the dispensing frame") << false;
        QTest::newRow("torn down after the notice ran") << true;
    }

    void teardownDropsADispenseNotYetHandedOn()
    {
        QFETCH(bool, handedOn);
        Rig rig;
        QVERIFY(rig.tapIntoDispense());
        QCOMPARE(rig.sound.calls.count(QStringLiteral("dispense")), 1);
        if (handedOn)
            rig.scheduler.runDue();
        rig.model.teardown();
        QCOMPARE(rig.sound.calls.last(), QStringLiteral("quiet"));
        // Three seconds give any pending notice time to run, yet stay short of the 6 s cleanup, so
        // a dispense already handed on must still be there.
        rig.scheduler.advanceBy(3000);
        QCOMPARE(rig.dispenses, handedOn ? 1 : 0);
        QCOMPARE(rig.model.dispenseStart().has_value(), handedOn);
    }

    void pendingWorkDiesWithTheModel()
    {
        ZuvballManualScheduler scheduler;
        RecordingSound sound;
        int dispenses = 0;
        {
            ZuvballMachineModel model(scheduler, sound);
            model.setCanDispense(true);
            model.onDispense = [&dispenses] { ++dispenses; };
            model.accessibleTurn({});
            scheduler.advanceBy(1000);
            QCOMPARE(sound.count(QStringLiteral("dispense")), 1);
            QCOMPARE(dispenses, 1);
            // This turn is left pending when the scope ends. The scheduler and the sound outlive
            // the model, so a step that still ran would reach a destroyed object.
            model.accessibleTurn({});
        }
        scheduler.advanceBy(5000);
        QCOMPARE(dispenses, 1);
        // The five clicks belong to the first turn; not even the opening tick of the second,
        // deferred like the rest, may sound.
        QCOMPARE(sound.clickSpeeds.size(), size_t(5));
    }
};

QTEST_GUILESS_MAIN(TestMachineModel)
#include "tst_machine_model.moc"
