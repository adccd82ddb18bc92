// The popover's wallpaper behind one frame (390 × 570 points at 2 device pixels a point): copied from the
// warm cache for each design, as every popover frame does, and drawn afresh, as after a change of choice,
// look or photo.
#include "BenchGuiMain.h"

#include "kit/ImageCache.h"
#include "kit/WallpaperBackground.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr QSize popover(390, 570);
constexpr qreal retina = 2;

// A photo as the store keeps it: opaque, 1600 pixels on the longer side.
QImage storedPhoto()
{
    QImage photo(QSize(1600, 1200), QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 1600, 1200);
    sky.setColorAt(0, QColor(0x2B, 0x3A, 0x78));
    sky.setColorAt(1, QColor(0xF0, 0x8A, 0x5D));
    p.fillRect(photo.rect(), sky);
    return photo;
}

ZuvWallpaperBackground background(int choice)
{
    const auto selection = WallpaperChoice(choice);
    return popoverWallpaper(selection, selection == WallpaperChoice::photo ? storedPhoto() : QImage());
}

// The window's backing store: premultiplied ARGB at the screen's device pixel ratio.
QImage frameTarget()
{
    QImage target(popover * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    target.fill(Qt::transparent);
    return target;
}

void BM_WallpaperFrameWarm(benchmark::State& state)
{
    const ZuvWallpaperBackground wallpaper = background(int(state.range(0)));
    QImage target = frameTarget();
    QPainter p(&target);
    const QRectF rect(QPointF(), popover);
    paintWallpaperBackground(p, rect, wallpaper, ColorScheme::dark); // warms the cache
    for (auto _ : state) {
        paintWallpaperBackground(p, rect, wallpaper, ColorScheme::dark);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(json::rawValue(wallpaper.selection).toStdString());
}
BENCHMARK(BM_WallpaperFrameWarm)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_WallpaperFrameCold(benchmark::State& state)
{
    const ZuvWallpaperBackground wallpaper = background(int(state.range(0)));
    for (auto _ : state) {
        const QImage image = renderWallpaperBackground(wallpaper, popover, retina, ColorScheme::dark);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(json::rawValue(wallpaper.selection).toStdString());
}
BENCHMARK(BM_WallpaperFrameCold)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The motifs alone, stamped (as drawn) and each drawn in place, onto the backing store.
void BM_WallpaperPattern(benchmark::State& state)
{
    QImage target = frameTarget();
    QPainter p(&target);
    const auto drawing = PatternDrawing(state.range(0));
    for (auto _ : state)
        paintWallpaperPattern(p, WallpaperChoice::sillyKittens, popover, drawing);
    state.SetLabel(drawing == PatternDrawing::stamped ? "stamped" : "in place");
}
BENCHMARK(BM_WallpaperPattern)
    ->Arg(int(PatternDrawing::stamped))
    ->Arg(int(PatternDrawing::direct))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
