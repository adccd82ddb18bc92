#pragma once

#include "kit/Gradients.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <initializer_list>

// The drawing steps the machine scenes are told in, on a QPainter in design units: colours from components,
// gradients over a shape's frame, shapes by centre and size, and the shadows and blurs of whole drawings (a
// glow around a stroked outline, the drop shadow of a group).

using ZuvballDraw = std::function<void(QPainter&)>;

// An opaque colour from sRGB components in 0...1, and a colour with its alpha multiplied.
QColor zuvballColor(double red, double green, double blue);
QColor zuvballOpacity(const QColor& color, double opacity);
QColor zuvballGrey(double white);

// A shadow behind a drawing: its silhouette, blurred by the radius (twice the Gaussian's deviation, as every
// radius in the kit), tinted and moved by the offset.
struct ZuvballShadow
{
    QColor color;
    double radius = 0;
    QPointF offset;

    bool operator==(const ZuvballShadow&) const = default;
};

// How far a shadow can reach past its drawing, each side.
double zuvballShadowReach(const ZuvballShadow& shadow);

// Draws what `draw` paints inside `bounds`, with shadows under it. Each shadow is of everything before it
// (the drawing and the shadows already added), so two glows stack the way two shadow steps on one view do.
void zuvballPaintShadowed(QPainter& painter, const QRectF& bounds,
                          std::initializer_list<ZuvballShadow> shadows, const ZuvballDraw& draw);

// Draws the glow of a shape changing every frame (the wind ring's arc): its silhouette blurred and tinted,
// made as the kit makes a shape's shadow (renderShadowImage, by the one blur rule).
void zuvballPaintGlow(QPainter& painter, const QPainterPath& shape, const ZuvballShadow& glow);

// Draws what `draw` paints inside `bounds`, blurred.
void zuvballPaintBlurred(QPainter& painter, const QRectF& bounds, double radius, const ZuvballDraw& draw);

// The box a text takes in a font (its advance by the font's height), and the box an emoji takes at a font
// size, measured once and then remembered: measuring shapes the text anew, and for a colour emoji that means
// loading its bitmap glyph, every frame.
QSizeF zuvballTextSize(const QFont& font, const QString& text);
QSizeF zuvballEmojiSize(const QString& emoji, double fontSize);

// Shapes by their frame or their centre.
QPainterPath zuvballCircle(const QPointF& center, double diameter);
QPainterPath zuvballEllipse(const QPointF& center, const QSizeF& size);
QRectF zuvballFrame(const QPointF& center, const QSizeF& size);

// Gradients of evenly spaced colours over a frame, from unit point to unit point; and radial ones with their
// centre at a unit point of the frame and radii in design units.
QBrush zuvballLinear(const QList<QColor>& colors, UnitPoint start, UnitPoint end, const QRectF& frame);
QBrush zuvballLinearStops(const QGradientStops& stops, UnitPoint start, UnitPoint end, const QRectF& frame);
QBrush zuvballRadial(const QList<QColor>& colors, UnitPoint center, double startRadius, double endRadius,
                     const QRectF& frame);
QBrush zuvballRadialStops(const QGradientStops& stops, UnitPoint center, double startRadius, double endRadius,
                          const QRectF& frame);

// A stroke: width, cap and miter joins with limit 10 (the stroke style every scene uses), in a brush.
QPen zuvballStroke(const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::FlatCap);

// The sectors of an angular gradient whose stops come in pairs of one colour (each colour held between its
// two stops, a hard edge to the next), as fractions of the turn; an empty list for stops of any other kind.
struct ZuvballSector
{
    double from = 0;
    double to = 0;
    QColor color;

    bool operator==(const ZuvballSector&) const = default;
};
QList<ZuvballSector> zuvballHardSectors(const QGradientStops& stops);

// An open arc about a centre from one angle to a larger one, in degrees clockwise on screen from +x.
QPainterPath zuvballScreenArc(const QPointF& center, double radius, double fromDegrees, double toDegrees);

// A pie slice of the ellipse in `frame` from one angle to another, in degrees clockwise on screen from +x.
QPainterPath zuvballSectorPath(const QRectF& frame, double fromDegrees, double toDegrees);

// The attract glint over a globe's glass: a band of `bandWidth` as tall as the globe, clear at its edges and
// white at `peakOpacity` along its middle, turned by `degrees` about its centre and moved `offsetX` sideways
// from the globe's centre (the origin), shown only inside the globe's circle of `diameter`.
void zuvballPaintGlint(QPainter& painter, double diameter, double offsetX, double bandWidth, double degrees,
                       double peakOpacity);

// The glass over a globe of `radius` centred on the origin, without the glint: a rim highlight from the
// upper left, a soft rim shade towards the lower right, a tilted sheen, a specular dot and a tinted floor
// reflection.
struct ZuvballGlassLook
{
    double rimShadeOpacity = 0.35;
    double sheenOpacity = 0.7;
    QColor floor;
};
void zuvballPaintGlass(QPainter& painter, double radius, const ZuvballGlassLook& look);
