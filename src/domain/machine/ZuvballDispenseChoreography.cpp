/*
 * Maps elapsed seconds to a pose without keeping state, so instants can be asked for in any order
 * and the same time gives the same pose. Each variant starts from a default pose and overwrites
 * only the parts whose time window has opened. Times past the nominal length are still valid: the
 * capsule stays in the tray and the sparkle phase stays at 1.
 */
#include "domain/machine/ZuvballDispenseChoreography.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ZuvballDispenseChoreography {
namespace {

constexpr double pi = std::numbers::pi;

// A damped overshoot from 0 to 1.
double ring(double u)
{
    // The value peaks at about 1.2 near u = 0.29 and ends within 1 percent of 1, so a flap aimed
    // at 55 degrees swings to about 66 first.
    return 1 - std::exp(-5 * u) * std::cos(9 * u);
}

// One sine hump over [0, width), 0 elsewhere.
double hump(double x, double width)
{
    return x >= 0 && x < width ? std::sin(pi * x / width) : 0.0;
}

double smoothstep(double s)
{
    // The slope is zero at both ends, and s must already lie in 0 to 1: 0.25 gives about 0.16 and
    // 0.5 gives 0.5.
    return s * s * (3 - 2 * s);
}

// Full choreography timings, seconds.
constexpr double squashEnd = 0.25;
constexpr double squashDepth = 0.015;
constexpr double capsuleAppears = 0.05;
constexpr double capsuleLands = 0.7;
// The capsule knocks against the chute at these times (the dispense sound's chute taps match them).
constexpr std::array<double, 4> chuteKnocks{0.12, 0.26, 0.37, 0.45};
constexpr double knockLength = 0.09;
constexpr double knockDepth = 0.08;
constexpr double landingLength = 0.16;
constexpr double landingDepth = 0.15;
constexpr double reboundStart = 0.86;
constexpr double reboundLength = 0.12;
constexpr double reboundDepth = 0.06;
constexpr double flapOpens = 0.55;
constexpr double flapOpening = 0.13;
constexpr double flapMaxAngle = 55;
constexpr double flapClosesFrom = 1.0;
constexpr double flapClosing = 0.3;
constexpr double trayBounceLength = 0.18;
constexpr double globeJitterLength = 0.3;
// The first two flashes touch and read as one of 0.16 s; the last two stay apart.
constexpr std::array<double, 4> marqueeFlashes{0, 0.08, 0.75, 0.9};
constexpr double marqueeFlashLength = 0.08;
constexpr double sparkleStart = 1.05;
constexpr double sparkleLength = 0.35;

// Reduced choreography timings, seconds.
constexpr double reducedCapsuleAppears = 0.1;
constexpr double reducedFadeRate = 4; // a 0.25 s fade-in
constexpr double reducedFlapAngle = 30;
constexpr double reducedFlapCloses = 0.45;
constexpr double reducedSparkleStart = 0.35;
constexpr double reducedSparkleLength = 0.15;

Pose fullPose(double t)
{
    Pose p;
    if (t < squashEnd)
        p.cabinetSquash = 1 - squashDepth * ring(std::min(4 * t, 1.0));
    p.capsuleVisible = t >= capsuleAppears;
    if (t >= capsuleLands)
        p.capsuleProgress = 1;
    else if (t >= capsuleAppears)
        p.capsuleProgress = smoothstep((t - capsuleAppears) / (capsuleLands - capsuleAppears));

    if (t >= capsuleAppears && t < capsuleLands) {
        // The third and fourth knocks overlap from 0.45 to 0.46 s, where the later one wins
        // because it overwrites the squash.
        for (const double knock : chuteKnocks) {
            const double since = t - knock;
            if (since >= 0 && since < knockLength)
                p.capsuleSquash = 1 - knockDepth * hump(since, knockLength);
        }
    } else if (t >= capsuleLands && t < capsuleLands + landingLength) {
        p.capsuleSquash = 1 - landingDepth * hump(t - capsuleLands, landingLength);
    } else if (t >= reboundStart && t < reboundStart + reboundLength) {
        // The landing squash is back to zero at 0.86 s, just where this smaller one begins.
        p.capsuleSquash = 1 - reboundDepth * hump(t - reboundStart, reboundLength);
    }

    if (t >= flapOpens) {
        // The clamp holds the ring at its end value after the opening, so the flap stays near 55
        // degrees until 1.0 s and then closes evenly by 1.3 s.
        p.flapAngle = flapMaxAngle * ring(std::clamp((t - flapOpens) / flapOpening, 0.0, 1.0));
        if (t > flapClosesFrom)
            p.flapAngle *= std::max(0.0, 1 - (t - flapClosesFrom) / flapClosing);
    }
    // Before the landing the argument is negative and hump returns 0, so no time check is needed
    // here.
    p.trayBounce = hump(t - capsuleLands, trayBounceLength);
    p.globeJitter = hump(t - capsuleLands, globeJitterLength);
    for (const double flash : marqueeFlashes)
        if (t >= flash && t < flash + marqueeFlashLength)
            p.marqueeFlash = 1;
    if (t >= sparkleStart)
        p.sparklePhase = std::min((t - sparkleStart) / sparkleLength, 1.0);
    return p;
}

Pose reducedPose(double t)
{
    Pose p;
    p.capsuleVisible = t >= reducedCapsuleAppears;
    // The capsule shows in the tray; it does not travel.
    p.capsuleProgress = 1;
    // Opacity reaches 1 at 0.35 s, the moment the sparkles start.
    p.capsuleOpacity = std::clamp((t - reducedCapsuleAppears) * reducedFadeRate, 0.0, 1.0);
    p.flapAngle = t >= reducedCapsuleAppears && t < reducedFlapCloses ? reducedFlapAngle : 0.0;
    if (t >= reducedSparkleStart)
        p.sparklePhase = std::min((t - reducedSparkleStart) / reducedSparkleLength, 1.0);
    return p;
}

} // namespace

Pose pose(double t, bool reduceMotion)
{
    if (t < 0)
        return Pose{};
    return reduceMotion ? reducedPose(t) : fullPose(t);
}

} // namespace ZuvballDispenseChoreography
