#pragma once

#include "domain/machine/ZuvballDispenseChoreography.h"
#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneDrawing.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>

// The capsule family: the capsule that drops from the chute into the tray on a dispense (wobbling sideways,
// squashing on its bottom edge at each knock, landing at (150, 331)), the two-tone capsule ball the neon and
// sticker-pet styles draw it with (also shown, smaller, in their porthole and cheek window), and the two
// halves the celebration throws apart at the landing point. A ZuvballCapsuleLook holds what differs per
// style.

namespace zuvball_capsule {
// The falling capsule's diameter and where it lands.
inline constexpr double diameter = 24;
inline constexpr QPointF landing{150, 331};
// One and a half sideways wiggles of 3 units during the fall.
inline constexpr double wiggleAmplitude = 3;
inline constexpr double wiggleTurns = 1.5;
} // namespace zuvball_capsule

// Where the falling capsule's path starts and how far it drops, and whether the sideways wiggle stays under
// reduced motion.
struct ZuvballCapsulePath
{
    double startY = 205;
    double dropY = 126;
    bool wiggleUnderReducedMotion = true;

    bool operator==(const ZuvballCapsulePath&) const = default;
};

// The falling capsule's centre at fall progress p: x = 150 + 3 sin(3πp) while p < 1 (exactly 150 once landed,
// or when the wiggle is off under reduced motion), y = start + drop × p.
QPointF zuvballFallingCapsuleCenter(const ZuvballCapsulePath& path, double progress, bool reduceMotion);

// The two-tone capsule ball: a body in a radial gradient, a cap over the upper half in a vertical gradient
// that turns with it, a seam, a highlight and a drop shadow.
struct ZuvballCapsule3DLook
{
    QList<QColor> body;
    std::array<QColor, 2> cap;
    double highlightOpacity = 0.92;
    ZuvballShadow shadow;
};

// Paints the capsule ball of diameter `diameter` centred on the origin.
void paintZuvballCapsule3D(QPainter& painter, const ZuvballCapsule3DLook& look, double diameter);
// How far the ball with its shadow reaches from its centre.
double zuvballCapsule3DReach(const ZuvballCapsule3DLook& look, double diameter);
// Paints it centred on `center`, from the cached images.
void paintZuvballCapsule3DAt(QPainter& painter, const ZuvballCapsule3DLook& look,
                             const ZuvballSceneState& state, const QPointF& center, double diameter,
                             double opacity = 1);

// The celebration's capsule halves: each a half disc of a 24-unit capsule in a two-colour vertical gradient
// over the whole disc's frame (so a top half runs from its first colour to the mid mix).
struct ZuvballCapsuleHalvesLook
{
    std::array<QColor, 2> top;
    std::array<QColor, 2> bottom;
};

// Paints one half of the capsule centred on the origin (the disc's centre).
void paintZuvballCapsuleHalf(QPainter& painter, const ZuvballCapsuleHalvesLook& look, bool top);

struct ZuvballCapsuleLook
{
    // Names the look in the cached images' keys.
    QString name;
    ZuvballCapsulePath path;
    // The falling capsule's artwork at a diameter, centred on the origin, with its own shadow; and how far it
    // reaches from the centre.
    std::function<void(QPainter&, double diameter)> artwork;
    std::function<double(double diameter)> reach;
    ZuvballCapsuleHalvesLook halves;
};

// Paints the falling capsule of a dispense pose: the artwork squashed towards its bottom edge, at the
// capsule's opacity while visible (fully transparent otherwise), at its place on the path.
void paintZuvballFallingCapsule(QPainter& painter, const ZuvballCapsuleLook& look,
                                const ZuvballSceneState& state,
                                const ZuvballDispenseChoreography::Pose& pose);
