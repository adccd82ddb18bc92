#pragma once

#include <QImage>

#include <array>

// Gaussian-like blurs on images, done as three running-sum box passes each way (linear time in the radius).

namespace blur_model {
// A shadow or blur "radius" in points is twice the standard deviation of the Gaussian it stands for.
inline constexpr qreal sigmaPerRadius = 0.5;
// Three boxes approach a Gaussian closely enough to be indistinguishable on screen.
inline constexpr int passes = 3;
// How far a blur of standard deviation σ visibly spreads (beyond it less than 1/255 remains).
inline constexpr qreal spreadPerSigma = 3.0;
} // namespace blur_model

// The box half-widths (a box spans 2h + 1 pixels) whose three passes together have the variance of a Gaussian
// of standard deviation `sigma` pixels.
std::array<int, blur_model::passes> boxHalfWidthsForGauss(qreal sigma);

// The variance, in pixels², that three boxes of these half-widths add up to.
qreal boxesVariance(const std::array<int, blur_model::passes>& halfWidths);

// How many pixels a blur of this radius (in points) at this device pixel ratio spreads beyond the shape.
int blurSpreadPixels(qreal radius, qreal devicePixelRatio);

// What lies beyond the image's edge while blurring: nothing (content near an edge fades out, right for
// shadows and layers) or the edge pixel repeated (right for a full-bleed picture, whose edges must not
// darken).
enum class BlurEdge { transparent, extend };

// Blurs in place. Works on Format_ARGB32_Premultiplied (all four channels) and Format_Alpha8; other formats
// are converted to premultiplied ARGB first.
void blurImage(QImage& image, qreal sigmaPixels, BlurEdge edge = BlurEdge::transparent);
