/*
 * Checks spring and timed motion as pure functions of time, then checks the frame clock and the
 * animated values that it drives. The springs' closed-form solution is held against numeric
 * integration and known overshoot, and motion segments are asked for their state at chosen
 * moments. Tests of running animations mostly use a manual clock, so a frame happens only when the
 * test asks for one and the time that has passed is exact. The visibility test uses a real clock
 * and a widget on screen, because there the clock's own timer is under test.
 */
#include "KitTestSupport.h"

#include "kit/FrameClock.h"
#include "kit/Motion.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <numbers>

// QTest::addColumn and QFETCH carry test data by metatype, which these declarations provide for
// the two motion types.
Q_DECLARE_METATYPE(SpringMotion)
Q_DECLARE_METATYPE(TimingCurve)

namespace {

// Small-step semi-implicit Euler: an independent check of the closed-form spring.
SpringState integrateNumerically(SpringState s, double target, const SpringMotion& spring, double duration)
{
    constexpr double step = 1e-5;
    // Adding up t gathers rounding error, so the loop stops half a step early to keep the step
    // count right: a duration of 0.05 gives 5000 steps, not sometimes 5001.
    for (double t = 0; t < duration - step / 2; t += step) {
        // The mass is taken as 1, so force and acceleration are the same number.
        const double acceleration = -spring.stiffness() * (s.value - target) - spring.damping() * s.velocity;
        s.velocity += acceleration * step;
        // This uses the velocity updated just above. Swapping the two updates would turn the
        // scheme into another integrator with other errors.
        s.value += s.velocity * step;
    }
    return s;
}

} // namespace

class TestKitMotion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With ω = 2π/0.5 ≈ 12.57 and unit mass, stiffness is ω² ≈ 157.9 and damping is 2 · 0.8 · ω ≈
    // 20.1. The integrator above relies on these same two coefficients, so this test anchors the
    // comparison with it.
    void springCoefficients()
    {
        const SpringMotion spring{0.5, 0.8, 0};
        QCOMPARE(spring.stiffness(), std::pow(2 * std::numbers::pi / 0.5, 2));
        QCOMPARE(spring.damping(), 4 * std::numbers::pi * 0.8 / 0.5);
    }

    void closedFormMatchesIntegration_data()
    {
        QTest::addColumn<SpringMotion>("spring");
        QTest::addColumn<double>("velocity");
        QTest::newRow("send") << RorAzodov::sendSpring << 0.0;
        QTest::newRow("arrival") << RorAzodov::arrivalSpring << 0.0;
        QTest::newRow("arrival moving") << RorAzodov::arrivalSpring << 6.0;
        // At a damping ratio of exactly 1 the oscillating frequency ω√(1−ζ²) is zero, so the
        // formula for ratios below 1 cannot be used as it stands. The negative velocity also
        // starts the value moving away from the target at 1.
        QTest::newRow("critical") << SpringMotion{0.3, 1.0, 0} << -3.0;
        QTest::newRow("overdamped") << SpringMotion{0.3, 1.6, 0} << 2.0;
    }

    void closedFormMatchesIntegration()
    {
        QFETCH(SpringMotion, spring);
        QFETCH(double, velocity);
        const SpringState start{0, velocity};
        for (double t : {0.05, 0.13, 0.3, 0.7}) {
            const SpringState exact = springAdvance(start, 1, spring, t);
            const SpringState numeric = integrateNumerically(start, 1, spring, t);
            QVERIFY2(std::abs(exact.value - numeric.value) < 1e-3,
                     qPrintable(QStringLiteral("t %1: %2 vs %3").arg(t).arg(exact.value).arg(numeric.value)));
            // The velocity bound is ten times looser than the value bound, since speeds here are
            // numerically larger than the distance of 1 being covered.
            QVERIFY(std::abs(exact.velocity - numeric.velocity) < 1e-2);
        }
    }

    void framesDoNotChangeThePath()
    {
        // One long step and many short ones end in the same place.
        const SpringState start{0, 0};
        const SpringState once = springAdvance(start, 100, RorAzodov::sendSpring, 0.2);
        SpringState stepped = start;
        // Twelve steps of 0.2/12 are frames of 1/60 s. Each step starts from the value and
        // velocity the last one returned, so losing or rounding either would make the path depend
        // on the frame rate.
        for (int i = 0; i < 12; ++i)
            stepped = springAdvance(stepped, 100, RorAzodov::sendSpring, 0.2 / 12);
        QVERIFY(std::abs(once.value - stepped.value) < 1e-9);
        QVERIFY(std::abs(once.velocity - stepped.velocity) < 1e-9);
    }

    void underdampedOvershootsCriticalDoesNot()
    {
        double peakArrival = 0;
        double peakCritical = 0;
        SpringState arrival{0, 0};
        SpringState critical{0, 0};
        // 200 steps of 5 ms cover one second, long enough for the peak to pass and for the arrival
        // spring to settle. The true peak can fall between two samples, which the 0.005 tolerance
        // below allows for.
        for (int i = 0; i < 200; ++i) {
            arrival = springAdvance(arrival, 1, RorAzodov::arrivalSpring, 0.005);
            critical = springAdvance(critical, 1, SpringMotion{0.26, 1.0, 0}, 0.005);
            peakArrival = std::max(peakArrival, arrival.value);
            peakCritical = std::max(peakCritical, critical.value);
        }
        // ζ = 0.62 overshoots by exp(−πζ/√(1−ζ²)) ≈ 8 %.
        QVERIFY(std::abs(peakArrival -
                         (1 + std::exp(-std::numbers::pi * 0.62 / std::sqrt(1 - 0.62 * 0.62)))) < 0.005);
        // Started from rest, a critically damped spring nears its target from one side; the 1e-9
        // leaves room for rounding only.
        QVERIFY(peakCritical <= 1.0 + 1e-9);
        QVERIFY(springSettled(arrival, 1));
    }

    void timingCurves_data()
    {
        QTest::addColumn<TimingCurve>("curve");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("expected");
        QTest::newRow("linear half") << TimingCurve::linear << 0.5 << 0.5;
        QTest::newRow("ease in-out half") << TimingCurve::easeInOut << 0.5 << 0.5;
        // At a tenth of the time the curve has covered about 2 % of the way, where a linear one
        // would have covered 10 %.
        QTest::newRow("ease in-out start slow") << TimingCurve::easeInOut << 0.1 << 0.0198;
        QTest::newRow("ease out fast start") << TimingCurve::easeOut << 0.25 << 0.3781;
        QTest::newRow("ease in slow start") << TimingCurve::easeIn << 0.25 << 0.0935;
        // Fractions outside 0 to 1 are held at the ends: -1 gives 0 here and 2 gives 1 in the next
        // row.
        QTest::newRow("before start") << TimingCurve::easeOut << -1.0 << 0.0;
        QTest::newRow("after end") << TimingCurve::easeIn << 2.0 << 1.0;
    }

    void timingCurves()
    {
        QFETCH(TimingCurve, curve);
        QFETCH(double, fraction);
        QFETCH(double, expected);
        QVERIFY2(std::abs(timingProgress(curve, fraction) - expected) < 2e-3,
                 qPrintable(QString::number(timingProgress(curve, fraction))));
    }

    void cyclePhases_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("period");
        QTest::addColumn<double>("phase");
        QTest::newRow("within the first cycle") << 1.5 << 4.0 << 1.5;
        QTest::newRow("a later cycle") << 9.5 << 4.0 << 1.5;
        // The phase counts from the start of the cycle the time falls in, also below zero: that
        // cycle starts at -4, and -2.5 − (-4) = 1.5. A plain fmod would return -2.5.
        QTest::newRow("before the zero") << -2.5 << 4.0 << 1.5;
        // Here the cycle starts at -400, so adding a single period to the time would not bring it
        // into range.
        QTest::newRow("many cycles before the zero") << -398.5 << 4.0 << 1.5;
        // A time on a boundary belongs to the cycle that starts there, so the phase is 0 and not
        // the full period of 4.
        QTest::newRow("on a cycle's start before the zero") << -8.0 << 4.0 << 0.0;
    }
    void cyclePhases()
    {
        QFETCH(double, time);
        QFETCH(double, period);
        QFETCH(double, phase);
        QCOMPARE(cyclePhase(time, period), phase);
    }

    void clockTicksOnlyForVisibleAnimations()
    {
        FrameClock clock;
        QSignalSpy ticking(&clock, &FrameClock::tickingChanged);
        QWidget widget;
        int ticks = 0;
        // Returning true asks the clock to keep the animation, so it stays registered until stop()
        // is called with this id.
        const int id = clock.start(&widget, [&](double) {
            ++ticks;
            return true;
        });
        // Registered, but nothing on screen: no timer.
        QVERIFY(clock.isRegistered(id));
        QVERIFY(!clock.isTicking());
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(clock.isTicking());
        // QTRY_VERIFY runs the event loop while it waits, which lets the clock's timer deliver
        // these ticks.
        QTRY_VERIFY(ticks >= 2);
        widget.hide();
        clock.advance(); // the next frame sees nothing visible and stops the timer
        QVERIFY(!clock.isTicking());
        // The animation is still registered at this point, so an unchanged count shows that a
        // hidden widget's callback is skipped, not removed.
        const int frozen = ticks;
        clock.advance();
        QCOMPARE(ticks, frozen);
        clock.stop(id);
        QVERIFY(!clock.isRegistered(id));
        // At least two changes are due: ticking went on after the widget was shown and off after
        // it was hidden.
        QVERIFY(ticking.count() >= 2);
    }

    void clockDropsFinishedAndOrphanedAnimations()
    {
        kittest::ManualClock manual;
        int remaining = 3;
        // The callback returns true with 2 and then 1 remaining, and false at 0, so the third
        // frame is its last. It has no owner and ends only by its own answer.
        manual.clock.start(nullptr, [&](double) { return --remaining > 0; });
        auto* owner = new QObject;
        // This callback would run forever by its own answer; only the deletion of its owner can
        // end it.
        manual.clock.start(owner, [](double) { return true; });
        QCOMPARE(manual.clock.registeredCount(), 2);
        delete owner;
        manual.frame(0.016);
        QCOMPARE(manual.clock.registeredCount(), 1);
        manual.frame(0.016);
        manual.frame(0.016);
        QCOMPARE(remaining, 0);
        QCOMPARE(manual.clock.registeredCount(), 0);
        QVERIFY(!manual.clock.isTicking());
    }

    void animatedValueFollowsASpring()
    {
        kittest::ManualClock manual;
        // Declared after the clock, so it is destroyed first and its pointer to the clock stays
        // valid for its whole life.
        AnimatedValue value(0, &manual.clock);
        int changes = 0;
        QObject owner;
        value.setOnChange(&owner, [&] { ++changes; });
        value.animateTo(1, RorAzodov::arrivalSpring);
        QVERIFY(value.isRunning());
        manual.frame(0.1);
        const SpringState expected = springAdvance({0, 0}, 1, RorAzodov::arrivalSpring, 0.1);
        QVERIFY(std::abs(value.value() - expected.value) < 1e-9);
        // The bound of 200 frames, about 3.3 s, makes a spring that never settles fail the check
        // below instead of hanging the test.
        for (int i = 0; i < 200 && value.isRunning(); ++i)
            manual.frame(1.0 / 60);
        QVERIFY(!value.isRunning());
        // A spring only approaches its target, so this asks that finishing leaves the value on the
        // target itself, within QCOMPARE's very small tolerance.
        QCOMPARE(value.value(), 1.0);
        QVERIFY(changes > 10);
        QCOMPARE(manual.clock.registeredCount(), 0);
    }

    void retargetKeepsVelocity()
    {
        kittest::ManualClock manual;
        AnimatedValue value(0, &manual.clock);
        value.animateTo(100, RorAzodov::sendSpring);
        manual.frame(0.08);
        const double speed = value.velocity();
        QVERIFY(speed > 100);
        // A new target mid-flight: the value carries on from where it is, with the speed it has.
        manual.time += 0.004;
        // Time has moved 4 ms since the last frame, so the old spring must be evaluated at 0.084 s
        // here. Starting from the last frame's state at 0.08 s would make the value jump back.
        value.animateTo(-50, RorAzodov::sendSpring);
        const SpringState expectedNow = springAdvance({0, 0}, 100, RorAzodov::sendSpring, 0.084);
        QVERIFY(std::abs(value.value() - expectedNow.value) < 1e-9);
        QVERIFY(std::abs(value.velocity() - expectedNow.velocity) < 1e-9);
        manual.frame(0.01);
        QVERIFY2(value.value() > expectedNow.value, "still moving up just after the turn");
    }

    void timedMotionEndsOnTime()
    {
        kittest::ManualClock manual;
        AnimatedValue value(1, &manual.clock);
        value.animateTo(0, RorAzodov::reducedFade);
        manual.frame(0.06);
        QVERIFY(std::abs(value.value() - 0.5) < 1e-6);
        // This brings the elapsed time to 0.119 s, just short of the fade's 0.12 s; the next frame
        // takes it to 0.121 s, past the end.
        manual.frame(0.059);
        QVERIFY(value.isRunning());
        manual.frame(0.002);
        QVERIFY(!value.isRunning());
        QCOMPARE(value.value(), 0.0);
    }

    // A motion segment answers for any moment without being stepped.
    void motionSegmentAtAMoment_data()
    {
        QTest::addColumn<int>("kind"); // 0 at rest, 1 send spring, 2 reduced fade
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("settled");
        // The expected value comes from springAdvance itself, so the row checks that a segment
        // agrees with the spring function, not the spring's own numbers.
        const SpringState sprung = springAdvance({0, 0}, 10, RorAzodov::sendSpring, 0.1);
        QTest::newRow("at rest") << 0 << 0.0 << 10.0 << true;
        QTest::newRow("spring at its start") << 1 << 0.0 << 0.0 << false;
        QTest::newRow("spring a tenth of a second on") << 1 << 0.1 << sprung.value << false;
        QTest::newRow("spring long after") << 1 << 5.0 << 10.0 << true;
        QTest::newRow("fade halfway") << 2 << 0.06 << 5.0 << false;
        QTest::newRow("fade at its end") << 2 << 0.12 << 10.0 << true;
        // Asked about a moment before its start, a segment gives its starting value and does not
        // count as settled.
        QTest::newRow("before it began") << 2 << -1.0 << 0.0 << false;
    }

    void motionSegmentAtAMoment()
    {
        QFETCH(int, kind);
        QFETCH(double, elapsed);
        QFETCH(double, value);
        QFETCH(bool, settled);
        // A start other than zero shows that the segment measures time from when it began and not
        // from the clock's zero.
        constexpr double began = 3;
        MotionSegment segment = MotionSegment::resting(kind == 0 ? 10 : 0);
        if (kind == 1)
            segment = segment.retargeted(10, began, RorAzodov::sendSpring);
        else if (kind == 2)
            segment = segment.retargeted(10, began, RorAzodov::reducedFade);
        QVERIFY2(std::abs(segment.valueAt(began + elapsed) - value) < 1e-6,
                 qPrintable(QString::number(segment.valueAt(began + elapsed))));
        QCOMPARE(segment.settledAt(began + elapsed), settled);
    }

    // Retargeted, a spring segment starts from where the value is with the speed it has, as AnimatedValue
    // does; a timed one starts from the place, at rest.
    void motionSegmentRetargetKeepsTheSpringsSpeed()
    {
        const MotionSegment up = MotionSegment::resting(0).retargeted(100, 0, RorAzodov::sendSpring);
        const SpringState at = up.stateAt(0.084);
        QVERIFY(at.velocity > 100);
        const MotionSegment down = up.retargeted(-50, 0.084, RorAzodov::sendSpring);
        // At the moment of handover both segments must report the same value and velocity, or the
        // motion would visibly jump or kink.
        QCOMPARE(down.stateAt(0.084), at);
        QVERIFY(down.valueAt(0.094) > at.value);
        // The same handover to a timed curve keeps the place but drops the speed, as the curve's
        // shape has no room for an initial velocity.
        const MotionSegment faded = up.retargeted(-50, 0.084, RorAzodov::reducedFade);
        QCOMPARE(faded.start.value, at.value);
        QCOMPARE(faded.start.velocity, 0.0);
        // Mid-curve a timed segment reports its speed, for a spring that takes over from it.
        const SpringState easing = faded.stateAt(0.084 + 0.06);
        // The fade runs from a positive value down to -50, so its speed halfway is negative.
        QVERIFY(easing.velocity < 0);
    }

    void settingAValueStopsTheMotion()
    {
        kittest::ManualClock manual;
        AnimatedValue value(0, &manual.clock);
        value.animateTo(1, RorAzodov::sendSpring);
        value.setValue(0.25);
        QVERIFY(!value.isRunning());
        QCOMPARE(manual.clock.registeredCount(), 0);
        // A frame after setValue() must not bring the abandoned spring back to life and overwrite
        // 0.25.
        manual.frame(0.1);
        QCOMPARE(value.value(), 0.25);
    }
};

// QTEST_MAIN creates the full application object that the QWidget above needs. The moc include
// that follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestKitMotion)
#include "tst_kitmotion.moc"
