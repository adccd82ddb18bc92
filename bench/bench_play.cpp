// The play section at 2 device pixels a point: its first frame with every cache cold, in each style; with its
// caches warm, the whole page (a revealed daily question, the neon machine with capsules and a mascot, a
// Zuvdex of twelve with pins) as one frame, and the same without the machine's scene; one live frame of the
// machine being cranked (the model's pose, the scene's inputs and the stage repainted), and one while it
// springs between its full and pressed sizes; and a resting machine over the ten seconds before its first
// attract beat, counting the frames it asks for and the repaints of its scene (both should be 0).
#include "../tests/model/ModelTestKit.h"
#include "../tests/scenes/PaintedByHand.h"
#include "BenchGuiMain.h"
#include "BenchRoom.h"
#include "BenchSilentSound.h"

#include "domain/machine/ZuvballScheduler.h"
#include "kit/DrawingCaches.h"
#include "kit/FrameClock.h"
#include "kit/KitStyle.h"
#include "kit/TextMeasures.h"
#include "model/AppModel.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"
#include "screens/play/PlayView.h"
#include "screens/play/ZuvballMachineStage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

RoomSnapshot playRoom()
{
    RoomSnapshot room = BenchRoom::withMessages(12);
    QList<StickerCatalogItem> catalog;
    StickerCollection collection;
    for (int i = 0; i < 12; ++i) {
        StickerCatalogItem item;
        item.id = QStringLiteral("sticker-%1").arg(i);
        item.title = QStringLiteral("Sticker %1").arg(i);
        item.emoji = QStringList{QStringLiteral("🐱"), QStringLiteral("🍞"), QStringLiteral("🌵")}.at(i % 3);
        item.rarity =
            i < 7 ? StickerRarity::common : (i < 10 ? StickerRarity::rare : StickerRarity::legendary);
        catalog << item;
        if (i % 2 == 0)
            collection.inventory.insert(item.id, {item.id, 1 + i % 4, QDateTime::currentDateTimeUtc()});
    }
    collection.capsules = 3;
    collection.pinnedStickerIDs = {QStringLiteral("sticker-0"), QStringLiteral("sticker-2")};
    collection.mascotStickerID = QStringLiteral("sticker-4");
    room.stickerCatalog = catalog;
    room.stickerCollection = collection;
    DailyZuvState daily;
    daily.dayKey = QStringLiteral("2026-01-01");
    daily.prompt = {QStringLiteral("p"),
                    QStringLiteral("Tea or coffee?"),
                    {{QStringLiteral("a"), QStringLiteral("Tea"), QStringLiteral("🍵")},
                     {QStringLiteral("b"), QStringLiteral("Coffee"), QStringLiteral("☕")}}};
    daily.ownChoiceID = QStringLiteral("a");
    daily.revealedAnswers = QList<DailyZuvAnswer>{{BenchRoom::me, QStringLiteral("a")},
                                                  {BenchRoom::partner, QStringLiteral("b")}};
    room.daily = daily;
    return room;
}

// The play section over a model started from a saved room, on a manual machine clock.
struct Page
{
    Computer computer;
    ZuvballManualScheduler scheduler{100'000};
    SilentSound sound;
    FrameClock frames;
    AppModel* model = nullptr;
    std::unique_ptr<PlayView> view;

    // Without `withView` only the model is started; buildView() builds the section as the popover does.
    explicit Page(const QString& style = QStringLiteral("neon-jackpot"), bool withView = true)
    {
        // The application's own style, as the tray application installs it (its slim scroll bar included).
        static const bool styled = [] {
            kit_style::install();
            return true;
        }();
        Q_UNUSED(styled);
        frames.setManual(true);
        frames.setTimeSource([this] { return scheduler.nowSeconds(); });
        CachedState state = CachedState::empty();
        state.snapshot = playRoom();
        computer.useStateInMemory(state);
        computer.defaults.setString(QStringLiteral("zuvballMachineStyle"), style);
        model = &computer.start();
        if (withView)
            buildView();
    }

    void buildView()
    {
        SectionContext context{model, &computer.timers, &computer.clock, {}, {}};
        view = std::make_unique<PlayView>(context, nullptr, PlayMachineServices{&scheduler, &sound, &frames});
        view->resize(390, 470);
        // Drawn only by the bench, at 2x.
        PaintedByHand::install(view.get());
        view->show();
        view->notifyPopoverShown();
        // Laid out as the event loop lays it out before the first frame (without it the daily card's answers
        // would still be squeezed to nothing).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

// Draws a widget and its children over what the image holds, as a repaint of the window does.
void drawOver(QImage& image, QWidget* widget)
{
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

// Lets the event loop turn until the machine's preparation has answered.
void untilPrepared()
{
    while (ZuvballScenePreparation::shared().isPreparing()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Draws the page until its machine is in place, as a page shown a moment has it: its first frame shows the
// machine's resting form and starts the making of its cached images, the frame after they come takes them,
// and the machine's fade in over the resting form plays out.
void untilMachineInPlace(Page& page, QImage& image)
{
    page.view->render(&image);
    untilPrepared();
    page.view->render(&image);
    page.scheduler.advanceBy(qint64(ZuvballSceneView::fadeInSeconds * 1000) + 16);
    page.frames.advance();
}

void BM_PlayPage(benchmark::State& state)
{
    Page page;
    QImage image = canvas(page.view->size());
    untilMachineInPlace(page, image); // warms the caches
    for (auto _ : state)
        drawOver(image, page.view.get());
}
BENCHMARK(BM_PlayPage)->Unit(benchmark::kMillisecond);

// The same page with the machine's scene left out: what the section itself costs around the drawing of the
// machine (the cards, texts, controls, the stage's glow and the scroll bar).
void BM_PlayPageAroundMachine(benchmark::State& state)
{
    Page page;
    page.view->stage()->sceneView()->hide();
    QImage image = canvas(page.view->size());
    page.view->render(&image);
    for (auto _ : state)
        drawOver(image, page.view.get());
}
BENCHMARK(BM_PlayPageAroundMachine)->Unit(benchmark::kMillisecond);

QString styleOfRow(qint64 row)
{
    return QStringList{QStringLiteral("sticker-pet"), QStringLiteral("toy-render"),
                       QStringLiteral("neon-jackpot")}
        .at(row);
}

QString styleOfRow(const benchmark::State& state)
{
    return styleOfRow(state.range(0));
}

// How a step starts: with every cache drawing keeps given back (the first opening of a run), or after the
// page was visited and the popover closed, which gives back only the heap's free memory (so the next frame's
// images start on fresh pages, as they do when the popover opens again).
enum class Start { cold, afterAVisit };

void startAs(Start start)
{
    if (start == Start::cold)
        releaseDrawingCaches();
    ::malloc_trim(0);
}

// Lets the application's event loop turn for a while (a task's answer comes through it).
void turnEventLoopFor(std::chrono::milliseconds time)
{
    if (time.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pages of memory the process has touched for the first time since it started (minor page faults): on a
// machine whose memory is handed out lazily each costs as much as drawing many pixels.
long touchedPages()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One timed step with every cache cold: the page it draws on, and the step.
struct ColdStep
{
    std::unique_ptr<Page> page;
    std::function<void()> timed;
};

// Times cold steps: each iteration gives back what the closed popover gives back, has `prepare` make the page
// and its step (untimed), times the step, then ends the page (its machine's cached images left for the next
// view, as when another section is built) and stops what it left a worker preparing, so no task of one
// iteration runs into the next. Counts the fresh pages the steps touch.
void timeColdSteps(benchmark::State& state, const std::function<ColdStep()>& prepare,
                   Start start = Start::cold)
{
    long pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        startAs(start);
        ColdStep step = prepare();
        const long pagesBefore = touchedPages();
        state.ResumeTiming();
        step.timed();
        state.PauseTiming();
        pages += touchedPages() - pagesBefore;
        step.timed = nullptr;
        step.page.reset();
        if (ZuvballScenePreparation::shared().isPreparing())
            ZuvballScenePreparation::shared().cancel();
        state.ResumeTiming();
    }
    state.counters["fresh pages"] = benchmark::Counter(double(pages), benchmark::Counter::kAvgIterations);
}

// Times the page's first frame: each iteration starts the room's model, runs `beforeOpening` (untimed),
// builds the page as the popover does when its tab is pressed (untimed), then draws the first frame (timed).
void timeFirstFrames(benchmark::State& state, const QString& style,
                     const std::function<void(Page&)>& beforeOpening, Start start = Start::cold)
{
    timeColdSteps(
        state,
        [&] {
            auto page = std::make_unique<Page>(style, false);
            beforeOpening(*page);
            page->buildView();
            auto image = std::make_shared<QImage>(canvas(page->view->size()));
            PlayView* view = page->view.get();
            return ColdStep{std::move(page), [view, image] { drawOver(*image, view); }};
        },
        start);
}

// The section's first frame as the run's first opening meets it with nothing drawn ahead, in each machine
// style: every cache cold and none of the page's texts measured yet, so that building the page (untimed)
// loads the fonts it measures in, as it does then. (Fonts stay loaded for the rest of the run, so a page
// whose texts were measured before finds their fonts loaded.)
void BM_PlayFirstFrameCold(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    state.SetLabel(style.toStdString());
    timeFirstFrames(state, style, [](Page&) { text_measures::forget(); });
}
BENCHMARK(BM_PlayFirstFrameCold)->Unit(benchmark::kMillisecond)->DenseRange(0, 2)->Iterations(8);

// Times the machine's stage drawn alone (as the scene's own repaints draw it) on a page of `style` that
// `beforeStage` has readied (untimed).
void timeStageFrames(benchmark::State& state, const QString& style,
                     const std::function<void(Page&)>& beforeStage)
{
    timeColdSteps(state, [&] {
        auto page = std::make_unique<Page>(style);
        beforeStage(*page);
        ZuvballMachineStage* stage = page->view->stage();
        auto image = std::make_shared<QImage>(canvas(stage->size()));
        return ColdStep{std::move(page), [stage, image] { drawOver(*image, stage); }};
    });
}

// The machine's next frame after the section's cold first frame, 16 ms or 100 ms after it (an animation's
// next frame, or a later change): the first frame keeps nothing and its cached images are made on a worker,
// so this frame may wait for them.
void BM_PlayNextFrameCold(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    const auto after = std::chrono::milliseconds(state.range(1));
    state.SetLabel(QString(style + QStringLiteral(" %1 ms after").arg(after.count())).toStdString());
    timeStageFrames(state, style, [after](Page& page) {
        QImage image = canvas(page.view->size());
        page.view->render(&image);
        std::this_thread::sleep_for(after);
    });
}
BENCHMARK(BM_PlayNextFrameCold)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{0, 1, 2}, {16, 100}})
    ->Iterations(8)
    ->UseRealTime();

// Times the section opened cold as the popover opens straight on it (the room's model already running): each
// iteration (after giving back, for the row of the first page of the run, the texts' and symbols' measures an
// earlier build took, which are otherwise remembered) builds the page and runs `afterBuilding`, both timed.
void timeColdOpenings(benchmark::State& state, const QString& style,
                      const std::function<void(Page&)>& afterBuilding)
{
    const bool firstOfTheRun = state.range(0) == 1;
    state.SetLabel(QString(style + (firstOfTheRun ? QStringLiteral(", first of the run")
                                                  : QStringLiteral(", built before in the run")))
                       .toStdString());
    {
        Page earlier;
    }
    timeColdSteps(state, [&] {
        if (firstOfTheRun)
            text_measures::forget();
        auto page = std::make_unique<Page>(style, false);
        Page* opened = page.get();
        return ColdStep{std::move(page), [opened, &afterBuilding] {
                            opened->buildView();
                            afterBuilding(*opened);
                        }};
    });
}

// Building the page: what comes before its first frame.
void BM_PlayPageBuiltCold(benchmark::State& state)
{
    timeColdOpenings(state, QStringLiteral("neon-jackpot"), [](Page&) {});
}
BENCHMARK(BM_PlayPageBuiltCold)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(8);

// Building the page and drawing its first frame with the machine's scene left out: what opening the section
// cold costs around the drawing of the machine (texts, symbols, emoji, cards, the stage's glow).
void BM_PlayOpenedColdAroundMachine(benchmark::State& state)
{
    QImage image = canvas(QSize(390, 470));
    timeColdOpenings(state, QStringLiteral("neon-jackpot"), [&image](Page& page) {
        page.view->stage()->sceneView()->hide();
        drawOver(image, page.view.get());
    });
}
BENCHMARK(BM_PlayOpenedColdAroundMachine)->Unit(benchmark::kMillisecond)->DenseRange(0, 1)->Iterations(8);

// The whole of opening the section cold, in each machine style: the page built and its first frame drawn, the
// machine with it. (BM_PlayFirstFrameCold times the frame alone, after a page built untimed.)
void BM_PlayOpenedCold(benchmark::State& state)
{
    QImage image = canvas(QSize(390, 470));
    timeColdOpenings(state, styleOfRow(state.range(1)),
                     [&image](Page& page) { drawOver(image, page.view.get()); });
}
BENCHMARK(BM_PlayOpenedCold)->Unit(benchmark::kMillisecond)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(8);

// The machine's first frame in a style picked from the style menu while the page is shown, nothing drawn
// ahead: the page was drawn in the style before it in the menu (its cards and texts kept), the new style's
// machine is drawn from nothing. Only the stage is drawn, as the page repaints only the stage then.
void BM_PlayStylePickedCold(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    const QString before = styleOfRow(state.range(0) == 0 ? 2 : state.range(0) - 1);
    state.SetLabel(QString(before + QStringLiteral(" to ") + style).toStdString());
    timeStageFrames(state, before, [&style](Page& page) {
        QImage image = canvas(page.view->size());
        // The page has been shown a while: its machine's cached images, made on a worker after its first
        // frame, are taken by a later one.
        untilMachineInPlace(page, image);
        page.view->setMachineStyle(*json::fromRawValue<ZuvballMachineStyle>(style));
    });
}
BENCHMARK(BM_PlayStylePickedCold)->Unit(benchmark::kMillisecond)->DenseRange(0, 2)->Iterations(8);

// The same first frame as a person meets it: the page was visited before the popover closed (what it drew
// through the kit and its fonts stay, and its machine's cached images were left for the next view), the
// pointer comes to the play tab (which starts a pool task drawing the machine only when nothing is kept for
// it), and the page's first frame comes at once (the tab pressed the moment the pointer reached it), 150 ms
// or 300 ms later. Only the first frame is timed; nothing in it waits for a task.
void BM_PlayFirstFramePrepared(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    const auto approachedFor = std::chrono::milliseconds(state.range(1));
    const QString after = approachedFor.count() == 0
                              ? QStringLiteral(" at once")
                              : QStringLiteral(" %1 ms after").arg(approachedFor.count());
    state.SetLabel(QString(style + after).toStdString());
    {
        // The person has been on the play page before: what it drew through the kit then is kept, and its
        // machine's cached images, made after its first frame (and each iteration's page is such a visit for
        // the next).
        Page visited(style);
        QImage image = canvas(visited.view->size());
        untilMachineInPlace(visited, image);
    }
    timeFirstFrames(
        state, style,
        [approachedFor](Page& page) {
            PlayView::prepareMachine(*page.model, 2);
            // The application goes on turning its event loop meanwhile.
            turnEventLoopFor(approachedFor);
        },
        Start::afterAVisit);
}
BENCHMARK(BM_PlayFirstFramePrepared)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{0, 1, 2}, {0, 150, 300}})
    ->Iterations(8)
    ->UseRealTime();

// What the pointer's coming to the play tab costs the main thread, every cache cold: the task started and its
// answer taken over the next turns of the event loop. Timed: all of it; "longest turn": the longest the
// event loop was held at once.
void BM_PlayApproachCold(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    state.SetLabel(style.toStdString());
    {
        Page visited(style);
        QImage image = canvas(visited.view->size());
        visited.view->render(&image);
    }
    double longestTurn = 0;
    timeColdSteps(state, [&] {
        auto page = std::make_unique<Page>(style, false);
        AppModel* model = page->model;
        return ColdStep{std::move(page), [model, &longestTurn] {
                            QElapsedTimer turn;
                            turn.start();
                            PlayView::prepareMachine(*model, 2);
                            longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
                            while (ZuvballScenePreparation::shared().isPreparing()) {
                                turn.restart();
                                QCoreApplication::processEvents();
                                longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
                            }
                        }};
    });
    state.counters["longest turn ms"] = longestTurn;
}
BENCHMARK(BM_PlayApproachCold)->Unit(benchmark::kMillisecond)->DenseRange(0, 2)->Iterations(8);

// The popover reopened straight onto the play page it closed on: the same page shown again, its machine's
// cached images let go as it hid, the kit's cached drawings and fonts still there, nothing prepared ahead (no
// tab was approached). Only the first frame after the reopening is timed.
void BM_PlayFirstFrameReopened(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    state.SetLabel(style.toStdString());
    Page page(style);
    QImage image = canvas(page.view->size());
    for (auto _ : state) {
        state.PauseTiming();
        // Shown a moment: its machine's cached images made and taken, and the machine faded in.
        untilMachineInPlace(page, image);
        page.view->notifyPopoverHidden();
        page.view->hide();
        startAs(Start::afterAVisit);
        page.view->show();
        page.view->notifyPopoverShown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.ResumeTiming();
        drawOver(image, page.view.get());
    }
}
BENCHMARK(BM_PlayFirstFrameReopened)->Unit(benchmark::kMillisecond)->DenseRange(0, 2)->Iterations(8);

// The play page opened for the first time in the run, on a model started fresh: each iteration (every cache
// cold, the texts' measures forgotten) starts the model, has the machine's preparation started as the launch
// starts it once the tray has drawn its icon (or the popover opening on another section starts it), lets the
// event loop turn for the row's time, then builds the page and draws its first frame, both timed: the popover
// opening straight onto play, or the keyboard switching to it right after opening on another section (no
// pointer came near the tab), at once, 50 ms or half a second later. Counters: the first frame alone, and
// whether it showed the machine's resting form (its images not ready yet) rather than the machine.
void BM_PlayFirstOpening(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    const auto after = std::chrono::milliseconds(state.range(1));
    state.SetLabel(QString(style + QStringLiteral(", %1 ms after").arg(after.count())).toStdString());
    {
        Page earlier(style);
    }
    double frameMs = 0;
    double resting = 0;
    QImage image = canvas(QSize(390, 470));
    timeColdSteps(state, [&] {
        text_measures::forget();
        auto page = std::make_unique<Page>(style, false);
        PlayView::prepareMachine(*page->model, 2);
        turnEventLoopFor(after);
        Page* opened = page.get();
        return ColdStep{std::move(page), [opened, &image, &frameMs, &resting] {
                            opened->buildView();
                            QElapsedTimer frame;
                            frame.start();
                            drawOver(image, opened->view.get());
                            frameMs += frame.nsecsElapsed() / 1e6;
                            resting += opened->view->stage()->sceneView()->isShowingRestingForm() ? 1 : 0;
                        }};
    });
    state.counters["frame ms"] = benchmark::Counter(frameMs, benchmark::Counter::kAvgIterations);
    state.counters["resting form"] = benchmark::Counter(resting, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayFirstOpening)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{0, 1, 2}, {0, 50, 500}})
    ->Iterations(8)
    ->UseRealTime();

// A style picked from the style menu as a person picks it: the page shown a while in the style before it in
// the menu, the menu opened, the new style's row pointed at (which starts preparing it) and clicked at once
// or 150 ms later. Only the stage is drawn, as the page repaints only the stage then; "resting form": whether
// that frame showed the resting form (the machine fades in once its images are ready).
void BM_PlayStylePickedFromMenu(benchmark::State& state)
{
    const QString style = styleOfRow(state);
    const QString before = styleOfRow(state.range(0) == 0 ? 2 : state.range(0) - 1);
    const auto after = std::chrono::milliseconds(state.range(1));
    state.SetLabel(
        QString(before + QStringLiteral(" to ") + style + QStringLiteral(" %1 ms after").arg(after.count()))
            .toStdString());
    double resting = 0;
    timeColdSteps(state, [&] {
        auto page = std::make_unique<Page>(before);
        QImage shown = canvas(page->view->size());
        untilMachineInPlace(*page, shown);
        for (QAction* action : page->view->styleMenu()->actions())
            if (action->data().toString() == style)
                action->hover();
        turnEventLoopFor(after);
        page->view->setMachineStyle(*json::fromRawValue<ZuvballMachineStyle>(style));
        ZuvballMachineStage* stage = page->view->stage();
        auto image = std::make_shared<QImage>(canvas(stage->size()));
        return ColdStep{std::move(page), [stage, image, &resting] {
                            drawOver(*image, stage);
                            resting += stage->sceneView()->isShowingRestingForm() ? 1 : 0;
                        }};
    });
    state.counters["resting form"] = benchmark::Counter(resting, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayStylePickedFromMenu)
    ->Unit(benchmark::kMillisecond)
    ->ArgsProduct({{0, 1, 2}, {0, 150}})
    ->Iterations(8)
    ->UseRealTime();

void BM_LiveStageFrame(benchmark::State& state)
{
    Page page;
    QImage shown = canvas(page.view->size());
    untilMachineInPlace(page, shown);
    ZuvballMachineStage* stage = page.view->stage();
    QImage image = canvas(stage->size());
    stage->render(&image);
    // Held, then thrown: the crank spins and the machine leans for several seconds.
    const auto throwCrank = [&] {
        stage->model().beginWind(page.scheduler.nowSeconds());
        page.scheduler.advanceBy(900);
        stage->model().releaseWind(page.scheduler.nowSeconds());
    };
    throwCrank();
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 150 == 0 || !stage->isLive())
            throwCrank();
        page.scheduler.advanceBy(16);
        page.frames.advance();
        drawOver(image, stage);
    }
}
BENCHMARK(BM_LiveStageFrame)->Unit(benchmark::kMillisecond);

// One frame of the machine springing between its full and its pressed size while the crank winds: pressed,
// let go as soon as the spring nears the pressed size, pressed again as it nears the full size, so the frames
// draw the machine at scales between the two (its picture scaled, the scene laid out at its full size).
void BM_PressedStageFrame(benchmark::State& state)
{
    Page page;
    QImage shown = canvas(page.view->size());
    untilMachineInPlace(page, shown);
    ZuvballMachineStage* stage = page.view->stage();
    QImage image = canvas(stage->size());
    stage->render(&image);
    const QPoint centre = stage->rect().center();
    const QSize laidOut = stage->sceneView()->size();
    bool pressed = false;
    double between = 0;
    for (auto _ : state) {
        const qreal target = pressed ? machine_stage::pressedScale : 1.0;
        if (std::abs(stage->pressScale() - target) < 0.003) {
            if (pressed) {
                QMouseEvent release(QEvent::MouseButtonRelease, QPoint(-50, -50),
                                    stage->mapToGlobal(QPoint(-50, -50)), Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QCoreApplication::sendEvent(stage, &release);
            } else {
                QMouseEvent press(QEvent::MouseButtonPress, centre, stage->mapToGlobal(centre),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(stage, &press);
            }
            pressed = !pressed;
        }
        page.scheduler.advanceBy(16);
        page.frames.advance();
        const qreal scale = stage->pressScale();
        if (scale > machine_stage::pressedScale && scale < 1)
            ++between;
        drawOver(image, stage);
    }
    state.counters["frames between sizes"] = benchmark::Counter(between, benchmark::Counter::kAvgIterations);
    state.counters["scene relaid out"] = stage->sceneView()->size() != laidOut;
}
BENCHMARK(BM_PressedStageFrame)->Unit(benchmark::kMillisecond);

// Counts the repaints a widget is asked for.
class RepaintCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

void BM_RestingMachine(benchmark::State& state)
{
    for (auto _ : state) {
        Page page;
        QImage shown = canvas(page.view->size());
        untilMachineInPlace(page, shown);
        // The first inputs settle (the counter and the lights ease in) before the count starts.
        for (int i = 0; i < 120; ++i) {
            page.scheduler.advanceBy(16);
            page.frames.advance();
            QCoreApplication::processEvents();
        }
        ZuvballSceneView* scene = page.view->stage()->sceneView();
        RepaintCounter repaints;
        scene->installEventFilter(&repaints);
        int ticks = 0;
        // Ten seconds of 60 Hz display before the first beat (which comes 12 s after the start at the
        // earliest).
        for (int i = 0; i < 500; ++i) {
            page.scheduler.advanceBy(16);
            ticks += page.frames.registeredCount();
            page.frames.advance();
            QCoreApplication::processEvents();
        }
        state.counters["frames asked"] = ticks;
        state.counters["scene repaints"] = repaints.count;
        scene->removeEventFilter(&repaints);
    }
}
BENCHMARK(BM_RestingMachine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
