#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>

#include <benchmark/benchmark.h>

// An image to draw `size` points into at 2 device pixels a point, filled with the popover's light background.
inline QImage canvas(const QSize& size)
{
    constexpr qreal retina = 2;
    QImage image(size * retina, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(retina);
    image.fill(QColor(0xFBF7F8));
    return image;
}

// The main of a drawing benchmark: an application for fonts, images and widgets, offscreen unless told
// otherwise so it runs without a display.
inline int runDrawingBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
