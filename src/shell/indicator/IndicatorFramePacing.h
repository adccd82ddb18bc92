#pragma once

#include "shell/indicator/IndicatorMotion.h"

#include <array>
#include <optional>

// When the tray is given a new picture of the heart. Every picture pushed costs the tray host a copy of each
// of its sizes, a decode and a redraw of its whole panel, for as long as a zuvmotion waits (hours, on a desk
// left alone). So the breath, which swells the heart by under a pixel at an ordinary panel's size, is shown
// in a few even steps, each pushed once, and the clock sleeps between them; the short pop of a new arrival
// moves at the full frame rate.
namespace IndicatorFramePacing {

inline constexpr int celebrationFramesPerSecond = 15;
// The breath's swell is shown in this many even steps on the way up, and as many on the way down.
inline constexpr int breathingSteps = 2;

// The heart scale shown for a breathing heart at `scale`: the nearest step (1 at rest, the peak at the top).
double shownBreathingScale(double scale);

// The moments within a breath, in seconds from its start, at which the shown step changes, in order: the
// steps up while it swells, then the steps down.
std::array<double, 2 * breathingSteps> breathingStepTimes();

// What the tray shows of the animation at `now`.
IndicatorAnimation::Pose shownPose(const IndicatorAnimation& animation, double now);

// Seconds from `now` until the shown picture next changes: a frame's length while celebrating, the time to
// the next step while breathing, nothing while still.
std::optional<double> nextFrameIn(const IndicatorAnimation& animation, double now);

} // namespace IndicatorFramePacing
