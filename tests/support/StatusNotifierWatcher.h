#pragma once

// A StatusNotifierItem tray's watcher of the test's own (what KDE Plasma, XFCE and GNOME's AppIndicator
// extension run): items register with it, and it says a host is there, or, as a watcher that starts before
// its host does, only once the host has come.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    static constexpr int answerMilliseconds = 15000;

    explicit StatusNotifierWatcher(bool hostRegistered = true) : m_hostRegistered(hostRegistered) {}

    bool isHostRegistered() const { return m_hostRegistered; }
    // The host registers with the watcher, which tells its listeners.
    void hostCame()
    {
        m_hostRegistered = true;
        Q_EMIT StatusNotifierHostRegistered();
    }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

    // A click on the icon of the item registered last (an application started again registers anew) at `at`
    // on the screen, as the host reports it: the item's Activate, on the session bus. False when no item is
    // registered or it did not answer.
    bool activateLatestItem(QPoint at) const
    {
        if (m_items.isEmpty())
            return false;
        QDBusMessage activate = QDBusMessage::createMethodCall(
            m_items.last(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << at.x() << at.y();
        return QDBusConnection::sessionBus().call(activate, QDBus::Block, answerMilliseconds).type() ==
               QDBusMessage::ReplyMessage;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { m_items << service; }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    bool m_hostRegistered;
    QStringList m_items;
};

// Exports `watcher` on the bus and takes the watcher's name; false when either was refused.
inline bool serveStatusNotifierWatcher(QDBusConnection bus, StatusNotifierWatcher& watcher)
{
    return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties) &&
           bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}
