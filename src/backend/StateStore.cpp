#include "StateStore.h"

#include "json/Json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>

namespace {

const QString folderName = QStringLiteral("Twinkell");
const QString fileName = QStringLiteral("state.json");

// The room's messages live in this folder: only the user may look inside. Failure is ignored; the store works
// all the same, and a save that cannot write is dropped like any other.
void ensureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

DiskStateStore::DiskStateStore() : DiskStateStore(defaultFilePath()) {}

DiskStateStore::DiskStateStore(const QString& filePath) : m_filePath(filePath)
{
    ensureFolder(QFileInfo(m_filePath).absolutePath());
}

QString DiskStateStore::defaultFilePath()
{
    return filePathIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString DiskStateStore::filePathIn(const QString& dataFolder)
{
    const QString base = dataFolder.isEmpty() ? QDir::homePath() : dataFolder;
    return base + QLatin1Char('/') + folderName + QLatin1Char('/') + fileName;
}

CachedState DiskStateStore::load()
{
    m_rescued.reset();
    QFile file(m_filePath);
    if (!file.exists())
        return CachedState::empty();
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        const Decoded<CachedState> state = json::decode<CachedState>(file.readAll());
        readable = file.error() == QFileDevice::NoError;
        file.close();
        if (readable && state.ok())
            return state.value();
    }
    // Keep what could not be read: it may hold unsent actions that a later version, or a person, can recover.
    m_rescued = putAside();
    return CachedState::empty();
}

std::optional<QString> DiskStateStore::putAside()
{
    QString target;
    QDateTime oldest;
    for (int number = 1; number <= maxRescuedFiles; ++number) {
        const QString candidate = unreadableFilePath(m_filePath, number);
        const QFileInfo existing(candidate);
        if (!existing.exists()) {
            target = candidate;
            break;
        }
        if (oldest.isNull() || existing.lastModified() < oldest) {
            oldest = existing.lastModified();
            target = candidate;
        }
    }
    // Every name is taken: the oldest copy gives way.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return std::nullopt;
    if (std::rename(QFile::encodeName(m_filePath).constData(), QFile::encodeName(target).constData()) != 0)
        return std::nullopt;
    return target;
}

void DiskStateStore::save(const CachedState& state)
{
    json::encodeInto(state, m_encoded);
    // The file is still there and this store wrote those very bytes last. (Someone else replacing it with the
    // same path in between is not looked for: only this store writes it.)
    if (m_written && m_encoded == *m_written && QFileInfo::exists(m_filePath))
        return;
    ensureFolder(QFileInfo(m_filePath).absolutePath());
    // Written to a new file beside the state file, forced to the disk and renamed over it, so a reader (or
    // the next start after a crash or a power cut) finds the old state or the new one, never a part or an
    // empty file. The outbox lives only here, so the sync is worth its millisecond or two after each event.
    QTemporaryFile file(m_filePath + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return;
    if (file.write(m_encoded) != m_encoded.size() || !file.flush() || ::fdatasync(file.handle()) != 0)
        return;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(m_filePath).constData()) == 0) {
        file.setAutoRemove(false);
        // The two buffers trade places, so the next save encodes into memory that is already there.
        if (!m_written)
            m_written.emplace();
        m_written->swap(m_encoded);
    }
}
