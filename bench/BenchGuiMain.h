#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

// The main of a drawing benchmark: a GUI application for fonts and images, offscreen unless told otherwise so
// it runs without a display.
inline int runDrawingBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
