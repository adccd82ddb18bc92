/*
 * Steps the crank simulation with explicit times and checks the events it returns together with
 * the state it is left in. A launch or a hold sets the crank moving, step turns elapsed time into
 * substeps and reports crossings, knocks, dispenses, settling and wind expiry, and nudgeForward
 * moves whole detents at once without a spin. Times are plain seconds chosen by each test, so no
 * clock is involved. Most traces rest on three figures: 30 degrees a detent, 300 degrees a
 * dispense and 12 degrees of backlash.
 */
#include "MachineTestSupport.h"

#include "domain/machine/ZuvballCrankPhysics.h"

#include <QTest>

#include <cmath>
#include <limits>

using Physics = ZuvballCrankPhysics;

namespace {

constexpr double frame = 1.0 / 60.0;

// Steps at 60 frames a second from `start` for `seconds`, collecting every event.
Physics::Events runFrames(Physics& physics, double start, double seconds)
{
    Physics::Events all;
    // Rounding matters because the quotient can land just under a whole number, and truncating it
    // would lose the last frame.
    const int frames = static_cast<int>(std::round(seconds / frame));
    for (int i = 1; i <= frames; ++i) {
        // Each time is computed from the start rather than added up, so rounding does not drift
        // over hundreds of frames. The first step is one frame after `start`, so the crank must
        // already have `start` as its last step time for that frame to be simulated.
        const auto events = physics.step(start + i * frame);
        all.insert(all.end(), events.begin(), events.end());
    }
    return all;
}

} // namespace

class TestCrankPhysics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The other tests use these figures as literals: ten detents of 30 make the 300 degrees of a
    // dispense, and 0.25 s holds 60 substeps of 1/240 s. A change to one figure therefore means
    // reworking the numbers traced below.
    void configurationHoldsTheMachineFigures()
    {
        const Physics::Configuration c;
        QCOMPARE(c.detentSpacing, 30.0);
        QCOMPARE(c.detentPeakTorque, 220.0);
        QCOMPARE(c.dispenseTravel, 300.0);
        QCOMPARE(c.backlashDegrees, 12.0);
        QCOMPARE(c.substep, 1.0 / 240.0);
        QCOMPARE(c.suspendGap, 0.25);
        QCOMPARE(c.windExpiry, 2.5);
        const Physics physics;
        QVERIFY(physics.isAtRest());
        QCOMPARE(physics.angleDegrees(), 0.0);
        QVERIFY(!physics.lastStepTime());
    }

    void firstOrRepeatedStepOnlyRecordsTheTime()
    {
        Physics physics;
        // The launch records its time as well, so the later step at 10 has no elapsed time to
        // simulate and must leave both angle and speed alone.
        physics.launch(760, 10);
        Physics untouched;
        QVERIFY(untouched.step(5).empty());
        QCOMPARE(untouched.lastStepTime(), std::optional<double>(5));
        QCOMPARE(untouched.angleDegrees(), 0.0);

        const double angle = physics.angleDegrees();
        QVERIFY(physics.step(10).empty());
        QCOMPARE(physics.angleDegrees(), angle);
        QCOMPARE(physics.angularVelocity(), 760.0);
    }

    void launchClampsItsVelocity_data()
    {
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("expected");
        QTest::newRow("tap") << 760.0 << 760.0;
        QTest::newRow("above the clamp") << 5000.0 << 2160.0;
        QTest::newRow("backwards") << -300.0 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        // Infinity gives 0 and not the limit of 2160, so a value that is not finite is handled
        // apart from one that is merely too large.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 0.0;
    }
    void launchClampsItsVelocity()
    {
        QFETCH(double, velocity);
        QFETCH(double, expected);
        Physics physics;
        QVERIFY(physics.launch(velocity, 1).empty());
        QCOMPARE(physics.angularVelocity(), expected);
        // Even a launch at speed 0 leaves the rest state: the crank has to be stepped until it
        // settles again.
        QVERIFY(!physics.isAtRest());
    }

    void tapCrossesDetentsInOrderAndSettlesOnce()
    {
        Physics physics;
        physics.launch(760, 100);
        const auto events = runFrames(physics, 100, 4);

        const auto detents = eventsOf<Physics::DetentCrossed>(events);
        QVERIFY(detents.size() >= 10);
        for (size_t i = 0; i < detents.size(); ++i) {
            // The crank starts on detent 0, so the first one crossed is number 1 and a tap may
            // neither skip nor repeat an index.
            QCOMPARE(detents[i].detentIndex, static_cast<int>(i) + 1);
            QVERIFY(detents[i].angularVelocity > 0);
        }
        // Faster first, slower later: friction takes its toll.
        QVERIFY(detents.front().angularVelocity > detents.back().angularVelocity);

        const auto settled = eventsOf<Physics::Settled>(events);
        QCOMPARE(settled.size(), size_t(1));
        // The run lasts 4 s, long enough for wind left over at rest to expire after its 2.5 s, so
        // an expiry may follow the settling as the last event.
        QVERIFY(std::holds_alternative<Physics::Settled>(events.back()) ||
                std::holds_alternative<Physics::WindExpired>(events.back()));
        QVERIFY(physics.isAtRest());
        // Settling puts the crank on the detent itself, so the angle is the reported index times
        // 30 and not merely close to it.
        QCOMPARE(physics.angleDegrees(), 30.0 * settled.front().detentIndex);
        QCOMPARE(physics.angularVelocity(), 0.0);
        // A tap earns one dispense.
        QCOMPARE(countOf<Physics::DispenseReady>(events), 1);
        QCOMPARE(physics.windCount(), 1);
    }

    void fullThrowEarnsSeveralWindings()
    {
        Physics physics;
        physics.launch(2050, 0);
        const auto events = runFrames(physics, 0, 4);
        const auto dispenses = eventsOf<Physics::DispenseReady>(events);
        QVERIFY(dispenses.size() >= 2);
        // Each dispense carries the running count of windings, so one throw reports 1, 2 and so on
        // in order.
        for (size_t i = 0; i < dispenses.size(); ++i)
            QCOMPARE(dispenses[i].windCount, static_cast<int>(i) + 1);
        QCOMPARE(countOf<Physics::Settled>(events), 1);
    }

    void suspendedGapIsNotSimulated_data()
    {
        QTest::addColumn<double>("runFor");
        QTest::addColumn<bool>("snaps");
        // At 21.5 degrees the nearest detent (30) lies ahead; at 36.3 it lies behind but within the backlash;
        // at 42.0 it lies behind the ratchet floor (30.004), so the crank stays where it is.
        QTest::newRow("snaps forward") << 0.03 << true;
        QTest::newRow("snaps back within the backlash") << 0.05 << true;
        QTest::newRow("detent behind the floor") << 0.06 << false;
    }
    void suspendedGapIsNotSimulated()
    {
        QFETCH(double, runFor);
        QFETCH(bool, snaps);
        Physics physics;
        physics.launch(760, 0);
        physics.step(runFor);
        const double before = physics.angleDegrees();
        const double maxBefore = physics.maxAngleReached();
        const double nearest = physics.nearestDetentAngle(before);
        QCOMPARE(nearest >= physics.ratchetFloor(), snaps);

        // The gap of 0.3 s exceeds the suspend gap of 0.25 s, so the crank is stopped instead of
        // simulated. From 21.5 degrees it lands on 30, from 36.3 it drops back to 30, and from
        // 42.0 it stays put.
        const auto events = physics.step(runFor + 0.3);
        QCOMPARE(physics.angularVelocity(), 0.0);
        QCOMPARE(physics.angleDegrees(), snaps ? nearest : before);
        // Snapping back does not lower the furthest angle: after 36.3 it remains 36.3 although the
        // crank rests at 30. Where no snap happens, the 0.0 leaves the earlier maximum as the
        // expected value.
        QCOMPARE(physics.maxAngleReached(), std::max(maxBefore, snaps ? nearest : 0.0));
        // Settled names the nearest detent even when the crank could not move to it: at 42.0
        // degrees the index is still 30 / 30 = 1.
        QCOMPARE(events, Physics::Events{Physics::Settled{static_cast<int>(nearest / 30)}});
        QVERIFY(physics.isAtRest());
        // Leftover substep time is thrown away too, otherwise it would be simulated after the
        // machine resumes.
        QCOMPARE(physics.accumulator(), 0.0);
    }

    // A spinning crank halted (its stage went out of sight) rests where it stopped: the frames that follow
    // at once carry no leftover speed into a dispense.
    void haltedCrankRestsAndCarriesNoSpeedOn()
    {
        Physics physics;
        physics.hold(0, 0);
        physics.launch(2000, 0);
        physics.step(0.05);
        QVERIFY(physics.angularVelocity() > 0);
        const double wind = physics.windDegrees();
        const auto halted = physics.halt(0.05);
        QCOMPARE(physics.angularVelocity(), 0.0);
        QVERIFY(physics.isAtRest());
        QVERIFY(!physics.isGrabbed());
        // Halting takes the speed but not the wind, so travel already earned still counts towards
        // the next dispense.
        QCOMPARE(physics.windDegrees(), wind);
        QCOMPARE(halted.size(), size_t(1));
        QVERIFY(std::holds_alternative<Physics::Settled>(halted.front()));
        const double angle = physics.angleDegrees();
        // One second is well inside the 2.5 s of wind expiry, so an empty list here means no
        // crossing, no dispense and no second settling.
        const auto after = runFrames(physics, 0.05, 1.0);
        QVERIFY(after.empty());
        QCOMPARE(physics.angleDegrees(), angle);
    }

    void longGapWithWindReportsExpiryFirst()
    {
        Physics physics;
        physics.launch(760, 0);
        physics.step(0.1);
        QVERIFY(physics.windDegrees() > 0);
        // The gap reaches the wind expiry as well as the suspend gap, so one call reports both.
        // Expiry has to come first, so that a listener drops the wind before it treats the crank
        // as settled.
        const auto events = physics.step(0.1 + 2.5);
        QVERIFY(events.size() >= 2);
        QCOMPARE(events.front(), Physics::Event{Physics::WindExpired{}});
        QVERIFY(std::holds_alternative<Physics::Settled>(events.back()));
        QCOMPARE(physics.windDegrees(), 0.0);
    }

    void gapShorterThanExpiryKeepsWind()
    {
        Physics physics;
        physics.launch(760, 0);
        physics.step(0.1);
        const double wind = physics.windDegrees();
        // At 2.4 s the gap is too long to simulate but too short to expire the wind. The snap to a
        // detent may add a little forward travel, hence at least the earlier wind and not exactly
        // it.
        const auto events = physics.step(0.1 + 2.4);
        QCOMPARE(countOf<Physics::WindExpired>(events), 0);
        QVERIFY(physics.windDegrees() >= wind);
    }

    void ratchetStopsTurningBackAndKnocksOncePerContact()
    {
        Physics physics;
        physics.nudgeForward(3, 0);
        QCOMPARE(physics.maxAngleReached(), 90.0);
        // Pull the crank back by 30 degrees: it meets a spring wall 12 degrees behind its furthest angle.
        physics.hold(60, 0);
        // Stepping at 0 fixes the time that the first frame of runFrames is measured from.
        physics.step(0);
        const auto events = runFrames(physics, 0, 1);
        const auto knocks = eventsOf<Physics::RatchetEngaged>(events);
        // The crank leans on the wall for the rest of the second, yet only the first contact
        // counts as a knock.
        QCOMPARE(knocks.size(), size_t(1));
        QVERIFY(knocks.front().impactVelocity > 60);
        QVERIFY(physics.ratchetContact());
        // The wall is stiff: the crank rests against it, far from the 60 degrees it is pulled to.
        QVERIFY(physics.angleDegrees() > 72);
        QVERIFY(physics.angleDegrees() < 78);
        // Held, it neither settles nor loses its wind.
        QCOMPARE(countOf<Physics::Settled>(events), 0);
        QVERIFY(!physics.isAtRest());

        // Let go: the wall pushes it back to a detent no further back than the floor.
        physics.launch(0, 1);
        const auto after = runFrames(physics, 1, 2);
        QCOMPARE(countOf<Physics::Settled>(after), 1);
        // The floor is 90 - 12 = 78 degrees, so the detent at 60 is out of reach and the crank has
        // to come to rest on 90 or beyond.
        QVERIFY(physics.angleDegrees() >= physics.ratchetFloor());
        QCOMPARE(std::fmod(physics.angleDegrees(), 30.0), 0.0);
    }

    void turningBackReportsDetentsInTravelOrder()
    {
        // A long backlash lets the held crank fall back over several detents: 120 down to 40 degrees.
        Physics::Configuration loose;
        loose.backlashDegrees = 100;
        Physics physics(loose);
        physics.nudgeForward(4, 0);
        physics.hold(40, 0);
        // The floor is now 120 - 100 = 20 degrees, so the pull to 40 meets no wall. The crank
        // starts on detent 4 and leaving it backwards counts as a crossing, which gives 4, 3 and
        // 2, for 120, 90 and 60 degrees.
        physics.step(0);
        const auto detents = eventsOf<Physics::DetentCrossed>(runFrames(physics, 0, 1));
        QCOMPARE(detents.size(), size_t(3));
        for (size_t i = 0; i < detents.size(); ++i) {
            QCOMPARE(detents[i].detentIndex, 4 - static_cast<int>(i));
            QVERIFY(detents[i].angularVelocity < 0);
        }
    }

    void windShortOfTheTravelByRoundingStillDispenses()
    {
        // Eight steps of 0.1 add up to 0.7999999999999999: within the slack of a full 0.8 travel.
        Physics::Configuration fine;
        fine.detentSpacing = 0.1;
        fine.dispenseTravel = 0.8;
        Physics physics(fine);
        const auto events = physics.nudgeForward(8, 0);
        // This checks the premise: were the sum to reach 0.8 exactly, the test would pass without
        // using the slack at all.
        QVERIFY(physics.maxAngleReached() < 0.8);
        QCOMPARE(eventsOf<Physics::DispenseReady>(events),
                 std::vector<Physics::DispenseReady>{Physics::DispenseReady{1}});
        QVERIFY(std::abs(physics.windDegrees()) < 1e-9);
    }

    void slowContactWithTheWallMakesNoKnock()
    {
        Physics physics;
        // The floor lies at 78 degrees and the hold pulls to 77, just one degree past it, so the
        // crank meets the wall too slowly to knock.
        physics.nudgeForward(3, 0);
        // A gentle pull settles against the wall without a knock.
        physics.hold(77, 0);
        physics.step(0);
        const auto events = runFrames(physics, 0, 1);
        QCOMPARE(countOf<Physics::RatchetEngaged>(events), 0);
    }

    void nudgeOfTenDetentsEarnsOneDispense()
    {
        Physics physics;
        const auto events = physics.nudgeForward(10, 4);
        Physics::Events expected;
        for (int k = 1; k <= 10; ++k) {
            // A nudge has no motion, so its crossings carry speed 0. The dispense comes right
            // after the tenth crossing, the one that completes 300 degrees.
            expected.push_back(Physics::DetentCrossed{k, 0});
            if (k == 10)
                expected.push_back(Physics::DispenseReady{1});
        }
        QCOMPARE(events, expected);
        QCOMPARE(physics.angleDegrees(), 300.0);
        QVERIFY(physics.isAtRest());
        QCOMPARE(physics.restStartTime(), std::optional<double>(4));
        QCOMPARE(physics.windDegrees(), 0.0);
        QCOMPARE(physics.camDwellRemaining(), 60.0);
        // A nudge from rest ends at rest without a Settled event; callers have to read the rest
        // state and its start time instead.
        QCOMPARE(countOf<Physics::Settled>(events), 0);
    }

    void sixHundredDegreesEarnTwoAndRestartTheCamDwell()
    {
        Physics physics;
        const auto events = physics.nudgeForward(20, 0);
        QCOMPARE(eventsOf<Physics::DispenseReady>(events),
                 (std::vector<Physics::DispenseReady>{Physics::DispenseReady{1}, Physics::DispenseReady{2}}));
        QCOMPARE(physics.windCount(), 2);
        // The second dispense sets the dwell back to 60 rather than adding to it, and the 30
        // degrees of the next nudge then leave 30.
        QCOMPARE(physics.camDwellRemaining(), 60.0);
        // Travel after a dispense spends the cam dwell.
        physics.nudgeForward(1, 1);
        QCOMPARE(physics.camDwellRemaining(), 30.0);
    }

    void nudgeOfLessThanOneDetentChangesNothing_data()
    {
        QTest::addColumn<int>("detents");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
    }
    void nudgeOfLessThanOneDetentChangesNothing()
    {
        QFETCH(int, detents);
        Physics physics;
        physics.launch(760, 0);
        physics.step(0.05);
        const Physics before = physics;
        QVERIFY(physics.nudgeForward(detents, 1).empty());
        // The whole state is compared while the crank spins, so a refused nudge may not even touch
        // the speed or the last step time.
        QVERIFY(physics == before);
    }

    void restingWindExpiresOnceAndNeverDispenses()
    {
        Physics physics;
        physics.nudgeForward(5, 0);
        QCOMPARE(physics.windDegrees(), 150.0);
        const auto early = runFrames(physics, 0, 2.4);
        QCOMPARE(countOf<Physics::WindExpired>(early), 0);
        // These frames run from 2.4 to 3.4 s and pass the expiry at 2.5 s early on; the many
        // frames after it must not report it again.
        const auto events = runFrames(physics, 2.4, 1);
        QCOMPARE(countOf<Physics::WindExpired>(events), 1);
        QCOMPARE(physics.windDegrees(), 0.0);
        // Another 240 degrees is not enough: the earlier 150 are gone.
        const auto more = physics.nudgeForward(8, 4);
        QCOMPARE(countOf<Physics::DispenseReady>(more), 0);
        QCOMPARE(physics.windDegrees(), 240.0);
    }

    void launchAfterLongRestExpiresWindFirst_data()
    {
        QTest::addColumn<double>("launchAt");
        QTest::addColumn<bool>("expires");
        QTest::newRow("after 2.5 s") << 2.5 << true;
        QTest::newRow("before 2.5 s") << 2.4 << false;
    }
    void launchAfterLongRestExpiresWindFirst()
    {
        QFETCH(double, launchAt);
        QFETCH(bool, expires);
        Physics physics;
        physics.nudgeForward(5, 0);
        // A launch has to settle the fate of old wind itself, because no step ran during the rest.
        // The limit is inclusive: exactly 2.5 s expires the 150 degrees, 2.4 s keeps them.
        const auto events = physics.launch(760, launchAt);
        QCOMPARE(events.size(), size_t(expires ? 1 : 0));
        QCOMPARE(physics.windDegrees(), expires ? 0.0 : 150.0);
        const auto nudged = physics.nudgeForward(1, launchAt);
        QCOMPARE(countOf<Physics::WindExpired>(nudged), 0);
    }

    void suspendedGapWhileHeldKeepsWind()
    {
        Physics physics;
        physics.nudgeForward(5, 0);
        physics.hold(150, 0);
        physics.step(0);
        // Three seconds exceed both the suspend gap and the wind expiry, but wind does not expire
        // in a held crank.
        const auto events = physics.step(3);
        QCOMPARE(countOf<Physics::WindExpired>(events), 0);
        QCOMPARE(physics.windDegrees(), 150.0);
    }

    void stepCostIsBoundedByTheAccumulatorCap()
    {
        Physics physics;
        physics.launch(2050, 0);
        // 0.25 s is simulated in full (60 substeps), never more.
        physics.step(0.25);
        QVERIFY(physics.accumulator() < physics.configuration().substep);
        const double travelled = physics.angleDegrees();
        // Without friction the crank would travel 0.25 * 2050 = 512.5 degrees. Staying above 375
        // shows that the whole quarter second was simulated, since a gap of exactly 0.25 s does
        // not yet count as suspended.
        QVERIFY(travelled > 0.25 * 1500);
        QVERIFY(travelled < 0.25 * 2050);
    }
};

QTEST_GUILESS_MAIN(TestCrankPhysics)
#include "tst_crank_physics.moc"
