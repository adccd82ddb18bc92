#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/families/ZuvballCapsule.h"
#include "scenes/families/ZuvballCelebration.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/families/ZuvballGumballs.h"

#include <QPointF>

#include <array>

// The toy-render machine: a glossy raspberry cabinet on a brass foot before a warm coral halo, a big glass
// globe over a resting heap of marbles in a brass collar cup, a count pill on the globe's crown, a cord of
// eight bulbs draped over it, a brass porthole where the next prize capsule rides, a coral prize door over
// the chute, a brass tray lip and the crank with its wind ring. Layers, back to front: halo, ground shadow,
// foot, cabinet, chute with door, porthole, globe, collar cup, counter, light string, falling capsule, tray
// lip, sparkle burst, crank, celebration.
class ZuvballToyRenderScene final : public ZuvballScenePainter
{
public:
    ZuvballMachineStyle style() const override { return ZuvballMachineStyle::toyRender; }
    // The eight bulbs of the light string, by the shared bulb rule.
    std::vector<bool> lightTargets(const ZuvballSceneInputs& inputs) const override;
    void paint(QPainter& painter, const ZuvballSceneState& state) const override;
    // The canvas and the ground shadow's coral glow below it; a celebration's confetti and capsule halves
    // fly further.
    QRectF drawnBounds(const ZuvballSceneInputs& inputs) const override;
};

// The style's looks of the shared families.
const ZuvballGumballLook& zuvballToyGumballLook();
const ZuvballCapsuleLook& zuvballToyCapsuleLook();
const ZuvballCelebrationLook& zuvballToyCelebrationLook();
const ZuvballCrankLook& zuvballToyCrankLook();

// The prize capsule (coral top over a cream shell, brass seam) of diameter d about the origin, with its drop
// shadow, and how far that reaches from the centre.
void zuvballToyPaintPrizeCapsule(QPainter& painter, double diameter);
double zuvballToyPrizeCapsuleReach(double diameter);

// The rules of the toy's layers, in design units.
namespace zuvball_toy {

inline constexpr QPointF globeCenter{150, 115};
inline constexpr double globeRadius = 95;
// The marbles are cut 4 inside the glass.
inline constexpr double marbleClipDiameter = 2 * globeRadius - 8;
inline constexpr QPointF portholeCenter{104, 262};
inline constexpr double portholeRadius = 30;
inline constexpr double portholeCapsule = 17;
inline constexpr QPointF doorCenter{150, 318};
inline constexpr QPointF lipCenter{150, 338};
inline constexpr QPointF counterCenter{150, 17};
inline constexpr double counterFontSize = 12;
// The bulbs hang on this circle, 20 degrees apart from 200 to 340 degrees.
inline constexpr QPointF bulbCircleCenter{150, 154};
inline constexpr double bulbCircleRadius = 116;
inline constexpr double bulbDiameter = 10.5;

// Centre of bulb i (its index clamped to 0...7).
QPointF bulbCenter(int index);

// The halo's boost: the larger of the dispense's flash and the celebration's phase.
double haloBoost(const ZuvballStagePose& pose);

// The globe's drop on a dispense: 2 × the globe jitter (0 without a dispense pose).
double globeDrop(const ZuvballStagePose& pose);

// The porthole capsule's offset from the window's centre at a wind progress: on a circle of 16.2 units
// (0.54 R), from twelve o'clock clockwise through 300 degrees over a full wind (upper left at the end).
QPointF portholeCapsuleOffset(double windProgress);

// The glint band's sideways offset from the globe's centre: from 1.25 radii left to 1.25 radii right.
double glintOffset(double glintProgress);

// The tray lip's rim at a bounce: it swells by 5 % per unit and hops up 1.6 units; its shadow stays.
struct LipPose
{
    double scale = 1;
    double lift = 0;

    bool operator==(const LipPose&) const = default;
};
LipPose lipPose(double bounce);

// One sparkle of the burst at a sparkle phase q: each rises and falls once, the next 0.13 / 1.7 of the
// phase later; outside its pulse it is invisible (scale 0.01).
struct BurstSparkle
{
    QPointF center;
    double size = 0;
    double pulse = 0;

    bool operator==(const BurstSparkle&) const = default;
};
std::array<BurstSparkle, 5> sparkleBurst(double sparklePhase);

// The cord's polyline: 41 points on the bulbs' circle from 195 to 345 degrees.
std::array<QPointF, 41> cordPoints();

} // namespace zuvball_toy
