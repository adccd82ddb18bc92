#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneDrawing.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>

#include <optional>

// The capsule count every style shows on its cabinet: the decimal count (a minus sign for a negative one),
// in the style's font and colour with an optional glow, its digits rolling upwards when the count changes in
// an animated update (ZuvballSceneMotion's counter). Cached as an image while it stands still upright; a
// count drawn turned is drawn afresh, as a kept image turned would be resampled and its small strokes
// softened.

struct ZuvballCounterStyle
{
    QFont font;
    QColor color;
    std::optional<ZuvballShadow> glow;
};

// The box the count's text takes (the count the roll is heading for).
QSizeF zuvballCounterSize(const QFont& font, qint64 count);

// Paints the count of the motion's roll with its text box's centre at `center`.
void paintZuvballCounter(QPainter& painter, const ZuvballCounterStyle& style, const ZuvballSceneState& state,
                         const QPointF& center);
