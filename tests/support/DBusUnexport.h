#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Takes an object a test exported off `connection`, for a fixture whose connection closes while the object
// lives on (a daemon leaving the bus). QtDBus keeps its link to the object's destroyed() after unregistering
// it and takes it apart only when the connection closes, on QtDBus's own thread, reading the object's
// meta-object there; the object's own thread made it and frees it under Qt's locks, which the thread
// sanitizer cannot see. Taken apart here, on the object's thread, nothing of it is read over there. Every
// link to the object's destroyed() goes with it: the fixtures have none of their own.
inline void unexportObject(QDBusConnection& connection, const QString& path, QObject* object)
{
    connection.unregisterObject(path);
    QObject::disconnect(object, &QObject::destroyed, nullptr, nullptr);
}
