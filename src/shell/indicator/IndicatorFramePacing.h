#pragma once

#include "shell/indicator/IndicatorMotion.h"

#include <optional>
#include <vector>

// When the tray is given a new picture of the heart. Every picture pushed costs the tray host a copy of each
// of its sizes, a decode and a redraw of its whole panel, for as long as a zuvmotion waits (hours, on a desk
// left alone). So the breath, which swells the heart by under a pixel at an ordinary panel's size, is shown
// in a few even steps, each pushed once, and the clock sleeps between them; the short pop of a new arrival
// moves at the full frame rate.
namespace IndicatorFramePacing {

inline constexpr int celebrationFramesPerSecond = 15;

// The breath's swell is shown in this many even steps on the way up, and as many on the way down: in an X
// tray, which only repaints the icon's slot.
inline constexpr int breathingSteps = 2;
// A StatusNotifierItem host reads every picture over the bus and redraws its tray for it: xfce4-panel's
// status tray wakes about ten times for one, swaybar searches its icon themes for each redraw, and the
// application wakes about three times (its frame timer, then QtDBus's thread to announce the picture and to
// answer the host's read), whatever the picture's size. So the heart goes between rest and its peak only: two
// pictures a breath, the fewest that still show one.
inline constexpr int statusNotifierBreathingSteps = 1;

// The heart scale shown for a breathing heart at `scale`: the nearest of `steps` even steps (1 at rest, the
// peak at the top).
double shownBreathingScale(double scale, int steps = breathingSteps);

// The moments within a breath, in seconds from its start, at which the shown step changes, in order: the
// steps up while it swells, then the steps down (2 × `steps` of them, all within the swell).
std::vector<double> breathingStepTimes(int steps = breathingSteps);

// The heart scale shown `t` seconds after breathing started, the breath in `steps` steps.
double pacedBreathingScale(double t, int steps = breathingSteps);

// What the tray shows of the animation at `now`, the breath in `steps` steps.
IndicatorAnimation::Pose shownPose(const IndicatorAnimation& animation, double now,
                                   int steps = breathingSteps);

// Seconds from `now` until the shown picture next changes: a frame's length while celebrating, the time to
// the next of `steps` steps while breathing, nothing while still.
std::optional<double> nextFrameIn(const IndicatorAnimation& animation, double now,
                                  int steps = breathingSteps);

} // namespace IndicatorFramePacing
