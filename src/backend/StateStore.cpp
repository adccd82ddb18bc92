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

DiskStateStore::DiskStateStore(const QString& filePath, WriteHook beforeEachWrite)
    : m_filePath(filePath), m_writer(std::make_unique<Writer>(filePath, std::move(beforeEachWrite)))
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

// The thread that joins the state's text and writes the file. It is handed the text's pieces, implicitly
// shared: the caller changing its own pieces later makes those detach without touching these.
class DiskStateStore::Writer
{
public:
    Writer(QString filePath, WriteHook beforeEachWrite)
        : m_filePath(std::move(filePath)), m_beforeEachWrite(std::move(beforeEachWrite)),
          m_thread([this] { run(); })
    {}

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Hands over the newest text to write; what it returns is reached once that text is written. A text
    // handed over earlier and not written yet is overtaken: only the newest matters.
    quint64 submit(const StateFileText& text)
    {
        const std::lock_guard lock(m_mutex);
        m_pending = text;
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

    quint64 finished() const
    {
        const std::lock_guard lock(m_mutex);
        return m_finished;
    }

    std::optional<QString> problem() const
    {
        const std::lock_guard lock(m_mutex);
        return m_problem;
    }

    void watch(std::function<void()> over)
    {
        const std::lock_guard lock(m_mutex);
        m_over = std::move(over);
    }

private:
    void run()
    {
        for (;;) {
            StateFileText text;
            quint64 request = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || m_pending; });
                if (!m_pending)
                    return;
                text = std::move(*m_pending);
                m_pending.reset();
                request = m_requested;
            }
            std::optional<QString> problem = write(std::move(text));
            if (problem)
                qWarning("The state could not be written to %s: %s", qPrintable(m_filePath),
                         qPrintable(*problem));
            std::function<void()> tell;
            {
                const std::lock_guard lock(m_mutex);
                m_finished = request;
                m_problem = std::move(problem);
                tell = m_over;
            }
            m_done.notify_all();
            if (tell)
                tell();
        }
    }

    // Writes `text` unless the file holds it already; why it could not, when it could not.
    std::optional<QString> write(StateFileText text)
    {
        // The file is still there and this store wrote that very text last. (Someone else replacing it with
        // the same path in between is not looked for: only this store writes it.) The comparison costs up to
        // the length of the room: an unchanged room's runs are the very list written last and compare at
        // once, but after a change the runs are compared byte by byte, shared or not, up to the first that
        // differs. That is still far less than the write and sync it saves.
        if (m_written && text == *m_written && QFileInfo::exists(m_filePath))
            return std::nullopt;
        if (m_beforeEachWrite)
            m_beforeEachWrite();
        ensureFolder(QFileInfo(m_filePath).absolutePath());
        // Written to a new file beside the state file, forced to the disk and renamed over it, so a reader
        // (or the next start after a crash or a power cut) finds the old state or the new one, never a part
        // or an empty file. The outbox lives only here, so the sync is worth its milliseconds. The pieces go
        // out one after another, never joined into one copy of the whole room.
        QTemporaryFile file(m_filePath + QStringLiteral(".XXXXXX"));
        const auto failed = [&] {
            return file.error() != QFileDevice::NoError ? file.errorString()
                                                        : QString::fromLocal8Bit(std::strerror(errno));
        };
        if (!file.open())
            return failed();
        const auto put = [&](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
        bool written = put(text.head);
        for (qsizetype i = 0; written && i < text.messageRuns.size(); ++i)
            written = (i == 0 || file.putChar(',')) && put(text.messageRuns.at(i));
        if (!written || !put(text.tail) || !file.flush() || ::fdatasync(file.handle()) != 0)
            return failed();
        file.close();
        if (std::rename(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(m_filePath).constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        file.setAutoRemove(false);
        m_written = std::move(text);
        return std::nullopt;
    }

    const QString m_filePath;
    const WriteHook m_beforeEachWrite;
    // What this store last wrote to the file, when the write succeeded. Belongs to the writing thread alone.
    std::optional<StateFileText> m_written;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<StateFileText> m_pending;
    quint64 m_requested = 0;
    quint64 m_finished = 0;
    std::optional<QString> m_problem;
    std::function<void()> m_over;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts running at once
};

DiskStateStore::~DiskStateStore()
{
    // What was asked to be written is written before the store goes (the writer's destructor finishes it).
    m_writer.reset();
}

quint64 DiskStateStore::handOver(const StateFileText& text)
{
    return m_writer->submit(text);
}

void DiskStateStore::write(const CachedState&, const StateFileText& text)
{
    m_writer->waitFor(handOver(text));
}

quint64 DiskStateStore::writeSoon(const CachedState&, const StateFileText& text)
{
    return handOver(text);
}

quint64 DiskStateStore::writesOver() const
{
    return m_writer->finished();
}

void DiskStateStore::flush()
{
    m_writer->flush();
}

std::optional<QString> DiskStateStore::writeProblem() const
{
    return m_writer->problem();
}

void DiskStateStore::watchWrites(QObject* context, std::function<void()> over)
{
    // Called on the writing thread; the context owns the store, so it is there as long as that thread is.
    m_writer->watch([context, over = std::move(over)] {
        QMetaObject::invokeMethod(context, over, Qt::QueuedConnection);
    });
}
