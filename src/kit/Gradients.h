#pragma once

#include <QColor>
#include <QConicalGradient>
#include <QGradient>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>

// Gradients given the way the screens describe them: unit points inside the drawn rectangle, radii in points,
// and angles measured from the right (east) and growing clockwise on screen.

// A point in a rectangle's unit square: (0, 0) top-left, (1, 1) bottom-right.
struct UnitPoint
{
    qreal x = 0.5;
    qreal y = 0.5;

    bool operator==(const UnitPoint&) const = default;
    QPointF in(const QRectF& rect) const
    {
        return {rect.left() + x * rect.width(), rect.top() + y * rect.height()};
    }
};

namespace unit_point {
inline constexpr UnitPoint topLeading{0, 0};
inline constexpr UnitPoint top{0.5, 0};
inline constexpr UnitPoint topTrailing{1, 0};
inline constexpr UnitPoint leading{0, 0.5};
inline constexpr UnitPoint center{0.5, 0.5};
inline constexpr UnitPoint trailing{1, 0.5};
inline constexpr UnitPoint bottomLeading{0, 1};
inline constexpr UnitPoint bottom{0.5, 1};
inline constexpr UnitPoint bottomTrailing{1, 1};
} // namespace unit_point

// Colours spread evenly from 0 to 1.
QGradientStops evenStops(const QList<QColor>& colors);

// A hard colour edge is given as two stops at one location, the colour before the edge first. Qt keeps one
// stop per location (a second one replaces the first's colour), which would blend across the whole span to
// the next stop instead. This moves each later stop of a shared location a hair further on (or the earlier
// ones back at the end), so the painter draws the edge as a switch within a fraction of a device pixel.
namespace gradient_edge {
inline constexpr qreal separation = 1e-4;
} // namespace gradient_edge
QGradientStops withHardEdges(const QGradientStops& stops);

// The colour a list of stops gives at a location (clamped to the first and last stop), interpolated in
// premultiplied RGB like the painter does.
QColor colorAt(const QGradientStops& stops, qreal location);

// The gradient constructors below take hard edges as two stops at one location (see withHardEdges).
QLinearGradient linearGradient(const QGradientStops& stops, UnitPoint start, UnitPoint end,
                               const QRectF& rect);

// Stop 0 lies on the circle of startRadius and stop 1 on the circle of endRadius; inside the start circle the
// first colour holds, outside the end circle the last.
QRadialGradient radialGradient(const QGradientStops& stops, UnitPoint center, qreal startRadius,
                               qreal endRadius, const QRectF& rect);

// Qt's conical gradient runs counter-clockwise from its start angle. This is the angle and the stops that
// draw an angular gradient running clockwise on screen from startDegrees to endDegrees (0 = east). A span
// over a full turn draws its last turn; a span short of one fills the gap with the last colour, then the
// first, switching halfway.
struct ConicalForm
{
    qreal qtAngle = 0;
    QGradientStops stops;

    bool operator==(const ConicalForm&) const = default;
};
ConicalForm conicalFromAngular(const QGradientStops& stops, qreal startDegrees, qreal endDegrees);

// The colour an angular gradient shows in a direction given clockwise from east, straight from its
// definition.
QColor angularColorAt(const QGradientStops& stops, qreal startDegrees, qreal endDegrees, qreal screenDegrees);

// The colour a conical form shows in a direction given clockwise from east, the way Qt evaluates it.
QColor conicalColorAt(const ConicalForm& form, qreal screenDegrees);

QConicalGradient angularGradient(const QGradientStops& stops, UnitPoint center, qreal startDegrees,
                                 qreal endDegrees, const QRectF& rect);

// The soft top-to-bottom gradient a plain colour turns into when a screen asks for "the gradient of" it.
namespace colour_gradient {
inline constexpr qreal topLightening = 0.12;
inline constexpr qreal bottomDarkening = 0.06;
} // namespace colour_gradient
QGradientStops standardGradient(const QColor& color);
