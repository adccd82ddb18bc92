#pragma once

#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "platform/SystemAppearance.h"
#include "platform/Timers.h"
#include "shell/indicator/MenuBarIndicator.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class AppModel;

// The tray icon with its animated indicator, and the popover it opens. It keeps the indicator in step with
// the states pushed to it, tells the model when the popover opens and closes, and keeps the popover open
// during the emoji palette's grace.
class MenuBarController : public QObject
{
    Q_OBJECT

public:
    using Now = std::function<QDateTime()>;

    // `timers`: the palette grace's end; the real ones when null (tests hand in a manual clock).
    MenuBarController(AppModel& model, PopoverRoot::Parts parts, TimerFactory* timers = nullptr,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    void showPopover();
    void togglePopover();
    bool isPopoverShown() const;

    void update(const MenuBarIndicatorState& indicator);
    // The desktop's look or motion settings changed: redraw, and gate the animations again.
    void setAppearance(const SystemAppearance& appearance);

    // For tests: a wall clock of their own for the palette grace.
    void setNow(Now now) { m_now = std::move(now); }

    // The popover's screens are built when it first opens, so that the tray icon, which people wait for at
    // start, never waits for them.
    void buildPopoverContent();

    QSystemTrayIcon& trayIcon() { return m_tray; }
    MenuBarIndicator& indicator() { return m_indicator; }
    PopoverWindow* popover() const { return m_popover; }
    // The popover's content once built.
    PopoverRoot* popoverRoot() const;
    std::optional<QDateTime> characterPaletteInteractionStartedAt() const { return m_paletteOpenedAt; }

Q_SIGNALS:
    void popoverShown();
    void popoverClosed();

private:
    void popoverWillClose();
    void finishCharacterPaletteInteraction();
    bool keepOpenOnOutsideClick();

    AppModel& m_model;
    QSystemTrayIcon m_tray;
    MenuBarIndicator m_indicator;
    QPointer<PopoverWindow> m_popover; // top-level, deleted by this controller
    PopoverRoot::Parts m_popoverParts; // until the content is built
    std::optional<MenuBarIndicatorState> m_indicatorState;
    SystemAppearance m_appearance;
    std::optional<QDateTime> m_paletteOpenedAt;
    TimerFactory& m_timers;
    std::unique_ptr<ScheduledCall> m_paletteCompletion; // the pending end of the grace
    Now m_now;
};
