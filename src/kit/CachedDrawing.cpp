#include "kit/CachedDrawing.h"

#include "kit/Emoji.h"
#include "kit/ZuvType.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int bandRows = 64;
constexpr int parallelRows = 96;

} // namespace

void drawImageInBands(QPainter& painter, const QPointF& topLeft, const QImage& image)
{
    const QRectF target(topLeft, image.deviceIndependentSize());
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale) {
        painter.drawImage(target, image);
        return;
    }
    const qreal scale = image.devicePixelRatio();
    if (qFuzzyCompare(device.m11(), scale) && qFuzzyCompare(device.m22(), scale)) {
        const QPointF corner = device.map(topLeft);
        const QPointF origin = device.inverted().map(QPointF(std::round(corner.x()), std::round(corner.y())));
        for (int y = 0; y < image.height(); y += bandRows) {
            const int rows = std::min(bandRows, image.height() - y);
            painter.drawImage(
                QRectF(origin + QPointF(0, y / scale), QSizeF(image.width() / scale, rows / scale)), image,
                QRectF(0, y, image.width(), rows));
        }
        return;
    }
    const QRectF onDevice = device.mapRect(target);
    const int top = int(std::floor(onDevice.top()));
    const int bottom = int(std::ceil(onDevice.bottom()));
    if (bottom - top < parallelRows) {
        painter.drawImage(target, image);
        return;
    }
    const QTransform back = device.inverted();
    for (int y = top; y < bottom; y += bandRows) {
        const QRectF band(std::floor(onDevice.left()) - 1, y, std::ceil(onDevice.width()) + 2,
                          std::min(bandRows, bottom - y));
        painter.save();
        painter.setClipRect(back.mapRect(band), Qt::IntersectClip);
        painter.drawImage(target, image);
        painter.restore();
    }
}

qreal cachedDrawingScale(const QPainter& painter)
{
    return emojiCacheScale(painter);
}

ImageCacheKey cachedDrawingKey(ImageCacheKey key, const QRectF& area, qreal scale)
{
    // Drawings with text in them are drawn again at another text scale.
    key.add(area.size()).add(area.left()).add(area.top()).add(scale).add(currentTextScale());
    return key;
}

QImage cachedDrawing(const ImageCacheKey& key, const QRectF& area, qreal scale,
                     const std::function<void(QPainter&)>& draw)
{
    return sharedImageCache().image(cachedDrawingKey(key, area, scale), [&] {
        QImage drawing(QSizeF(area.size() * scale).toSize() + QSize(1, 1),
                       QImage::Format_ARGB32_Premultiplied);
        drawing.fill(Qt::transparent);
        {
            // Scaled by the painter, not the image's ratio: Qt's painter takes no ratio below 1.
            QPainter p(&drawing);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
            p.scale(scale, scale);
            p.translate(-area.topLeft());
            draw(p);
        }
        drawing.setDevicePixelRatio(scale);
        return drawing;
    });
}

void paintCached(QPainter& painter, ImageCacheKey key, const QRectF& area, const QPointF& at,
                 const std::function<void(QPainter&)>& draw)
{
    const QImage image = cachedDrawing(std::move(key), area, cachedDrawingScale(painter), draw);
    drawImageInBands(painter, at + area.topLeft(), image);
}

ImageCacheKey& addArtwork(ImageCacheKey& key, const RorazodovArtworkFace& face)
{
    return key.add(face.emoji)
        .add(face.hasImage)
        .add(face.finishedLoading)
        .add(QString::number(face.picture.cacheKey()));
}

void paintCachedBall(QPainter& painter, const QRectF& frame, const RorazodovBallLook& look,
                     const RorazodovArtworkFace& face, ColorScheme scheme, double time, qreal tilt)
{
    if (face.content() == ArtworkContent::spinner) {
        painter.save();
        painter.translate(frame.center());
        painter.rotate(tilt);
        painter.translate(-frame.center());
        paintRorazodovBall(painter, frame, look, face, scheme, time);
        painter.restore();
        return;
    }
    // Drawn around its centre, so the picture's area holds the ball at any tilt; the area's corner lies a
    // whole number of points from the centre, so a ball whose centre is on the pixel grid is copied without
    // moving.
    const QRectF centred(QPointF(-frame.width() / 2, -frame.height() / 2), frame.size());
    const QRectF upright = centred.marginsAdded(rorazodovBallGeometry(centred).bleed());
    const QRectF area =
        QRectF((tilt == 0 ? upright : QTransform().rotate(tilt).mapRect(upright)).toAlignedRect());
    ImageCacheKey key("cached-ball");
    key.add(look.ring).add(look.sealed).add(int(scheme)).add(tilt);
    paintCached(painter, addArtwork(key, face), area, frame.center(), [&](QPainter& p) {
        p.rotate(tilt);
        paintRorazodovBall(p, centred, look, face, scheme);
    });
}
