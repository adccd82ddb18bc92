#pragma once

#include <QPainterPath>
#include <QRectF>

// Rounded shapes with continuous ("squircle") corners: the curvature grows smoothly out of the straight edge
// instead of jumping to a circle's, so a corner looks softer than a circular one of the same radius and
// reaches further along each edge.

namespace continuous_corner {
// How far along each edge a continuous corner of radius 1 reaches.
inline constexpr qreal extent = 1.52866483;
} // namespace continuous_corner

// A rectangle with continuous corners. When the rectangle is too small for the full corner, the corner blends
// towards a circular one (reaching a capsule's half circle at the limit), so the shape changes smoothly with
// size.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// A circular-cornered rectangle, for the places that ask for plain circular corners.
QPainterPath circularRoundedRect(const QRectF& rect, qreal radius);

// A capsule: half circles on the shorter sides.
QPainterPath capsulePath(const QRectF& rect);

// A star of `points` points about `center`, one pointing straight up: its vertices clockwise from the top,
// alternating the outer and the inner radius.
QPainterPath starPath(const QPointF& center, int points, qreal outerRadius, qreal innerRadius);
