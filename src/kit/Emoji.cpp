#include "kit/Emoji.h"

#include "kit/ZuvType.h"

#include "kit/ImageCache.h"
#include "kit/Layer.h"
#include "kit/TextMeasures.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr char16_t textPresentationSelector = 0xFE0E;
constexpr char16_t emojiPresentationSelector = 0xFE0F;

// Longer input is not an emoji text: it is cut before any work on it.
constexpr qsizetype maxInputLength = 4096;

// Characters that would break the line, reorder the text around them or stand for nothing.
bool isUnsafe(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    const bool bidiMark = c == 0x200E || c == 0x200F || c == 0x061C;
    const bool bidiEmbedding = c >= 0x202A && c <= 0x202E;
    const bool bidiIsolate = c >= 0x2066 && c <= 0x2069;
    return bidiMark || bidiEmbedding || bidiIsolate || c == 0xFEFF;
}

// The text with unsafe characters and unpaired surrogates left out.
QString withoutUnsafeCharacters(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(unit, text[i + 1]);
            if (!isUnsafe(c))
                kept.append(text.mid(i, 2));
            ++i;
        } else if (!unit.isSurrogate() && !isUnsafe(unit.unicode())) {
            kept.append(unit);
        }
    }
    return kept;
}

} // namespace

QFont emojiFont(qreal size)
{
    // At its size, fractions kept (the kit's text routines draw it so).
    return resizedFont(QFont(emoji_metrics::family), size);
}

QString emojiDrawingText(const QString& emoji)
{
    QString text = emoji;
    text.remove(QChar(emojiPresentationSelector));
    text.remove(QChar(textPresentationSelector));
    return text;
}

QString sanitizedEmojiText(const QString& text, int maxClusters)
{
    const bool cut = text.size() > maxInputLength;
    const QString safe = withoutUnsafeCharacters(QStringView(text).left(maxInputLength)).trimmed();
    QString kept;
    int clusters = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, safe);
    qsizetype start = 0;
    while (clusters < maxClusters) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            break;
        // The cluster at the cut may have lost its end.
        const bool atCut = cut && end == safe.size();
        const qsizetype length = end - start;
        if (length <= emoji_metrics::maxClusterLength && !atCut) {
            kept.append(QStringView(safe).mid(start, length));
            ++clusters;
        }
        start = end;
    }
    return kept.trimmed();
}

QSizeF emojiSize(const QString& emoji, qreal size)
{
    // Remembered: measuring an emoji reads its picture from the colour font.
    const QFont font = emojiFont(size);
    return {text_measures::advance(font, emojiDrawingText(emoji)), text_measures::lineMetrics(font).height};
}

QImage renderEmoji(const QString& emoji, qreal size, qreal scale)
{
    // Rendered at the device size directly, so the bitmap font is scaled once, by the font engine.
    const QString text = emojiDrawingText(emoji);
    const QFont font = emojiFont(size * scale);
    // Remembered measures: measuring reads the emoji's picture from the colour font once more.
    const FontLineMetrics metrics = text_measures::lineMetrics(font);
    const QSize pixels(std::max(1, int(std::ceil(text_measures::advance(font, text)))),
                       std::max(1, int(std::ceil(metrics.height))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        p.setFont(font);
        paintText(p, QPointF(0, metrics.ascent), text);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

qreal emojiCacheScale(const QPainter& painter)
{
    const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const qreal magnification = paintScale(painter) / deviceRatio;
    // Shrinking needs no more pixels; magnifying takes the next power of two.
    const qreal bucket = magnification <= 1 ? 1 : std::exp2(std::ceil(std::log2(magnification)));
    return deviceRatio * bucket;
}

void paintEmoji(QPainter& painter, const QPointF& center, const QString& emoji, qreal size)
{
    if (emoji.isEmpty() || size <= 0)
        return;
    const qreal scale = emojiCacheScale(painter);
    ImageCacheKey key("emoji");
    key.add(emoji).add(size).add(scale);
    const QImage image = sharedImageCache().image(key, [&] { return renderEmoji(emoji, size, scale); });
    const QSizeF logical = QSizeF(image.size()) / scale;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(center - QPointF(logical.width() / 2, logical.height() / 2), logical), image);
    painter.restore();
}

void paintEmojiFitting(QPainter& painter, const QRectF& rect, const QString& emoji)
{
    // Measure at a reference size, then pick the size whose box just fits.
    constexpr qreal reference = 100;
    const QSizeF box = emojiSize(emoji, reference);
    if (box.isEmpty())
        return;
    const qreal size = reference * std::min(rect.width() / box.width(), rect.height() / box.height());
    paintEmoji(painter, rect.center(), emoji, size);
}
