#pragma once

#include "ArtifactFolder.h"

#include "kit/FrameClock.h"
#include "platform/SystemAppearance.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <functional>

// Shared helpers of the drawing tests: offscreen canvases, pixel probes and the folder for pictures to look
// at.
namespace kittest {

inline QString artifactDir()
{
    return artifactFolder(QStringLiteral("kit"));
}

inline QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The rows of a test that runs once in each look, with a column "scheme".
inline void addSchemeRows()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("light") << ColorScheme::light;
    QTest::newRow("dark") << ColorScheme::dark;
}

// The rows of a picture test drawn at 1x and 2x in each look, with columns "ratio" and "scheme".
inline void addRatioAndSchemeRows()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<ColorScheme>("scheme");
    for (const qreal ratio : {1.0, 2.0})
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
            QTest::addRow("%gx %s", ratio, scheme == ColorScheme::light ? "light" : "dark")
                << ratio << scheme;
}

inline bool saveArtifact(const QImage& image, const QString& name)
{
    return image.save(artifactDir() + QLatin1Char('/') + name);
}

// A transparent (or filled) canvas of a logical size at a device pixel ratio, drawn by `draw`.
inline QImage render(QSize logicalSize, qreal dpr, const std::function<void(QPainter&)>& draw,
                     const QColor& background = Qt::transparent)
{
    QImage image(QSize(int(std::ceil(logicalSize.width() * dpr)), int(std::ceil(logicalSize.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    draw(painter);
    painter.end();
    return image;
}

// A widget and its children alone, on transparency (grab() would paint the window's background under it).
inline QImage renderAlone(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The colour at a logical point of an image with a device pixel ratio.
inline QColor pixelAt(const QImage& image, QPointF logical)
{
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * dpr), int(logical.y() * dpr));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QString describe(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// `top` composited over an opaque `bottom`.
inline QColor over(const QColor& top, const QColor& bottom)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// How many pixels of a logical rectangle are close to a colour.
inline int countNear(const QImage& image, const QRectF& logical, const QColor& color, int tolerance)
{
    const qreal dpr = image.devicePixelRatio();
    const QRect pixels = QRectF(logical.topLeft() * dpr, logical.size() * dpr).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance))
                ++count;
    return count;
}

// The device-pixel rectangle of everything with alpha above a threshold.
inline QRect inkBounds(const QImage& image, int alphaThreshold = 8)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > alphaThreshold)
                bounds = bounds.united(QRect(x, y, 1, 1));
    return bounds;
}

// Sum of alpha over the image, in units of fully opaque pixels.
inline double coverage(const QImage& image)
{
    double total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            total += qAlpha(image.pixel(x, y)) / 255.0;
    return total;
}

// A frame clock whose time the test sets, with no real timer behind its frames.
struct ManualClock
{
    double time = 0;
    FrameClock clock;

    ManualClock()
    {
        clock.setTimeSource([this] { return time; });
        clock.setManual(true);
    }
    // One frame, dt seconds after the last.
    void frame(double dt)
    {
        time += dt;
        clock.advance();
    }
    // Frames at 60 per second for a while.
    void run(double seconds, double dt = 1.0 / 60)
    {
        for (double t = 0; t < seconds; t += dt)
            frame(dt);
    }
};

} // namespace kittest

#define KIT_COMPARE_COLOR(actual, expected, tolerance)                                                       \
    do {                                                                                                     \
        const QColor kitActual = (actual);                                                                   \
        const QColor kitExpected = (expected);                                                               \
        if (!kittest::near(kitActual, kitExpected, (tolerance)))                                             \
            QFAIL(qPrintable(QStringLiteral("colour %1, expected %2")                                        \
                                 .arg(kittest::describe(kitActual), kittest::describe(kitExpected))));       \
    } while (false)
