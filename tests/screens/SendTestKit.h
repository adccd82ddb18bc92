#pragma once

// What the send section's tests share: a frame clock whose time the test moves, a popover of the real size
// showing the send section over one computer's model, and the probes its pictures are checked with.

#include "ScreenTestKit.h"

#include "screens/send/LauncherSendView.h"
#include "screens/send/LauncherWidgets.h"

#include <QScrollArea>

namespace sendtest {

using screentest::FrameTime;

inline void setMotion(bool reduceMotion, ColorScheme scheme = ColorScheme::light)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.reduceMotion = reduceMotion;
    appearance.colorScheme = scheme;
    KitEnvironment::shared().setAppearance(appearance);
}

inline SectionContext contextFor(Computer& computer)
{
    SectionContext context;
    context.model = computer.model.get();
    context.timers = &computer.timers;
    context.clock = &computer.clock;
    context.pickFile = [](const SectionContext::FileRequest&, QWidget*) { return std::optional<QString>(); };
    return context;
}

// One computer's popover opened on the send section, its animations on the test's frame clock.
struct SendScreen
{
    SendScreen(Computer& owner, FrameTime& frames) : computer(owner), model(*owner.model)
    {
        model.setSelectedSection(AppSection::send);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context = contextFor(computer);
        parts.sections[AppSection::send] = [&frames](const SectionContext& context,
                                                     QWidget* parent) -> SectionView* {
            return new LauncherSendView(context, parent, &frames.clock);
        };
        root = std::make_unique<PopoverRoot>(model, std::move(parts));
        root->resize(screentest::popoverSize);
        root->show();
        root->popoverShown();
        QCoreApplication::processEvents();
    }

    // The send section, brought back when the model moved to another section.
    LauncherSendView* view()
    {
        if (model.selectedSection() != AppSection::send)
            model.setSelectedSection(AppSection::send);
        return screentest::visible<LauncherSendView>(root.get(), QStringLiteral("launcherSendView"));
    }
    DefinitionTileButton* tile(const QString& definitionID)
    {
        return screentest::visible<DefinitionTileButton>(root.get(), QStringLiteral("tile-") + definitionID);
    }
    PlungerButton* plunger()
    {
        return screentest::visible<PlungerButton>(root.get(), QStringLiteral("plunger"));
    }

    // Clicks a tile as a person would, scrolling it into view first.
    bool clickTile(const QString& definitionID)
    {
        DefinitionTileButton* button = tile(definitionID);
        if (!button)
            return false;
        view()->tileScroller()->ensureWidgetVisible(button);
        QCoreApplication::processEvents();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return true;
    }

    // The knob's centre in the plunger's coordinates, where it is drawn now.
    QPoint knobCenter()
    {
        PlungerButton* button = plunger();
        return plungerGeometry(button->restingFrame(), button->pose()).knob.center().toPoint();
    }

    // Presses the knob and moves the pointer `travel` points to the right in steps, holding the button.
    void pullBy(int travel, FrameTime& frames)
    {
        PlungerButton* button = plunger();
        const QPoint start = knobCenter();
        QTest::mousePress(button, Qt::LeftButton, {}, start);
        const int step = travel >= 0 ? 4 : -4;
        for (int moved = 0; std::abs(moved) < std::abs(travel);) {
            moved = std::abs(moved + step) > std::abs(travel) ? travel : moved + step;
            QTest::mouseMove(button, start + QPoint(moved, 0));
            frames.run(1.0 / 60);
        }
        pressStart = start;
    }
    void release(int travel)
    {
        QTest::mouseRelease(plunger(), Qt::LeftButton, {}, pressStart + QPoint(travel, 0));
    }

    Computer& computer;
    AppModel& model;
    std::unique_ptr<PopoverRoot> root;
    QPoint pressStart;
};

// The definitions the model was handed to send, from its outbox, oldest first.
inline QStringList queuedSends(const AppModel& model)
{
    QStringList ids;
    for (const BackendAction& action : model.state().pendingActions)
        if (action.type == BackendActionType::send)
            ids << action.templateID.value_or(QString());
    return ids;
}

} // namespace sendtest
