#include "platform/desktop/TimeZoneObserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString localtimeName = QStringLiteral("localtime");
const QString timezoneName = QStringLiteral("timezone");
// Zone files are a few kilobytes; anything far larger is not one and is not read whole.
constexpr qint64 maximumZoneFileBytes = 1024 * 1024;

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Sized to the file: read() allocates all it may read, and the text kept from it would hold a megabyte
    // for the dozen bytes of a zone name.
    return file.read(std::min(file.size(), maximumZoneFileBytes));
}

} // namespace

TimeZoneFingerprint readTimeZoneFingerprint(const QString& folder, const QByteArray& systemZoneId)
{
    const QDir dir(folder);
    const QString localtimePath = dir.filePath(localtimeName);
    TimeZoneFingerprint fingerprint;
    fingerprint.systemZoneId = systemZoneId;
    fingerprint.localtimeTarget = QFileInfo(localtimePath).symLinkTarget();
    const QByteArray zoneData = readSmallFile(localtimePath);
    if (!zoneData.isEmpty())
        fingerprint.localtimeDigest = QCryptographicHash::hash(zoneData, QCryptographicHash::Sha256);
    fingerprint.timezoneText = readSmallFile(dir.filePath(timezoneName)).trimmed();
    return fingerprint;
}

bool timeZoneFollowsSystemFiles(const std::optional<QByteArray>& tz, const QString& localtimePath)
{
    if (!tz)
        return true;
    if (!tz->startsWith(':'))
        return false;
    return QDir::cleanPath(QString::fromLocal8Bit(tz->mid(1))) == QDir::cleanPath(localtimePath);
}

TimeZoneObserver::TimeZoneObserver(QObject* parent) : TimeZoneObserver(Options{}, parent) {}

TimeZoneObserver::TimeZoneObserver(const Options& options, QObject* parent)
    : QObject(parent), m_options(options)
{
    const QString tzName = QStringLiteral("TZ");
    const std::optional<QByteArray> tz =
        m_options.environment.contains(tzName)
            ? std::optional<QByteArray>(m_options.environment.value(tzName).toLocal8Bit())
            : std::nullopt;
    m_fingerprint = readTimeZoneFingerprint(m_options.folder, QTimeZone::systemTimeZoneId());
    if (!timeZoneFollowsSystemFiles(tz, QDir(m_options.folder).filePath(localtimeName)))
        return;
    if (!QFileInfo(m_options.folder).isDir())
        return;
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(m_options.folder);
    watchFiles();
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TimeZoneObserver::recheck);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TimeZoneObserver::recheck);
}

void TimeZoneObserver::watchFiles()
{
    // A watch on a link follows it to the file it pointed at when the watch was made, and a replaced file
    // drops out of the watch: so after any change, watch both names afresh.
    const QStringList watched = m_watcher->files();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    const QDir dir(m_options.folder);
    for (const QString& name : {localtimeName, timezoneName}) {
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

void TimeZoneObserver::recheck()
{
    watchFiles();
    TimeZoneFingerprint now = readTimeZoneFingerprint(m_options.folder, QTimeZone::systemTimeZoneId());
    if (now == m_fingerprint)
        return;
    m_fingerprint = std::move(now);
    Q_EMIT timeZoneChanged();
}
