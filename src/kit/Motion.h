#pragma once

#include <variant>

// Motion as data: springs and timed curves, and the pure functions that say where a value is at a moment.

// A spring given the way designers give it: the period of its undamped swing and how much of its critical
// damping it has. Mass is 1.
struct SpringMotion
{
    double response = 0.5;        // seconds
    double dampingFraction = 0.8; // 1 = critically damped
    double blendDuration = 0;     // kept for completeness; retargeting already keeps the velocity

    bool operator==(const SpringMotion&) const = default;

    double stiffness() const; // (2π / response)²
    double damping() const;   // 4π ζ / response
};

enum class TimingCurve { linear, easeIn, easeOut, easeInOut };

struct TimedMotion
{
    TimingCurve curve = TimingCurve::easeInOut;
    double duration = 0.25; // seconds

    bool operator==(const TimedMotion&) const = default;
};

using Motion = std::variant<SpringMotion, TimedMotion>;

// Where a spring is: its displacement is value − target.
struct SpringState
{
    double value = 0;
    double velocity = 0; // units per second

    bool operator==(const SpringState&) const = default;
};

// Advances a spring by dt seconds towards target with the exact solution of its equation, so the result does
// not depend on how the time is cut into frames.
SpringState springAdvance(SpringState state, double target, const SpringMotion& spring, double dt);

namespace spring_settling {
inline constexpr double distance = 5e-4;
inline constexpr double speed = 5e-3;
} // namespace spring_settling

bool springSettled(const SpringState& state, double target);

// Where a motion repeating every `period` seconds is at `time`: from 0 up to the period, also for a time
// before the clock's zero (a negative remainder would hold the cycle at its start for ever).
double cyclePhase(double time, double period);

// Progress 0...1 of a timed curve at a fraction 0...1 of its duration (the cubic Bézier curves of the usual
// ease presets).
double timingProgress(TimingCurve curve, double fraction);

// A value on its way from a state to a target by a motion that began at a moment. Where it is at any later
// moment follows from these alone (the spring's exact solution, or the curve), so it is asked at any time
// without being stepped frame by frame.
struct MotionSegment
{
    SpringState start; // value and velocity when the motion began
    double target = 0;
    Motion motion = TimedMotion{TimingCurve::linear, 0};
    double startTime = 0;  // seconds
    double settleUnit = 1; // what counts as one for settling: 1 for fractions, more for points

    bool operator==(const MotionSegment&) const = default;

    // A value at rest.
    static MotionSegment resting(double value, double settleUnit = 1);

    SpringState stateAt(double time) const;
    double valueAt(double time) const { return stateAt(time).value; }
    bool settledAt(double time) const;
    // From where the value is at `time`, on to a new target with a motion; a spring keeps the velocity.
    MotionSegment retargeted(double newTarget, double time, const Motion& newMotion) const;
};

// The three shared animations, and the rule that picks an opening's motion.
namespace RorAzodov {
inline constexpr SpringMotion sendSpring{0.42, 0.72, 0};
inline constexpr SpringMotion arrivalSpring{0.26, 0.62, 0};
inline constexpr TimedMotion reducedFade{TimingCurve::easeInOut, 0.12};

// Openings arrive with the spring, or fade when the desktop asks for reduced motion.
Motion opening(bool reduceMotion);
} // namespace RorAzodov
