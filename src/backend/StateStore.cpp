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

// The thread that writes the file. Only it touches the encoding buffers; the state it is handed is a copy,
// whose lists the caller's later changes detach from.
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

    // Hands over the newest state to write; what it returns is reached once that state is written.
    quint64 submit(CachedState state)
    {
        const std::lock_guard lock(m_mutex);
        m_pending = std::move(state);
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
            CachedState state;
            quint64 request = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || m_pending; });
                if (!m_pending)
                    return;
                state = std::move(*m_pending);
                m_pending.reset();
                request = m_requested;
            }
            write(state);
            {
                const std::lock_guard lock(m_mutex);
                m_finished = request;
            }
            m_done.notify_all();
        }
    }

    void write(const CachedState& state)
    {
        json::encodeInto(state, m_encoded);
        // The file is still there and this store wrote those very bytes last. (Someone else replacing it with
        // the same path in between is not looked for: only this store writes it.)
        if (m_written && m_encoded == *m_written && QFileInfo::exists(m_filePath))
            return;
        ensureFolder(QFileInfo(m_filePath).absolutePath());
        // Written to a new file beside the state file, forced to the disk and renamed over it, so a reader
        // (or the next start after a crash or a power cut) finds the old state or the new one, never a part
        // or an empty file. The outbox lives only here, so the sync is worth its milliseconds.
        QTemporaryFile file(m_filePath + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return;
        if (file.write(m_encoded) != m_encoded.size() || !file.flush() || ::fdatasync(file.handle()) != 0)
            return;
        file.close();
        if (std::rename(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(m_filePath).constData()) == 0) {
            file.setAutoRemove(false);
            // The two buffers trade places, so the next write encodes into memory that is already there.
            if (!m_written)
                m_written.emplace();
            m_written->swap(m_encoded);
        }
    }

    const QString m_filePath;
    // The state being written; after a successful write it trades places with `m_written`.
    QByteArray m_encoded;
    // What this store last wrote to the file, when the write succeeded.
    std::optional<QByteArray> m_written;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<CachedState> m_pending;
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

void DiskStateStore::save(const CachedState& state)
{
    m_writer->waitFor(m_writer->submit(state));
}

void DiskStateStore::saveSoon(const CachedState& state)
{
    m_writer->submit(state);
}

void DiskStateStore::flush()
{
    m_writer->flush();
}
