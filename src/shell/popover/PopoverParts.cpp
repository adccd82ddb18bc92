/*
 * Maps between sections and tabs, and builds the table of factories the popover is made from.
 * Control runs in a loop through the model: a pressed tab or the header sets the selected section,
 * and the model's change signal moves the bar's selection. The factories keep no model of their
 * own; each gets it, or a context, when called.
 */
#include "shell/popover/PopoverParts.h"

#include "kit/chrome/ZuvHeaderView.h"
#include "model/AppModel.h"
#include "screens/create/CreateView.h"
#include "screens/home/HomeSection.h"
#include "screens/inbox/BasinInboxView.h"
#include "screens/pair/PairView.h"
#include "screens/play/PlayView.h"
#include "screens/send/LauncherSendView.h"

// Not the inverse of sectionForTab: create maps to the send tab, and that tab leads back to send,
// not create.
std::optional<ZuvTab> tabForSection(AppSection section)
{
    switch (section) {
    case AppSection::home:
        return ZuvTab::home;
    case AppSection::send:
    case AppSection::create: // making a custom zuvmotion is part of sending
        return ZuvTab::send;
    case AppSection::inbox:
        return ZuvTab::inbox;
    case AppSection::play:
        return ZuvTab::play;
    case AppSection::pair:
        return std::nullopt;
    }
    // Reached only by a value outside the enumeration.
    return std::nullopt;
}

AppSection sectionForTab(ZuvTab tab)
{
    switch (tab) {
    case ZuvTab::home:
        return AppSection::home;
    case ZuvTab::send:
        return AppSection::send;
    case ZuvTab::inbox:
        return AppSection::inbox;
    case ZuvTab::play:
        return AppSection::play;
    }
    return AppSection::home;
}

PopoverRoot::Parts standardPopoverParts()
{
    PopoverRoot::Parts parts;
    parts.header = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new ZuvHeaderView(
            model, [&model] { model.setSelectedSection(AppSection::pair); }, parent);
    };
    parts.tabBar = [](AppModel& model, QWidget* parent) -> QWidget* {
        // A bar built while the pair section is selected has no tab to show, so it starts on home.
        auto* bar = new ZuvTabBar(
            model, tabForSection(model.selectedSection()).value_or(ZuvTab::home),
            [&model](ZuvTab tab) { model.setSelectedSection(sectionForTab(tab)); }, parent);
        PlayView::prepareWhenApproached(bar->tabButton(ZuvTab::play), model);
        // With the bar as context the connection ends when the bar is destroyed, so the captured
        // pointer cannot dangle. On the pair section there is no tab, and the bar keeps its last
        // selection.
        QObject::connect(&model, &AppModel::selectedSectionChanged, bar, [bar, &model] {
            if (const std::optional<ZuvTab> tab = tabForSection(model.selectedSection()))
                bar->setSelection(*tab);
        });
        return bar;
    };
    parts.sections[AppSection::pair] = [](const SectionContext& context, QWidget* parent) -> SectionView* {
        return new PairView(context, parent);
    };
    parts.sections[AppSection::home] = &HomeSection::create;
    parts.sections[AppSection::inbox] = [](const SectionContext& context, QWidget* parent) -> SectionView* {
        return new BasinInboxView(context, parent);
    };
    parts.sections[AppSection::send] = [](const SectionContext& context, QWidget* parent) -> SectionView* {
        return new LauncherSendView(context, parent);
    };
    parts.sections[AppSection::create] = &CreateView::create;
    parts.sections[AppSection::play] = &PlayView::create;
    // The play page's machine costs several frames drawn cold: it is made ahead whenever nothing is ready for
    // it. A play page on screen makes its own.
    parts.prepareAhead = [](AppModel& model, qreal ratio, const SectionView* shown) {
        // The cast also gives null when no section is shown, so the machine is prepared then too.
        if (!qobject_cast<const PlayView*>(shown))
            PlayView::prepareMachine(model, ratio);
    };
    return parts;
}
