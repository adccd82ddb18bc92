#include "kit/Shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// One corner as a start point and three cubic segments joined by short lines, in units of the radius,
// measured inwards from the corner: x along the edge the outline arrives on, y along the edge it leaves on.
struct CornerCurve
{
    QPointF start;
    std::array<std::array<QPointF, 3>, 3> segments; // control 1, control 2, end of each cubic
    std::array<QPointF, 3> segmentStarts;           // where each cubic starts (after a joining line)
};

// The continuous corner: a long easing into a short, tighter arc.
constexpr CornerCurve continuousCurve{
    {1.52866483, 0.0},
    {{
        {{{1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}}},
        {{{0.37282392, 0.16905899}, {0.16906013, 0.37282401}, {0.07491176, 0.63149399}}},
        {{{0.0, 0.86840701}, {0.0, 1.08849299}, {0.0, 1.52866483}}},
    }},
    {{{1.52866483, 0.0}, {0.63149399, 0.07491100}, {0.06549600, 0.66993427}}},
};

// A quarter circle written in the same form: the first and last cubics shrink to points.
constexpr qreal circleHandle = 0.55228475; // control-point distance of a cubic quarter circle

constexpr CornerCurve circularCurve{
    {1.0, 0.0},
    {{
        {{{1.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}}},
        {{{1.0 - circleHandle, 0.0}, {0.0, 1.0 - circleHandle}, {0.0, 1.0}}},
        {{{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}}},
    }},
    {{{1.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}}},
};

QPointF mix(QPointF continuous, qreal continuousRadius, QPointF circular, qreal circularRadius, qreal weight)
{
    return continuous * continuousRadius * weight + circular * circularRadius * (1 - weight);
}

// Maps a corner-local point (inwards along the arriving edge, inwards along the leaving edge) to the plane.
struct CornerFrame
{
    QPointF corner;
    QPointF arriving; // unit vector pointing back along the arriving edge
    QPointF leaving;  // unit vector pointing along the leaving edge
    QPointF map(QPointF local) const { return corner + arriving * local.x() + leaving * local.y(); }
};

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    const QRectF r = rect.normalized();
    const qreal half = std::min(r.width(), r.height()) / 2;
    if (radius <= 0 || half <= 0) {
        QPainterPath path;
        path.addRect(r);
        return path;
    }
    const qreal circularRadius = std::min(radius, half);
    // 1: the whole continuous corner fits; 0: only a circular one does. In between the mixed corner reaches
    // exactly to the middle of the shorter side.
    const qreal weight =
        std::clamp((half / radius - 1) / (continuous_corner::extent - 1), qreal(0), qreal(1));

    const std::array<CornerFrame, 4> corners{{
        {r.topRight(), {-1, 0}, {0, 1}},
        {r.bottomRight(), {0, -1}, {-1, 0}},
        {r.bottomLeft(), {1, 0}, {0, -1}},
        {r.topLeft(), {0, 1}, {1, 0}},
    }};
    auto point = [&](const CornerFrame& frame, QPointF continuous, QPointF circular) {
        return frame.map(mix(continuous, radius, circular, circularRadius, weight));
    };

    QPainterPath path;
    for (size_t c = 0; c < corners.size(); ++c) {
        const CornerFrame& frame = corners[c];
        const QPointF start = point(frame, continuousCurve.start, circularCurve.start);
        if (c == 0)
            path.moveTo(start);
        else
            path.lineTo(start);
        for (size_t s = 0; s < 3; ++s) {
            path.lineTo(point(frame, continuousCurve.segmentStarts[s], circularCurve.segmentStarts[s]));
            const auto& cs = continuousCurve.segments[s];
            const auto& rs = circularCurve.segments[s];
            path.cubicTo(point(frame, cs[0], rs[0]), point(frame, cs[1], rs[1]), point(frame, cs[2], rs[2]));
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath circularRoundedRect(const QRectF& rect, qreal radius)
{
    const QRectF r = rect.normalized();
    const qreal clamped = std::clamp(radius, qreal(0), std::min(r.width(), r.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(r, clamped, clamped);
    return path;
}

QPainterPath capsulePath(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return continuousRoundedRect(r, std::min(r.width(), r.height()) / 2);
}

QPainterPath starPath(const QPointF& center, int points, qreal outerRadius, qreal innerRadius)
{
    QPainterPath path;
    for (int k = 0; k < 2 * points; ++k) {
        const qreal angle = -std::numbers::pi / 2 + k * std::numbers::pi / points;
        const qreal radius = k % 2 == 0 ? outerRadius : innerRadius;
        const QPointF vertex = center + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (k == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    path.closeSubpath();
    return path;
}
