#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Emoji drawn in colour from the colour emoji font, cached as images per text, size and resolution (the
// colour font is a bitmap font that Qt scales on every draw otherwise).

namespace emoji_metrics {
inline const QString family = QStringLiteral("Noto Color Emoji");
} // namespace emoji_metrics

QFont emojiFont(qreal size);

// The emoji at a font size, as an image whose device pixel ratio is `scale`, tightly around its glyph box.
QImage renderEmoji(const QString& emoji, qreal size, qreal scale);

// Draws the emoji at a font size centred on a point.
void paintEmoji(QPainter& painter, const QPointF& center, const QString& emoji, qreal size);

// Draws the emoji as large as fits the rectangle, centred.
void paintEmojiFitting(QPainter& painter, const QRectF& rect, const QString& emoji);

// The box an emoji takes at a font size (its advance by the font's height).
QSizeF emojiSize(const QString& emoji, qreal size);
