#include "AppDelegate.h"

#include "MenuBarController.h"
#include "UpdateAnnouncement.h"

#include "backend/KeychainCredentialsStore.h"
#include "backend/StateStore.h"
#include "kit/KitEnvironment.h"
#include "model/AppModel.h"
#include "platform/BundleInfo.h"
#include "platform/SystemSettings.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/ClockChangeObserver.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/SleepWakeObserver.h"
#include "platform/desktop/TimeZoneObserver.h"
#include "platform/desktop/TrayHostPresence.h"
#include "platform/updates/UpdateConfiguration.h"
#include "platform/updates/UpdateService.h"

#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

#include <cstdio>

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(Options{}, parent) {}

AppDelegate::AppDelegate(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_timers(m_options.timers ? *m_options.timers : QtTimerFactory::shared()),
      m_userDefaults(std::make_unique<UserDefaults>())
{
    // Read once the icon is there (launchWorkAfterIcon): connecting to the system bus waits for its daemon,
    // and until the desktop answers the defaults hold anyway.
    SystemSettings::Options settings;
    settings.readsAtOnce = false;
    m_systemSettings = new SystemSettings(settings, this);
    KitEnvironment::shared().follow(m_systemSettings);

    auto notifications = std::make_unique<DesktopNotifications>();
    m_notifications = notifications.get();

    AppModelServices services{.backendAPI = BackendAPIClient(&m_network)};
    services.stateStore = std::make_unique<DiskStateStore>();
    services.credentialsStore = std::make_unique<KeychainCredentialsStore>();
    services.notifications = std::move(notifications);
    services.userDefaults = m_userDefaults.get();
    services.isLowPowerMode = [settings = QPointer<SystemSettings>(m_systemSettings)] {
        return settings && settings->appearance().lowPower;
    };
    m_model = std::make_unique<AppModel>(std::move(services));

    m_indicatorRefresh.setSingleShot(true);
    m_indicatorRefresh.setInterval(0);
    connect(&m_indicatorRefresh, &QTimer::timeout, this, &AppDelegate::pushIndicator);
}

AppDelegate::~AppDelegate()
{
    // The controller reads the model while it goes.
    m_menuBarController.reset();
    m_model.reset();
}

void AppDelegate::applicationDidFinishLaunching(PopoverRoot::Parts parts)
{
    // A click on one of our notifications opens the popover.
    connect(m_notifications, &DesktopNotifications::activated, this, [this] {
        if (m_menuBarController)
            m_menuBarController->showPopover();
    });

    m_updates = new UpdateService(UpdateConfiguration::fromBundle(BundleInfo::main()), this);
    new UpdateAnnouncer(*m_updates, *m_notifications, *m_userDefaults, this);
    m_updates->startIfNeeded();

    parts.context.updates = m_updates;
    m_menuBarController = std::make_unique<MenuBarController>(*m_model, std::move(parts), &m_timers);
    m_menuBarController->setAppearance(m_systemSettings->appearance());
    pushIndicator();
    // Whatever opened the popover first, the launch's own opening has happened: a popover closed meanwhile
    // does not come back by itself.
    // The state file and the session are read once the tray has drawn the icon (or the tray is known to be
    // missing): a large room's reading would otherwise share the start with the icon. A popover shown before
    // that (a link opened at launch) needs them at once.
    connect(m_menuBarController.get(), &MenuBarController::popoverShown, this, [this] {
        m_popoverShownSinceLaunch = true;
        launchWorkAfterIcon();
    });

    // Asked without waiting: the answer comes long before the first-launch popover. The tray icon is made
    // once a tray is there (see MenuBarController::showTrayIcon), and at once where nothing can answer.
    const QString platform = QGuiApplication::platformName();
    m_trayHosts = new TrayHostPresence(
        TrayHostPresence::Options{.platformName = platform, .bus = std::nullopt, .display = {}}, this);
    if (!TrayHostPresence::canAnswer(platform)) {
        m_menuBarController->showTrayIcon();
        launchWorkAfterIcon();
    }
    // The rest of the launch waits for the icon's first picture, which the tray draws as it paints the icon
    // (or reads it to): that is the event loop's first work once the icon is handed over. A tray that has not
    // asked soon does not hold the launch longer.
    // Heard once: each frame of a breathing icon is drawn anew.
    connect(
        m_menuBarController.get(), &MenuBarController::trayIconDrawn, this,
        [this] { QTimer::singleShot(0, this, &AppDelegate::launchWorkAfterIcon); }, Qt::SingleShotConnection);
    connect(m_trayHosts, &TrayHostPresence::presenceChanged, this, [this](bool present) {
        if (!present)
            std::fprintf(stderr,
                         "Twinkell: this desktop has no system tray; start Twinkell again to open it.\n");
        if (!m_menuBarController)
            return;
        m_menuBarController->setTrayHostPresent(
            present, m_trayHosts->iconTray().value_or(TrayHostPresence::IconTray::xembed));
        if (std::exchange(m_popoverWaitsForIcon, false))
            m_menuBarController->showPopover();
        // Started where no icon can show: the popover is the only sign that it runs, and says why; once only,
        // and not again when it has shown already (the first-launch popover, closed by then).
        if (!present && !std::exchange(m_popoverShownSinceLaunch, true))
            m_menuBarController->showPopoverForMissingTray();
        if (present)
            QTimer::singleShot(iconPictureWait, this, &AppDelegate::launchWorkAfterIcon);
        else
            launchWorkAfterIcon();
    });
    m_trayHosts->start();

    // The key is written before the popover shows, so a launch that ends within the delay never shows it
    // again.
    if (!m_userDefaults->boolean(firstLaunchKey.toString()).value_or(false)) {
        m_userDefaults->setBool(firstLaunchKey.toString(), true);
        m_firstLaunchPopover = m_timers.schedule(firstLaunchPopoverDelay, this, [this] {
            if (m_menuBarController && !m_popoverShownSinceLaunch)
                m_menuBarController->showPopover();
        });
    }

    connect(m_model.get(), &ZuvCoupleModel::changed, this, [this] { m_indicatorRefresh.start(); });
    connect(m_systemSettings, &SystemSettings::appearanceChanged, this,
            [this](const SystemAppearance& appearance) {
                if (m_menuBarController)
                    m_menuBarController->setAppearance(appearance);
            });
}

void AppDelegate::launchWorkAfterIcon()
{
    if (std::exchange(m_launchWorkStarted, true))
        return;
    m_systemSettings->start();
    m_model->start();
    if (m_menuBarController)
        m_menuBarController->prepareAhead();

    // The system's events matter from the moment the model holds a room.
    auto* sleepWake = new SleepWakeObserver(SleepWakeObserver::Options{m_options.sleepWakeBus}, this);
    connect(sleepWake, &SleepWakeObserver::woke, this, [this] { m_model->reconnect(); });
    auto* timeZone = new TimeZoneObserver(m_options.timeZone.value_or(TimeZoneObserver::Options{}), this);
    connect(timeZone, &TimeZoneObserver::timeZoneChanged, this, &AppDelegate::resetInboxDay);
    connect(new ClockChangeObserver(this), &ClockChangeObserver::clockChanged, this,
            &AppDelegate::resetInboxDay);
}

void AppDelegate::openURLs(const QStringList& urls)
{
    if (urls.isEmpty())
        return;
    m_model->handleInviteURL(QUrl(urls.first()));
    showPopoverAfterIcon();
}

void AppDelegate::showPopoverAfterIcon()
{
    if (!m_menuBarController)
        return;
    const bool iconWaits = m_trayHosts && !m_trayHosts->isPresent() && m_trayHosts->hosts().xembed == true;
    if (!iconWaits) {
        m_menuBarController->showPopover();
        return;
    }
    // Shown once the tray is chosen (the presence handler), or after the bound should the bus not answer.
    m_popoverWaitsForIcon = true;
    m_popoverAfterIcon = m_timers.schedule(popoverWaitForIcon, this, [this] {
        if (std::exchange(m_popoverWaitsForIcon, false) && m_menuBarController)
            m_menuBarController->showPopover();
    });
}

void AppDelegate::launchedAgain(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        openURLs(arguments);
        return;
    }
    showPopoverAfterIcon();
}

void AppDelegate::pushIndicator()
{
    if (m_menuBarController)
        m_menuBarController->update(m_model->menuBarIndicator());
}

void AppDelegate::resetInboxDay()
{
    m_model->setInboxReferenceDate(QDateTime::currentDateTimeUtc());
    m_model->scheduleInboxDayRollover();
}
