#include "kit/Blur.h"

#include <algorithm>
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
