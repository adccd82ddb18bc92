#pragma once

#include "kit/Follower.h"
#include "kit/ImageCache.h"
#include "kit/ZuvColor.h"

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>

#include <array>
#include <functional>

class QPainter;

// A drop shadow: the shape's own silhouette, blurred, tinted and shifted, drawn under it.
struct ShadowStyle
{
    AdaptiveColor color = SystemColor::black;
    qreal radius = 0; // blur radius in points (twice the Gaussian's standard deviation)
    QPointF offset;

    bool operator==(const ShadowStyle&) const = default;
};

// How far a shadow reaches beyond its shape on each side, in points (blur spread plus offset).
QMarginsF shadowBleed(const ShadowStyle& style);

// Draws the shadow of any shape (rendered afresh every time).
void paintShadow(QPainter& painter, const QPainterPath& shape, const ShadowStyle& style, ColorScheme scheme);

// Draws the shadow of a continuous-cornered rectangle. Made from a small blurred tile, cached by the radius,
// style and resolution: its corners drawn as they are, its middle row and column stretched along the edges,
// its middle pixel over the rest, so a large rectangle costs no large blur and no large image. A rectangle
// too small to slice, or not on whole device pixels, has its shadow blurred whole (cached by its size too).
void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                            const ShadowStyle& style, ColorScheme scheme);

// The same shadow for a rectangle whose content is opaque, drawn only where it shows: around the rectangle
// and a little under its edges, not under its middle.
void paintOpaqueRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                  const ShadowStyle& style, ColorScheme scheme);

// A colour at each coverage from 0 to 255, premultiplied: what a coverage mask painted in the colour holds.
std::array<QRgb, 256> coverageShades(const QColor& color);

// A coverage mask (Format_Alpha8) painted in a colour: each pixel the colour at the mask's coverage,
// premultiplied. Keeps the mask's device pixel ratio.
QImage tintedCoverage(const QImage& coverage, const QColor& color);

// Adds under an image the shadow of its own silhouette, in place: its alpha blurred by `sigmaPixels`, painted
// in the colour and moved by `offset` device pixels, as if the image were drawn over that shadow (the image
// leaves room for it). Works on premultiplied ARGB (converting other formats) and makes no image of the
// image's size; the one-byte mask is on the blur rule's fewer pixels.
void addShadowUnder(QImage& image, qreal sigmaPixels, const QColor& color, const QPoint& offset);

// The blurred, tinted silhouette as an image, its origin at the shape's bounds' top-left minus the spread
// (without the offset); a wide blur is worked out on the blur rule's fewer pixels (blurReduction), as
// addShadowUnder's is. Exposed for caching callers and tests.
QImage renderShadowImage(const QPainterPath& shape, const ShadowStyle& style, ColorScheme scheme, qreal scale,
                         QPointF* origin);

// A sibling widget that draws another widget's shadow beneath it. A child widget cannot paint outside its own
// rectangle, so the shadow lives in this follower, stacked just under the target and kept on its geometry
// (grown by the bleed) and visibility.
class ShadowUnderlay : public WidgetFollower
{
    Q_OBJECT

public:
    // The shape in the target's own coordinates, given its current size.
    using ShapeFunction = std::function<QPainterPath(const QSizeF&)>;

    // The shadow of a continuous-cornered rectangle the target's size, drawn as paintRoundedRectShadow draws
    // it (from the shared cache's small tile).
    ShadowUnderlay(QWidget* target, ShadowStyle style, qreal cornerRadius);
    // The shadow of another shape; `shapeName` names the shape function (one name for one function): the
    // shadow is kept in the shared cache, one image for every underlay of that shape, size and style.
    ShadowUnderlay(QWidget* target, ShadowStyle style, ShapeFunction shape, QString shapeName);

    // Makes the shadow an underlay of a named shape draws under a target of `size` at `scale` device pixels a
    // point into the shared cache, as its first paint would make it. Any thread: a worker making what a page
    // will first show makes it beside its own work, and the underlay's first paint copies it.
    static void prepareShapeShadow(const QString& shapeName, const ShapeFunction& shape, const QSizeF& size,
                                   const ShadowStyle& style, ColorScheme scheme, qreal scale);

    void setStyle(const ShadowStyle& style);
    ShadowStyle style() const { return m_style; }
    // For an underlay of a rounded rectangle.
    void setCornerRadius(qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShadowStyle m_style;
    // A named shape's, or else a rounded rectangle's of this corner radius.
    ShapeFunction m_shape;
    QString m_shapeName;
    qreal m_cornerRadius = 0;
};
