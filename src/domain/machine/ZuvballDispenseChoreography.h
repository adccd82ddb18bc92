#pragma once

// The keyframed motion of one dispense, as a pure function of the seconds since it began: the cabinet
// squashes, a capsule knocks its way down the chute, the flap swings, the tray bounces, the gumballs shake,
// the marquee flashes and sparkles burst. 1.4 s long, or 0.5 s under reduced motion where nothing travels.
namespace ZuvballDispenseChoreography {

struct Pose
{
    // Vertical scale of the whole cabinet (1 = rest).
    double cabinetSquash = 1;
    bool capsuleVisible = false;
    // The capsule's way from the chute opening (0) to the tray (1).
    double capsuleProgress = 0;
    double capsuleSquash = 1;
    double capsuleOpacity = 1;
    // Opening of the delivery flap, degrees.
    double flapAngle = 0;
    // Single humps in 0...1.
    double trayBounce = 0;
    double globeJitter = 0;
    // 1 while the marquee bulbs flash.
    double marqueeFlash = 0;
    double sparklePhase = 0;

    bool operator==(const Pose&) const = default;
};

// Full length of each variant, in seconds.
inline constexpr double fullDuration = 1.4;
inline constexpr double reducedDuration = 0.5;

Pose pose(double t, bool reduceMotion);

} // namespace ZuvballDispenseChoreography
