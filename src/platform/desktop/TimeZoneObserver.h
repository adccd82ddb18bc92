#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

class QFileSystemWatcher;

// What decides the local time zone, as far as we can see it: Qt's idea of the system zone, and the two files
// that set it ("localtime", usually a symbolic link into the zone database, and Debian's "timezone" text).
struct TimeZoneFingerprint
{
    QByteArray systemZoneId;
    QString localtimeTarget;    // where "localtime" links to; empty when it is a plain file or missing
    QByteArray localtimeDigest; // of the zone data "localtime" holds; empty when missing
    QByteArray timezoneText;

    bool operator==(const TimeZoneFingerprint&) const = default;
};

TimeZoneFingerprint readTimeZoneFingerprint(const QString& folder, const QByteArray& systemZoneId);

// Whether this process's zone follows the system's files: not when TZ names a zone of its own (an empty TZ
// means UTC), yes when TZ is unset or points at the watched "localtime" file (":/etc/localtime").
bool timeZoneFollowsSystemFiles(const std::optional<QByteArray>& tz, const QString& localtimePath);

// Notices a change of the system time zone by watching its files. The folder is watched as well as the files,
// because tools replace "localtime" by renaming a new link over it, which a watch on the file alone loses.
class TimeZoneObserver : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Where "localtime" and "timezone" live; tests give a temporary folder.
        QString folder = QStringLiteral("/etc");
        // Read once, at start: a process's TZ does not change under it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };

    explicit TimeZoneObserver(QObject* parent = nullptr);
    TimeZoneObserver(const Options& options, QObject* parent);

    bool isObserving() const { return m_watcher != nullptr; }
    const TimeZoneFingerprint& fingerprint() const { return m_fingerprint; }

Q_SIGNALS:
    void timeZoneChanged();

private:
    void recheck();
    void watchFiles();

    Options m_options;
    QFileSystemWatcher* m_watcher = nullptr; // child of this
    TimeZoneFingerprint m_fingerprint;
};
