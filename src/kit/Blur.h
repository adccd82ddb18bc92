#pragma once

#include <QImage>

#include <array>
#include <vector>

// Gaussian-like blurs on images, done as three running-sum box passes each way (linear time in the radius).

namespace blur_model {
// A shadow or blur "radius" in points is twice the standard deviation of the Gaussian it stands for.
inline constexpr qreal sigmaPerRadius = 0.5;
// Three boxes approach a Gaussian closely enough to be indistinguishable on screen.
inline constexpr int passes = 3;
// How far a blur of standard deviation σ visibly spreads (beyond it less than 1/255 remains).
inline constexpr qreal spreadPerSigma = 3.0;
// A blur of this deviation in device pixels or more is worked out on half the pixels each way, or fewer: it
// varies so slowly from pixel to pixel that sampling it back up bilinearly stays within a level or two of an
// opaque colour of the blur worked whole.
inline constexpr qreal halvedFromSigma = 4.0;
// On fewer pixels than half, the narrowest deviation in worked pixels a blur is worked out at.
inline constexpr qreal finestWorkedSigma = 3.0;
// How far, as a share of its variance, a blur worked out on fewer pixels may spread unlike the blur worked
// whole. The boxes' whole widths come in steps, coarse on few pixels: this keeps the two within three levels
// of an opaque colour of each other.
inline constexpr qreal reducedVarianceTolerance = 0.025;
// The most device pixels each way one worked pixel stands for (the sampling's weights stay in 32 bits).
inline constexpr int largestReduction = 64;
} // namespace blur_model

// The box half-widths (a box spans 2h + 1 pixels) whose three passes together have the variance of a Gaussian
// of standard deviation `sigma` pixels.
std::array<int, blur_model::passes> boxHalfWidthsForGauss(qreal sigma);

// The variance, in pixels², that three boxes of these half-widths add up to.
qreal boxesVariance(const std::array<int, blur_model::passes>& halfWidths);

// How many pixels a blur of this radius (in points) at this device pixel ratio spreads beyond the shape.
int blurSpreadPixels(qreal radius, qreal devicePixelRatio);

// The one blur rule: every blur the drawings make (a shape's shadow, the shadow added under an image, a
// glow, a blurred layer) is worked out on fewer pixels once it is wide enough not to show it: each worked
// pixel stands for `blurReduction(σ)` device pixels each way. Below halvedFromSigma the blur is worked out
// whole (1); from there on half the pixels each way (2), or the largest power of two fewer that leaves it
// finestWorkedSigma worked pixels wide and spreads it within reducedVarianceTolerance of the whole blur
// (boxesVariance): the boxes' whole widths come in steps, coarse on few pixels, and only some reductions
// land near the whole blur.
int blurReduction(qreal sigmaPixels);

// The deviation, in worked pixels, to blur the reduced pixels by: reducing (each worked pixel the mean of
// the pixels it stands for) and sampling back up (bilinearly) spread the picture too, by about a quarter of
// a worked pixel's width squared in variance, so the blur itself adds only the rest of what the whole blur's
// boxes spread.
qreal reducedBlurSigma(qreal sigmaPixels, int reduction);

// An image worked out on fewer pixels (`reduction` a power of two, as blurReduction gives): each pixel the
// mean of `reduction` × `reduction` of the image's (the
// missing ones past its right and bottom edges clear), inside a clear border of one pixel all round for the
// sampling back up. Format_Alpha8 keeps only the image's alpha; otherwise premultiplied ARGB.
QImage reducedImage(const QImage& image, int reduction, QImage::Format format);

// Samples a reduced image (reducedImage's layout: a clear border of one, `reduction` device pixels each way
// a pixel) back up at device pixels, bilinearly: a device pixel's centre lies between the centres of the four
// nearest reduced pixels, which weigh by how near they are.
class ReducedImageSampler
{
public:
    // For the device columns firstColumn .. firstColumn + columns - 1 (which may lie outside the reduced
    // image's reach: they sample as clear).
    ReducedImageSampler(const QImage& reduced, int reduction, int firstColumn, int columns);
    // One device row of a reduced Format_Alpha8 image.
    void alphaRow(int y, uchar* out) const;
    // One device row of a reduced premultiplied ARGB image.
    void argbRow(int y, QRgb* out) const;

private:
    // Where a device pixel lies between reduced pixels on one axis: the index before it (in the image, border
    // included), the one after it, and the after one's weight, in 1 / (2 · reduction).
    struct Place
    {
        int index;
        int next;
        uint weight;
    };
    Place place(int devicePixel, int count) const;
    // One device row: each pixel `mix` of the four nearest reduced ones and their weights.
    template <typename Pixel, typename Mix> void row(int y, Pixel* out, Mix mix) const;

    const QImage& m_reduced;
    int m_reduction;
    uint m_steps; // 2 · reduction: the weights' denominator on each axis
    std::vector<Place> m_columns;
};

// Blurs in place by the one blur rule: worked out on blurReduction's fewer pixels when the blur is wide, and
// sampled back up. What lies beyond the image's edge is clear. Keeps the image's format when it is
// Format_ARGB32_Premultiplied or Format_Alpha8, and its device pixel ratio.
void blurImageByRule(QImage& image, qreal sigmaPixels);

// What lies beyond the image's edge while blurring: nothing (content near an edge fades out, right for
// shadows and layers) or the edge pixel repeated (right for a full-bleed picture, whose edges must not
// darken).
enum class BlurEdge { transparent, extend };

// Blurs in place, worked out whole (the reference the rule is held to; drawings use blurImageByRule). Works
// on Format_ARGB32_Premultiplied (all four channels) and Format_Alpha8; other formats are converted to
// premultiplied ARGB first.
void blurImage(QImage& image, qreal sigmaPixels, BlurEdge edge = BlurEdge::transparent);
