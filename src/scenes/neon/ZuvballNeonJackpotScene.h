#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/families/ZuvballCapsule.h"
#include "scenes/families/ZuvballCelebration.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/families/ZuvballGumballs.h"

#include <QPainterPath>
#include <QPointF>

#include <array>

// The neon-jackpot machine: a violet-pink arcade cabinet with a glowing outline on a dark pedestal over a
// pink floor glow, a globe of gumballs ringed by a neon tube, a marquee of eight chasing bulbs arching over
// it, a porthole where the next capsule waits, a capsule counter, a chute with a gold flap over a tray, and
// the crank with its wind ring. Layers, back to front: floor glow, pedestal, cabinet (with counter and tray),
// chute, collar, globe, marquee, porthole, crank, falling capsule, celebration.
class ZuvballNeonJackpotScene final : public ZuvballScenePainter
{
public:
    ZuvballMachineStyle style() const override { return ZuvballMachineStyle::neonJackpot; }
    // The eight marquee bulbs, by the shared bulb rule.
    std::vector<bool> lightTargets(const ZuvballSceneInputs& inputs) const override;
    void paint(QPainter& painter, const ZuvballSceneState& state) const override;
    // The canvas and the floor glow below it; a celebration's confetti and capsule halves fly further.
    QRectF drawnBounds(const ZuvballSceneInputs& inputs) const override;
};

// The style's looks of the shared families.
const ZuvballGumballLook& zuvballNeonGumballLook();
const ZuvballCapsuleLook& zuvballNeonCapsuleLook();
const ZuvballCapsule3DLook& zuvballNeonCapsule3DLook();
const ZuvballCelebrationLook& zuvballNeonCelebrationLook();
const ZuvballCrankLook& zuvballNeonCrankLook();

// The rules of the neon layers, in design units.
namespace zuvball_neon {

inline constexpr QPointF globeCenter{150, 118};
inline constexpr double globeRadius = 84;
inline constexpr QPointF portholeCenter{104, 262};
inline constexpr double portholeRadius = 30;
inline constexpr QPointF counterCenter{150, 233};
inline constexpr QPointF chuteCenter{150, 318};
inline constexpr QPointF lipCenter{150, 333};
// The marquee bulbs lie on this circle, 20 degrees apart from 200 to 340 degrees.
inline constexpr QPointF bulbCircleCenter{150, 154};
inline constexpr double bulbCircleRadius = 116;
inline constexpr double bulbDiameter = 11;

// Centre of marquee bulb i (its index clamped to 0...7).
QPointF bulbCenter(int index);

// The globe's drop on a dispense: 2 × the globe jitter (0 without a dispense pose).
double globeDrop(const ZuvballStagePose& pose);

// The tray lip's scale at a bounce: 1 + 0.05 b.
double lipScale(double bounce);

// The porthole capsule's offset from the window's centre at a wind progress: on a circle of 16.5 units,
// starting at twelve o'clock and turning 300 degrees over a full wind.
QPointF portholeCapsuleOffset(double windProgress);

// The glint band's sideways offset from the globe's centre at a glint progress: from 1.25 radii left to 1.25
// radii right.
double glintOffset(double glintProgress);

// The globe sparkles' brightness: crank speed, reveal sparkle, glint and celebration together, at most 1.
double sparkleIntensity(const ZuvballSceneInputs& inputs);

// One four-pointed sparkle star of radius r about a centre: eight vertices from the top, clockwise, the odd
// ones at 0.34 r.

// One sparkle as drawn: centre, star radius and opacity (its halo has 1.5 times the radius and 0.3 times the
// opacity).
struct Sparkle
{
    QPointF center;
    double radius = 0;
    double opacity = 0;

    bool operator==(const Sparkle&) const = default;
};
std::array<Sparkle, 6> sparkles(const ZuvballSceneInputs& inputs, const QPointF& canvasCenter);

} // namespace zuvball_neon
