#pragma once

#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "platform/SystemSettings.h"
#include "shell/indicator/IndicatorMotion.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The tray icon: the heart (outlined, or filled coral while zuvmotions wait), the partner's availability in the
// chosen style beside or around it, and the sparkle of a celebration. Everything is drawn in a square of
// `indicatorSide` points.
namespace IndicatorGeometry {

inline constexpr qreal indicatorSide = 22;

// The heart symbol's square: 15.5 pt, 0.8 pt left of centre, for the dot and partner-heart styles; 13.5 pt and
// centred inside the aura. Both sit 0.5 pt above centre.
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

// One frame as an image of `indicatorSide` points at a device pixel ratio.
QImage renderIndicator(const IndicatorFrame& frame, qreal devicePixelRatio);
