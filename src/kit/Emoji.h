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
// Emoji text from the other computer or the server is kept to this many user-perceived characters.
inline constexpr int maxClusters = 8;
// No emoji sequence is longer than this (in UTF-16 units); a longer cluster is a pile of combining marks.
inline constexpr int maxClusterLength = 32;
} // namespace emoji_metrics

QFont emojiFont(qreal size);

// The text the colour font is given for an emoji: without its variation selectors. The font has a ligature
// for every sequence, but only for the form without U+FE0F: a selector before a joiner or a keycap mark
// ("❤️‍🔥", "1️⃣", "🏳️‍🌈") would split it into two glyphs side by side. In the colour font
// every glyph is already the emoji presentation, so nothing is lost.
QString emojiDrawingText(const QString& emoji);

// Emoji text that came from elsewhere, made safe to draw in one line: no control, line-break or bidi
// formatting characters, no broken surrogates, and at most `maxClusters` whole grapheme clusters (an emoji
// sequence is never cut). Joiners, variation selectors, skin tones and flag tags stay.
QString sanitizedEmojiText(const QString& text, int maxClusters = emoji_metrics::maxClusters);

// The emoji at a font size, as an image whose device pixel ratio is `scale`, tightly around its glyph box.
QImage renderEmoji(const QString& emoji, qreal size, qreal scale);

// The resolution an emoji is cached at for a painter: its device's pixel ratio, times a power of two when the
// painter magnifies (so a growing or shrinking emoji reuses one image instead of one per frame, and a
// magnified one is not blurred).
qreal emojiCacheScale(const QPainter& painter);

// Draws the emoji at a font size centred on a point.
void paintEmoji(QPainter& painter, const QPointF& center, const QString& emoji, qreal size);

// Draws the emoji as large as fits the rectangle, centred.
void paintEmojiFitting(QPainter& painter, const QRectF& rect, const QString& emoji);

// The box an emoji takes at a font size (its advance by the font's height).
QSizeF emojiSize(const QString& emoji, qreal size);
