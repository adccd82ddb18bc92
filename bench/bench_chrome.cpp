// The popover's header and tab bar drawn straight onto a painter at the popover's size (390 × 570 points at 2
// device pixels a point), with the image caches warm as they are from the second frame on: the header, the
// tab bar at rest and with its lens sliding, a breathing creature, and both bars together as one frame draws
// them over its background, and one whole frame: the wallpaper, the header and the tab bar. Last, the real
// popover window: its first frame when it opens again after closing (when it gave back its window, backing
// store and image caches) beside a frame of the open popover. Those two follow the process's scale: run
// with QT_SCALE_FACTOR=2 for 2 device pixels a point. And the tray icon's pictures, at each size the tray is
// offered, drawn once before the icon first shows and again at each step of a breath.
#include "BenchGuiMain.h"
#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/preferences/KeyValueStore.h"
#include "kit/WallpaperBackground.h"
#include "kit/chrome/ZuvHeaderView.h"
#include "kit/chrome/ZuvTabBar.h"
#include "kit/creatures/CreatureView.h"
#include "model/AppModel.h"
#include "platform/desktop/WindowManagerPresence.h"
#include "shell/MenuBarController.h"
#include "shell/indicator/IndicatorPainter.h"
#include "shell/popover/PopoverParts.h"

#include <QNetworkAccessManager>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr QSize popover(390, 570);
constexpr qreal retina = 2;
// Where the popover root places the two bars.
const QRectF headerRect(18, 17, 354, 41);
const QRectF tabBarRect(14, 570 - 11 - tab_bar_metrics::barHeight, 362, tab_bar_metrics::barHeight);

const HeaderContent header{CreatureLook{CreatureSpecies::pip, MoodKind::happy, QStringLiteral("🐸")},
                           ZuvStatusTone::ok, QStringLiteral("Sam is here"), 5};
const TabBarContent tabs{true, CreatureSpecies::cloudy, MoodKind::excited, QStringLiteral("Sam"), 3};

struct Frame
{
    QImage image{popover * retina, QImage::Format_ARGB32_Premultiplied};
    QPainter painter;

    Frame()
    {
        image.setDevicePixelRatio(retina);
        image.fill(QColor(0xFBF7F8));
        painter.begin(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
    }
};

void BM_Header(benchmark::State& state)
{
    Frame frame;
    ZuvHeader::paint(frame.painter, headerRect, header, ColorScheme::light); // warms the caches
    for (auto _ : state)
        ZuvHeader::paint(frame.painter, headerRect, header, ColorScheme::light);
}
BENCHMARK(BM_Header)->Unit(benchmark::kMicrosecond);

void BM_TabBarAtRest(benchmark::State& state)
{
    Frame frame;
    const TabBarPose pose = TabBarPose::resting(ZuvTab::inbox, tabs);
    ZuvTabBarDrawing::paint(frame.painter, tabBarRect, tabs, pose, ColorScheme::light);
    for (auto _ : state)
        ZuvTabBarDrawing::paint(frame.painter, tabBarRect, tabs, pose, ColorScheme::light);
}
BENCHMARK(BM_TabBarAtRest)->Unit(benchmark::kMicrosecond);

// The tab bar's layers one at a time: 0 the shadow and surface, 1 the lens, 2 the four tabs' contents.
void BM_TabBarLayer(benchmark::State& state)
{
    Frame frame;
    const TabBarPose pose = TabBarPose::resting(ZuvTab::inbox, tabs);
    const auto draw = [&] {
        switch (state.range(0)) {
        case 0:
            ZuvTabBarDrawing::paintBackground(frame.painter, tabBarRect, ColorScheme::light);
            break;
        case 1:
            ZuvTabBarDrawing::paintLens(frame.painter, tabBarRect, pose, ColorScheme::light);
            break;
        default:
            for (const ZuvTab tab : allZuvTabs)
                ZuvTabBarDrawing::paintTab(frame.painter, tabBarRect, tab, tabs, pose, ColorScheme::light);
        }
    };
    draw();
    for (auto _ : state)
        draw();
}
BENCHMARK(BM_TabBarLayer)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// While the lens slides and the creature fades, every frame has a new lens position and creature opacity.
void BM_TabBarSliding(benchmark::State& state)
{
    Frame frame;
    qreal position = 0;
    for (auto _ : state) {
        position = position >= 3 ? 0 : position + 0.05;
        ZuvTabBarDrawing::paint(frame.painter, tabBarRect, tabs, TabBarPose{position, position / 3},
                                ColorScheme::light);
    }
}
BENCHMARK(BM_TabBarSliding)->Unit(benchmark::kMicrosecond);

// A breathing creature of the home screen's size is drawn from its paths every frame.
void BM_BreathingCreature(benchmark::State& state)
{
    Frame frame;
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 30;
        paintCreature(frame.painter, QPointF(40, 200), 96,
                      CreatureLook{CreatureSpecies::tuft, MoodKind::excited}, time);
    }
}
BENCHMARK(BM_BreathingCreature)->Unit(benchmark::kMicrosecond);

// The tray icon's pictures of one frame, at every size, each with its contrasting edge.
void BM_TrayIconFrame(benchmark::State& state)
{
    const IndicatorFrame frame{
        MenuBarIndicatorState{2, MenuBarAvailability::online, MenuBarPresenceStyle::orbitingBuddy, {}},
        {},
        {}};
    for (auto _ : state)
        for (const int pixels : trayIconPixelSizes)
            benchmark::DoNotOptimize(renderTrayIcon(frame, pixels));
}
BENCHMARK(BM_TrayIconFrame)->Unit(benchmark::kMicrosecond);

void BM_HeaderAndTabBar(benchmark::State& state)
{
    Frame frame;
    const TabBarPose pose = TabBarPose::resting(ZuvTab::home, tabs);
    for (auto _ : state) {
        frame.painter.fillRect(QRectF(QPointF(), QSizeF(popover)), QColor(0xFBF7F8));
        ZuvHeader::paint(frame.painter, headerRect, header, ColorScheme::light);
        ZuvTabBarDrawing::paint(frame.painter, tabBarRect, tabs, pose, ColorScheme::light);
    }
    state.SetLabel("390x570 pt at 2x, background fill included");
}
BENCHMARK(BM_HeaderAndTabBar)->Unit(benchmark::kMicrosecond);

// One popover frame's chrome, caches warm: the wallpaper (the argument is the choice: the plain classic
// design or a patterned one), the header and the tab bar.
void BM_PopoverFrame(benchmark::State& state)
{
    Frame frame;
    const ZuvWallpaperBackground wallpaper = popoverWallpaper(WallpaperChoice(state.range(0)), {});
    const QRectF whole{QPointF(), QSizeF(popover)};
    const TabBarPose pose = TabBarPose::resting(ZuvTab::home, tabs);
    for (auto _ : state) {
        paintWallpaperBackground(frame.painter, whole, wallpaper, ColorScheme::light);
        ZuvHeader::paint(frame.painter, headerRect, header, ColorScheme::light);
        ZuvTabBarDrawing::paint(frame.painter, tabBarRect, tabs, pose, ColorScheme::light);
    }
    state.SetLabel(wallpaperChoiceTitle(WallpaperChoice(state.range(0))).toStdString());
}
BENCHMARK(BM_PopoverFrame)
    ->Arg(int(WallpaperChoice::zuvClassic))
    ->Arg(int(WallpaperChoice::starglow))
    ->Unit(benchmark::kMicrosecond);

// The application's popover on a model with nothing stored (the pair section's sign-in, as a first start
// shows it), opened once so that the fonts and libraries are loaded.
struct OpenedPopover
{
    QNetworkAccessManager network;
    MemoryKeyValueStore defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MenuBarController> controller;

    OpenedPopover()
    {
        AppModelServices services{.backendAPI = BackendAPIClient(&network)};
        services.stateStore = std::make_unique<InMemoryStateStore>();
        services.credentialsStore = std::make_unique<InMemoryCredentialsStore>();
        services.userDefaults = &defaults;
        model = std::make_unique<AppModel>(std::move(services));
        model->start();
        controller = std::make_unique<MenuBarController>(*model, standardPopoverParts());
        open();
        close();
    }

    // Shows the popover and draws its first frame at once.
    void open()
    {
        controller->showPopover();
        controller->popover()->repaint();
    }
    // Closes it and lets it give back what it holds.
    void close()
    {
        controller->togglePopover();
        QCoreApplication::processEvents();
    }
};

// Opens the popover and draws its first frame, again and again; the close between is not measured.
void reopenAgainAndAgain(benchmark::State& state, const QString& label)
{
    OpenedPopover popover;
    for (auto _ : state) {
        popover.open();
        state.PauseTiming();
        popover.close();
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("%1, %2x")
                       .arg(label)
                       .arg(popover.controller->popover()->devicePixelRatioF())
                       .toStdString());
}

void BM_PopoverReopenFirstFrame(benchmark::State& state)
{
    reopenAgainAndAgain(state, QStringLiteral("window, backing store and caches built again"));
}
BENCHMARK(BM_PopoverReopenFirstFrame)->Unit(benchmark::kMillisecond);

// The same where a compositor runs: the window is translucent and casts its shadow.
void BM_PopoverReopenFirstFrameShadowed(benchmark::State& state)
{
    WindowManagerPresence::setAnswerForTesting(true);
    WindowManagerPresence::setCompositedAnswerForTesting(true);
    reopenAgainAndAgain(state, QStringLiteral("with its shadow"));
    WindowManagerPresence::setCompositedAnswerForTesting(std::nullopt);
    WindowManagerPresence::setAnswerForTesting(std::nullopt);
}
BENCHMARK(BM_PopoverReopenFirstFrameShadowed)->Unit(benchmark::kMillisecond);

void BM_PopoverOpenFrame(benchmark::State& state)
{
    OpenedPopover popover;
    popover.open();
    for (auto _ : state)
        popover.controller->popover()->repaint();
    state.SetLabel(QStringLiteral("the open popover drawn again, %1x")
                       .arg(popover.controller->popover()->devicePixelRatioF())
                       .toStdString());
}
BENCHMARK(BM_PopoverOpenFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
