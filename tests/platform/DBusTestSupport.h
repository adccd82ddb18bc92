#pragma once

#include <QDBusConnection>
#include <QString>

// A connection to a bus that does not exist: what a process gets where there is no such bus. Disconnect it by
// `name` when done.
inline QDBusConnection unreachableBus(const QString& name)
{
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/twinkell-bus"), name);
}
