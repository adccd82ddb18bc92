#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include "platform/Timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Whether the desktop has a tray to show the icon in: an XEmbed tray manager owning the X screen's
// `_NET_SYSTEM_TRAY_S<n>` selection, or a StatusNotifierItem watcher ("org.kde.StatusNotifierWatcher") on the
// session bus with a host registered with it (a watcher alone shows nothing, and Qt's tray icon takes the
// D-Bus path only when the watcher says a host is there). Nothing here waits on the bus: the watcher's name
// and its host are asked for with asynchronous calls, and both trays are followed as they come and go, so a
// tray that appears later is seen. A tray is said to be there once it is also known which one takes the icon
// (an X tray manager is seen at once, the bus answers a moment later).
//
// A tray is said to be there as soon as one is seen, but missing only once none has been seen for
// `absenceGrace`: at login the application may start before the panel that hosts its icon, and a panel that
// restarts is gone for a moment; neither is a desktop without a tray.
class TrayHostPresence : public QObject
{
    Q_OBJECT

public:
    static constexpr QStringView watcherService = u"org.kde.StatusNotifierWatcher";
    static constexpr QStringView watcherPath = u"/StatusNotifierWatcher";
    static constexpr std::chrono::milliseconds defaultAbsenceGrace{3000};

    // What is known of each kind of host; unset until learnt.
    struct Hosts
    {
        std::optional<bool> xembed;
        std::optional<bool> statusNotifier;

        bool operator==(const Hosts&) const = default;
    };

    // Which tray the icon goes to: a StatusNotifierItem host whenever one is there (where a desktop offers
    // both, as xfce4-panel does, that is the tray it means its applications to use), an XEmbed tray once no
    // such host is known to be there; unknown until that is learnt.
    enum class IconTray { xembed, statusNotifier };
    static std::optional<IconTray> iconTray(const Hosts& hosts);

    // The pure rule: present once either host is known to be there; absent only once both are known to be
    // missing; unknown otherwise. On the platforms that show nothing (offscreen, minimal) no tray is ever
    // missed, and the answer stays unknown.
    static std::optional<bool> decide(const QString& platformName, const Hosts& hosts);
    // Whether the answer can come at all on this platform: not on those that show nothing.
    static bool canAnswer(const QString& platformName);

    struct Options
    {
        // The windowing platform the application runs on ("xcb", "wayland", "offscreen"...); XEmbed trays
        // are looked for on "xcb" only.
        QString platformName;
        // Where the watcher is looked for: the session bus unless given.
        std::optional<QDBusConnection> bus;
        // The X display (DISPLAY's syntax); the environment's when empty.
        QByteArray display;
        // How long no tray must have been seen before it is said to be missing.
        std::chrono::milliseconds absenceGrace = defaultAbsenceGrace;
        // Where that wait is timed: real time unless given.
        TimerFactory* timers = nullptr;
    };

    explicit TrayHostPresence(Options options, QObject* parent = nullptr);
    ~TrayHostPresence() override;

    // Starts asking; the answer comes through presenceChanged() once known.
    void start();
    std::optional<bool> isPresent() const { return m_present; }
    // Which tray takes the icon; known whenever the tray is said to be there.
    std::optional<IconTray> iconTray() const { return iconTray(m_hosts); }
    const Hosts& hosts() const { return m_hosts; }

Q_SIGNALS:
    // The answer changed (from unknown to known, or between present and absent).
    void presenceChanged(bool present);

private Q_SLOTS:
    // The watcher's signal: a host registered with it.
    void statusNotifierHostRegistered();

private:
    class XEmbedManagerWatch;

    void watchStatusNotifierWatcher();
    // The watcher's name is owned (again): whether a host is registered with it.
    void askWhetherAHostIsRegistered();
    // Sends `question` without waiting; `answered` gets the reply unless the watcher came or went meanwhile.
    void askWithoutWaiting(const QDBusMessage& question,
                           std::function<void(const QDBusPendingCall&)> answered);
    void setXEmbed(bool present);
    void setStatusNotifier(bool present);
    void decideAgain();

    Options m_options;
    QDBusConnection m_bus;
    Hosts m_hosts;
    std::optional<bool> m_present;
    // The wait before a tray that has not been seen is said to be missing.
    std::unique_ptr<ScheduledCall> m_absence;
    // Counts the watcher's comings and goings: an answer asked for before the latest one is stale.
    quint64 m_watcherChanges = 0;
    bool m_watcherOwned = false;
    std::unique_ptr<XEmbedManagerWatch> m_xembed;
};
