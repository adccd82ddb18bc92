#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

// What the desktop's system events look like, made by a test: logind's sleep and wake signal, and a small
// stand-in for /etc with its local time zone files.
namespace SystemEventFakes {

// logind's PrepareForSleep, sent from `connection` (true: going to sleep; false: woken up).
inline bool sendPrepareForSleep(QDBusConnection& connection, bool goingToSleep)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    return connection.send(signal);
}

inline bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

inline QString zonePath(const QString& folder, const QString& zone)
{
    return QDir(folder).filePath(QStringLiteral("zoneinfo/") + zone);
}

// Empties `folder` and lays out a zone database of two zones, Paris and Tokyo, with "localtime" linking to
// Paris and the Debian "timezone" file naming it.
inline bool layOutZoneFolder(const QString& folder)
{
    const QDir dir(folder);
    return QDir(folder).removeRecursively() && QDir().mkpath(dir.filePath(QStringLiteral("zoneinfo"))) &&
           writeFile(zonePath(folder, QStringLiteral("Paris")), "TZif zone data for Paris") &&
           writeFile(zonePath(folder, QStringLiteral("Tokyo")), "TZif zone data for Tokyo") &&
           QFile::link(zonePath(folder, QStringLiteral("Paris")),
                       dir.filePath(QStringLiteral("localtime"))) &&
           writeFile(dir.filePath(QStringLiteral("timezone")), "Europe/Paris\n");
}

// How tools such as timedatectl switch zones: a new link made beside the old one, renamed over it.
inline bool swapLink(const QString& folder, const QString& target)
{
    const QString staging = QDir(folder).filePath(QStringLiteral(".localtime.new"));
    return QFile::link(target, staging) &&
           std::rename(QFile::encodeName(staging).constData(),
                       QFile::encodeName(QDir(folder).filePath(QStringLiteral("localtime"))).constData()) ==
               0;
}

} // namespace SystemEventFakes
