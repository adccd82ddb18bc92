#pragma once

// What the play section's tests share: one computer's popover on the play section, with the machine on a
// manual clock (the machine's scheduler and the frame clock move only when the test says so) and a sound that
// records what it was asked to play.

#include "ScreenTestKit.h"

#include "TestBackendProcess.h"

#include "domain/machine/ZuvballScheduler.h"
#include "domain/machine/ZuvballSoundPlaying.h"
#include "kit/FrameClock.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballSceneView.h"
#include "screens/play/PlayView.h"
#include "screens/play/PlayWidgets.h"
#include "screens/play/ZuvballMachineStage.h"

namespace playtest {

using namespace screentest;

class RecordingSound final : public ZuvballSoundPlaying
{
public:
    void prepare() override {}
    void click(double) override { calls << QStringLiteral("click"); }
    void pawlKnock() override { calls << QStringLiteral("pawlKnock"); }
    void dispense() override { calls << QStringLiteral("dispense"); }
    void flourish(bool rare) override
    {
        calls << (rare ? QStringLiteral("flourish rare") : QStringLiteral("flourish"));
    }
    void emptyClack() override { calls << QStringLiteral("emptyClack"); }
    void quiet() override { calls << QStringLiteral("quiet"); }

    qsizetype count(const QString& call) const { return calls.count(call); }

    QStringList calls;
};

// One computer's popover showing the play section, open.
struct PlayScreen
{
    static constexpr qint64 frameMs = 16;

    explicit PlayScreen(AppModel& appModel, Computer& computer) : model(appModel)
    {
        frames.setManual(true);
        frames.setTimeSource([this] { return scheduler.nowSeconds(); });
        model.setSelectedSection(AppSection::play);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context.timers = &computer.timers;
        parts.context.clock = &computer.clock;
        parts.sections[AppSection::play] = [this](const SectionContext& context,
                                                  QWidget* parent) -> SectionView* {
            return new PlayView(context, parent, PlayMachineServices{&scheduler, &sound, &frames});
        };
        root = std::make_unique<PopoverRoot>(model, std::move(parts));
        root->resize(popoverSize);
        root->show();
        root->popoverShown();
    }

    PlayView* view()
    {
        if (model.selectedSection() != AppSection::play)
            model.setSelectedSection(AppSection::play);
        return visible<PlayView>(root.get(), QStringLiteral("playView"));
    }
    ZuvballMachineStage* stage() { return view() ? view()->stage() : nullptr; }
    template <class T = QWidget> T* find(const QString& name) { return visible<T>(root.get(), name); }
    bool click(const QString& name) { return screentest::click(root.get(), name); }

    // Scrolls the page so the widget shows whole (for the pictures).
    void scrollTo(QWidget* widget)
    {
        if (auto* scroll = find<QScrollArea>(QStringLiteral("playContent")))
            scroll->ensureWidgetVisible(widget, 0, 0);
    }

    // Frames every 16 ms for `ms` on the machine's clock, the way the display drives them.
    void run(qint64 ms)
    {
        for (qint64 elapsed = 0; elapsed < ms; elapsed += frameMs) {
            scheduler.advanceBy(frameMs);
            frames.advance();
        }
        scheduler.runDue();
    }
    // Frames until the machine rests (the stage stops asking for frames); false after 12 s.
    bool runUntilAtRest()
    {
        for (qint64 elapsed = 0; elapsed < 12'000; elapsed += frameMs) {
            run(frameMs);
            if (!stage()->isLive())
                return true;
        }
        return false;
    }
    // Press, hold and let go of the machine with the mouse; inside or outside the machine.
    void crank(qint64 holdMs, bool releaseInside = true)
    {
        ZuvballMachineStage* machine = stage();
        const QPoint centre = machine->machineRect().center().toPoint();
        QTest::mousePress(machine, Qt::LeftButton, {}, centre);
        run(holdMs);
        QTest::mouseRelease(machine, Qt::LeftButton, {}, releaseInside ? centre : QPoint(-40, -40));
    }

    AppModel& model;
    ZuvballManualScheduler scheduler{100'000};
    RecordingSound sound;
    FrameClock frames;
    std::unique_ptr<PopoverRoot> root;
};

// The screen tests look with reduced motion; the machine's own path is tried with full motion too.
inline void setFullMotion()
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.reduceMotion = false;
    KitEnvironment::shared().setAppearance(appearance);
}

// Pictures in both looks, then back to full motion.
inline void snapshotMoving(QWidget* root, const QString& name)
{
    snapshot(root, name);
    setFullMotion();
}

// Whether the stage shows the style's drawing: exactly when the style has one.
inline bool showsItsStyle(ZuvballMachineStage* stage, ZuvballMachineStyle style)
{
    const bool hasDrawing = makeZuvballScenePainter(style) != nullptr;
    if (!hasDrawing)
        return stage->sceneView() == nullptr;
    return stage->sceneView() && stage->sceneView()->scene().style() == style &&
           stage->sceneView()->isVisible();
}

// Ada and Bo paired against the loopback backend, both connected, each with the play section open.
struct PlayPair : ConnectedPair
{
    // Starts the backend, the pair and both computers and opens both play sections; false when one of them
    // did not come up.
    bool startPlay()
    {
        setLook(ColorScheme::light);
        if (!startPair())
            return false;
        const bool named = QTest::qWaitFor(
            [this] {
                return ada->model->partnerName() == QStringLiteral("Bo") &&
                       bo->model->partnerName() == QStringLiteral("Ada") &&
                       ada->model->stickerCatalog().size() > 0;
            },
            networkWaitMs);
        if (!named)
            return false;
        adaScreen = std::make_unique<PlayScreen>(*ada->model, *ada);
        boScreen = std::make_unique<PlayScreen>(*bo->model, *bo);
        return true;
    }

    bool stopPlay()
    {
        adaScreen.reset();
        boScreen.reset();
        return stopPair();
    }

    std::unique_ptr<PlayScreen> adaScreen;
    std::unique_ptr<PlayScreen> boScreen;
};

} // namespace playtest
