#pragma once

#include "scenes/families/ZuvballGumballs.h"

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QRectF>

// The toy-render machine's own colours, gradients and shapes: a warm raspberry-and-gold set that makes the
// machine a glossy plastic toy with brass fittings. Opaque sRGB colours, made once; layers apply their own
// opacities. They belong to this style alone: the sticker pet has a palette of the same name with other
// values.
namespace zuvball_toy::Paint {

extern const QColor plumDeep;
extern const QColor raspberry;
extern const QColor cherry;
extern const QColor coral;
extern const QColor coralLight;
extern const QColor blush;
extern const QColor goldDeep;
extern const QColor gold;
extern const QColor goldLight;
extern const QColor goldPale;
extern const QColor cream;
extern const QColor creamShade;

// The marbles', the confetti's six (light, dark) pairs: pink, mint, butter, lilac, sky, peach.
extern const ZuvballBallPalette ballColors;

// Turned brass on a round part of `frame`: seven colours around the full turn from `startDegrees`
// (clockwise on screen), pale at the start, darkest half a turn away, pale again where the turn closes.
QBrush butterscotch(double startDegrees, const QRectF& frame);

// A polished brass band over `frame`: dark at both edges, its pale gleam a bit over a third of the way,
// across the band's width or, vertical, from top to bottom.
QBrush goldBand(bool vertical, const QRectF& frame);

} // namespace zuvball_toy::Paint

// The toy heart (prize door cut-out, crank hub): its tip at 0.98 of the height, its lobes bulging a little
// above the rect.
QPainterPath zuvballToyHeartShape(const QRectF& rect);

// A slim four-pointed twinkle filling the rect: its four tips on the rect's edges, each side a deep curve
// pulled towards the centre.
QPainterPath zuvballToySparkleShape(const QRectF& rect);

// An open arc of the circle inscribed in the rect's width about its centre, from one angle to a larger one,
// degrees clockwise on screen: under 180 degrees both, a cradle under the centre.
QPainterPath zuvballToyCradleArc(const QRectF& rect, double startDegrees, double endDegrees);
