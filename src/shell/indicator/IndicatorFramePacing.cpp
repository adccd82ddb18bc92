#include "IndicatorFramePacing.h"

#include <algorithm>
#include <cmath>

namespace IndicatorFramePacing {

namespace {

using namespace IndicatorMotion;

constexpr double stepScale = (breathingPeakScale - 1) / breathingSteps;
constexpr double peakSeconds = breathingPeakAt * breathingSeconds;
// The breath is back at rest halfway through (its last key holds the scale at 1 from there).
constexpr double settledSeconds = 0.5 * breathingSeconds;

int stepOf(double scale)
{
    return std::clamp(int(std::lround((scale - 1) / stepScale)), 0, breathingSteps);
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

double shownBreathingScale(double scale)
{
    return 1 + stepOf(scale) * stepScale;
}

std::array<double, 2 * breathingSteps> breathingStepTimes()
{
    // A step changes where the scale passes halfway between two steps.
    std::array<double, 2 * breathingSteps> times{};
    for (int step = 1; step <= breathingSteps; ++step) {
        const double between = 1 + (step - 0.5) * stepScale;
        times[step - 1] = crossing(0, peakSeconds, between);
        times[2 * breathingSteps - step] = crossing(peakSeconds, settledSeconds, between);
    }
    return times;
}

IndicatorAnimation::Pose shownPose(const IndicatorAnimation& animation, double now)
{
    IndicatorAnimation::Pose pose = animation.pose(now);
    if (animation.phase() == IndicatorAnimation::Phase::breathing)
        pose.heartScale = shownBreathingScale(pose.heartScale);
    return pose;
}

std::optional<double> nextFrameIn(const IndicatorAnimation& animation, double now)
{
    switch (animation.phase()) {
    case IndicatorAnimation::Phase::still:
        return std::nullopt;
    case IndicatorAnimation::Phase::celebrating:
        return 1.0 / celebrationFramesPerSecond;
    case IndicatorAnimation::Phase::breathing:
        break;
    }
    static const std::array<double, 2 * breathingSteps> steps = breathingStepTimes();
    const double intoBreath = std::fmod(std::max(0.0, now - animation.startedAt()), breathingSeconds);
    // A wake-up a hair after a step, as timers land, belongs to that step.
    constexpr double sameMoment = 1e-6;
    for (const double step : steps)
        if (step > intoBreath + sameMoment)
            return step - intoBreath;
    return breathingSeconds - intoBreath + steps.front();
}

} // namespace IndicatorFramePacing
