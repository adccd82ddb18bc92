#include "kit/Shadow.h"

#include "kit/Blur.h"
#include "kit/CachedDrawing.h"
#include "kit/ImageCache.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

std::array<QRgb, 256> coverageShades(const QColor& color)
{
    const QRgb tint = qPremultiply(color.rgba());
    std::array<QRgb, 256> shades;
    for (uint k = 0; k < 256; ++k)
        shades[k] = qRgba(int((qRed(tint) * k + 127) / 255), int((qGreen(tint) * k + 127) / 255),
                          int((qBlue(tint) * k + 127) / 255), int((qAlpha(tint) * k + 127) / 255));
    return shades;
}

QImage tintedCoverage(const QImage& coverage, const QColor& color)
{
    QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(coverage.devicePixelRatio());
    const std::array<QRgb, 256> shades = coverageShades(color);
    const int width = coverage.width(), height = coverage.height();
    for (int y = 0; y < height; ++y) {
        const uchar* in = coverage.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = shades[in[x]];
    }
    return out;
}

namespace {

// A premultiplied colour times a / 255 in each channel, rounded as the raster engine rounds when it blends.
inline QRgb byteMultiplied(QRgb x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return QRgb(uint(t) | uint(t >> 24));
}

} // namespace

void addShadowUnder(QImage& image, qreal sigmaPixels, const QColor& color, const QPoint& offset)
{
    if (color.alpha() == 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width(), height = image.height();
    // The silhouette: the image's own alpha, on the blur rule's fewer pixels, blurred there.
    const int reduction = blurReduction(sigmaPixels);
    QImage coverage = reducedImage(image, reduction, QImage::Format_Alpha8);
    blurImage(coverage, reducedBlurSigma(sigmaPixels, reduction));
    // The tinted shadow, moved, goes under what the image holds: each pixel keeps its colour and lets the
    // shadow through where it is not opaque (as drawing the image over its shadow does).
    const std::array<QRgb, 256> shades = coverageShades(color);
    const int firstColumn = std::max(0, offset.x()), endColumn = std::min(width, width + offset.x());
    const ReducedImageSampler sampler(coverage, reduction, firstColumn - offset.x(),
                                      std::max(0, endColumn - firstColumn));
    std::vector<uchar> shadow(size_t(std::max(0, endColumn - firstColumn)));
    for (int y = std::max(0, offset.y()); y < std::min(height, height + offset.y()); ++y) {
        // The shadow's coverage for this row's pixels from firstColumn on.
        sampler.alphaRow(y - offset.y(), shadow.data());
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = firstColumn; x < endColumn; ++x) {
            const uint k = shadow[size_t(x - firstColumn)];
            const uint through = 255 - qAlpha(line[x]);
            if (k == 0 || through == 0)
                continue;
            line[x] += byteMultiplied(shades[k], through);
        }
    }
}

QMarginsF shadowBleed(const ShadowStyle& style)
{
    const qreal spread = style.radius * blur_model::sigmaPerRadius * blur_model::spreadPerSigma;
    return QMarginsF(
        std::max(qreal(0), spread - style.offset.x()), std::max(qreal(0), spread - style.offset.y()),
        std::max(qreal(0), spread + style.offset.x()), std::max(qreal(0), spread + style.offset.y()));
}

QImage renderShadowImage(const QPainterPath& shape, const ShadowStyle& style, ColorScheme scheme, qreal scale,
                         QPointF* origin)
{
    const int spread = blurSpreadPixels(style.radius, scale);
    const QRectF bounds = shape.boundingRect();
    // Start on a whole device pixel so an untransformed shadow is not resampled.
    const QPointF devicePixelOrigin(std::floor(bounds.left() * scale) - spread,
                                    std::floor(bounds.top() * scale) - spread);
    const int width = int(std::ceil(bounds.right() * scale)) + spread - int(devicePixelOrigin.x());
    const int height = int(std::ceil(bounds.bottom() * scale)) + spread - int(devicePixelOrigin.y());
    const qreal sigma = style.radius * blur_model::sigmaPerRadius * scale;
    if (origin)
        *origin = devicePixelOrigin / scale;
    // Worked out on the blur rule's fewer pixels: the shape drawn at that scale covers each worked pixel as
    // the device pixels it stands for do, inside the clear border of one the sampling back up reads.
    const int reduction = blurReduction(sigma);
    const QSize pixels(std::max(1, width), std::max(1, height));
    QImage coverage(QSize((pixels.width() + reduction - 1) / reduction + 2,
                          (pixels.height() + reduction - 1) / reduction + 2),
                    QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(1, 1);
        p.scale(1.0 / reduction, 1.0 / reduction);
        p.translate(-devicePixelOrigin);
        p.scale(scale, scale);
        p.fillPath(shape, Qt::black);
    }
    blurImage(coverage, reducedBlurSigma(sigma, reduction));
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    const std::array<QRgb, 256> shades = coverageShades(style.color.resolve(scheme));
    const ReducedImageSampler sampler(coverage, reduction, 0, pixels.width());
    std::vector<uchar> row(size_t(pixels.width()));
    for (int y = 0; y < pixels.height(); ++y) {
        sampler.alphaRow(y, row.data());
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (size_t x = 0; x < row.size(); ++x)
            line[x] = shades[row[x]];
    }
    return out;
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const ShadowStyle& style, ColorScheme scheme)
{
    if (style.color.resolve(scheme).alpha() == 0 || shape.isEmpty())
        return;
    QPointF origin;
    const QImage image = renderShadowImage(shape, style, scheme, paintScale(painter), &origin);
    const QSizeF logicalSize = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(origin + style.offset, logicalSize), image);
}

namespace {

// The shadow of a rounded rectangle blurred whole, cached by its size, radius, style and resolution
// (cachedDrawingScale).
void paintWholeRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                 const ShadowStyle& style, ColorScheme scheme)
{
    const QColor color = style.color.resolve(scheme);
    const qreal scale = cachedDrawingScale(painter);
    // Rendered at the origin so one image serves the same card wherever it sits.
    ImageCacheKey key("rounded-shadow");
    key.add(rect.size()).add(cornerRadius).add(style.radius).add(color).add(scale);
    const QImage image = sharedImageCache().image(key, [&] {
        return renderShadowImage(continuousRoundedRect(QRectF(QPointF(), rect.size()), cornerRadius), style,
                                 scheme, scale, nullptr);
    });
    const int spread = blurSpreadPixels(style.radius, scale);
    const QPointF origin(-spread / scale, -spread / scale);
    const QSizeF logicalSize = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(rect.topLeft() + origin + style.offset, logicalSize), image);
}

// Draws the shadow sliced from a small blurred picture of the same corners (paintCachedSliced): its corners
// as they are, its edges and middle stretched. False (nothing drawn) when the painter does more than move and
// scale evenly.
bool paintSlicedRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                  const ShadowStyle& style, ColorScheme scheme, SlicedMiddle middle)
{
    const qreal scale = paintScale(painter);
    // How far the blur reaches beyond the shape, and how far in from its edges the shadow still changes along
    // them: the blur's reach past the corner's curve.
    const qreal spread = blurSpreadPixels(style.radius, scale) / scale;
    ImageCacheKey key("rounded-rect-shadow");
    key.add(cornerRadius).add(style.radius).add(style.color.resolve(scheme));
    // The blurred picture is the kept one: it starts the spread above and before the shape, as the slices
    // expect.
    return paintCachedSlicedPicture(
        painter, key, rect.translated(style.offset), QMarginsF(spread, spread, spread, spread),
        spread + cornerRadius * continuous_corner::extent,
        [&](const QRectF& shape, qreal pictureScale) {
            return renderShadowImage(continuousRoundedRect(shape, cornerRadius), style, scheme, pictureScale,
                                     nullptr);
        },
        middle);
}

void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                            const ShadowStyle& style, ColorScheme scheme, SlicedMiddle middle)
{
    if (style.color.resolve(scheme).alpha() == 0 || rect.isEmpty())
        return;
    if (!paintSlicedRoundedRectShadow(painter, rect, cornerRadius, style, scheme, middle))
        paintWholeRoundedRectShadow(painter, rect, cornerRadius, style, scheme);
}

} // namespace

void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                            const ShadowStyle& style, ColorScheme scheme)
{
    paintRoundedRectShadow(painter, rect, cornerRadius, style, scheme, SlicedMiddle::drawn);
}

void paintOpaqueRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                  const ShadowStyle& style, ColorScheme scheme)
{
    paintRoundedRectShadow(painter, rect, cornerRadius, style, scheme, SlicedMiddle::leftOut);
}

namespace {

// The shadow of a named shape at a size, kept in the shared cache; its origin, in device pixels, is the
// image's offset.
QImage cachedShapeShadow(const QString& shapeName, const ShadowUnderlay::ShapeFunction& shape,
                         const QSizeF& size, const ShadowStyle& style, ColorScheme scheme, qreal scale)
{
    ImageCacheKey key("named-underlay");
    key.add(shapeName).add(size).add(style.radius).add(style.color.resolve(scheme)).add(scale);
    return sharedImageCache().image(key, [&] {
        QPointF origin;
        QImage image = renderShadowImage(shape(size), style, scheme, scale, &origin);
        image.setOffset((origin * scale).toPoint());
        return image;
    });
}

} // namespace

void ShadowUnderlay::prepareShapeShadow(const QString& shapeName, const ShapeFunction& shape,
                                        const QSizeF& size, const ShadowStyle& style, ColorScheme scheme,
                                        qreal scale)
{
    cachedShapeShadow(shapeName, shape, size, style, scheme, scale);
}

ShadowUnderlay::ShadowUnderlay(QWidget* target, ShadowStyle style, qreal cornerRadius)
    : ShadowUnderlay(target, style, {}, {})
{
    m_cornerRadius = cornerRadius;
}

ShadowUnderlay::ShadowUnderlay(QWidget* target, ShadowStyle style, ShapeFunction shape, QString shapeName)
    : WidgetFollower(target, Stacking::under), m_style(style), m_shape(std::move(shape)),
      m_shapeName(std::move(shapeName))
{
    setMargins(shadowBleed(m_style));
    setActive(true);
}

void ShadowUnderlay::setStyle(const ShadowStyle& style)
{
    if (style == m_style)
        return;
    m_style = style;
    setMargins(shadowBleed(m_style));
    update();
}

void ShadowUnderlay::setCornerRadius(qreal cornerRadius)
{
    if (cornerRadius == m_cornerRadius)
        return;
    m_cornerRadius = cornerRadius;
    update();
}

void ShadowUnderlay::paintEvent(QPaintEvent*)
{
    if (!target())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const QPointF targetAt = targetOrigin();
    const QSizeF size(target()->size());
    if (!m_shape) {
        paintRoundedRectShadow(painter, QRectF(targetAt, size), m_cornerRadius, m_style, scheme);
        return;
    }
    const qreal scale = cachedDrawingScale(painter);
    const QImage shadow = cachedShapeShadow(m_shapeName, m_shape, size, m_style, scheme, scale);
    const QPointF shadowOrigin = QPointF(shadow.offset()) / scale;
    const QSizeF logicalSize = QSizeF(shadow.size()) / shadow.devicePixelRatio();
    painter.drawImage(QRectF(targetAt + shadowOrigin + m_style.offset, logicalSize), shadow);
}
