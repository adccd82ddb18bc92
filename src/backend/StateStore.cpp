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

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The thread that encodes and writes the file. It is handed a copy of the state: the lists and texts in it
// are implicitly shared, so the copy is cheap, and the caller changing its own state later makes that one
// detach without touching this copy.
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

    // Hands over the newest state to write; what it returns is reached once that state is written. A state
    // handed over earlier and not written yet is overtaken: only the newest matters.
    quint64 submit(const CachedState& state)
    {
        const std::lock_guard lock(m_mutex);
        m_pending = state;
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

    std::optional<QString> problem() const
    {
        const std::lock_guard lock(m_mutex);
        return m_problem;
    }

    void watch(std::function<void()> changed)
    {
        const std::lock_guard lock(m_mutex);
        m_problemChanged = std::move(changed);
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
            // Encoded into the buffer of an earlier write, whose memory is already there.
            QByteArray encoded = std::exchange(m_spare, QByteArray());
            json::encodeInto(state, encoded);
            state = CachedState();
            std::optional<QString> problem = write(encoded);
            if (problem)
                qWarning("The state could not be written to %s: %s", qPrintable(m_filePath),
                         qPrintable(*problem));
            std::function<void()> tell;
            {
                const std::lock_guard lock(m_mutex);
                m_finished = request;
                if (problem != m_problem)
                    tell = m_problemChanged;
                m_problem = std::move(problem);
            }
            m_done.notify_all();
            if (tell)
                tell();
        }
    }

    // Writes `encoded` unless the file holds it already; why it could not, when it could not.
    std::optional<QString> write(QByteArray& encoded)
    {
        // The file is still there and this store wrote those very bytes last. (Someone else replacing it with
        // the same path in between is not looked for: only this store writes it.)
        if (m_written && encoded == *m_written && QFileInfo::exists(m_filePath)) {
            m_spare = std::move(encoded);
            return std::nullopt;
        }
        ensureFolder(QFileInfo(m_filePath).absolutePath());
        // Written to a new file beside the state file, forced to the disk and renamed over it, so a reader
        // (or the next start after a crash or a power cut) finds the old state or the new one, never a part
        // or an empty file. The outbox lives only here, so the sync is worth its milliseconds.
        QTemporaryFile file(m_filePath + QStringLiteral(".XXXXXX"));
        const auto failed = [&] {
            m_spare = std::move(encoded);
            return file.error() != QFileDevice::NoError ? file.errorString()
                                                        : QString::fromLocal8Bit(std::strerror(errno));
        };
        if (!file.open())
            return failed();
        if (file.write(encoded) != encoded.size() || !file.flush() || ::fdatasync(file.handle()) != 0)
            return failed();
        file.close();
        if (std::rename(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(m_filePath).constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        file.setAutoRemove(false);
        m_spare = m_written ? std::move(*m_written) : QByteArray();
        m_written = std::move(encoded);
        return std::nullopt;
    }

    const QString m_filePath;
    // What this store last wrote to the file, when the write succeeded; and a buffer to encode the next state
    // into. Both belong to the writing thread alone.
    std::optional<QByteArray> m_written;
    QByteArray m_spare;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<CachedState> m_pending;
    quint64 m_requested = 0;
    quint64 m_finished = 0;
    std::optional<QString> m_problem;
    std::function<void()> m_problemChanged;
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
    return m_writer->submit(state);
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

std::optional<QString> DiskStateStore::writeProblem() const
{
    return m_writer->problem();
}

void DiskStateStore::watchWrites(QObject* context, std::function<void()> changed)
{
    // Called on the writing thread; the context owns the store, so it is there as long as that thread is.
    m_writer->watch([context, changed = std::move(changed)] {
        QMetaObject::invokeMethod(context, changed, Qt::QueuedConnection);
    });
}
