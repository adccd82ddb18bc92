#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>
#include <memory>

// Device pixels per logical unit under a painter: its device's pixel ratio times the scale of its transform.
qreal paintScale(const QPainter& painter);

// An offscreen ARGB layer over a rectangle of a painter's current coordinates, at that painter's resolution.
// Draw into it with painter() using the same coordinates as the target, optionally mask or blur it, then
// composite it back as one image: this is how a group gets one opacity, a soft mask or a blur.
class PaintLayer
{
public:
    PaintLayer(QPainter& target, const QRectF& bounds);
    ~PaintLayer();
    PaintLayer(const PaintLayer&) = delete;
    PaintLayer& operator=(const PaintLayer&) = delete;

    QPainter& painter();
    QRectF bounds() const { return m_bounds; }
    qreal scale() const { return m_scale; }

    // Keeps the content only where the mask is drawn, weighted by the mask's alpha (antialiased edges stay
    // soft).
    void mask(const std::function<void(QPainter&)>& drawMask);
    // Blurs the content by the one blur rule (blurImageByRule: a wide blur is worked out on fewer pixels);
    // the radius is in logical units (twice the Gaussian's standard deviation).
    void blur(qreal radius);

    // Finishes painting and hands over the layer's image (its device pixel ratio is the scale). The layer
    // ends here.
    QImage take();
    // Draws the layer onto the target at the given opacity. The layer ends here.
    void composite(qreal opacity = 1.0,
                   QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

private:
    void beginPainting();
    void endPainting();

    QPainter& m_target;
    QRectF m_bounds;
    qreal m_scale;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
};

// Draws a group at one opacity: overlapping parts do not show through each other.
void paintWithOpacity(QPainter& painter, const QRectF& bounds, qreal opacity,
                      const std::function<void(QPainter&)>& draw);

// Draws content visible only where the mask is.
void paintMasked(QPainter& painter, const QRectF& bounds, const std::function<void(QPainter&)>& drawContent,
                 const std::function<void(QPainter&)>& drawMask);
