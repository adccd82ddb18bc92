#include "scenes/ZuvballResample.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The image is turned in two passes of one-dimensional interpolation per device row: first each source column
// is sampled at the height where it crosses the row (for a fixed device row that height is exactly linear in
// the column, whatever the perspective), then the row so gathered is sampled at each device pixel's source
// column. The machine turns by a few degrees at most, so within a short run of pixels the source moves by
// whole pixels and one weight serves the whole run: the runs are interpolated together.

namespace {

// Zero pixels on either side of the gathered row, so a run at the source's edge reads transparency.
constexpr int pad = 8;
// Source columns are stepped in 16.16 fixed point, exact every `span` pixels and linear between: the
// perspective bends a row by far less than 1/256 of a pixel over so short a run.
constexpr int span = 16;
constexpr double fixedOne = 65536;

// a × (256 − t) + b × t over 256 on each 8-bit channel, rounded; t from 0 to 256.
inline quint32 mix(quint32 a, quint32 b, quint32 t)
{
    const quint32 s = 256 - t;
    const quint32 redBlue =
        (((a & 0x00ff00ffu) * s + (b & 0x00ff00ffu) * t + 0x00800080u) >> 8) & 0x00ff00ffu;
    const quint32 alphaGreen =
        (((a >> 8) & 0x00ff00ffu) * s + ((b >> 8) & 0x00ff00ffu) * t + 0x00800080u) & 0xff00ff00u;
    return redBlue | alphaGreen;
}

// How many pixels share one weight: over a run this short the machine's few degrees of turn move the source
// by a twentieth of a pixel at most.
constexpr int run = 8;

using Bytes = quint8 __attribute__((vector_size(4 * run)));
using Words = quint16 __attribute__((vector_size(8 * run)));

// A run of pixels of `a` and `b` mixed by the same weight, as mix() does one. Written as plain vectors, the
// compiler makes the widest instructions the processor has of it.
inline void mixRun(const quint32* a, const quint32* b, quint32 t, quint32* out)
{
    Bytes pixelsA;
    Bytes pixelsB;
    std::memcpy(&pixelsA, a, sizeof pixelsA);
    std::memcpy(&pixelsB, b, sizeof pixelsB);
    // Each channel times its weight fits 16 bits (255 × 256), and so does the sum, as the weights add to 256.
    const Words sum = __builtin_convertvector(pixelsA, Words) * quint16(256 - t) +
                      __builtin_convertvector(pixelsB, Words) * quint16(t) + quint16(128);
    const Bytes mixed = __builtin_convertvector(sum >> 8, Bytes);
    std::memcpy(out, &mixed, sizeof mixed);
}

// A position in 16.16 fixed point, rounded down; kept within ±2^20 pixels (far outside any source), where the
// arithmetic stays exact.
inline qint64 toFixed(double position)
{
    constexpr double limit = 1 << 20;
    // A position that is no number (a pixel the map sends to infinity) reads as far outside.
    const double scaled = (std::isnan(position) ? -limit : std::clamp(position, -limit, limit)) * fixedOne;
    const auto whole = qint64(scaled);
    return whole > scaled ? whole - 1 : whole;
}

} // namespace

QRect zuvballResampledBounds(const QSize& source, const QTransform& map)
{
    const QRectF rect(QPointF(0, 0), QSizeF(source));
    // Every corner in front of the eye (a positive w), or the mapped polygon is meaningless.
    for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        const double w = map.m13() * corner.x() + map.m23() * corner.y() + map.m33();
        if (!(w > 0))
            return {};
    }
    const QRectF mapped = map.map(QPolygonF(rect)).boundingRect();
    if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.right()) || !std::isfinite(mapped.top()) ||
        !std::isfinite(mapped.bottom()))
        return {};
    return QRect(QPoint(int(std::floor(mapped.left())), int(std::floor(mapped.top()))),
                 QPoint(int(std::ceil(mapped.right())) - 1, int(std::ceil(mapped.bottom())) - 1));
}

// Made for the processors with the widest vectors too, picked when the program loads (not under the thread
// sanitizer, whose runtime is not yet up when the loader picks).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void
zuvballResample(const QImage& source, const QTransform& map, QImage& target, const QPoint& origin)
{
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    bool invertible = false;
    const QTransform inverse = map.inverted(&invertible);
    // The row gathered from the source's columns, with transparent margins; and a transparent source row.
    std::vector<quint32> gathered(size_t(sourceWidth + 2 * pad), 0u);
    quint32* const row = gathered.data() + pad;
    const std::vector<quint32> clearRow(size_t(sourceWidth), 0u);
    const uchar* const sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const auto sourceRow = [&](qint64 y) {
        return y >= 0 && y < sourceHeight ? reinterpret_cast<const quint32*>(sourceBits + y * sourceStride)
                                          : clearRow.data();
    };
    const int width = target.width();

    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(target.scanLine(y));
        const double deviceY = origin.y() + y + 0.5;
        // Where source column u's centre crosses this row: map(u, v).y = deviceY, linear in u.
        const double across = deviceY * map.m23() - map.m22();
        if (!invertible || sourceWidth == 0 || sourceHeight == 0 || !(std::abs(across) > 1e-12)) {
            std::fill(line, line + width, 0u);
            continue;
        }
        const double slope = (map.m12() - deviceY * map.m13()) / across;
        const double offset = (map.dy() - deviceY * map.m33()) / across;
        // Source height in pixel-centre units (pixel centres on whole numbers) at column centre u + 0.5.
        const auto heightAt = [&](double u) { return slope * (u + 0.5) + offset - 0.5; };

        // First pass: the source's columns gathered along the row, a run at a time at its middle's height.
        constexpr double middle = (run - 1) / 2.0;
        const int runs = std::max(1, sourceWidth / run);
        const qint64 start = toFixed(heightAt(middle));
        const qint64 perRun = (toFixed(heightAt(middle + run * runs)) - start) / runs;
        int x = 0;
        for (qint64 at = start; x + run <= sourceWidth; x += run, at += perRun) {
            const qint64 top = at >> 16;
            mixRun(sourceRow(top) + x, sourceRow(top + 1) + x, quint32((at >> 8) & 0xff), row + x);
        }
        for (; x < sourceWidth; ++x) {
            const qint64 at = toFixed(heightAt(x));
            const qint64 top = at >> 16;
            row[x] = mix(sourceRow(top)[x], sourceRow(top + 1)[x], quint32((at >> 8) & 0xff));
        }

        // Second pass: each device pixel's source column, exact every `span` pixels, and at every pixel of a
        // span whose depth changes by more than 0.4 % (near the horizon of a steep perspective): below that,
        // a straight line between the span's ends strays by less than 1/256 pixel within 1000 pixels of the
        // source's origin.
        const auto depthAt = [&](int deviceColumn) {
            const double deviceX = origin.x() + deviceColumn + 0.5;
            return inverse.m13() * deviceX + inverse.m23() * deviceY + inverse.m33();
        };
        const auto columnAt = [&](int deviceColumn) {
            const double deviceX = origin.x() + deviceColumn + 0.5;
            const double w = depthAt(deviceColumn);
            const double u = (inverse.m11() * deviceX + inverse.m21() * deviceY + inverse.dx()) / w - 0.5;
            return toFixed(u);
        };
        const auto pixelAt = [&](qint64 column) {
            const qint64 left = column >> 16;
            const auto tap = [&](qint64 k) { return k >= -pad && k < sourceWidth + pad ? row[k] : 0u; };
            return mix(tap(left), tap(left + 1), quint32((column >> 8) & 0xff));
        };
        qint64 column = columnAt(0);
        for (int from = 0; from < width; from += span) {
            const int count = std::min(span, width - from);
            const qint64 end = columnAt(from + count);
            const double nearDepth = depthAt(from);
            const double farDepth = depthAt(from + count);
            if (!(nearDepth > 0) || !(farDepth > 0) ||
                std::abs(farDepth - nearDepth) > 4e-3 * std::min(nearDepth, farDepth)) {
                // A pixel whose source lies behind the eye shows nothing.
                for (int i = 0; i < count; ++i)
                    line[from + i] = depthAt(from + i) > 0 ? pixelAt(columnAt(from + i)) : 0u;
                column = end;
                continue;
            }
            const qint64 step = (end - column) / count;
            int i = 0;
            for (; i + run <= count; i += run) {
                const qint64 first = column >> 16;
                const qint64 last = (column + (run - 1) * step) >> 16;
                if (last == first + run - 1 && first >= -pad && last + 1 < sourceWidth + pad) {
                    // One whole pixel apart each: one weight, the fraction the run's middle pixels share on
                    // average (every pixel's tap is one further than the last, its fraction a little off).
                    const qint64 shared = column + (run - 1) * (step - qint64(fixedOne)) / 2;
                    mixRun(row + first, row + first + 1, quint32((shared >> 8) & 0xff), line + from + i);
                    column += run * step;
                } else {
                    for (int k = 0; k < run; ++k, column += step)
                        line[from + i + k] = pixelAt(column);
                }
            }
            for (; i < count; ++i, column += step)
                line[from + i] = pixelAt(column);
            column = end;
        }
    }
}
