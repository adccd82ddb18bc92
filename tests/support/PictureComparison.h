#pragma once

// Comparing pictures: how far two images of one size differ, and a picture averaged down to fewer pixels (the
// same drawing made at a higher pixel ratio, to stand for what a lower ratio should show).

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace picturetest {

// How far two images differ: the largest channel difference and the share of pixels differing by more than a
// tolerance.
struct Difference
{
    int largest = 0;
    double share = 0;
    double mean = 0;
};

inline Difference difference(const QImage& a, const QImage& b, int tolerance)
{
    Difference result;
    qint64 over = 0;
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                          std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
            result.largest = std::max(result.largest, d);
            total += d;
            over += d > tolerance ? 1 : 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    result.share = over / pixels;
    result.mean = total / pixels;
    return result;
}

// How many pixels of one image match no pixel of the other at the same place or one pixel away (within a
// tolerance).
inline int pixelsUnmatchedWithinOnePixel(const QImage& a, const QImage& b, int tolerance)
{
    const auto near = [tolerance](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(q)) <= tolerance && std::abs(qAlpha(p) - qAlpha(q)) <= tolerance;
    };
    int unmatched = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            bool matched = false;
            for (int by = std::max(0, y - 1); by <= std::min(b.height() - 1, y + 1) && !matched; ++by) {
                const auto* other = reinterpret_cast<const QRgb*>(b.constScanLine(by));
                for (int bx = std::max(0, x - 1); bx <= std::min(b.width() - 1, x + 1) && !matched; ++bx)
                    matched = near(line[x], other[bx]);
            }
            unmatched += matched ? 0 : 1;
        }
    }
    return unmatched;
}

// Each block of factor × factor pixels averaged into one (premultiplied ARGB).
inline QImage averagedDown(const QImage& image, int factor)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.width() / factor, source.height() / factor, QImage::Format_ARGB32_Premultiplied);
    const int count = factor * factor;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y * factor + dy));
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = row[x * factor + dx];
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    a += qAlpha(p);
                }
            }
            line[x] = qRgba((r + count / 2) / count, (g + count / 2) / count, (b + count / 2) / count,
                            (a + count / 2) / count);
        }
    }
    return out;
}

} // namespace picturetest
