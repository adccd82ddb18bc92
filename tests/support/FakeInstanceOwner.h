#pragma once

#include "DBusUnexport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

// Something other than a running application that owns the application's bus name: it takes Activate calls
// and answers them never (a frozen first instance), or by leaving the bus (a first instance that quits just
// then).
class FakeInstanceOwner : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.twinkell.Twinkell")

public:
    enum class Reaction { never, quit };

    static inline const QString path = QStringLiteral("/app/twinkell/Twinkell");

    FakeInstanceOwner(QDBusConnection bus, Reaction reaction) : m_bus(std::move(bus)), m_reaction(reaction) {}

    bool own(const QString& serviceName)
    {
        return m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
               m_bus.registerService(serviceName);
    }

    int calls = 0;

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QStringList&)
    {
        ++calls;
        setDelayedReply(true);
        if (m_reaction == Reaction::quit) {
            // The last reference goes with the name: the connection closes and the bus tells the caller.
            unexportObject(m_bus, path, this);
            const QString name = m_bus.name();
            m_bus = QDBusConnection(QStringLiteral("gone"));
            QDBusConnection::disconnectFromBus(name);
        }
    }

private:
    QDBusConnection m_bus;
    Reaction m_reaction;
};
