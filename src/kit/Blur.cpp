#include "kit/Blur.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

std::array<int, blur_model::passes> boxHalfWidthsForGauss(qreal sigma)
{
    std::array<int, blur_model::passes> halves{};
    if (sigma <= 0)
        return halves;
    constexpr int n = blur_model::passes;
    // The widest odd box below the ideal width, and how many passes take it rather than the next odd width
    // up, chosen so the summed variance (w² − 1) / 12 per pass comes closest to σ².
    const double variance = double(sigma) * sigma;
    const double idealWidth = std::sqrt(12 * variance / n + 1);
    int lower = int(std::floor(idealWidth));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double idealLowerCount =
        (12 * variance - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4);
    const int lowerCount = std::clamp(int(std::lround(idealLowerCount)), 0, n);
    for (int i = 0; i < n; ++i)
        halves[size_t(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return halves;
}

qreal boxesVariance(const std::array<int, blur_model::passes>& halfWidths)
{
    qreal variance = 0;
    for (int half : halfWidths) {
        const qreal width = 2 * half + 1;
        variance += (width * width - 1) / 12;
    }
    return variance;
}

int blurSpreadPixels(qreal radius, qreal devicePixelRatio)
{
    if (radius <= 0)
        return 0;
    return int(
        std::ceil(radius * blur_model::sigmaPerRadius * blur_model::spreadPerSigma * devicePixelRatio));
}

namespace {

// Divides a box's sum by its width through a multiplication that stays in 32 bits: a sum is at most 255 ·
// width, so sum · ⌊2²⁴ / width⌋ stays below 2³².
struct Divider
{
    uint32_t multiplier;
    explicit Divider(int width) : multiplier(uint32_t((uint32_t(1) << 24) / uint32_t(width))) {}
    uint8_t operator()(uint32_t sum) const { return uint8_t((sum * multiplier + (uint32_t(1) << 23)) >> 24); }
};

// One horizontal box pass over a line of `length` pixels of `Channels` bytes, from `in` to `out`.
template <int Channels> void boxLine(const uint8_t* in, uint8_t* out, int length, int half, BlurEdge edge)
{
    const Divider divide(2 * half + 1);
    const bool extend = edge == BlurEdge::extend;
    const uint8_t* first = in;
    const uint8_t* last = in + ptrdiff_t(length - 1) * Channels;
    auto pixel = [&](int i) -> const uint8_t* {
        if (i < 0)
            return extend ? first : nullptr;
        if (i >= length)
            return extend ? last : nullptr;
        return in + ptrdiff_t(i) * Channels;
    };
    uint32_t sums[Channels] = {};
    for (int i = -half; i <= half; ++i) {
        if (const uint8_t* p = pixel(i))
            for (int c = 0; c < Channels; ++c)
                sums[c] += p[c];
    }
    // Near the ends the window reaches past the line; in between it never does, and that loop has no tests.
    auto careful = [&](int i) {
        uint8_t* o = out + ptrdiff_t(i) * Channels;
        for (int c = 0; c < Channels; ++c)
            o[c] = divide(sums[c]);
        const uint8_t* add = pixel(i + half + 1);
        const uint8_t* remove = pixel(i - half);
        for (int c = 0; c < Channels; ++c)
            sums[c] += (add ? add[c] : 0u) - (remove ? remove[c] : 0u);
    };
    const int middleBegin = std::min(half, length);
    const int middleEnd = std::max(middleBegin, length - half - 1);
    for (int i = 0; i < middleBegin; ++i)
        careful(i);
    for (int i = middleBegin; i < middleEnd; ++i) {
        uint8_t* o = out + ptrdiff_t(i) * Channels;
        const uint8_t* add = in + ptrdiff_t(i + half + 1) * Channels;
        const uint8_t* remove = in + ptrdiff_t(i - half) * Channels;
        // Unrolled, the channel sums stay in registers instead of making a chain through memory.
#pragma GCC unroll 4
        for (int c = 0; c < Channels; ++c) {
            o[c] = divide(sums[c]);
            sums[c] += uint32_t(add[c]) - uint32_t(remove[c]);
        }
    }
    for (int i = middleEnd; i < length; ++i)
        careful(i);
}

// Vertical box pass in place, over whole rows at once so memory is read row by row rather than down columns
// (the inner loops run over contiguous bytes and vectorise). A row is overwritten before the sum is done with
// it, so the last half + 1 original rows wait in a small ring.
void boxColumns(QImage& image, int rowBytes, int half, BlurEdge edge)
{
    const int height = image.height();
    const Divider divide(2 * half + 1);
    const size_t bytes = size_t(rowBytes);
    std::vector<uint32_t> sums(bytes, 0);
    uint32_t* sum = sums.data();
    const int ringRows = half + 1;
    std::vector<uint8_t> ring(size_t(ringRows) * bytes);
    // The edge rows as they were, for the extended edge.
    const std::vector<uint8_t> firstRow(image.constScanLine(0), image.constScanLine(0) + bytes);
    const std::vector<uint8_t> lastRow(image.constScanLine(height - 1),
                                       image.constScanLine(height - 1) + bytes);
    const bool extend = edge == BlurEdge::extend;

    // Rows ahead of the writing position are still original.
    auto ahead = [&](int y) -> const uint8_t* {
        if (y >= height)
            return extend ? lastRow.data() : nullptr;
        return image.constScanLine(y);
    };
    // Rows behind it were saved in the ring before being overwritten.
    auto behind = [&](int y) -> const uint8_t* {
        if (y < 0)
            return extend ? firstRow.data() : nullptr;
        return ring.data() + size_t(y % ringRows) * bytes;
    };

    for (int y = -half; y <= half; ++y) {
        const uint8_t* p = y < 0 ? behind(y) : ahead(y);
        if (p)
            for (size_t i = 0; i < bytes; ++i)
                sum[i] += p[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.scanLine(y);
        std::memcpy(ring.data() + size_t(y % ringRows) * bytes, row, bytes);
        for (size_t i = 0; i < bytes; ++i)
            row[i] = divide(sum[i]);
        const uint8_t* add = ahead(y + half + 1);
        const uint8_t* remove = behind(y - half);
        if (add && remove) {
            for (size_t i = 0; i < bytes; ++i)
                sum[i] = sum[i] + add[i] - remove[i];
        } else if (add) {
            for (size_t i = 0; i < bytes; ++i)
                sum[i] += add[i];
        } else if (remove) {
            for (size_t i = 0; i < bytes; ++i)
                sum[i] -= remove[i];
        }
    }
}

template <int Channels>
void blurChannels(QImage& image, const std::array<int, blur_model::passes>& halves, BlurEdge edge)
{
    const int width = image.width();
    const int height = image.height();
    std::vector<uint8_t> line(size_t(width) * Channels);
    for (int y = 0; y < height; ++y) {
        uint8_t* data = image.scanLine(y);
        for (int half : halves) {
            if (half == 0)
                continue;
            std::memcpy(line.data(), data, line.size());
            boxLine<Channels>(line.data(), data, width, half, edge);
        }
    }
    for (int half : halves)
        if (half != 0)
            boxColumns(image, width * Channels, half, edge);
}

} // namespace

void blurImage(QImage& image, qreal sigmaPixels, BlurEdge edge)
{
    if (image.isNull() || sigmaPixels <= 0)
        return;
    if (image.format() != QImage::Format_Alpha8 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = image.devicePixelRatio();
    const auto halves = boxHalfWidthsForGauss(sigmaPixels);
    if (image.format() == QImage::Format_Alpha8)
        blurChannels<1>(image, halves, edge);
    else
        blurChannels<4>(image, halves, edge);
    image.setDevicePixelRatio(dpr);
}

namespace {

// What reducing by k and sampling back up spread a picture by, in device pixels² (see reducedBlurSigma).
qreal reducingVariance(int reduction)
{
    return reduction * reduction / 4.0;
}

} // namespace

int blurReduction(qreal sigmaPixels)
{
    if (!(sigmaPixels >= blur_model::halvedFromSigma))
        return 1;
    const qreal whole = boxesVariance(boxHalfWidthsForGauss(sigmaPixels));
    int chosen = 2;
    for (int k = 4; k <= blur_model::largestReduction && sigmaPixels >= k * blur_model::finestWorkedSigma;
         k *= 2) {
        const qreal worked = boxesVariance(boxHalfWidthsForGauss(reducedBlurSigma(sigmaPixels, k)));
        const qreal spread = k * k * worked + reducingVariance(k);
        if (std::abs(spread - whole) <= blur_model::reducedVarianceTolerance * whole)
            chosen = k;
    }
    return chosen;
}

qreal reducedBlurSigma(qreal sigmaPixels, int reduction)
{
    if (reduction <= 1)
        return sigmaPixels;
    // Reducing adds (k² − 1) / 12 device pixels² of variance and bilinear sampling k² / 6 + 1 / 12 on
    // average over where a device pixel falls between worked ones: k² / 4 in all.
    const qreal whole = boxesVariance(boxHalfWidthsForGauss(sigmaPixels));
    const qreal worked = (whole - reducingVariance(reduction)) / (reduction * reduction);
    return std::sqrt(std::max(worked, 0.0));
}

QImage reducedImage(const QImage& image, int reduction, QImage::Format format)
{
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width(), height = source.height();
    const int k = std::max(1, reduction);
    const bool alphaOnly = format == QImage::Format_Alpha8;
    QImage out((width + k - 1) / k + 2, (height + k - 1) / k + 2,
               alphaOnly ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    if (k == 1) {
        // Pixel for pixel: only the border is added.
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            uchar* row = out.scanLine(y + 1);
            if (alphaOnly) {
                for (int x = 0; x < width; ++x)
                    row[x + 1] = uchar(qAlpha(line[x]));
            } else {
                std::memcpy(row + sizeof(QRgb), line, size_t(width) * sizeof(QRgb));
            }
        }
        return out;
    }
    // Powers of two: shifts find the worked column and divide by the area.
    const int shift = std::countr_zero(uint(k));
    const int areaShift = 2 * shift;
    const uint half = (1u << areaShift) / 2;
    const int columns = out.width() - 2;
    std::vector<uint32_t> sums(size_t(columns) * (alphaOnly ? 1 : 4));
    for (int top = 0; top < height; top += k) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = top; y < std::min(top + k, height); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const size_t column = size_t(x >> shift);
                if (alphaOnly) {
                    sums[column] += uint(qAlpha(line[x]));
                } else {
                    uint32_t* sum = &sums[column * 4];
                    sum[0] += uint(qRed(line[x]));
                    sum[1] += uint(qGreen(line[x]));
                    sum[2] += uint(qBlue(line[x]));
                    sum[3] += uint(qAlpha(line[x]));
                }
            }
        }
        uchar* row = out.scanLine(top / k + 1);
        for (int column = 0; column < columns; ++column) {
            if (alphaOnly) {
                row[column + 1] = uchar((sums[size_t(column)] + half) >> areaShift);
            } else {
                const uint32_t* sum = &sums[size_t(column) * 4];
                reinterpret_cast<QRgb*>(row)[column + 1] =
                    qRgba(int((sum[0] + half) >> areaShift), int((sum[1] + half) >> areaShift),
                          int((sum[2] + half) >> areaShift), int((sum[3] + half) >> areaShift));
            }
        }
    }
    return out;
}

ReducedImageSampler::ReducedImageSampler(const QImage& reduced, int reduction, int firstColumn, int columns)
    : m_reduced(reduced), m_reduction(std::max(1, reduction)), m_steps(uint(2 * m_reduction)),
      m_columns(size_t(std::max(0, columns)))
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i] = place(firstColumn + int(i), reduced.width());
}

ReducedImageSampler::Place ReducedImageSampler::place(int devicePixel, int count) const
{
    // In 1 / (2k) of a reduced pixel from the border pixel's centre: a device pixel's centre x + ½ lies at
    // (x + ½) / k − ½ reduced pixels from the first inner pixel's centre, which is one from the border's.
    const int position = 2 * devicePixel + 1 + m_reduction;
    const int last = count - 1;
    if (position < 0)
        return {0, std::min(1, last), 0};
    const int index = position / int(m_steps);
    if (index >= last)
        return {std::max(0, last - 1), last, m_steps};
    return {index, index + 1, uint(position % int(m_steps))};
}

template <typename Pixel, typename Mix> void ReducedImageSampler::row(int y, Pixel* out, Mix mix) const
{
    const Place row = place(y, m_reduced.height());
    const auto* upper = reinterpret_cast<const Pixel*>(m_reduced.constScanLine(row.index));
    const auto* lower = reinterpret_cast<const Pixel*>(m_reduced.constScanLine(row.next));
    const uint steps = m_steps, wy = row.weight;
    if (m_reduction == 1) {
        // Pixel for pixel: each device pixel is one reduced pixel (or the clear border past the edges).
        const Pixel* line = wy == 0 ? upper : lower;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const auto [x, next, wx] = m_columns[i];
            out[i] = wx == 0 ? line[x] : line[next];
        }
        return;
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const auto [x, next, wx] = m_columns[i];
        const Pixel a = upper[x], b = upper[next], c = lower[x], d = lower[next];
        // Clear all round (most of a shadow's far reach): clear.
        if ((a | b | c | d) == 0) {
            out[i] = 0;
            continue;
        }
        out[i] = mix(a, b, c, d, (steps - wx) * (steps - wy), wx * (steps - wy), (steps - wx) * wy, wx * wy);
    }
}

void ReducedImageSampler::alphaRow(int y, uchar* out) const
{
    // The weights add up to (2k)², a power of two.
    const int shift = 2 * std::countr_zero(m_steps);
    const uint half = (1u << shift) / 2;
    row(y, out, [shift, half](uint a, uint b, uint c, uint d, uint wa, uint wb, uint wc, uint wd) {
        return uchar((a * wa + b * wb + c * wc + d * wd + half) >> shift);
    });
}

void ReducedImageSampler::argbRow(int y, QRgb* out) const
{
    const int shift = 2 * std::countr_zero(m_steps);
    const uint half = (1u << shift) / 2;
    row(y, out, [shift, half](QRgb a, QRgb b, QRgb c, QRgb d, uint wa, uint wb, uint wc, uint wd) {
        const auto channel = [&](int at) {
            const uint sum = ((a >> at) & 0xff) * wa + ((b >> at) & 0xff) * wb + ((c >> at) & 0xff) * wc +
                             ((d >> at) & 0xff) * wd;
            return (sum + half) >> shift;
        };
        return QRgb((channel(24) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0));
    });
}

void blurImageByRule(QImage& image, qreal sigmaPixels)
{
    if (image.isNull() || sigmaPixels <= 0)
        return;
    const int reduction = blurReduction(sigmaPixels);
    if (reduction == 1) {
        blurImage(image, sigmaPixels);
        return;
    }
    const bool alphaOnly = image.format() == QImage::Format_Alpha8;
    if (!alphaOnly && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage reduced = reducedImage(image, reduction, image.format());
    blurImage(reduced, reducedBlurSigma(sigmaPixels, reduction));
    const ReducedImageSampler sampler(reduced, reduction, 0, image.width());
    for (int y = 0; y < image.height(); ++y) {
        if (alphaOnly)
            sampler.alphaRow(y, image.scanLine(y));
        else
            sampler.argbRow(y, reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
}
