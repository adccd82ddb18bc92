/*
 * Holds the colour constants, the six ball colour pairs and the outline builders shared by the
 * painters of one machine style. The builders keep no state: each turns a rectangle into a path in
 * that rectangle's coordinates, and the caller chooses the fill or the stroke.
 */
#include "scenes/pet/ZuvballStickerPetPalette.h"

#include "scenes/ZuvballSceneDrawing.h"

namespace zuvball_pet::Paint {

const QColor sticker = zuvballColor(1.00, 0.97, 0.93);
const QColor cream = zuvballColor(1.00, 0.94, 0.86);
const QColor creamShade = zuvballColor(0.93, 0.82, 0.72);
const QColor pinkLight = zuvballColor(1.00, 0.76, 0.81);
const QColor pink = zuvballColor(0.99, 0.62, 0.70);
const QColor pinkDeep = zuvballColor(0.89, 0.45, 0.58);
const QColor pinkShadow = zuvballColor(0.72, 0.30, 0.45);
const QColor coralLight = zuvballColor(1.00, 0.58, 0.62);
const QColor coral = zuvballColor(0.97, 0.38, 0.43);
const QColor coralDeep = zuvballColor(0.80, 0.22, 0.32);
const QColor butterLight = zuvballColor(1.00, 0.92, 0.66);
const QColor butter = zuvballColor(1.00, 0.83, 0.42);
const QColor butterDeep = zuvballColor(0.90, 0.62, 0.20);
const QColor mintLight = zuvballColor(0.78, 0.96, 0.86);
const QColor mint = zuvballColor(0.56, 0.88, 0.73);
const QColor mintDeep = zuvballColor(0.27, 0.65, 0.50);
const QColor ink = zuvballColor(0.23, 0.13, 0.24);
const QColor chamber = zuvballColor(0.14, 0.06, 0.16);
const QColor chamberSoft = zuvballColor(0.30, 0.15, 0.32);

const ZuvballBallPalette ballColors{{
    {zuvballColor(1.00, 0.74, 0.79), zuvballColor(0.93, 0.45, 0.58)},
    {zuvballColor(0.72, 0.94, 0.83), zuvballColor(0.36, 0.74, 0.59)},
    {zuvballColor(1.00, 0.90, 0.62), zuvballColor(0.95, 0.68, 0.32)},
    {zuvballColor(0.85, 0.76, 0.99), zuvballColor(0.60, 0.47, 0.85)},
    {zuvballColor(0.74, 0.89, 1.00), zuvballColor(0.42, 0.65, 0.90)},
    {zuvballColor(1.00, 0.82, 0.70), zuvballColor(0.94, 0.56, 0.44)},
}};

} // namespace zuvball_pet::Paint

QPainterPath zuvballPetSmileArc(const QRectF& rect)
{
    QPainterPath path;
    path.moveTo(rect.left(), rect.top());
    // A quadratic curve's middle lies halfway between its chord and its control point. The control
    // point is 1.7 heights below the top, so the dip is 0.85: a rect 8 high gives a smile 6.8
    // deep.
    path.quadTo(rect.center().x(), rect.bottom() + 0.7 * rect.height(), rect.right(), rect.top());
    return path;
}

QPainterPath zuvballPetHeartShape(const QRectF& rect)
{
    const double w = rect.width();
    const double h = rect.height();
    const double minX = rect.left();
    const double midX = rect.center().x();
    const double maxX = rect.right();
    const double minY = rect.top();
    QPainterPath path;
    path.moveTo(midX, minY + h);
    // The last two curves mirror the first two. At each side the joint and its neighbouring
    // control points share one x, which keeps the outline smooth there; moving one of them alone
    // would make a corner.
    path.cubicTo(midX - 0.35 * w, minY + 0.85 * h, minX, minY + 0.6 * h, minX, minY + 0.35 * h);
    // Control points 0.05 of the height above the rect pull the lobes up, but the curve stays
    // inside, peaking about 0.03 below the top.
    path.cubicTo(minX, minY - 0.05 * h, midX - 0.1 * w, minY - 0.05 * h, midX, minY + 0.2 * h);
    path.cubicTo(midX + 0.1 * w, minY - 0.05 * h, maxX, minY - 0.05 * h, maxX, minY + 0.35 * h);
    path.cubicTo(maxX, minY + 0.6 * h, midX + 0.35 * w, minY + 0.85 * h, midX, minY + h);
    path.closeSubpath();
    return path;
}

QPainterPath zuvballPetMarqueeArc(const QRectF& rect)
{
    // The height only helps to place the centre: a frame 232 by 132 about (150, 88) gives centre
    // (150, 154) and radius 116.
    return zuvballScreenArc(QPointF(rect.center().x(), rect.bottom()), 0.5 * rect.width(), 200, 340);
}
