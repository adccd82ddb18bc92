#include "kit/CachedDrawing.h"

#include "kit/Emoji.h"
#include "kit/ZuvType.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int bandRows = 64;
constexpr int parallelRows = 96;

// The area grown outwards to the nearest whole device pixels at a scale.
QRectF outwardToDevicePixels(const QRectF& area, qreal scale)
{
    // A hair of slack, so an edge already on a pixel but a rounding error off it stays there.
    constexpr qreal slack = 1e-6;
    return QRectF(
        QPointF(std::floor(area.left() * scale + slack), std::floor(area.top() * scale + slack)) / scale,
        QPointF(std::ceil(area.right() * scale - slack), std::ceil(area.bottom() * scale - slack)) / scale);
}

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
    // The picture's edges lie on whole device pixels from the drawing's origin: it is copied onto the pixel
    // grid, and a corner between pixels would be rounded there, moving the whole drawing by part of a pixel.
    const qreal scale = cachedDrawingScale(painter);
    const QRectF kept = outwardToDevicePixels(area, scale);
    const QImage image = cachedDrawing(std::move(key), kept, scale, draw);
    drawImageInBands(painter, at + kept.topLeft(), image);
}

namespace {

// One axis of a sliced drawing, in device pixels: where its three parts (before the middle, the middle, after
// it) begin and end in the cached picture and on the device. A shape too short to slice on this axis is kept
// at its full length, its middle part empty.
struct SlicedAxis
{
    int shape = 0; // the shape's length in the cached picture
    std::array<int, 4> cached{};
    std::array<int, 4> device{};
};

SlicedAxis slicedAxis(int start, int length, int before, int after, int reach)
{
    const int side = 2 * reach + 1;
    if (length < side) {
        const int end = before + length;
        return {length,
                {0, end, end, end + after},
                {start - before, start + length, start + length, start + length + after}};
    }
    return {side,
            {0, before + reach, before + reach + 1, before + side + after},
            {start - before, start + reach, start + length - reach, start + length + after}};
}

} // namespace

namespace {

// The slicer itself: `kept(shape, area, scale)` gives the cached picture of the drawing at its smallest size,
// `shape` at the origin and the picture's top-left at `area`'s.
bool paintSliced(QPainter& painter, const QRectF& rect, const QMarginsF& bleed, qreal cornerReach,
                 const std::function<QImage(const QRectF&, const QRectF&, qreal)>& kept, SlicedMiddle middle)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), device.m22()) ||
        !(device.m11() > 0))
        return false;
    const qreal scale = device.m11();
    // On whole device pixels: a shape between them moves (and grows) by less than half a pixel, as a kept
    // drawing copied to the pixel grid does.
    const QRectF onDevice = device.mapRect(rect);
    const QRect whole(QPoint(int(std::round(onDevice.left())), int(std::round(onDevice.top()))),
                      QSize(int(std::round(onDevice.width())), int(std::round(onDevice.height()))));
    if (whole.isEmpty())
        return false;
    // In device pixels: how far in from the shape's edges the drawing changes along them (one more for
    // rounding), and how far it reaches beyond them.
    // Whole device pixels, up: a length given as pixels over the scale comes back as those pixels.
    const auto pixelsUp = [scale](qreal length) { return int(std::ceil(length * scale - 1e-6)); };
    const int reach = pixelsUp(cornerReach) + 1;
    const QMargins out(pixelsUp(bleed.left()), pixelsUp(bleed.top()), pixelsUp(bleed.right()),
                       pixelsUp(bleed.bottom()));
    const SlicedAxis columns = slicedAxis(whole.left(), whole.width(), out.left(), out.right(), reach);
    const SlicedAxis rows = slicedAxis(whole.top(), whole.height(), out.top(), out.bottom(), reach);
    // The drawing at its smallest size: its middle row and column stand for every row and column between the
    // corners of a larger one.
    const QRectF shape(0, 0, columns.shape / scale, rows.shape / scale);
    const QRectF area(-out.left() / scale, -out.top() / scale, columns.cached[3] / scale,
                      rows.cached[3] / scale);
    const QImage picture = kept(shape, area, scale);
    const QTransform back = device.inverted();
    painter.save();
    // Stretching a one-pixel strip repeats it exactly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (size_t row = 0; row < 3; ++row) {
        const bool middleRow = row == 1;
        for (size_t column = 0; column < 3; ++column) {
            if (middleRow && column == 1 && middle == SlicedMiddle::leftOut)
                continue;
            const int cachedLeft = columns.cached[column],
                      cachedWidth = columns.cached[column + 1] - cachedLeft;
            const int left = columns.device[column], width = columns.device[column + 1] - left;
            if (cachedWidth <= 0 || width <= 0)
                continue;
            // In bands of device rows: the painter hands a blend of many rows to its thread pool, and waking
            // it costs more than the blend.
            for (int top = rows.device[row]; top < rows.device[row + 1]; top += bandRows) {
                const int height = std::min(bandRows, rows.device[row + 1] - top);
                const QRect source(cachedLeft,
                                   middleRow ? rows.cached[row] : rows.cached[row] + top - rows.device[row],
                                   cachedWidth, middleRow ? 1 : height);
                painter.drawImage(back.mapRect(QRectF(left, top, width, height)), picture, source);
            }
        }
    }
    painter.restore();
    return true;
}

} // namespace

bool paintCachedSliced(QPainter& painter, ImageCacheKey key, const QRectF& rect, const QMarginsF& bleed,
                       qreal cornerReach, const std::function<void(QPainter&, const QRectF&)>& draw,
                       SlicedMiddle middle)
{
    key.add(QStringLiteral("sliced"));
    return paintSliced(
        painter, rect, bleed, cornerReach,
        [&](const QRectF& shape, const QRectF& area, qreal scale) {
            return cachedDrawing(key, area, scale, [&](QPainter& p) { draw(p, shape); });
        },
        middle);
}

bool paintCachedSlicedPicture(QPainter& painter, ImageCacheKey key, const QRectF& rect,
                              const QMarginsF& bleed, qreal cornerReach,
                              const std::function<QImage(const QRectF&, qreal)>& make, SlicedMiddle middle)
{
    key.add(QStringLiteral("sliced-picture"));
    return paintSliced(
        painter, rect, bleed, cornerReach,
        [&](const QRectF& shape, const QRectF& area, qreal scale) {
            return sharedImageCache().image(cachedDrawingKey(key, area, scale),
                                            [&] { return make(shape, scale); });
        },
        middle);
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
