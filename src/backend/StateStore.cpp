#include "StateStore.h"

#include "json/Json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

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

DiskStateStore::DiskStateStore(const QString& filePath)
    : m_filePath(filePath), m_writer(std::make_unique<Writer>(filePath))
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
    // What is still being written is what the file holds.
    flush();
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
    m_rescued = putAside(&DiskStateStore::unreadableFilePath);
    return CachedState::empty();
}

std::optional<QString> DiskStateStore::keepAside()
{
    // What is still being written belongs to the file being kept.
    flush();
    if (!QFileInfo::exists(m_filePath))
        return std::nullopt;
    return putAside(&DiskStateStore::otherAccountFilePath);
}

std::optional<QString> DiskStateStore::putAside(QString (*nameFor)(const QString&, int))
{
    QString target;
    QDateTime oldest;
    for (int number = 1; number <= maxRescuedFiles; ++number) {
        const QString candidate = nameFor(m_filePath, number);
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

// The thread that writes the file. It is handed the state already encoded, bytes it alone holds from then on,
// so nothing of the caller's state is shared with it.
class DiskStateStore::Writer
{
public:
    explicit Writer(QString filePath) : m_filePath(std::move(filePath)), m_thread([this] { run(); }) {}

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // A buffer to encode the next state into: one this thread is done with, whose memory is already there
    // (empty the first time).
    QByteArray takeBuffer()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_spare, QByteArray());
    }

    // Hands over the newest state to write; what it returns is reached once that state is written. A state
    // handed over earlier and not written yet is overtaken: only the newest matters.
    quint64 submit(QByteArray encoded)
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending)
            m_spare = std::move(*m_pending);
        m_pending = std::move(encoded);
        ++m_requested;
        m_wake.notify_all();
        return m_requested;
    }

    void waitFor(quint64 request)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_finished >= request; });
    }

    void flush()
    {
        quint64 request = 0;
        {
            const std::lock_guard lock(m_mutex);
            request = m_requested;
        }
        waitFor(request);
    }

private:
    void run()
    {
        for (;;) {
            QByteArray encoded;
            quint64 request = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || m_pending; });
                if (!m_pending)
                    return;
                encoded = std::move(*m_pending);
                m_pending.reset();
                request = m_requested;
            }
            QByteArray unused = write(std::move(encoded));
            {
                const std::lock_guard lock(m_mutex);
                m_finished = request;
                if (unused.capacity() > m_spare.capacity())
                    m_spare = std::move(unused);
            }
            m_done.notify_all();
        }
    }

    // Writes `encoded` unless the file holds it already; returns a buffer it no longer needs.
    QByteArray write(QByteArray encoded)
    {
        // The file is still there and this store wrote those very bytes last. (Someone else replacing it with
        // the same path in between is not looked for: only this store writes it.)
        if (m_written && encoded == *m_written && QFileInfo::exists(m_filePath))
            return encoded;
        ensureFolder(QFileInfo(m_filePath).absolutePath());
        // Written to a new file beside the state file, forced to the disk and renamed over it, so a reader
        // (or the next start after a crash or a power cut) finds the old state or the new one, never a part
        // or an empty file. The outbox lives only here, so the sync is worth its milliseconds.
        QTemporaryFile file(m_filePath + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return encoded;
        if (file.write(encoded) != encoded.size() || !file.flush() || ::fdatasync(file.handle()) != 0)
            return encoded;
        file.close();
        if (std::rename(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(m_filePath).constData()) != 0)
            return encoded;
        file.setAutoRemove(false);
        QByteArray previous = m_written ? std::move(*m_written) : QByteArray();
        m_written = std::move(encoded);
        return previous;
    }

    const QString m_filePath;
    // What this store last wrote to the file, when the write succeeded.
    std::optional<QByteArray> m_written;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<QByteArray> m_pending;
    // A buffer given back for the next encoding.
    QByteArray m_spare;
    quint64 m_requested = 0;
    quint64 m_finished = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts running at once
};

DiskStateStore::~DiskStateStore()
{
    // What was asked to be written is written before the store goes (the writer's destructor finishes it).
    m_writer.reset();
}

quint64 DiskStateStore::handOver(const CachedState& state)
{
    QByteArray encoded = m_writer->takeBuffer();
    json::encodeInto(state, encoded);
    return m_writer->submit(std::move(encoded));
}

void DiskStateStore::save(const CachedState& state)
{
    m_writer->waitFor(handOver(state));
}

void DiskStateStore::saveSoon(const CachedState& state)
{
    handOver(state);
}

void DiskStateStore::flush()
{
    m_writer->flush();
}
