#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTransform>

// A picture seen through a projective transform, resampled once per frame: the tilted machine is drawn
// upright and then turned as one image. Pure pixel work, no painter: the painter's own perspective fill
// samples each pixel through a generic path and hands the rows to worker threads, which on a busy computer
// costs more waiting than drawing.

// The device pixels `map` (source pixels to device pixels) can cover with `source`: the bounds of the mapped
// image, widened to whole pixels. Empty when the map does not keep the image in front of the eye.
QRect zuvballResampledBounds(const QSize& source, const QTransform& map);

// Sets every pixel of `target`, whose top left pixel is device pixel `origin`, to `source` seen through
// `map`, sampled bilinearly at the pixel's centre; transparent outside the source. Both images are
// premultiplied ARGB32.
void zuvballResample(const QImage& source, const QTransform& map, QImage& target, const QPoint& origin);
