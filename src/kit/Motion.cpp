/*
 * Computes where an animated value is at a given time from closed formulas, with no progress
 * stored between calls. MotionSegment::stateAt looks at which motion the variant holds and asks
 * springAdvance or timingProgress for the answer. Once a motion has ended it returns the exact
 * target at zero velocity, and settledAt relies on that. retargeted uses the state at the moment
 * of change as the start of the next segment.
 */
#include "kit/Motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

double SpringMotion::stiffness() const
{
    const double omega = 2 * std::numbers::pi / response;
    return omega * omega;
}

double SpringMotion::damping() const
{
    return 4 * std::numbers::pi * dampingFraction / response;
}

SpringState springAdvance(SpringState state, double target, const SpringMotion& spring, double dt)
{
    if (dt <= 0)
        return state;
    // x'' + 2ζω x' + ω² x = 0 with x = value − target; damping 4πζ/response is 2ζω for ω = 2π/response.
    const double omega = std::sqrt(spring.stiffness());
    // Recovers the damping fraction: response 0.5 and fraction 0.8 give omega 12.57 and damping
    // 20.1, so zeta is 20.1 / 25.13 = 0.8.
    const double zeta = spring.damping() / (2 * omega);
    const double x0 = state.value - target;
    const double v0 = state.velocity;
    double x = 0;
    double v = 0;
    // Critical damping needs its own branch: at zeta 1 both omegaD and r2 - r1 are zero, and the
    // other two formulas divide by them.
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * dt);
        const double a = x0;
        // Chosen so that at dt 0 the position is x0 and the velocity b * omegaD - zeta * omega * a
        // comes to v0.
        const double b = (v0 + zeta * omega * x0) / omegaD;
        const double c = std::cos(omegaD * dt);
        const double s = std::sin(omegaD * dt);
        x = decay * (a * c + b * s);
        v = decay * ((b * omegaD - zeta * omega * a) * c - (a * omegaD + zeta * omega * b) * s);
    } else if (zeta == 1) {
        const double decay = std::exp(-omega * dt);
        const double b = v0 + omega * x0;
        x = (x0 + b * dt) * decay;
        v = (b - omega * (x0 + b * dt)) * decay;
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        // Solves c1 + c2 = x0 and c1 * r1 + c2 * r2 = v0, the position and velocity at dt 0.
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * dt) + c2 * std::exp(r2 * dt);
        v = c1 * r1 * std::exp(r1 * dt) + c2 * r2 * std::exp(r2 * dt);
    }
    return {target + x, v};
}

bool springSettled(const SpringState& state, double target)
{
    return std::abs(state.value - target) < spring_settling::distance &&
           std::abs(state.velocity) < spring_settling::speed;
}

namespace {

// Control points (x1, y1, x2, y2) of the curves, with the start at (0, 0) and the end at (1, 1).
constexpr std::array<std::array<double, 4>, 4> curvePoints{{
    {0.0, 0.0, 1.0, 1.0},   // linear
    {0.42, 0.0, 1.0, 1.0},  // easeIn
    {0.0, 0.0, 0.58, 1.0},  // easeOut
    {0.42, 0.0, 0.58, 1.0}, // easeInOut
}};

double bezier(double t, double p1, double p2)
{
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double bezierSlope(double t, double p1, double p2)
{
    // The derivative of bezier() by t, which the Newton steps divide by.
    const double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

} // namespace

double timingProgress(TimingCurve curve, double fraction)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    if (curve == TimingCurve::linear)
        return f;
    // The enum's value is the index, so the rows of curvePoints must stay in the order of
    // TimingCurve.
    const auto& [x1, y1, x2, y2] = curvePoints[size_t(curve)];
    // Solve x(t) = f: Newton steps from a good start, bisection where the slope is flat.
    double t = f;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(t, x1, x2) - f;
        if (std::abs(error) < 1e-7)
            return bezier(t, y1, y2);
        const double slope = bezierSlope(t, x1, x2);
        if (std::abs(slope) < 1e-6)
            break;
        // Clamped because a step may overshoot, and the curve is defined for t from 0 to 1 only.
        t = std::clamp(t - error / slope, 0.0, 1.0);
    }
    double low = 0;
    double high = 1;
    t = f;
    // x grows with t for these control points, so low and high keep the solution between them; 40
    // halvings narrow the bracket to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        const double x = bezier(t, x1, x2);
        if (std::abs(x - f) < 1e-7)
            break;
        (x < f ? low : high) = t;
        t = (low + high) / 2;
    }
    return bezier(t, y1, y2);
}

MotionSegment MotionSegment::resting(double value, double settleUnit)
{
    // The default motion is a timed one of zero duration, so stateAt gives the target at any time.
    MotionSegment segment;
    segment.start = {value, 0};
    segment.target = value;
    segment.settleUnit = settleUnit;
    return segment;
}

SpringState MotionSegment::stateAt(double time) const
{
    // A time before startTime counts as the start itself.
    const double elapsed = std::max(0.0, time - startTime);
    if (const auto* spring = std::get_if<SpringMotion>(&motion)) {
        // Both limits must hold, since a spring swinging through its target is close but still
        // fast. With settleUnit 100 they are 0.05 and 0.5 per second.
        const SpringState state = springAdvance(start, target, *spring, elapsed);
        if (std::abs(state.value - target) < settleUnit * spring_settling::distance &&
            std::abs(state.velocity) < settleUnit * spring_settling::speed)
            return {target, 0};
        return state;
    }
    const auto& timed = std::get<TimedMotion>(motion);
    // A nanosecond short of the end (the rounding of the times) counts as the end.
    constexpr double endSlack = 1e-9;
    if (timed.duration <= 0 || elapsed >= timed.duration - endSlack)
        return {target, 0};
    const double fraction = elapsed / timed.duration;
    const double distance = target - start.value;
    // The curve's slope by a small central difference, for a spring that takes over from it.
    constexpr double step = 1e-4;
    const double slope =
        (timingProgress(timed.curve, fraction + step) - timingProgress(timed.curve, fraction - step)) /
        (2 * step);
    return {start.value + distance * timingProgress(timed.curve, fraction),
            distance * slope / timed.duration};
}

bool MotionSegment::settledAt(double time) const
{
    const SpringState state = stateAt(time);
    // Exact comparison works because stateAt returns the target itself at the end. A timed segment
    // that starts on its target is settled from the outset.
    return state.value == target && state.velocity == 0;
}

MotionSegment MotionSegment::retargeted(double newTarget, double time, const Motion& newMotion) const
{
    MotionSegment next;
    next.start = stateAt(time);
    // stateAt reads only the start's value for a timed curve, so a kept velocity would have no
    // effect there.
    if (std::holds_alternative<TimedMotion>(newMotion))
        next.start.velocity = 0;
    next.target = newTarget;
    next.motion = newMotion;
    next.startTime = time;
    next.settleUnit = settleUnit;
    return next;
}

Motion RorAzodov::opening(bool reduceMotion)
{
    if (reduceMotion)
        return reducedFade;
    return arrivalSpring;
}

double cyclePhase(double time, double period)
{
    // With period 1, time -0.25 leaves -0.25 and wraps to 0.75. The period must not be zero, or
    // fmod gives NaN.
    const double phase = std::fmod(time, period);
    // fmod keeps the sign of the time; the result's rounding may land exactly on the period.
    const double wrapped = phase < 0 ? phase + period : phase;
    return wrapped >= period ? 0.0 : wrapped;
}
