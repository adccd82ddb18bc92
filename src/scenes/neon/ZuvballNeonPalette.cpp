/*
 * Supplies the colour constants, the gumballs' colour pairs and the path builders of one machine
 * style. Its only state is those constants. The pinwheel's stops and a bulb's tones are put
 * together afresh at each call, and the path builders work from the given rectangle alone,
 * returning paths in its coordinates for the caller to fill or stroke.
 */
#include "scenes/neon/ZuvballNeonPalette.h"

#include "scenes/ZuvballSceneDrawing.h"

namespace Neon {

const QColor hotPink = zuvballColor(1.0, 0.36, 0.62);
const QColor bubblegum = zuvballColor(1.0, 0.63, 0.78);
const QColor coral = zuvballColor(0.97, 0.38, 0.43);
const QColor magenta = zuvballColor(0.78, 0.17, 0.56);
const QColor violet = zuvballColor(0.52, 0.24, 0.72);
const QColor deepViolet = zuvballColor(0.28, 0.10, 0.36);
const QColor plum = zuvballColor(0.13, 0.05, 0.16);
const QColor aqua = zuvballColor(0.38, 0.92, 1.0);
const QColor aquaDeep = zuvballColor(0.05, 0.48, 0.68);
const QColor gold = zuvballColor(1.0, 0.83, 0.42);
const QColor goldDeep = zuvballColor(0.85, 0.52, 0.08);
const QColor cream = zuvballColor(1.0, 0.97, 0.93);

const ZuvballBallPalette ballColors{{
    {zuvballColor(1.0, 0.55, 0.72), zuvballColor(0.78, 0.13, 0.44)},
    {zuvballColor(0.55, 0.95, 1.0), zuvballColor(0.04, 0.48, 0.72)},
    {zuvballColor(1.0, 0.88, 0.45), zuvballColor(0.88, 0.50, 0.08)},
    {zuvballColor(0.80, 0.62, 1.0), zuvballColor(0.42, 0.20, 0.76)},
    {zuvballColor(0.60, 1.0, 0.80), zuvballColor(0.08, 0.60, 0.44)},
    {zuvballColor(1.0, 0.62, 0.55), zuvballColor(0.82, 0.22, 0.26)},
}};

QGradientStops pinwheelStops()
{
    constexpr int sectors = 8;
    QGradientStops stops;
    for (int k = 0; k < sectors; ++k) {
        const QColor& color = k % 2 == 0 ? hotPink : cream;
        // Neighbouring sectors meet in two stops at one position, so the colour jumps instead of
        // blending: hot pink ends at 0.125 and cream starts there.
        stops.append({double(k) / sectors, color});
        stops.append({double(k + 1) / sectors, color});
    }
    return stops;
}

BulbTint bulbTint(int index)
{
    // The remainder keeps the index's sign: -3 gives 0 and so gold, while -1 and -2 fall to the
    // default.
    switch (index % 3) {
    case 0:
        return {gold, goldDeep};
    case 1:
        return {zuvballColor(1.0, 0.45, 0.68), zuvballColor(0.72, 0.10, 0.42)};
    default:
        return {aqua, aquaDeep};
    }
}

} // namespace Neon

QPainterPath zuvballNeonHeartShape(const QRectF& rect)
{
    const double w = rect.width();
    const double h = rect.height();
    const double minX = rect.left();
    const double midX = rect.center().x();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double maxY = rect.bottom();
    QPainterPath path;
    path.moveTo(midX, maxY);
    path.cubicTo(midX - 0.42 * w, maxY - 0.22 * h, minX, minY + 0.66 * h, minX, minY + 0.35 * h);
    // The outer control point lies 0.06 of the height above the rect, yet the curve itself peaks
    // about 0.045 of the height below the rect's top.
    path.cubicTo(minX, minY - 0.06 * h, midX - 0.06 * w, minY, midX, minY + 0.20 * h);
    path.cubicTo(midX + 0.06 * w, minY, maxX, minY - 0.06 * h, maxX, minY + 0.35 * h);
    path.cubicTo(maxX, minY + 0.66 * h, midX + 0.42 * w, maxY - 0.22 * h, midX, maxY);
    path.closeSubpath();
    return path;
}

QPainterPath zuvballNeonMarqueeArc(const QRectF& rect)
{
    const double r = 0.5 * rect.width();
    // The height has no part in the radius; it helps to place the centre.
    const QRectF circle(rect.center().x() - r, rect.bottom() - r, 2 * r, 2 * r);
    QPainterPath path;
    // Qt's angles turn counter-clockwise: 200 degrees clockwise on screen is -200 in its sense.
    path.arcMoveTo(circle, -200);
    // The sweep is negative as well, so the arc runs over the top and ends at -340.
    path.arcTo(circle, -200, -140);
    return path;
}
