#pragma once

#include "scenes/families/ZuvballGumballs.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

// The sticker-pet machine's own colours and shapes. Opaque sRGB colours, made once; layers apply their own
// opacities. They belong to this style alone: the toy has a palette of the same name with other values.
namespace zuvball_pet::Paint {

extern const QColor sticker;
extern const QColor cream;
extern const QColor creamShade;
extern const QColor pinkLight;
extern const QColor pink;
extern const QColor pinkDeep;
extern const QColor pinkShadow;
extern const QColor coralLight;
extern const QColor coral;
extern const QColor coralDeep;
extern const QColor butterLight;
extern const QColor butter;
extern const QColor butterDeep;
extern const QColor mintLight;
extern const QColor mint;
extern const QColor mintDeep;
extern const QColor ink;
extern const QColor chamber;
extern const QColor chamberSoft;

// The gumballs', the confetti's and the dark crown beads' six (light, dark) pairs: pink, mint, butter,
// lilac, sky, peach.
extern const ZuvballBallPalette ballColors;

} // namespace zuvball_pet::Paint

// The pet's closed smile: one open quadratic curve from the rect's top left to its top right, its control
// point 0.7 heights below the bottom edge, so the curve dips to 0.85 of the height.
QPainterPath zuvballPetSmileArc(const QRectF& rect);

// The pet's heart (crown charm, pouch, crank hub, confetti): a closed heart of four cubic curves from the
// bottom tip, its top notch at 0.2 of the height.
QPainterPath zuvballPetHeartShape(const QRectF& rect);

// The crown's arch: an open arc about the middle of the rect's bottom edge, radius half the rect's width,
// from 200 degrees over the top to 340 degrees (clockwise on screen).
QPainterPath zuvballPetMarqueeArc(const QRectF& rect);
