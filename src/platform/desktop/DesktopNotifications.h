#pragma once

#include "domain/records/RoomRecords.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// One notification as we ask for it; `identifier` is ours and stable (a second request with the same
// identifier replaces the first on screen).
struct NotificationRequest
{
    QString identifier;
    QString title;
    QString body;

    bool operator==(const NotificationRequest&) const = default;
};

// The notification for one arriving zuvmotion: identifier "rorazodov-" + the message id, the sender's name as
// the title and the message's display text as the body.
NotificationRequest notificationRequest(const RorazodovMessage& message, const QString& senderName);

// Servers that announce "body-markup" read the body as a small subset of HTML: plain text must have its
// markup characters escaped there, or a message like "<3 & more" loses words.
QString escapedForNotificationMarkup(const QString& text);

// What the model needs from desktop notifications, so that its tests can record instead of talking to a
// desktop.
class NotificationDelivering
{
public:
    virtual ~NotificationDelivering() = default;
    // Shows the notification for an arriving zuvmotion; failures are dropped quietly.
    virtual void deliver(const RorazodovMessage& message, const QString& senderName) = 0;
    // Answers, later and on `context`'s thread, whether notifications can be shown; never when `context` is
    // gone.
    virtual void requestAuthorization(QObject* context, std::function<void(bool granted)> answer) = 0;
};

// Desktop notifications over the freedesktop notification service on the session bus.
//
// Every call is asynchronous with a time-out, so a hung notification daemon can never stall the interface; no
// server, no bus, a refusal or an error all end quietly. A click on a notification's body (its default
// action) emits activated() with our identifier; the service broadcasts its signals to every client, so only
// ids the service gave us, coming from that same service, count.
class DesktopNotifications final : public QObject, public NotificationDelivering
{
    Q_OBJECT

public:
    struct Options
    {
        // The session bus unless given; tests hand in the private bus of their session.
        std::optional<QDBusConnection> bus;
        int callTimeoutMs = 5000;
    };

    explicit DesktopNotifications(QObject* parent = nullptr);
    DesktopNotifications(const Options& options, QObject* parent);

    void deliver(const RorazodovMessage& message, const QString& senderName) override;
    void post(const NotificationRequest& request);

    // Granted when a notification service answers on the bus (it has no per-application permission to ask
    // for); refused when there is no bus, no service, or an error.
    void requestAuthorization(QObject* context, std::function<void(bool granted)> answer) override;

Q_SIGNALS:
    // The notification service took the notification with this identifier: it answered with its own id.
    void accepted(const QString& identifier);
    // The user clicked the notification with this identifier.
    void activated(const QString& identifier);

private Q_SLOTS:
    void onActionInvoked(uint serverID, const QString& actionKey, const QDBusMessage& signal);
    void onNotificationClosed(uint serverID, uint reason, const QDBusMessage& signal);

private:
    // What we know about one of our identifiers.
    struct Shown
    {
        std::optional<uint> serverID;
        bool requestInFlight = false;
        // A newer request for the same identifier that waits for the server's id of the one in flight, so
        // that it can replace it instead of showing a second notification.
        std::optional<NotificationRequest> waiting;
    };

    void listenToTheService();
    void fetchCapabilities();
    void onCapabilities(QDBusPendingCallWatcher* watcher);
    void send(const NotificationRequest& request);
    void onNotifyReply(QDBusPendingCallWatcher* watcher, const NotificationRequest& request, uint replacedID);
    void adoptServer(const QString& uniqueName);
    void forgetServerIDs();
    void sendWaiting(const QString& identifier);

    QDBusConnection m_bus;
    int m_callTimeoutMs;
    // The daemon's unique bus name, which its replies and signals carry; ids belong to that daemon only.
    QString m_serverName;
    std::optional<QStringList> m_capabilities;
    bool m_capabilitiesRequested = false;
    bool m_listening = false;
    QList<NotificationRequest> m_awaitingCapabilities;
    QList<std::pair<QPointer<QObject>, std::function<void(bool)>>> m_authorizationAnswers;
    QHash<QString, Shown> m_shown;
    QHash<uint, QString> m_identifierForServerID;
};
