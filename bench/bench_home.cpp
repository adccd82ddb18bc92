// The home section drawn at 2 device pixels a point with its caches warm: the whole door full (12 magnets,
// three pins, the note, both creatures with the hat, the way to the inbox) as one frame, and one frame of
// the breathing creature, which is all that repaints while it breathes.
#include "../tests/screens/HomeTestKit.h"
#include "BenchGuiMain.h"

#include "kit/RorazodovBall.h"
#include "kit/creatures/CreatureView.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeParts.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

struct Door
{
    hometest::HomeModel model;
    std::unique_ptr<FridgeHomeView> view;

    Door()
    {
        model.fill();
        view = std::make_unique<FridgeHomeView>(
            model, [] {}, [] {});
        view->resize(390, 470);
        view->ensurePolished();
    }
};

void BM_FullDoor(benchmark::State& state)
{
    Door door;
    QImage image = canvas(door.view->size());
    door.view->render(&image); // warms the caches
    for (auto _ : state) {
        QPainter painter(&image);
        door.view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_FullDoor)->Unit(benchmark::kMillisecond);

// The door's own layers without the widgets: its card, handle, outline and shadow.
void BM_DoorSurface(benchmark::State& state)
{
    QImage image = canvas(QSize(390, 470));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing);
    const QRectF door(14, 60, 362, 350);
    paintDoor(painter, door, ColorScheme::light);
    for (auto _ : state)
        paintDoor(painter, door, ColorScheme::light);
}
BENCHMARK(BM_DoorSurface)->Unit(benchmark::kMillisecond);

// Twelve balls drawn straight, as the magnets draw them.
void BM_TwelveBalls(benchmark::State& state)
{
    QImage image = canvas(QSize(390, 470));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const RorazodovArtworkFace face{QStringLiteral("🌷"), false, true, QImage()};
    const auto draw = [&] {
        for (int i = 0; i < 12; ++i) {
            painter.save();
            painter.translate(40 + (i % 4) * 80, 120 + (i / 4) * 60);
            painter.rotate(state.range(0) ? i * 1.5 - 9 : 0);
            paintRorazodovBall(painter, QRectF(-23, -23, 46, 46), {QColor(0x5250C9), i % 3 == 0}, face,
                               ColorScheme::light);
            painter.restore();
        }
    };
    draw();
    for (auto _ : state)
        draw();
}
BENCHMARK(BM_TwelveBalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What rendering any widget tree of the door's size costs before it draws anything: the floor under the
// figures above.
void BM_EmptyWidgetOfTheSameSize(benchmark::State& state)
{
    QWidget empty;
    empty.resize(390, 470);
    QImage image = canvas(empty.size());
    for (auto _ : state) {
        QPainter painter(&image);
        empty.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_EmptyWidgetOfTheSameSize)->Unit(benchmark::kMillisecond);

void BM_BreathingFrame(benchmark::State& state)
{
    Door door;
    CreatureView* creature = door.view->ownCreatureView();
    double time = 1000;
    creature->setTimeSource([&time] { return time; });
    QImage image = canvas(creature->size());
    creature->render(&image);
    for (auto _ : state) {
        time += 1.0 / 30;
        QPainter painter(&image);
        creature->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_BreathingFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
