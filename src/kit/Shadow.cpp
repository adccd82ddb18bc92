#include "kit/Shadow.h"

#include "kit/Blur.h"
#include "kit/ImageCache.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"

#include <QEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

QImage tintedCoverage(const QImage& coverage, const QColor& color)
{
    QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(coverage.devicePixelRatio());
    const QRgb premultiplied = qPremultiply(color.rgba());
    const uint r = qRed(premultiplied), g = qGreen(premultiplied), b = qBlue(premultiplied),
               a = qAlpha(premultiplied);
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* in = coverage.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            const uint k = in[x];
            line[x] = qRgba(int((r * k + 127) / 255), int((g * k + 127) / 255), int((b * k + 127) / 255),
                            int((a * k + 127) / 255));
        }
    }
    return out;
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
    QImage coverage(std::max(1, width), std::max(1, height), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-devicePixelOrigin);
        p.scale(scale, scale);
        p.fillPath(shape, Qt::black);
    }
    blurImage(coverage, style.radius * blur_model::sigmaPerRadius * scale);
    coverage.setDevicePixelRatio(scale);
    if (origin)
        *origin = devicePixelOrigin / scale;
    return tintedCoverage(coverage, style.color.resolve(scheme));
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

void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                            const ShadowStyle& style, ColorScheme scheme)
{
    const QColor color = style.color.resolve(scheme);
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    const qreal scale = paintScale(painter);
    // Rendered at the origin so one image serves the same card wherever it sits.
    ImageCacheKey key("rounded-shadow");
    key.add(rect.size()).add(cornerRadius).add(style.radius).add(color).add(scale);
    QPointF origin;
    const QImage image = sharedImageCache().image(key, [&] {
        return renderShadowImage(continuousRoundedRect(QRectF(QPointF(), rect.size()), cornerRadius), style,
                                 scheme, scale, nullptr);
    });
    const int spread = blurSpreadPixels(style.radius, scale);
    origin = QPointF(-spread / scale, -spread / scale);
    const QSizeF logicalSize = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(rect.topLeft() + origin + style.offset, logicalSize), image);
}

void paintOpaqueRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                  const ShadowStyle& style, ColorScheme scheme)
{
    const QColor color = style.color.resolve(scheme);
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    const qreal scale = paintScale(painter);
    const int spread = blurSpreadPixels(style.radius, scale);
    // In device pixels: a column (row) this far in from the blurred image's edge sees neither corner through
    // the blur, so every column between the two corners is the same and one of them stands for all.
    const int corner = 2 * spread + int(std::ceil(cornerRadius * continuous_corner::extent * scale));
    const QRectF deviceRect(rect.topLeft() * scale, rect.size() * scale);
    const QPointF deviceOrigin = deviceRect.topLeft() + style.offset * scale - QPointF(spread, spread);
    const int width = int(std::ceil(deviceRect.width())) + 2 * spread;
    const int height = int(std::ceil(deviceRect.height())) + 2 * spread;
    if (width < 2 * corner + 1 || height < 2 * corner + 1 || deviceOrigin != deviceOrigin.toPoint()) {
        paintRoundedRectShadow(painter, rect, cornerRadius, style, scheme);
        return;
    }
    ImageCacheKey key("rounded-shadow-tile");
    key.add(cornerRadius).add(style.radius).add(color).add(scale);
    const QImage tile = sharedImageCache().image(key, [&] {
        // The shape is 2 × spread + both corners' curves + 1 device pixels each way; its blur 2 × corner + 1.
        const qreal side = (2 * corner + 1 - 2 * spread) / scale;
        QImage image = renderShadowImage(continuousRoundedRect(QRectF(0, 0, side, side), cornerRadius), style,
                                         scheme, scale, nullptr);
        image.setDevicePixelRatio(1);
        return image;
    });
    if (tile.width() != 2 * corner + 1 || tile.height() != 2 * corner + 1) {
        paintRoundedRectShadow(painter, rect, cornerRadius, style, scheme);
        return;
    }
    const int x0 = int(deviceOrigin.x()), y0 = int(deviceOrigin.y());
    const int middleWidth = width - 2 * corner, middleHeight = height - 2 * corner;
    const int farX = x0 + width - corner, farY = y0 + height - corner;
    const auto draw = [&](QRect target, QRect source) {
        painter.drawImage(QRectF(QPointF(target.topLeft()) / scale, QSizeF(target.size()) / scale), tile,
                          source);
    };
    painter.save();
    // Stretching a one-pixel strip repeats it exactly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    draw({x0, y0, corner, corner}, {0, 0, corner, corner});
    draw({farX, y0, corner, corner}, {corner + 1, 0, corner, corner});
    draw({x0, farY, corner, corner}, {0, corner + 1, corner, corner});
    draw({farX, farY, corner, corner}, {corner + 1, corner + 1, corner, corner});
    draw({x0 + corner, y0, middleWidth, corner}, {corner, 0, 1, corner});
    draw({x0 + corner, farY, middleWidth, corner}, {corner, corner + 1, 1, corner});
    draw({x0, y0 + corner, corner, middleHeight}, {0, corner, corner, 1});
    draw({farX, y0 + corner, corner, middleHeight}, {corner + 1, corner, corner, 1});
    painter.restore();
}

ShadowUnderlay::ShadowUnderlay(QWidget* target, ShadowStyle style, ShapeFunction shape)
    : QWidget(target->parentWidget()), m_target(target), m_style(style), m_shape(std::move(shape))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // Lives as the target's sibling, so the target's end is ours too.
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    follow();
}

void ShadowUnderlay::setStyle(const ShadowStyle& style)
{
    if (style == m_style)
        return;
    m_style = style;
    follow();
    update();
}

void ShadowUnderlay::follow()
{
    if (!m_target || m_following)
        return;
    const QScopedValueRollback<bool> guard(m_following, true);
    QWidget* parent = m_target->parentWidget();
    if (!parent) {
        hide();
        return;
    }
    if (parentWidget() != parent)
        setParent(parent);
    const QMarginsF bleed = shadowBleed(m_style);
    const QMargins whole(int(std::ceil(bleed.left())), int(std::ceil(bleed.top())),
                         int(std::ceil(bleed.right())), int(std::ceil(bleed.bottom())));
    setGeometry(m_target->geometry().marginsAdded(whole));
    setVisible(m_target->isVisibleTo(parent));
    stackUnder(m_target);
}

bool ShadowUnderlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShadowUnderlay::invalidate()
{
    m_cache = QImage();
    update();
}

void ShadowUnderlay::paintEvent(QPaintEvent*)
{
    if (!m_target || !m_shape)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const qreal scale = paintScale(painter);
    const QSizeF size(m_target->size());
    ImageCacheKey key("underlay");
    key.add(size).add(style().radius).add(m_style.color.resolve(scheme)).add(scale);
    if (m_cache.isNull() || !(key == m_cacheKey)) {
        m_cache = renderShadowImage(m_shape(size), m_style, scheme, scale, &m_cacheOrigin);
        m_cacheKey = key;
    }
    const QPointF targetOrigin = m_target->geometry().topLeft() - geometry().topLeft();
    const QSizeF logicalSize = QSizeF(m_cache.size()) / m_cache.devicePixelRatio();
    painter.drawImage(QRectF(targetOrigin + m_cacheOrigin + m_style.offset, logicalSize), m_cache);
}
