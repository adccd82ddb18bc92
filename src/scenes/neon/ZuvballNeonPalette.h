#pragma once

#include "scenes/families/ZuvballGumballs.h"

#include <QColor>
#include <QGradientStops>
#include <QPainterPath>
#include <QRectF>

// The neon-jackpot machine's own colours and shapes. Opaque sRGB colours, made once; layers apply their own
// opacities. They belong to this style alone: the other styles have palettes and shapes of their own.
namespace Neon {

extern const QColor hotPink;
extern const QColor bubblegum;
extern const QColor coral;
extern const QColor magenta;
extern const QColor violet;
extern const QColor deepViolet;
extern const QColor plum;
extern const QColor aqua;
extern const QColor aquaDeep;
extern const QColor gold;
extern const QColor goldDeep;
extern const QColor cream;

// The gumballs' and the confetti's six (light, dark) pairs: pink, aqua, gold, violet, mint, coral red.
extern const ZuvballBallPalette ballColors;

// Eight hard-edged sectors, hot pink and cream by turns, as two stops at every sector edge.
QGradientStops pinwheelStops();

// A marquee bulb's two tones by the truncating remainder of its index by 3: gold, pink, else aqua.
struct BulbTint
{
    QColor bright;
    QColor deep;

    bool operator==(const BulbTint&) const = default;
};
BulbTint bulbTint(int index);

} // namespace Neon

// The neon heart (on the crank's hub): a closed heart filling the rect, its lobes bulging slightly above it.
QPainterPath zuvballNeonHeartShape(const QRectF& rect);

// The marquee's arch: an open arc about the middle of the rect's bottom edge, radius half the rect's width,
// from 200 degrees over the top to 340 degrees (clockwise on screen).
QPainterPath zuvballNeonMarqueeArc(const QRectF& rect);
