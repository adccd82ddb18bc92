#pragma once

#include "DBusUnexport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification daemon of our own on the test's private session bus: it records every Notify call, answers
// GetCapabilities with what the test chose, and emits the daemon's signals on request. Each one speaks
// through a connection of its own, as a separate daemon process would. A refusing one answers Notify with an
// error (a daemon at its limit, or broken).
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    FakeNotificationServer(const QString& connectionName, QStringList capabilities)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          m_capabilities(std::move(capabilities))
    {}

    ~FakeNotificationServer() override
    {
        stop();
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    bool start()
    {
        return m_connection.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
               m_connection.registerService(service);
    }

    void stop()
    {
        if (!m_connection.isConnected())
            return;
        m_connection.unregisterService(service);
        unexportObject(m_connection, path, this);
    }

    QDBusConnection& connection() { return m_connection; }
    const QList<Call>& calls() const { return m_calls; }
    int capabilityQueries() const { return m_capabilityQueries; }
    void setNextID(uint id) { m_nextID = id; }
    void setRefusing(bool refusing) { m_refusing = refusing; }

    void emitActionInvoked(uint id, const QString& key)
    {
        emitSignal(QStringLiteral("ActionInvoked"), {id, key});
    }
    void emitClosed(uint id, uint reason) { emitSignal(QStringLiteral("NotificationClosed"), {id, reason}); }

    // Sends a daemon signal from any connection (a process impersonating the daemon, say).
    static void emitFrom(QDBusConnection& connection, const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, service, name);
        signal.setArguments(arguments);
        connection.send(signal);
    }

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesID, const QString& icon,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int expireTimeout)
    {
        m_calls.append({appName, replacesID, icon, summary, body, actions, hints, expireTimeout});
        if (m_refusing) {
            sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many notifications"));
            return 0;
        }
        return replacesID != 0 ? replacesID : m_nextID++;
    }

    Q_SCRIPTABLE QStringList GetCapabilities()
    {
        ++m_capabilityQueries;
        return m_capabilities;
    }

    Q_SCRIPTABLE void CloseNotification(uint id) { emitClosed(id, 3); }

private:
    void emitSignal(const QString& name, const QVariantList& arguments)
    {
        emitFrom(m_connection, name, arguments);
    }

    QDBusConnection m_connection;
    QStringList m_capabilities;
    QList<Call> m_calls;
    int m_capabilityQueries = 0;
    uint m_nextID = 1;
    bool m_refusing = false;
};
