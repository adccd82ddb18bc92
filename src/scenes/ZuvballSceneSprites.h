#pragma once

#include "kit/ImageCache.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <atomic>
#include <functional>
#include <optional>

// The images a scene keeps between frames: every layer that does not depend on the inputs (and every blur in
// it) is drawn once per size and pixel ratio and then only copied, since a fresh blur of the neon body's glow
// alone costs about 4 ms at twice the pixels. Owned by one scene view and emptied when it is hidden.
class ZuvballSceneSprites
{
public:
    using Draw = std::function<void(QPainter&)>;

    // `direct` draws every layer afresh through the painter: the reference a cached frame is compared to.
    enum class Mode { cached, direct };

    static constexpr qint64 defaultPixelBudget = 8 * 1024 * 1024;

    explicit ZuvballSceneSprites(qint64 pixelBudget = defaultPixelBudget);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // Paints what `draw` paints inside `bounds` (in the painter's current coordinates). Cached, it is
    // rendered once into an image of `deviceScale` pixels per unit, kept by `key`, the bounds and the scale,
    // and drawn through the painter's transform; the bounds are widened to whole pixels of that scale, so an
    // image drawn at the scale it was made for lands exactly on the pixels a fresh drawing would cover.
    void paint(QPainter& painter, ImageCacheKey key, const QRectF& bounds, double deviceScale,
               const Draw& draw);

    // The same, showing only what lies inside the circle of `diameter` about `center` (antialiased), as a
    // ball at the globe's edge is cut by the glass.
    void paintInCircle(QPainter& painter, ImageCacheKey key, const QRectF& bounds, double deviceScale,
                       const Draw& draw, const QPointF& center, double diameter);

    // The frame's own offscreen buffers: the upright machine, and the machine turned on the device's pixels.
    enum class Scratch { upright, turned };

    // A buffer of this many pixels for the frame's offscreen pass, its contents undefined: a view into memory
    // kept between frames, which grows and is never made anew for a smaller size (a turning frame changes
    // its size by a pixel now and then). Valid until the next call for the same buffer or clear().
    QImage scratch(Scratch which, const QSize& pixels);

    // Takes every cached image of `other` (made for the same scene elsewhere, as a preparation on a worker
    // does), leaving it empty. The scratch buffers stay each one's own.
    void takeFrom(ZuvballSceneSprites& other);
    // While `*stop` is true no cached image is rendered (each is left empty and the drawing goes on without
    // it): a preparation nobody wants any more ends at its next cached image. Null for none.
    void setStop(const std::atomic<bool>* stop) { m_stop = stop; }

    void clear();
    int count() const { return m_cache.count(); }
    qint64 pixels() const;

private:
    void paintDirect(QPainter& painter, const QRectF& bounds, double deviceScale, const Draw& draw);
    // The cached image of `draw` (pixel ratio 1) and the pixel-aligned bounds it covers.
    QImage image(ImageCacheKey key, const QRectF& bounds, double deviceScale, const Draw& draw,
                 QRectF* aligned);

    Mode m_mode = Mode::cached;
    const std::atomic<bool>* m_stop = nullptr;
    ImageCache m_cache;
    QImage m_scratch[2];
};

// The bounds widened to whole pixels of a scale: the area a sprite of these bounds covers.
QRectF zuvballPixelAlignedBounds(const QRectF& bounds, double deviceScale);

// The most rows one copy to the device covers: the painter blends fewer than 96 rows on the calling thread.
inline constexpr int zuvballBandRows = 64;

// Copies an image (pixel ratio 1) to the painter's device with its top left at a device pixel, when the
// painter maps design units to device pixels by scaling and moving only (a widget's painter moves by the
// widget's place in its window). Returns false (and draws nothing) otherwise.
bool zuvballCopyToDevice(QPainter& painter, const QImage& image, const QPoint& devicePixel);

// What the painter's device transform adds to its world transform: the pixel ratio of the device painted on
// and the move to a widget's place in its window (a widget drawn into an image of another pixel ratio, as a
// grab, has its painter scaled by that image's ratio rather than its own).
QTransform zuvballPaintBase(const QPainter& painter);

// The world transform under which the painter's units are the device's pixels, moved at most (by a widget's
// place in its window); none when the device itself is drawn turned.
std::optional<QTransform> zuvballPixelWorld(const QPainter& painter);

// Draws an image with a transparent margin over `target` through whatever the painter's transform is (a
// cached image drawn turned or enlarged), resampled smoothly, on the painting thread.
void zuvballDrawImageThrough(QPainter& painter, const QRectF& target, const QImage& image);

// The device pixel a point lands on (rounded), when the painter only scales by `deviceScale` and moves.
std::optional<QPoint> zuvballDevicePixel(const QPainter& painter, const QPointF& point, double deviceScale);

// The image with everything outside the circle (in the image's pixels) removed, its edge antialiased.
QImage zuvballCutToCircle(const QImage& image, const QPointF& center, double radius);
