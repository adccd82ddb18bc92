#include "MenuBarController.h"

#include "popover/ClickAwayPolicy.h"
#include "popover/PopoverPlacement.h"
#include "popover/PopoverWindow.h"

#include "model/AppModel.h"
#include "platform/desktop/CharacterPaletteEvents.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

namespace {

QScreen* screenFor(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& pointer)
{
    if (trayIcon)
        if (QScreen* screen = QGuiApplication::screenAt(trayIcon->center()))
            return screen;
    if (pointer)
        if (QScreen* screen = QGuiApplication::screenAt(*pointer))
            return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

MenuBarController::MenuBarController(AppModel& model, PopoverRoot::Parts parts, TimerFactory* timers,
                                     QObject* parent)
    : QObject(parent), m_model(model), m_timers(timers ? *timers : QtTimerFactory::shared()),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    m_popover = new PopoverWindow;
    m_popoverParts = std::move(parts);
    m_popover->setKeepOpenOnOutsideClick([this] { return keepOpenOnOutsideClick(); });
    connect(m_popover, &PopoverWindow::closing, this, &MenuBarController::popoverWillClose);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_indicator.setDevicePixelRatio(std::min<qreal>(2, screen->devicePixelRatio()));
    connect(&m_indicator, &MenuBarIndicator::frameChanged, this,
            [this](const QImage& frame) { m_tray.setIcon(QIcon(QPixmap::fromImage(frame))); });

    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePopover();
    });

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
    m_popover->setContent(new PopoverRoot(m_model, std::move(m_popoverParts)));
}

void MenuBarController::showPopover()
{
    if (!m_popover || m_popover->isVisible())
        return;
    buildPopoverContent();
    std::optional<QRect> trayIcon;
    const QRect iconGeometry = m_tray.geometry();
    if (iconGeometry.isValid() && !iconGeometry.isEmpty())
        trayIcon = iconGeometry;
    const std::optional<QPoint> pointer = QCursor::pos();
    QScreen* screen = screenFor(trayIcon, pointer);
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), PopoverPlacement::popoverSize);
    m_popover->move(PopoverPlacement::topLeft(trayIcon, pointer, available));
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
    m_model.setPopoverVisible(true);
    if (PopoverRoot* root = popoverRoot())
        root->popoverShown();
    Q_EMIT popoverShown();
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
    m_paletteCompletion.reset();
    m_paletteOpenedAt.reset();
    m_model.setIsPopoverVisible(false);
    m_model.socketClient().setLocalPresence(PartnerPresence::away);
    m_model.socketClient().sendCurrentPresence();
    if (PopoverRoot* root = popoverRoot())
        root->popoverHidden();
    Q_EMIT popoverClosed();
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
    m_tray.setToolTip(MenuBarIndicatorText::tooltip(indicator));
    if (!m_tray.isVisible())
        m_tray.show();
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
