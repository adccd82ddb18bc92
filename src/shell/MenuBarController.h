#pragma once

#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "kit/controls/Confirmation.h"
#include "platform/SystemAppearance.h"
#include "platform/Timers.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/TrayHostPresence.h"
#include "shell/indicator/MenuBarIndicator.h"
#include "shell/indicator/StatusNotifierPictures.h"
#include "shell/popover/ClickAwayPolicy.h"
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
// the states pushed to it, tells the model and the shown section when the popover opens and closes, and keeps
// the popover open during the emoji palette's grace. While the popover is closed it holds no window and no
// drawn images; a file dialog asked for by a section closes the popover for its time and brings it back as it
// was.
class MenuBarController : public QObject
{
    Q_OBJECT

public:
    using Now = std::function<QDateTime()>;

    // What a click on the tray icon does.
    enum class TrayClickAction { toggle, open, none };
    static TrayClickAction trayClickAction(QSystemTrayIcon::ActivationReason reason);
    static TrayClickAction trayClickAction(StatusNotifierItem::Click click);
    // Shows a modal dialog for one existing file, the request's start folder filled in; nothing when the
    // person cancelled.
    using FileDialog = std::function<std::optional<QString>(const SectionContext::FileRequest& request)>;

    // `timers`: the palette grace's end; the real ones when null (tests hand in a manual clock).
    MenuBarController(AppModel& model, PopoverRoot::Parts parts, TimerFactory* timers = nullptr,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    // Starts making, off the main thread, what the popover's first opening would otherwise draw cold (the
    // parts' prepareAhead); nothing once the popover is open. For when the launch's own work is done.
    void prepareAhead();
    void showPopover();
    // Shows the popover because there is no tray for the icon: the only sign that the application runs. It
    // closes by itself once a tray takes the icon, unless something else has opened it meanwhile.
    void showPopoverForMissingTray();
    void togglePopover();
    bool isPopoverShown() const;

    void update(const MenuBarIndicatorState& indicator);

    using IconTray = TrayHostPresence::IconTray;
    // Whether the desktop has a tray for the icon, and which one takes it. Without one the popover opens in
    // the work area's top-right corner, and the first time it shows it says what the person can do; once a
    // tray comes, the icon is made and docks there, and the popover opens by it again.
    void setTrayHostPresent(bool present, IconTray tray = IconTray::xembed);
    // Makes the tray icon and shows it, once: in a StatusNotifierItem host, an item of the application's own,
    // which hears where the host says the icon was clicked; else Qt's tray icon, which docks in an XEmbed
    // tray. Qt's tray icon chooses its kind of tray when the first one is made, for the whole process (over
    // D-Bus when a StatusNotifierItem host is there at that moment), so it is made only for an XEmbed tray
    // known to be there, never before; where the desktop is never asked (platforms that show nothing), at
    // once.
    void showTrayIcon(IconTray tray = IconTray::xembed);
    std::optional<bool> isTrayHostPresent() const { return m_trayHostPresent; }
    // The text of the notice the popover shows once when there is no tray.
    static ConfirmationQuestion noTrayNotice();
    // The desktop's look or motion settings changed: redraw, and gate the animations again.
    void setAppearance(const SystemAppearance& appearance);

    // For tests: a wall clock of their own for the palette grace.
    void setNow(Now now) { m_now = std::move(now); }
    // For tests: a dialog of their own in place of the desktop's.
    void setFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }

    // The sections' file picker: closes the popover, runs the dialog, and shows the popover again with the
    // same section and its state.
    std::optional<QString> pickFile(const SectionContext::FileRequest& request);
    bool isFileDialogOpen() const { return m_fileDialogOpen; }

    // The popover's screens are built when it first opens, so that the tray icon, which people wait for at
    // start, never waits for them.
    void buildPopoverContent();

    // Null until showTrayIcon() made Qt's tray icon.
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    // Null until showTrayIcon() made the application's own StatusNotifierItem.
    StatusNotifierItem* statusNotifierItem() const { return m_statusNotifier.get(); }
    MenuBarIndicator& indicator() { return m_indicator; }
    PopoverWindow* popover() const { return m_popover; }
    // Where the last click on the tray icon happened, on the screen, as the host told it or else as the
    // pointer was: the popover's anchor when the tray does not tell where its icon is.
    std::optional<QPoint> lastIconClick() const;
    // The popover's content once built.
    PopoverRoot* popoverRoot() const;
    std::optional<QDateTime> characterPaletteInteractionStartedAt() const { return m_paletteOpenedAt; }

Q_SIGNALS:
    void popoverShown();
    void popoverClosed();
    // The tray drew a picture of the icon: it has painted it, or read it to paint.
    void trayIconDrawn();

private:
    // A click on the tray's icon; `hostClick`: where the host says it was, on the screen, when it tells.
    void iconClicked(TrayClickAction action, std::optional<QPoint> hostClick);
    // The tray takes the indicator's current frame.
    void showFrameInTray();
    static void sendRequestsToDisplay();
    void popoverWillClose();
    void placeAndShowWindow();
    // What the closed popover can rebuild: its native window and backing store, the cached images this
    // showing did not draw, the freed heap.
    void releaseClosedPopover();
    void finishCharacterPaletteInteraction();
    bool keepOpenOnOutsideClick();
    // Says once, in the shown popover, that there is no tray and what to do instead.
    void showNoTrayNoticeOnce();

    AppModel& m_model;
    std::unique_ptr<QSystemTrayIcon> m_tray;              // once an XEmbed tray is there
    std::unique_ptr<StatusNotifierItem> m_statusNotifier; // once a StatusNotifierItem host is there
    StatusNotifierPictures m_statusNotifierPictures;
    // The frame the StatusNotifierItem hosts were last told of.
    std::optional<IndicatorFrame> m_sentFrame;
    MenuBarIndicator m_indicator;
    QPointer<PopoverWindow> m_popover; // top-level, deleted by this controller
    PopoverRoot::Parts m_popoverParts; // until the content is built
    std::function<void(AppModel&, qreal, const SectionView*)> m_prepareAhead;
    std::optional<MenuBarIndicatorState> m_indicatorState;
    SystemAppearance m_appearance;
    std::optional<QDateTime> m_paletteOpenedAt;
    TimerFactory& m_timers;
    std::unique_ptr<ScheduledCall> m_paletteCompletion; // the pending end of the grace
    Now m_now;
    FileDialog m_fileDialog;
    bool m_fileDialogOpen = false;
    bool m_showAfterFileDialog = false; // asked to show while the dialog was open
    // The last click on the icon: where the host said it was, and where the pointer was, on the screen.
    std::optional<QPoint> m_hostClick;
    std::optional<QPoint> m_pointerAtClick;
    std::optional<PopoverClickAwayPolicy::FocusLoss> m_closedByFocusLoss;
    std::optional<bool> m_trayHostPresent; // unknown until the desktop has been asked
    bool m_noTrayNoticeShown = false;
    bool m_shownForMissingTray = false;          // until it closes
    QPointer<OverlayHost> m_noticeHost;          // over the popover's content, once needed
    QPointer<ConfirmationDialog> m_noTrayNotice; // while presented
};
