#pragma once

#include "platform/Timers.h"
#include "platform/desktop/TimeZoneObserver.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"

#include <QDBusConnection>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class AppModel;
class DesktopNotifications;
class MenuBarController;
class SystemSettings;
class TrayHostPresence;
class UpdateService;
class UserDefaults;

// Builds the whole back end at construction (stores, REST client, the model), and when launching has finished
// wires the model to the tray, opens the popover once on the very first launch, keeps the tray indicator in
// step with the model and the desktop's settings, and routes system events (wake, clock and time-zone
// changes, invite links, clicked notifications) to the model or the popover. Lives for the whole process.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstLaunchPopoverDelay{450};
    static constexpr QStringView firstLaunchKey = u"hasShownFirstLaunchPopover";
    // How long the rest of the launch waits for the tray to draw the icon's first picture at most.
    static constexpr std::chrono::milliseconds iconPictureWait{300};
    // How long a popover asked for at launch waits for an X tray's icon to dock first.
    static constexpr std::chrono::milliseconds popoverWaitForIcon{1000};

    // Where the system events come from; the desktop's own unless given (tests hand in their own).
    struct Options
    {
        // The bus on which logind announces sleep and wake: the system bus unless given.
        std::optional<QDBusConnection> sleepWakeBus;
        // The local time zone's files: the system's unless given.
        std::optional<TimeZoneObserver::Options> timeZone;
        // The first-launch popover's delay and the popover's palette grace: real timers when null.
        TimerFactory* timers = nullptr;
    };

    explicit AppDelegate(QObject* parent = nullptr);
    AppDelegate(Options options, QObject* parent);
    ~AppDelegate() override;

    // Launch sequence: notifications, updates, the tray, the first-launch popover, model and system
    // observers.
    void applicationDidFinishLaunching(PopoverRoot::Parts parts = standardPopoverParts());

    // Opened links (command-line arguments or a later launch's): only the first one is used.
    void openURLs(const QStringList& urls);
    // A later launch handed over its arguments: its links are opened; without any it opens the popover, as a
    // click on the icon would (the way back in on a desktop without a tray).
    void launchedAgain(const QStringList& arguments);

    AppModel& model() { return *m_model; }
    MenuBarController* menuBarController() const { return m_menuBarController.get(); }

private:
    void pushIndicator();
    // Shows the popover, after the icon has docked where an X tray is known and the choice of tray waits for
    // the bus's answer: an icon docking into an X tray while the popover is up would take the popover down.
    void showPopoverAfterIcon();
    // What the launch leaves until the tray has drawn the icon (or the icon is known impossible), or a
    // popover shows first: the model's reading of its state and session, the first opening's drawing ahead,
    // and the observers of the system's sleep, clock and time zone. Once.
    void launchWorkAfterIcon();
    void resetInboxDay();

    Options m_options;
    TimerFactory& m_timers;
    QNetworkAccessManager m_network;
    std::unique_ptr<UserDefaults> m_userDefaults;
    DesktopNotifications* m_notifications = nullptr; // owned by the model's service list, used for clicks
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<MenuBarController> m_menuBarController;
    SystemSettings* m_systemSettings = nullptr; // child
    UpdateService* m_updates = nullptr;         // child
    TrayHostPresence* m_trayHosts = nullptr;    // child
    QTimer m_indicatorRefresh;                  // coalesces the model's changes into one indicator push
    std::unique_ptr<ScheduledCall> m_firstLaunchPopover;
    // A popover asked for while an X tray is there but not yet chosen for the icon (see showPopoverAfterIcon).
    std::unique_ptr<ScheduledCall> m_popoverAfterIcon;
    bool m_popoverWaitsForIcon = false;
    bool m_popoverShownSinceLaunch = false;
    bool m_launchWorkStarted = false;
};
