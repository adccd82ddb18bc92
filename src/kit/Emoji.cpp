#include "kit/Emoji.h"

#include "kit/ImageCache.h"
#include "kit/Layer.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

QFont emojiFont(qreal size)
{
    QFont font(emoji_metrics::family);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

QSizeF emojiSize(const QString& emoji, qreal size)
{
    const QFontMetricsF metrics(emojiFont(size));
    return {metrics.horizontalAdvance(emoji), metrics.height()};
}

QImage renderEmoji(const QString& emoji, qreal size, qreal scale)
{
    // Rendered at the device size directly, so the bitmap font is scaled once, by the font engine.
    const QFont font = emojiFont(size * scale);
    const QFontMetricsF metrics(font);
    const QSize pixels(std::max(1, int(std::ceil(metrics.horizontalAdvance(emoji)))),
                       std::max(1, int(std::ceil(metrics.height()))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        p.setFont(font);
        p.drawText(QPointF(0, metrics.ascent()), emoji);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

void paintEmoji(QPainter& painter, const QPointF& center, const QString& emoji, qreal size)
{
    if (emoji.isEmpty() || size <= 0)
        return;
    const qreal scale = paintScale(painter);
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
