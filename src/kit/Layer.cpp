#include "kit/Layer.h"

#include "kit/Blur.h"

#include <algorithm>
#include <cmath>

qreal paintScale(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    const qreal sx = std::hypot(t.m11(), t.m12());
    const qreal sy = std::hypot(t.m21(), t.m22());
    const qreal scale = std::max(sx, sy);
    return scale > 0 ? scale : 1.0;
}

PaintLayer::PaintLayer(QPainter& target, const QRectF& bounds)
    : m_target(target), m_bounds(bounds.normalized()), m_scale(paintScale(target))
{
    // Whole device pixels, so the layer lands exactly on the target's pixel grid when it is not transformed.
    const int width = std::max(1, int(std::ceil(m_bounds.width() * m_scale)));
    const int height = std::max(1, int(std::ceil(m_bounds.height() * m_scale)));
    m_bounds.setSize(QSizeF(width / m_scale, height / m_scale));
    // The image's pixel ratio stays 1 while it is painted and the painter carries the scale: Qt's painter
    // takes no ratio below 1 from its device, so at less than a device pixel a unit (a scene fitted into a
    // smaller stage on an ordinary screen) the content would come out too large and cut at the edge.
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    beginPainting();
    m_painter->setRenderHints(target.renderHints());
    m_painter->setFont(target.font());
    m_painter->setPen(target.pen());
    m_painter->setBrush(target.brush());
}

PaintLayer::~PaintLayer() = default;

QPainter& PaintLayer::painter()
{
    return *m_painter;
}

void PaintLayer::mask(const std::function<void(QPainter&)>& drawMask)
{
    // The mask is drawn into a layer of its own, then multiplies the content's alpha by its own: where the
    // mask layer stayed transparent the content goes.
    PaintLayer maskLayer(*m_painter, m_bounds);
    drawMask(maskLayer.painter());
    maskLayer.composite(1.0, QPainter::CompositionMode_DestinationIn);
}

void PaintLayer::blur(qreal radius)
{
    const QPainter::RenderHints hints = m_painter->renderHints();
    endPainting();
    blurImageByRule(m_image, radius * blur_model::sigmaPerRadius * m_scale);
    beginPainting();
    m_painter->setRenderHints(hints);
}

QImage PaintLayer::take()
{
    endPainting();
    // Set on the layer's own image, which nothing else holds: a ratio set on a shared image copies it whole.
    m_image.setDevicePixelRatio(m_scale);
    return std::move(m_image);
}

void PaintLayer::composite(qreal opacity, QPainter::CompositionMode mode)
{
    endPainting();
    if (opacity <= 0)
        return;
    m_target.save();
    m_target.setOpacity(m_target.opacity() * std::min(opacity, qreal(1)));
    m_target.setCompositionMode(mode);
    m_target.drawImage(m_bounds, m_image);
    m_target.restore();
}

void PaintLayer::beginPainting()
{
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->scale(m_scale, m_scale);
    m_painter->translate(-m_bounds.topLeft());
}

void PaintLayer::endPainting()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void paintWithOpacity(QPainter& painter, const QRectF& bounds, qreal opacity,
                      const std::function<void(QPainter&)>& draw)
{
    if (opacity <= 0)
        return;
    if (opacity >= 1) {
        draw(painter);
        return;
    }
    PaintLayer layer(painter, bounds);
    draw(layer.painter());
    layer.composite(opacity);
}

void paintMasked(QPainter& painter, const QRectF& bounds, const std::function<void(QPainter&)>& drawContent,
                 const std::function<void(QPainter&)>& drawMask)
{
    PaintLayer layer(painter, bounds);
    drawContent(layer.painter());
    layer.mask(drawMask);
    layer.composite();
}
