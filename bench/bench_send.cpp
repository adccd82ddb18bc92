// The send section drawn as the popover shows it (390 × 570 points at 2 device pixels a point), with the
// image caches warm as they are from the second frame on: a whole frame with three balls in flight, the part
// of a frame the flight repaints, and a whole frame at rest for comparison. Target: a frame with three balls
// in flight under 4 ms.
#include "kit/FrameClock.h"
#include "kit/KitEnvironment.h"
#include "screens/send/LauncherSendView.h"
#include "screens/send/LauncherWidgets.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"

#include "BenchModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr QSize popover(390, 570);
constexpr qreal retina = 2;

// A paired computer whose connection is down (its server cannot be reached), with the popover open on the
// send section and the section's animations on a clock the benchmark holds still.
struct SendFrame : BenchModel::OfflineModel
{
    SendFrame()
    {
        frames.setTimeSource([this] { return time; });
        frames.setManual(true);
        start(std::make_unique<InMemoryStateStore>(BenchModel::stateWithMessages(40)),
              BenchModel::unreachableServer());
        model->setSelectedSection(AppSection::send);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.sections[AppSection::send] = [this](const SectionContext& context,
                                                  QWidget* parent) -> SectionView* {
            return new LauncherSendView(context, parent, &frames);
        };
        root = std::make_unique<PopoverRoot>(*model, std::move(parts));
        root->resize(popover);
        root->show();
        root->popoverShown();
        QCoreApplication::processEvents();
        view = root->findChild<LauncherSendView*>();
        image.setDevicePixelRatio(retina);
    }

    // Loads three and fires; the balls are then held `sinceFire` seconds into their flight.
    void fireThree(double sinceFire)
    {
        const QList<RorazodovDefinition> definitions = model->definitions();
        for (int i = 0; i < 3; ++i)
            view->load(definitions.at(i));
        time += 2; // the tray's balls have arrived
        frames.advance();
        view->fire();
        time += sinceFire;
        frames.advance();
        QCoreApplication::processEvents();
    }

    // Where the flight draws now, in the popover's coordinates.
    QRegion flightRegion() const
    {
        QRegion region;
        FlightLayer* flight = view->flightLayer();
        for (const FlyingBall& ball : flight->balls())
            region += flyingBallBounds(flightPose(flight->size(), ball, time))
                          .translated(flight->mapTo(root.get(), QPoint(0, 0)))
                          .toAlignedRect();
        return region;
    }

    void render(const QRegion& region = {}) { root->render(&image, QPoint(), region, QWidget::DrawChildren); }

    double time = 1000;
    FrameClock frames;
    std::unique_ptr<PopoverRoot> root;
    LauncherSendView* view = nullptr;
    QImage image{popover * retina, QImage::Format_ARGB32_Premultiplied};
};

void BM_LauncherFrameWithThreeInFlight(benchmark::State& state)
{
    SendFrame frame;
    frame.fireThree(0.1);
    if (frame.view->flightLayer()->balls().size() != 3)
        state.SkipWithError("the balls are not in flight");
    frame.render(); // warms the caches
    for (auto _ : state)
        frame.render();
}
BENCHMARK(BM_LauncherFrameWithThreeInFlight)->Unit(benchmark::kMillisecond);

// What one frame of the flight repaints: the places of the balls (the layer updates only those).
void BM_LauncherFlightRepaint(benchmark::State& state)
{
    SendFrame frame;
    frame.fireThree(0.1);
    const QRegion region = frame.flightRegion();
    frame.render(region);
    for (auto _ : state)
        frame.render(region);
    state.counters["pixels"] = double(region.boundingRect().width() * region.boundingRect().height());
}
BENCHMARK(BM_LauncherFlightRepaint)->Unit(benchmark::kMillisecond);

// The parts of a frame with three balls in flight, one at a time: 0 the popover's own background, 1 the whole
// send section, 2 the scrolling tiles, 3 the dock, 4 the flight layer, 5 the header, 6 the tab bar (not the
// section's), 7 the tiles' scroll bar, 8 the receipt, 9 the plunger, 10 one tile.
void BM_LauncherPart(benchmark::State& state)
{
    SendFrame frame;
    frame.fireThree(0.1);
    LauncherSendView* view = frame.view;
    const std::array<QWidget*, 11> parts{frame.root.get(),
                                         view,
                                         view->tileScroller(),
                                         view->dock(),
                                         view->flightLayer(),
                                         view->header(),
                                         frame.root->tabBarWidget(),
                                         view->tileScroller()->verticalScrollBar(),
                                         view->receipt(),
                                         view->plunger(),
                                         view->tileGrid()->buttons().first()};
    QWidget* part = parts.at(size_t(state.range(0)));
    state.SetLabel(part->objectName().toStdString());
    QImage image(part->size() * retina, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(retina);
    // The popover's background alone, or a part with what it holds.
    const QWidget::RenderFlags flags = part == frame.root.get()
                                           ? QWidget::RenderFlags(QWidget::DrawWindowBackground)
                                           : QWidget::DrawChildren;
    part->render(&image, QPoint(), {}, flags);
    for (auto _ : state)
        part->render(&image, QPoint(), {}, flags);
}
BENCHMARK(BM_LauncherPart)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

void BM_LauncherFrameAtRest(benchmark::State& state)
{
    SendFrame frame;
    frame.render();
    for (auto _ : state)
        frame.render();
}
BENCHMARK(BM_LauncherFrameAtRest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SystemAppearance appearance;
    appearance.reduceMotion = false;
    KitEnvironment::shared().setAppearance(appearance);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
