#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneDrawing.h"
#include "scenes/families/ZuvballWindRing.h"

#include <QPointF>
#include <QString>

#include <functional>

// The crank family: the round crank wheel on the cabinet's right with its hub and knob, turned by the pose's
// crank angle plus the attract wiggle, and the wind ring around it. Every style places it at the same point
// with the same radius and the same angle; a style's wheel either turns as a whole (its knob part of it) or
// stays still while a pattern on it and a separate knob move. A ZuvballCrankLook holds the style's artwork as
// drawing steps in the crank's own coordinates (origin at the crank centre, the wheel upright, design units).

namespace zuvball_crank {
inline constexpr QPointF center{218, 264};
inline constexpr double radius = 44;
inline constexpr double wheel = 2 * radius;
} // namespace zuvball_crank

// The drawn angle θ: the pose's crank angle plus the attract wiggle, in degrees, neither clamped nor wrapped.
double zuvballCrankAngle(const ZuvballSceneInputs& inputs);

// Where a knob `distance` from the centre stands at θ, as an offset from the crank centre: straight above it
// at θ = 0, turning clockwise as θ grows.
QPointF zuvballCrankKnobOffset(double theta, double distance);

struct ZuvballCrankLook
{
    // Names the look in the cached images' keys.
    QString name;
    // The knob's distance from the centre, as a fraction of the radius.
    double knobDistance = 0.66;
    // The whole wheel (knob included) turns by θ; otherwise only `pattern` and `knob` move.
    bool wheelTurns = false;
    // Under the ring, fixed on screen (may be empty).
    ZuvballDraw groundShadow;
    // The upright wheel: for a turning wheel all of it, else what lies under the pattern.
    ZuvballDraw wheel;
    // Painted every frame with θ (may be empty): the neon pinwheel.
    std::function<void(QPainter&, double theta)> pattern;
    // Over the pattern (may be empty).
    ZuvballDraw wheelOver;
    // A separate knob centred on the origin, placed at its turning position but not turned (may be empty).
    ZuvballDraw knob;
    // How far anything of the wheel (glows and shadows included) reaches from the crank centre, and how far
    // the separate knob reaches from its own centre.
    double reach = zuvball_crank::radius + 12;
    double knobReach = 16;
    ZuvballWindRingLook ring;
};

// Paints the assembly at the crank centre: ground shadow, the ring when shown, the wheel (turned or with its
// turning pattern), the separate knob. Input-free parts are kept as images.
void paintZuvballCrank(QPainter& painter, const ZuvballCrankLook& look, const ZuvballSceneState& state);
