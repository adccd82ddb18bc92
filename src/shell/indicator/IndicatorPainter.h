#pragma once

#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "platform/SystemSettings.h"
#include "shell/indicator/IndicatorMotion.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <array>

class QPainter;

// The tray icon: the heart (outlined, or filled coral while zuvmotions wait), the partner's availability in
// the chosen style beside or around it, and the sparkle of a celebration. Everything is drawn in a square of
// `indicatorSide` points.
namespace IndicatorGeometry {

inline constexpr qreal indicatorSide = 22;

// The heart symbol's square: 15.5 pt, 0.8 pt left of centre, for the dot and partner-heart styles; 13.5 pt
// and centred inside the aura. Both sit 0.5 pt above centre.
QRectF heartRect(QSizeF bounds, MenuBarPresenceStyle style);
inline constexpr qreal heartSymbolPointSize = 15;

// The sparkle's 7 pt square at the top left.
QRectF sparkleRect();

// The partner-heart outline inside a rectangle.
QPainterPath heartPath(const QRectF& rect);

struct Strokes
{
    qreal thin;
    qreal aura;
};
// Stroke widths follow the desktop's contrast setting.
Strokes strokes(bool increaseContrast);

} // namespace IndicatorGeometry

struct IndicatorFrame
{
    MenuBarIndicatorState state;
    IndicatorAnimation::Pose pose;
    SystemAppearance appearance;

    bool operator==(const IndicatorFrame&) const = default;
};

void paintIndicator(QPainter& painter, QSizeF bounds, const IndicatorFrame& frame);

// What of a frame the drawing shows: of the unread count only whether there is any, and no tooltip text.
// Frames with the same look draw the same picture.
IndicatorFrame drawnLook(const IndicatorFrame& frame);

// One frame as an image of `indicatorSide` points at a device pixel ratio.
QImage renderIndicator(const IndicatorFrame& frame, qreal devicePixelRatio);

// The tray's panel may be light or dark whatever the application's own look, and nothing tells its colour.
// So what the tray shows carries a contrasting edge: each mark is ringed with black when its ink is light
// (the dark look's label colour, coral, mint, amber) and with white when its ink is dark, and reads on either
// panel.
namespace IndicatorContrast {

// The edge's width in points, and how opaque it is.
inline constexpr qreal edgeWidth = 1;
inline constexpr qreal edgeOpacity = 0.85;

// The WCAG relative luminance of a colour (0 black, 1 white), and the contrast ratio of two (1 to 21).
qreal relativeLuminance(const QColor& color);
qreal contrastRatio(const QColor& a, const QColor& b);
// The edge colour for a mark's ink: whichever of black and white contrasts more with it.
QColor edgeColor(const QColor& ink);

// `mark` with the edge drawn under it, `radius` device pixels wide around every inked pixel.
QImage withContrastEdge(const QImage& mark, qreal radius);

} // namespace IndicatorContrast

// The square pixel sizes the tray is offered the icon at: an ordinary panel's, twice that for a HiDPI one,
// and a large panel's. The tray takes the nearest instead of scaling one small picture up.
inline constexpr std::array<int, 3> trayIconPixelSizes{22, 44, 64};

// What the tray shows of a frame at one of those sizes: the drawing with its contrasting edge, at a device
// pixel ratio of 1 so that the picture's size is its size in the tray.
QImage renderTrayIcon(const IndicatorFrame& frame, int pixels);
