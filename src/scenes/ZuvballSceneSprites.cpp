#include "scenes/ZuvballSceneSprites.h"

#include "scenes/ZuvballSceneDrawing.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

ZuvballSceneSprites::ZuvballSceneSprites(qint64 pixelBudget) : m_cache(pixelBudget) {}

QRectF zuvballPixelAlignedBounds(const QRectF& bounds, double deviceScale)
{
    if (!(deviceScale > 0))
        return bounds;
    const double left = std::floor(bounds.left() * deviceScale) / deviceScale;
    const double top = std::floor(bounds.top() * deviceScale) / deviceScale;
    const double right = std::ceil(bounds.right() * deviceScale) / deviceScale;
    const double bottom = std::ceil(bounds.bottom() * deviceScale) / deviceScale;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A place between pixels goes to the nearest one: half a device pixel at most, which a moving ball or knob
// does not show, and a plain copy costs a fraction of a resampled draw.
std::optional<QPoint> zuvballDevicePixel(const QPainter& painter, const QPointF& point, double deviceScale)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale)
        return std::nullopt;
    constexpr double tolerance = 1e-6;
    if (std::abs(device.m11() - deviceScale) > tolerance * deviceScale ||
        std::abs(device.m22() - deviceScale) > tolerance * deviceScale)
        return std::nullopt;
    const QPointF mapped = device.map(point);
    return QPoint(int(std::lround(mapped.x())), int(std::lround(mapped.y())));
}

QTransform zuvballPaintBase(const QPainter& painter)
{
    return painter.worldTransform().inverted() * painter.deviceTransform();
}

std::optional<QTransform> zuvballPixelWorld(const QPainter& painter)
{
    const QTransform base = zuvballPaintBase(painter);
    if (base.type() > QTransform::TxScale || !(base.m11() > 0) || !(base.m22() > 0))
        return std::nullopt;
    return QTransform::fromScale(1 / base.m11(), 1 / base.m22());
}

bool zuvballCopyToDevice(QPainter& painter, const QImage& image, const QPoint& devicePixel)
{
    const std::optional<QTransform> pixels = zuvballPixelWorld(painter);
    if (!pixels)
        return false;
    painter.save();
    painter.setWorldTransform(*pixels);
    // What remains is the move to the widget's place in its window, if anything: whole pixels keep the copy
    // plain.
    const QTransform device = painter.deviceTransform();
    const bool plain = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
                       device.dy() == std::round(device.dy());
    if (plain) {
        // Pixel for pixel: a plain copy, which the painter does without resampling. In bands of rows: the
        // painter hands a blend of many rows to worker threads, and waking them costs more than the copy.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QPointF at = QPointF(devicePixel) - QPointF(device.dx(), device.dy());
        for (int top = 0; top < image.height(); top += zuvballBandRows) {
            const int rows = std::min(zuvballBandRows, image.height() - top);
            painter.drawImage(at + QPointF(0, top), image, QRect(0, top, image.width(), rows));
        }
    }
    painter.restore();
    return plain;
}

void zuvballDrawImageThrough(QPainter& painter, const QRectF& target, const QImage& image)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A cached image has a transparent margin, so the edge of its turned rectangle needs no antialiasing; the
    // painter's antialiased fill of a turned image costs several times its plain one.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QTransform device = painter.deviceTransform();
    const QRect covered = device.mapRect(target).toAlignedRect();
    if (device.type() > QTransform::TxShear || covered.height() <= zuvballBandRows) {
        painter.drawImage(target, image, QRectF(image.rect()));
        painter.restore();
        return;
    }
    // In bands of device rows, each of which the painter fills on this thread.
    const QTransform world = painter.worldTransform();
    const std::optional<QTransform> pixels = zuvballPixelWorld(painter);
    if (!pixels) {
        painter.drawImage(target, image, QRectF(image.rect()));
        painter.restore();
        return;
    }
    for (int top = covered.top(); top <= covered.bottom(); top += zuvballBandRows) {
        painter.save();
        // Device pixels, but for the widget's place in its window.
        painter.setWorldTransform(*pixels);
        const QTransform rest = painter.deviceTransform();
        painter.setClipRect(QRectF(covered.left() - rest.dx(), top - rest.dy(), covered.width(),
                                   std::min(zuvballBandRows, covered.bottom() + 1 - top)),
                            Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.drawImage(target, image, QRectF(image.rect()));
        painter.restore();
    }
    painter.restore();
}

QImage ZuvballSceneSprites::image(ImageCacheKey key, const QRectF& bounds, double deviceScale,
                                  const Draw& draw, QRectF* aligned)
{
    *aligned = zuvballPixelAlignedBounds(bounds, deviceScale);
    const QSize pixels(std::max(1, int(std::lround(aligned->width() * deviceScale))),
                       std::max(1, int(std::lround(aligned->height() * deviceScale))));
    key.add(aligned->left()).add(aligned->top()).add(QSizeF(pixels)).add(deviceScale);
    const QPointF topLeft = aligned->topLeft();
    // Cached at a pixel ratio of 1 (the scale is in the key), so it can be copied to the device as it is.
    return m_cache.image(key, [&] {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            return QImage();
        QImage rendered(pixels, QImage::Format_ARGB32_Premultiplied);
        rendered.fill(Qt::transparent);
        QPainter p(&rendered);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        p.scale(deviceScale, deviceScale);
        p.translate(-topLeft);
        draw(p);
        return rendered;
    });
}

void ZuvballSceneSprites::paint(QPainter& painter, ImageCacheKey key, const QRectF& bounds,
                                double deviceScale, const Draw& draw)
{
    if (m_mode == Mode::direct) {
        paintDirect(painter, bounds, deviceScale, draw);
        return;
    }
    if (!(deviceScale > 0) || bounds.isEmpty())
        return;
    QRectF aligned;
    const QImage kept = image(std::move(key), bounds, deviceScale, draw, &aligned);
    const std::optional<QPoint> place = zuvballDevicePixel(painter, aligned.topLeft(), deviceScale);
    if (place && zuvballCopyToDevice(painter, kept, *place))
        return;
    zuvballDrawImageThrough(painter, aligned, kept);
}

void ZuvballSceneSprites::paintDirect(QPainter& painter, const QRectF& bounds, double deviceScale,
                                      const Draw& draw)
{
    painter.save();
    // Moved to the whole device pixel a cached image of it would be copied to, so the two draw alike.
    const QRectF aligned = zuvballPixelAlignedBounds(bounds, deviceScale);
    if (const std::optional<QPoint> place = zuvballDevicePixel(painter, aligned.topLeft(), deviceScale)) {
        const QPointF mapped = painter.deviceTransform().map(aligned.topLeft());
        painter.translate((QPointF(*place) - mapped) / deviceScale);
    }
    draw(painter);
    painter.restore();
}

void ZuvballSceneSprites::paintInCircle(QPainter& painter, ImageCacheKey key, const QRectF& bounds,
                                        double deviceScale, const Draw& draw, const QPointF& center,
                                        double diameter)
{
    if (m_mode == Mode::cached && deviceScale > 0 && !bounds.isEmpty()) {
        QRectF aligned;
        const QImage kept = image(std::move(key), bounds, deviceScale, draw, &aligned);
        const std::optional<QPoint> place = zuvballDevicePixel(painter, aligned.topLeft(), deviceScale);
        if (place) {
            // The circle's centre in the image's pixels (the painter only scales and moves).
            const QPointF deviceCenter = painter.deviceTransform().map(center) - QPointF(*place);
            if (zuvballCopyToDevice(
                    painter, zuvballCutToCircle(kept, deviceCenter, diameter / 2 * deviceScale), *place))
                return;
        }
    }
    painter.save();
    painter.setClipPath(zuvballCircle(center, diameter), Qt::IntersectClip);
    paint(painter, std::move(key), bounds, deviceScale, draw);
    painter.restore();
}

QImage zuvballCutToCircle(const QImage& image, const QPointF& center, double radius)
{
    QImage cut = image.copy();
    for (int y = 0; y < cut.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cut.scanLine(y));
        const double dy = y + 0.5 - center.y();
        for (int x = 0; x < cut.width(); ++x) {
            if (line[x] == 0)
                continue;
            const double dx = x + 0.5 - center.x();
            // Coverage of the pixel by the circle, from its centre's distance to the edge.
            const double coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
            if (coverage >= 1)
                continue;
            const uint k = uint(std::lround(coverage * 256));
            const QRgb c = line[x];
            line[x] = qRgba(int(qRed(c) * k >> 8), int(qGreen(c) * k >> 8), int(qBlue(c) * k >> 8),
                            int(qAlpha(c) * k >> 8));
        }
    }
    return cut;
}

QImage ZuvballSceneSprites::scratch(Scratch which, const QSize& pixels)
{
    QImage& kept = m_scratch[which == Scratch::upright ? 0 : 1];
    const QSize size = pixels.expandedTo(QSize(1, 1));
    if (kept.width() < size.width() || kept.height() < size.height())
        kept = QImage(size.expandedTo(kept.size()), QImage::Format_ARGB32_Premultiplied);
    return QImage(kept.bits(), size.width(), size.height(), kept.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
}

qint64 ZuvballSceneSprites::pixels() const
{
    qint64 total = m_cache.pixels();
    for (const QImage& kept : m_scratch)
        total += qint64(kept.width()) * kept.height();
    return total;
}

void ZuvballSceneSprites::takeFrom(ZuvballSceneSprites& other)
{
    m_cache.takeFrom(other.m_cache);
}

void ZuvballSceneSprites::clear()
{
    m_cache.clear();
    for (QImage& kept : m_scratch)
        kept = QImage();
}
