#include "MenuBarController.h"

#include "popover/ClickAwayPolicy.h"
#include "popover/FileDialog.h"
#include "popover/PopoverPlacement.h"
#include "popover/PopoverWindow.h"

#include "indicator/IndicatorFramePacing.h"

#include "kit/ImageCache.h"
#include "model/AppModel.h"
#include "platform/desktop/CharacterPaletteEvents.h"
#include "platform/desktop/WindowManagerPresence.h"
#include "platform/desktop/WindowingPlatform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <malloc.h>

#include <utility>

namespace {

QScreen* screenFor(const std::optional<QRect>& anchor)
{
    if (anchor)
        if (QScreen* screen = QGuiApplication::screenAt(anchor->center()))
            return screen;
    return QGuiApplication::primaryScreen();
}

// A point a tray host reports, in the desktop's device pixels, in the application's screen coordinates.
QPoint fromHostPixels(QPoint point)
{
    QList<PopoverPlacement::ScreenScale> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return PopoverPlacement::fromDevicePixels(point, screens);
}

// The panel window that holds the tray on X, in the screen's points: a panel that reserves no room (trayer)
// leaves the work area whole, and the popover would open over it in the corner. Asked only when the popover
// has nothing nearer to open by.
std::optional<QRect> trayPanel(const QScreen* screen)
{
    if (!screen || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const std::optional<QRect> pixels = WindowManagerPresence::xDockWindow();
    if (!pixels)
        return std::nullopt;
    const qreal ratio = screen->devicePixelRatio();
    return QRectF(QPointF(pixels->topLeft()) / ratio, QSizeF(pixels->size()) / ratio).toAlignedRect();
}

} // namespace

MenuBarController::TrayClickAction
MenuBarController::trayClickAction(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayClickAction::toggle;
    case QSystemTrayIcon::DoubleClick:
        // Without a window manager the open popover holds the pointer, so the click that closes it never
        // reaches the icon; yet it counts as the first half of a double click, and the next click on the icon
        // soon after arrives as a double click only. It opens. A double click never closes: with the popover
        // open it can only be the second half of a click that just opened it.
        return TrayClickAction::open;
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        return TrayClickAction::none;
    }
    return TrayClickAction::none;
}

MenuBarController::TrayClickAction MenuBarController::trayClickAction(StatusNotifierItem::Click click)
{
    // As Qt's tray icon hears the same requests: Activate is a click, the rest open nothing.
    switch (click) {
    case StatusNotifierItem::Click::primary:
        return TrayClickAction::toggle;
    case StatusNotifierItem::Click::secondary:
    case StatusNotifierItem::Click::contextMenu:
        return TrayClickAction::none;
    }
    return TrayClickAction::none;
}

MenuBarController::MenuBarController(AppModel& model, PopoverRoot::Parts parts, TimerFactory* timers,
                                     QObject* parent)
    : QObject(parent), m_model(model), m_timers(timers ? *timers : QtTimerFactory::shared()),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    m_popover = new PopoverWindow;
    m_popoverParts = std::move(parts);
    m_prepareAhead = m_popoverParts.prepareAhead;
    m_popover->setKeepOpenOnOutsideClick([this] { return keepOpenOnOutsideClick(); });
    connect(m_popover, &PopoverWindow::closing, this, &MenuBarController::popoverWillClose);
    connect(m_popover, &PopoverWindow::focusLeft, this, [this] {
        m_closedByFocusLoss = PopoverClickAwayPolicy::FocusLoss{m_now(), QCursor::pos()};
    });

    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_indicator.setDevicePixelRatio(std::min<qreal>(2, screen->devicePixelRatio()));
    connect(&m_indicator, &MenuBarIndicator::trayPictureDrawn, this, [this] {
        if (m_tray)
            Q_EMIT trayIconDrawn();
    });
    connect(&m_indicator, &MenuBarIndicator::frameChanged, this, &MenuBarController::showFrameInTray);

    CharacterPaletteEvents& palette = CharacterPaletteEvents::shared();
    connect(&palette, &CharacterPaletteEvents::willOpen, this, [this] {
        m_paletteCompletion.reset();
        m_paletteOpenedAt = m_now();
    });
    connect(&palette, &CharacterPaletteEvents::didChooseEmoji, this,
            &MenuBarController::finishCharacterPaletteInteraction);
}

MenuBarController::~MenuBarController()
{
    delete m_popover;
}

bool MenuBarController::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

PopoverRoot* MenuBarController::popoverRoot() const
{
    return m_popover ? qobject_cast<PopoverRoot*>(m_popover->content()) : nullptr;
}

void MenuBarController::buildPopoverContent()
{
    if (!m_popover || m_popover->content())
        return;
    if (!m_popoverParts.context.timers)
        m_popoverParts.context.timers = &m_timers;
    if (!m_popoverParts.context.pickFile)
        m_popoverParts.context.pickFile = [this](const SectionContext::FileRequest& request, QWidget*) {
            return pickFile(request);
        };
    auto* root = new PopoverRoot(m_model, std::move(m_popoverParts));
    root->setDrawsEdge(true);
    m_popover->setContent(root);
}

void MenuBarController::prepareAhead()
{
    // The popover, once open, makes what it shows itself.
    if (!m_prepareAhead || !m_popover || m_popover->content())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_prepareAhead(m_model, screen ? screen->devicePixelRatio() : 1, nullptr);
}

void MenuBarController::showPopover()
{
    if (m_fileDialogOpen) {
        m_showAfterFileDialog = true;
        return;
    }
    if (!m_popover)
        return;
    if (m_popover->isVisible()) {
        // Asked for now (a second launch, a notification): it stays when a tray comes.
        m_shownForMissingTray = false;
        return;
    }
    m_closedByFocusLoss.reset();
    buildPopoverContent();
    placeAndShowWindow();
    m_model.setPopoverVisible(true);
    if (PopoverRoot* root = popoverRoot()) {
        root->popoverShown();
        if (m_prepareAhead)
            m_prepareAhead(m_model, m_popover->devicePixelRatioF(), root->sectionWidget());
    }
    if (m_trayHostPresent == false)
        showNoTrayNoticeOnce();
    Q_EMIT popoverShown();
}

ConfirmationQuestion MenuBarController::noTrayNotice()
{
    return {.title = QStringLiteral("No tray on this desktop"),
            .message = QStringLiteral(
                "This desktop has no system tray, so Twinkell's heart icon has nowhere to show. To open "
                "Twinkell again, start it from your applications menu. To keep the icon in view, install or "
                "turn on a tray (on GNOME, the AppIndicator extension)."),
            .actionTitle = QStringLiteral("OK"),
            .destructive = false,
            .objectName = QStringLiteral("noTrayNotice"),
            .offersCancel = false};
}

void MenuBarController::showTrayIcon(IconTray tray)
{
    if (m_tray || m_statusNotifier)
        return;
    const QString toolTip =
        m_indicatorState ? MenuBarIndicatorText::trayToolTip(*m_indicatorState) : QString();
    if (tray == IconTray::statusNotifier) {
        auto item = std::make_unique<StatusNotifierItem>();
        if (item->start()) {
            m_statusNotifier = std::move(item);
            connect(m_statusNotifier.get(), &StatusNotifierItem::clicked, this,
                    [this](StatusNotifierItem::Click click, std::optional<QPoint> at) {
                        iconClicked(trayClickAction(click),
                                    at ? std::optional(fromHostPixels(*at)) : std::nullopt);
                    });
            connect(m_statusNotifier.get(), &StatusNotifierItem::iconRead, this,
                    &MenuBarController::trayIconDrawn);
            m_statusNotifier->setToolTip(toolTip);
            m_indicator.setBreathingSteps(IndicatorFramePacing::statusNotifierBreathingSteps);
            showFrameInTray();
            return;
        }
        // The bus refused the item: Qt's tray icon tries its own way.
    }
    m_tray = std::make_unique<QSystemTrayIcon>();
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                iconClicked(trayClickAction(reason), std::nullopt);
            });
    if (m_indicatorState)
        m_tray->setToolTip(toolTip);
    // Shown with its first drawn frame.
    showFrameInTray();
}

void MenuBarController::showFrameInTray()
{
    if (m_statusNotifier) {
        // A host reads and redraws every picture it is told of: one that shows the same frame again is not
        // told.
        const std::optional<IndicatorFrame>& frame = m_indicator.trayFrame();
        if (frame && frame != m_sentFrame) {
            m_sentFrame = frame;
            m_statusNotifier->setIcon(m_statusNotifierPictures.pictures(*frame));
        }
        return;
    }
    if (!m_tray || m_indicator.trayIcon().isNull())
        return;
    m_tray->setIcon(m_indicator.trayIcon());
    if (!m_tray->isVisible()) {
        m_tray->show();
        sendRequestsToDisplay();
    }
}

void MenuBarController::sendRequestsToDisplay()
{
    // Qt sends what it asked of the X server when its event loop next waits; the icon's window and its
    // request to dock would wait behind the rest of the launch's turn, and the tray could not take the icon
    // meanwhile.
    // Other platforms may offer the same interface with no connection behind it.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        xcb_flush(connection);
}

void MenuBarController::iconClicked(TrayClickAction action, std::optional<QPoint> hostClick)
{
    if (action == TrayClickAction::none)
        return;
    // Kept for a later opening that no click asks for (a second launch): the popover goes by the icon.
    m_hostClick = hostClick;
    m_pointerAtClick = QCursor::pos();
    switch (action) {
    case TrayClickAction::toggle:
        if (!isPopoverShown() &&
            PopoverClickAwayPolicy::isTheClosingClick(std::exchange(m_closedByFocusLoss, std::nullopt),
                                                      m_now(), QCursor::pos()))
            break;
        togglePopover();
        break;
    case TrayClickAction::open:
        showPopover();
        break;
    case TrayClickAction::none:
        break;
    }
}

std::optional<QPoint> MenuBarController::lastIconClick() const
{
    const std::optional<QRect> anchor =
        PopoverPlacement::iconAnchor(m_hostClick, std::nullopt, m_pointerAtClick);
    return anchor ? std::optional(anchor->topLeft()) : std::nullopt;
}

void MenuBarController::setTrayHostPresent(bool present, IconTray tray)
{
    if (m_trayHostPresent == present)
        return;
    m_trayHostPresent = present;
    if (!present) {
        if (isPopoverShown()) {
            // Opened before the answer came: to the corner where it opens from now on.
            if (const QScreen* screen = m_popover->screen())
                m_popover->setContentGeometry(PopoverPlacement::cornerFrame(screen->availableGeometry()));
            showNoTrayNoticeOnce();
        }
        return;
    }
    // The tray came: the icon docks in it, and the advice no longer holds.
    showTrayIcon(tray);
    if (m_noTrayNotice && m_noticeHost)
        m_noticeHost->dismiss(m_noTrayNotice);
    // Nor does a popover shown only for want of a tray: left alone in the corner, it would look like a window
    // of its own.
    if (std::exchange(m_shownForMissingTray, false) && isPopoverShown())
        m_popover->close();
}

void MenuBarController::showPopoverForMissingTray()
{
    if (isPopoverShown())
        return;
    showPopover();
    m_shownForMissingTray = isPopoverShown();
}

void MenuBarController::showNoTrayNoticeOnce()
{
    PopoverRoot* root = popoverRoot();
    if (m_noTrayNoticeShown || !root)
        return;
    m_noTrayNoticeShown = true;
    if (!m_noticeHost)
        m_noticeHost = new OverlayHost(root);
    m_noTrayNotice = askToConfirm(*m_noticeHost, noTrayNotice(), this, {});
}

void MenuBarController::placeAndShowWindow()
{
    std::optional<QRect> trayIcon;
    const QRect iconGeometry = m_tray ? m_tray->geometry() : QRect();
    if (iconGeometry.isValid() && !iconGeometry.isEmpty())
        trayIcon = iconGeometry;
    const std::optional<QRect> anchor = PopoverPlacement::iconAnchor(m_hostClick, trayIcon, m_pointerAtClick);
    QScreen* screen = screenFor(anchor);
    const QRect full = screen ? screen->geometry() : QRect(QPoint(0, 0), PopoverPlacement::popoverSize);
    const QRect available = screen ? screen->availableGeometry() : full;
    // Asked at each opening: a window manager may have come or gone since.
    const QString platform = QGuiApplication::platformName();
    m_popover->setDismissal(PopoverWindow::dismissalFor(
        WindowManagerPresence::isPresent(platform),
        WindowingPlatform::isXwaylandClient(platform, WindowingPlatform::fromEnvironment())));
    m_popover->setShadowed(WindowManagerPresence::isComposited(platform));
    // The popover itself goes by the icon; its shadow reaches past it. With no tray there is no icon: the
    // same corner every time.
    m_popover->setContentGeometry(
        m_trayHostPresent == false ? PopoverPlacement::cornerFrame(available)
                                   : PopoverPlacement::frameByAnchor(
                                         anchor, anchor ? std::nullopt : trayPanel(screen), available, full));
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
}

void MenuBarController::togglePopover()
{
    if (isPopoverShown())
        m_popover->close();
    else
        showPopover();
}

void MenuBarController::popoverWillClose()
{
    // Closed for a file dialog: the popover comes back when it ends, so nothing is left or hidden.
    if (m_fileDialogOpen)
        return;
    m_shownForMissingTray = false;
    m_paletteCompletion.reset();
    m_paletteOpenedAt.reset();
    m_model.setIsPopoverVisible(false);
    m_model.socketClient().setLocalPresence(PartnerPresence::away);
    m_model.socketClient().sendCurrentPresence();
    if (PopoverRoot* root = popoverRoot())
        root->popoverHidden();
    Q_EMIT popoverClosed();
    // Once the window has finished hiding.
    QMetaObject::invokeMethod(this, &MenuBarController::releaseClosedPopover, Qt::QueuedConnection);
}

void MenuBarController::releaseClosedPopover()
{
    if (!m_popover || m_popover->isVisible() || m_fileDialogOpen)
        return;
    m_popover->releaseNativeWindow();
    // The kit keeps what this showing drew, and its fonts, for the next opening; what it drew before and did
    // not draw again, and what the window and the hidden pages let go, goes back to the system.
    sharedImageCache().keepOnlyLastRound();
    ::malloc_trim(0);
}

std::optional<QString> MenuBarController::pickFile(const SectionContext::FileRequest& request)
{
    if (m_fileDialogOpen)
        return std::nullopt;
    SectionContext::FileRequest asked = request;
    asked.startFolder = fileDialogStartFolder(request);
    // The dialog would close the popup anyway; closing it first keeps the order of things plain. Where the
    // keyboard focus was comes back with it.
    const bool wasShown = isPopoverShown();
    const QPointer<QWidget> focused = wasShown ? m_popover->focusWidget() : nullptr;
    m_fileDialogOpen = true;
    if (wasShown)
        m_popover->hide();
    std::optional<QString> path = m_fileDialog ? m_fileDialog(asked) : runFileDialog(asked, nullptr);
    m_fileDialogOpen = false;
    if (wasShown && m_popover) {
        placeAndShowWindow();
        if (focused)
            focused->setFocus(Qt::PopupFocusReason);
    } else if (m_showAfterFileDialog) {
        showPopover();
    }
    m_showAfterFileDialog = false;
    return path;
}

bool MenuBarController::keepOpenOnOutsideClick()
{
    // Nothing on this desktop tells which application's window was clicked: the target is unknown.
    if (PopoverClickAwayPolicy::shouldDismiss(std::nullopt, m_paletteOpenedAt, m_now())) {
        m_paletteOpenedAt.reset();
        return false;
    }
    return true;
}

void MenuBarController::finishCharacterPaletteInteraction()
{
    m_paletteCompletion = m_timers.schedule(PopoverClickAwayPolicy::paletteFinishDelay, this,
                                            [this] { m_paletteOpenedAt.reset(); });
}

void MenuBarController::update(const MenuBarIndicatorState& indicator)
{
    const std::optional<MenuBarIndicatorState> previous = m_indicatorState;
    m_indicatorState = indicator;
    const MenuBarIndicatorTransition transition = indicatorTransition(previous, indicator);
    const bool animations = indicatorAnimationsEnabled(m_appearance.reduceMotion, m_appearance.lowPower);
    m_indicator.apply(indicator, transition, animations);
    if (m_tray)
        m_tray->setToolTip(MenuBarIndicatorText::trayToolTip(indicator));
    if (m_statusNotifier)
        m_statusNotifier->setToolTip(MenuBarIndicatorText::trayToolTip(indicator));
}

void MenuBarController::setAppearance(const SystemAppearance& appearance)
{
    m_appearance = appearance;
    m_indicator.setAppearance(appearance);
    if (m_indicatorState) {
        const bool animations = indicatorAnimationsEnabled(appearance.reduceMotion, appearance.lowPower);
        m_indicator.apply(*m_indicatorState, MenuBarIndicatorTransition::steady, animations);
    }
}
