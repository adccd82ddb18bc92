#pragma once

#include "kit/ImageCache.h"
#include "kit/RorazodovBall.h"

#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// Drawings that change rarely kept as images in the shared cache, and the one way the screens copy such an
// image to the screen.

// Copies an image rendered at its own resolution with its top-left corner at a point. Qt's raster engine
// hands every blend of 96 device rows or more to its thread pool; for images of a card's or a ball's size the
// hand-off costs many times the copy (0.1 to 0.4 ms against a few µs, measured), so the copy goes in bands
// below that height. Where the painter only moves the image and scales by its resolution, the corner snaps to
// the device's pixel grid and each band is a plain copy; under any other transform (a ball popping, a magnet
// growing) every band draws the whole image clipped to whole device rows, so each device row is drawn once.
void drawImageInBands(QPainter& painter, const QPointF& topLeft, const QImage& image);

// The resolution a cached drawing is rendered at under a painter: the device's pixel ratio, and under a
// magnifying transform the next power of two above it, so a drawing that grows is rendered a few times, not
// once a frame.
qreal cachedDrawingScale(const QPainter& painter);

// A drawing kept in the shared cache: rendered once at `scale` by `draw` over `area` (in the drawing's own
// coordinates: `draw` paints as if onto the area itself). The key names everything else the drawing depends
// on; the area and the scale are added to it here.
QImage cachedDrawing(const ImageCacheKey& key, const QRectF& area, qreal scale,
                     const std::function<void(QPainter&)>& draw);

// The key a cached drawing is kept under: `key` with the area, the scale and the text scale added.
ImageCacheKey cachedDrawingKey(ImageCacheKey key, const QRectF& area, qreal scale);

// The cached drawing at the painter's resolution, copied with the area's origin at `at`.
void paintCached(QPainter& painter, ImageCacheKey key, const QRectF& area, const QPointF& at,
                 const std::function<void(QPainter&)>& draw);

// A drawing of a shape that is the same all along the shape's edges between its corners and the same all over
// its middle (a card: rounded corners, straight edges, one fill, a shadow), drawn at `rect` (in the painter's
// coordinates) with `draw(painter, shape)`. Cached as one small picture, drawn at its smallest size, and
// copied as nine slices: its corners as they are, its middle row and column stretched. `bleed` is how far the
// drawing reaches beyond the shape, `cornerReach` how far in from the shape's edges it changes along them
// (the corner's curve, and what a blur or an offset carries of it). A shape between device pixels is drawn on
// the nearest ones. `middle` leaves the middle slice out where something opaque covers it anyway. False,
// drawing nothing, when the painter does more than move and scale evenly.
enum class SlicedMiddle { drawn, leftOut };
bool paintCachedSliced(QPainter& painter, ImageCacheKey key, const QRectF& rect, const QMarginsF& bleed,
                       qreal cornerReach, const std::function<void(QPainter&, const QRectF&)>& draw,
                       SlicedMiddle middle = SlicedMiddle::drawn);
// The same for a drawing made as a picture rather than painted (a blurred shadow): `make(shape, scale)`
// returns the picture of the drawing of `shape` (the shape at its smallest size, at the origin) at `scale`
// device pixels a point, its top-left `bleed` above and before the shape's, at least as large as the shape
// and its bleed. The picture is kept as it is made, with no second image to paint it into.
bool paintCachedSlicedPicture(QPainter& painter, ImageCacheKey key, const QRectF& rect,
                              const QMarginsF& bleed, qreal cornerReach,
                              const std::function<QImage(const QRectF&, qreal)>& make,
                              SlicedMiddle middle = SlicedMiddle::drawn);

// Adds what an artwork's drawing depends on to a key.
ImageCacheKey& addArtwork(ImageCacheKey& key, const RorazodovArtworkFace& face);

// A ball as paintRorazodovBall draws it, kept as one picture per size, look, artwork and resolution: a
// screen shows a dozen and moves some every frame, and the ball's shaded body is dear to fill. A spinner
// turns with the time and is drawn afresh. `tilt` turns the ball (degrees) inside its picture, so a tilted
// ball is copied like an upright one.
void paintCachedBall(QPainter& painter, const QRectF& frame, const RorazodovBallLook& look,
                     const RorazodovArtworkFace& face, ColorScheme scheme, double time = 0, qreal tilt = 0);
