#include "IndicatorFramePacing.h"

#include <algorithm>
#include <cmath>

namespace IndicatorFramePacing {

namespace {

using namespace IndicatorMotion;

constexpr double peakSeconds = breathingPeakAt * breathingSeconds;
// The breath is back at rest halfway through (its last key holds the scale at 1 from there).
constexpr double settledSeconds = 0.5 * breathingSeconds;

double stepScale(int steps)
{
    return (breathingPeakScale - 1) / steps;
}

int stepOf(double scale, int steps)
{
    return std::clamp(int(std::lround((scale - 1) / stepScale(steps))), 0, steps);
}

// The first moment in [from, to] at which the breathing scale, moving one way only there, passes `scale`.
double crossing(double from, double to, double scale)
{
    const bool rising = breathingScale(from) < breathingScale(to);
    for (int i = 0; i < 60; ++i) {
        const double middle = (from + to) / 2;
        if ((breathingScale(middle) < scale) == rising)
            from = middle;
        else
            to = middle;
    }
    return to;
}

} // namespace

double shownBreathingScale(double scale, int steps)
{
    return 1 + stepOf(scale, steps) * stepScale(steps);
}

std::vector<double> breathingStepTimes(int steps)
{
    // A step changes where the scale passes halfway between two steps.
    std::vector<double> times(std::size_t(2 * steps));
    for (int step = 1; step <= steps; ++step) {
        const double between = 1 + (step - 0.5) * stepScale(steps);
        times[std::size_t(step - 1)] = crossing(0, peakSeconds, between);
        times[std::size_t(2 * steps - step)] = crossing(peakSeconds, settledSeconds, between);
    }
    return times;
}

double pacedBreathingScale(double t, int steps)
{
    return shownBreathingScale(breathingScale(std::fmod(std::max(0.0, t), breathingSeconds)), steps);
}

IndicatorAnimation::Pose shownPose(const IndicatorAnimation& animation, double now, int steps)
{
    IndicatorAnimation::Pose pose = animation.pose(now);
    if (animation.phase() == IndicatorAnimation::Phase::breathing)
        pose.heartScale = pacedBreathingScale(now - animation.startedAt(), steps);
    return pose;
}

std::optional<double> nextFrameIn(const IndicatorAnimation& animation, double now, int steps)
{
    switch (animation.phase()) {
    case IndicatorAnimation::Phase::still:
        return std::nullopt;
    case IndicatorAnimation::Phase::celebrating:
        return 1.0 / celebrationFramesPerSecond;
    case IndicatorAnimation::Phase::breathing:
        break;
    }
    // A few dozen evaluations of the breath's curve, once a step: nothing beside the picture it brings.
    const std::vector<double> times = breathingStepTimes(steps);
    const double intoBreath = std::fmod(std::max(0.0, now - animation.startedAt()), breathingSeconds);
    // A wake-up a hair after a step, as timers land, belongs to that step.
    constexpr double sameMoment = 1e-6;
    for (const double step : times)
        if (step > intoBreath + sameMoment)
            return step - intoBreath;
    return breathingSeconds - intoBreath + times.front();
}

} // namespace IndicatorFramePacing
