#include "scenes/toy/ZuvballToyPalette.h"

#include "scenes/ZuvballSceneDrawing.h"

#include "kit/Gradients.h"

namespace zuvball_toy::Paint {

const QColor plumDeep = zuvballColor(0.10, 0.05, 0.12);
const QColor raspberry = zuvballColor(0.58, 0.09, 0.25);
const QColor cherry = zuvballColor(0.84, 0.21, 0.34);
const QColor coral = zuvballColor(0.97, 0.38, 0.43);
const QColor coralLight = zuvballColor(1.0, 0.61, 0.60);
const QColor blush = zuvballColor(1.0, 0.80, 0.77);
const QColor goldDeep = zuvballColor(0.58, 0.35, 0.09);
const QColor gold = zuvballColor(0.90, 0.62, 0.20);
const QColor goldLight = zuvballColor(1.0, 0.84, 0.46);
const QColor goldPale = zuvballColor(1.0, 0.94, 0.72);
const QColor cream = zuvballColor(1.0, 0.97, 0.90);
const QColor creamShade = zuvballColor(0.89, 0.80, 0.70);

const ZuvballBallPalette ballColors{{
    {zuvballColor(1.0, 0.62, 0.66), zuvballColor(0.78, 0.15, 0.33)},
    {zuvballColor(0.62, 0.94, 0.78), zuvballColor(0.09, 0.58, 0.42)},
    {zuvballColor(1.0, 0.88, 0.52), zuvballColor(0.86, 0.54, 0.09)},
    {zuvballColor(0.81, 0.68, 1.0), zuvballColor(0.41, 0.25, 0.71)},
    {zuvballColor(0.60, 0.86, 1.0), zuvballColor(0.13, 0.45, 0.73)},
    {zuvballColor(1.0, 0.74, 0.59), zuvballColor(0.84, 0.34, 0.18)},
}};

QBrush butterscotch(double startDegrees, const QRectF& frame)
{
    return QBrush(angularGradient(evenStops({goldPale, gold, goldLight, goldDeep, goldLight, gold, goldPale}),
                                  unit_point::center, startDegrees, startDegrees + 360, frame));
}

QBrush goldBand(bool vertical, const QRectF& frame)
{
    const QGradientStops stops{
        {0, goldDeep}, {0.22, goldLight}, {0.38, goldPale}, {0.66, gold}, {1.0, goldDeep}};
    return vertical ? zuvballLinearStops(stops, unit_point::top, unit_point::bottom, frame)
                    : zuvballLinearStops(stops, unit_point::leading, unit_point::trailing, frame);
}

} // namespace zuvball_toy::Paint

QPainterPath zuvballToyHeartShape(const QRectF& rect)
{
    const auto at = [&](double fx, double fy) {
        return QPointF(rect.left() + fx * rect.width(), rect.top() + fy * rect.height());
    };
    QPainterPath path;
    path.moveTo(at(0.5, 0.98));
    path.cubicTo(at(0.2, 0.76), at(0, 0.56), at(0, 0.32));
    path.cubicTo(at(0, 0.02), at(0.36, -0.02), at(0.5, 0.16));
    path.cubicTo(at(0.64, -0.02), at(1, 0.02), at(1, 0.32));
    path.cubicTo(at(1, 0.56), at(0.8, 0.76), at(0.5, 0.98));
    path.closeSubpath();
    return path;
}

QPainterPath zuvballToySparkleShape(const QRectF& rect)
{
    constexpr double k = 0.18;
    const QPointF c = rect.center();
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - ry);
    path.quadTo(c.x() + k * rx, c.y() - k * ry, c.x() + rx, c.y());
    path.quadTo(c.x() + k * rx, c.y() + k * ry, c.x(), c.y() + ry);
    path.quadTo(c.x() - k * rx, c.y() + k * ry, c.x() - rx, c.y());
    path.quadTo(c.x() - k * rx, c.y() - k * ry, c.x(), c.y() - ry);
    path.closeSubpath();
    return path;
}

QPainterPath zuvballToyCradleArc(const QRectF& rect, double startDegrees, double endDegrees)
{
    return zuvballScreenArc(rect.center(), rect.width() / 2, startDegrees, endDegrees);
}
