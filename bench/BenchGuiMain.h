#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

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
