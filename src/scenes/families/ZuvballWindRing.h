#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneDrawing.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// The wind ring family: a thin ring around the crank that fills clockwise from twelve o'clock with the wind
// gathered towards the next dispense and glows harder once charged (above 0.75). Drawn inside the crank
// assembly, only while the stage shows it. Its arc end and glow come eased from ZuvballSceneMotion (0.5 s
// ease-out when the progress leaves or returns to zero); everything else follows the pose. A
// ZuvballWindRingLook holds what differs per style.

namespace zuvball_ring {
// The ring's diameter (radius 54, outside the wheel of radius 44) and the hairline's, 6.5 more.
inline constexpr double diameter = 108;
inline constexpr double hairlineExtra = 6.5;
inline constexpr double hairlineWidth = 1.2;
// The lead dot shows strictly above this progress.
inline constexpr double leadDotAbove = 0.02;
inline constexpr double leadDotDiameter = 7;
} // namespace zuvball_ring

struct ZuvballRingGlow
{
    QColor color;
    double radius = 0;

    bool operator==(const ZuvballRingGlow&) const = default;
};

struct ZuvballWindRingLook
{
    // Names the look in the cached images' keys.
    QString name;
    // The track under the arc: a solid stroke, or, with a dot spacing, a ring of dots of the track's width
    // every that many units, starting at three o'clock.
    QColor trackColor;
    double trackWidth = 6;
    double dotSpacing = 0;
    // A hairline just outside the track, when the style has one.
    std::optional<QColor> hairline;
    double arcWidth = 5;
    // The arc's gradient runs from the first colour at nine o'clock to the second at three o'clock.
    std::array<QColor, 2> arcColors;
    ZuvballRingGlow calmGlow;
    ZuvballRingGlow chargedGlow;
    // The dot riding the arc's moving end, when the style has one.
    std::optional<QColor> leadDotFill;
    ZuvballShadow leadDotGlow;
};

// The lead dot's offset from the crank centre at a progress, when it shows: the arc's end on the ring.
std::optional<QPointF> zuvballWindLeadDot(double progress);

// The glow between calm (0) and charged (1).
ZuvballRingGlow zuvballWindRingGlow(const ZuvballWindRingLook& look, double glow);

// Paints the ring centred on the origin: track (and hairline) kept as an image, then the arc with its glow
// and the lead dot. `shown` is the eased arc end and glow, `progress` the pose's own wind progress.
void paintZuvballWindRing(QPainter& painter, const ZuvballWindRingLook& look, const ZuvballSceneState& state,
                          const ZuvballWindRingShown& shown, double progress);
