#include "StateStore.h"

#include "domain/json/Json.h"
#include "platform/Background.h"
#include "platform/HandOff.h"
#include "platform/SerialWorker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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

namespace {

// Renames the state file to the first free name of `nameFor` (the oldest when all are taken).
std::optional<QString> putAside(const QString& filePath, QString (*nameFor)(const QString&, int))
{
    QString target;
    QDateTime oldest;
    for (int number = 1; number <= DiskStateStore::maxRescuedFiles; ++number) {
        const QString candidate = nameFor(filePath, number);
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
    if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(target).constData()) != 0)
        return std::nullopt;
    return target;
}

// Reads and decodes the state file; touches nothing of a store, so it runs on any thread.
LoadedState readStateFile(const QString& filePath)
{
    QFile file(filePath);
    if (!file.exists())
        return {CachedState::empty(), std::nullopt};
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        const Decoded<CachedState> state = json::decode<CachedState>(file.readAll());
        readable = file.error() == QFileDevice::NoError;
        file.close();
        if (readable && state.ok())
            return {state.value(), std::nullopt};
    }
    // Keep what could not be read: it may hold unsent actions that a later version, or a person, can recover.
    return {CachedState::empty(), putAside(filePath, &DiskStateStore::unreadableFilePath)};
}

// Two texts made from the same state share their pieces: comparing where the bytes live first keeps the
// comparison of an unchanged room from reading through all of it.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const StateFileText& a, const StateFileText& b)
{
    if (!sameBytes(a.head, b.head) || !sameBytes(a.tail, b.tail) ||
        a.messageRuns.size() != b.messageRuns.size())
        return false;
    for (qsizetype i = 0; i < a.messageRuns.size(); ++i)
        if (!sameBytes(a.messageRuns.at(i), b.messageRuns.at(i)))
            return false;
    return true;
}

} // namespace

CachedState DiskStateStore::load()
{
    // What is still being written is what the file holds.
    flush();
    LoadedState loaded = readStateFile(m_filePath);
    m_rescued = loaded.rescuedFilePath;
    return std::move(loaded.state);
}

void DiskStateStore::loadLater(QObject* context, std::function<void(LoadedState)> done)
{
    // The context owns the store, so the store is there when the answer is.
    runInBackground(
        context, [filePath = m_filePath] { return readStateFile(filePath); },
        [this, done = std::move(done)](LoadedState loaded) {
            m_rescued = loaded.rescuedFilePath;
            done(std::move(loaded));
        });
}

// Joins the state's text and writes the file, on a worker thread. It is handed the text's pieces, implicitly
// shared: the caller changing its own pieces later makes those detach without touching these. What the worker
// runs holds the writer's state, so a write the store's end stopped waiting for still finds it.
class DiskStateStore::Writer
{
public:
    Writer(QString filePath, WriteHook beforeEachWrite)
        : m_state(std::make_shared<State>(std::move(filePath), std::move(beforeEachWrite))),
          m_worker(QStringLiteral("state writer"))
    {}

    ~Writer()
    {
        if (!m_worker.waitUntilDone(quitWriteBound))
            qWarning("The state was still being written to %s when the application ended",
                     qPrintable(m_state->filePath));
    }

    // Hands over the newest text to write; what it returns is reached once that text is written. A text
    // handed over earlier and not written yet is overtaken: only the newest matters.
    quint64 submit(const StateFileText& text)
    {
        bool wake = false;
        quint64 request = 0;
        {
            const std::lock_guard lock(m_state->mutex);
            // Written already, and nothing else since: the thread stays asleep (a heartbeat's turn saves
            // the unchanged room).
            if (m_state->finished == m_state->requested && !m_state->problem && m_state->written &&
                sameText(text, *m_state->written) && QFileInfo::exists(m_state->filePath))
                return m_state->requested;
            request = ++m_state->requested;
            // A text still waiting behind the same steps is overtaken; one behind a putting aside is not, so
            // that it never reaches the file that is to be kept.
            if (!m_state->steps.empty() && m_state->steps.back().text)
                m_state->steps.back() = Step{request, text, {}};
            else
                m_state->steps.push_back(Step{request, text, {}});
            wake = !std::exchange(m_state->draining, true);
        }
        if (wake)
            m_worker.post([state = m_state] { state->drain(); });
        return request;
    }

    // Moves the file aside after everything handed over before, and before anything handed over after.
    void keepAside(HandOff answer, std::function<void(std::optional<QString>)> done)
    {
        bool wake = false;
        {
            const std::lock_guard lock(m_state->mutex);
            const quint64 request = ++m_state->requested;
            m_state->steps.push_back(Step{request, std::nullopt, Aside{std::move(answer), std::move(done)}});
            wake = !std::exchange(m_state->draining, true);
        }
        if (wake)
            m_worker.post([state = m_state] { state->drain(); });
    }

    void waitFor(quint64 request)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->done.wait(lock, [&] { return m_state->finished >= request; });
    }

    void flush()
    {
        quint64 request = 0;
        {
            const std::lock_guard lock(m_state->mutex);
            request = m_state->requested;
        }
        waitFor(request);
    }

    quint64 finished() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->finished;
    }

    std::optional<QString> problem() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->problem;
    }

    void watch(HandOff answer, std::function<void()> over)
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->watcher.emplace(
            Watcher{std::move(answer), std::make_shared<std::function<void()>>(std::move(over))});
    }

    bool hasThread() const { return m_worker.hasThread(); }

private:
    // Putting the file aside, and who hears where it went.
    struct Aside
    {
        HandOff answer;
        std::function<void(std::optional<QString>)> done;
    };

    // One thing for the thread to do, numbered as it was asked for: a text to write, or else the file to put
    // aside.
    struct Step
    {
        quint64 request = 0;
        std::optional<StateFileText> text;
        std::optional<Aside> aside;
    };

    // Who hears that a write is over. `over` is made and run on the listener's thread; the writing thread
    // only passes the pointer on.
    struct Watcher
    {
        HandOff answer;
        std::shared_ptr<std::function<void()>> over;
    };

    struct State
    {
        State(QString path, WriteHook hook) : filePath(std::move(path)), beforeEachWrite(std::move(hook)) {}

        // Takes the steps in order until none is left.
        void drain()
        {
            for (;;) {
                Step step;
                {
                    const std::lock_guard lock(mutex);
                    if (steps.empty()) {
                        draining = false;
                        return;
                    }
                    step = std::move(steps.front());
                    steps.pop_front();
                }
                if (step.text)
                    writeStep(step.request, std::move(*step.text));
                else
                    asideStep(step.request, std::move(*step.aside));
            }
        }

        void writeStep(quint64 request, StateFileText text)
        {
            std::optional<QString> failure = write(text);
            if (failure)
                qWarning("The state could not be written to %s: %s", qPrintable(filePath),
                         qPrintable(*failure));
            std::optional<Watcher> tell;
            {
                const std::lock_guard lock(mutex);
                finished = request;
                problem = std::move(failure);
                if (!problem)
                    written = std::move(text);
                tell = watcher;
            }
            done.notify_all();
            if (tell)
                tell->answer.post([over = tell->over] { (*over)(); });
        }

        void asideStep(quint64 request, Aside aside)
        {
            std::optional<QString> kept;
            if (QFileInfo::exists(filePath))
                kept = putAside(filePath, &DiskStateStore::otherAccountFilePath);
            {
                const std::lock_guard lock(mutex);
                finished = request;
                // The file this store wrote is gone: the next text is written whatever it holds.
                written.reset();
            }
            done.notify_all();
            aside.answer.post([done = std::move(aside.done), kept] { done(kept); });
        }

        // Writes `text` unless the file holds it already; why it could not, when it could not.
        std::optional<QString> write(const StateFileText& text)
        {
            // The file is still there and this store wrote that very text last. (Someone else replacing it
            // with the same path in between is not looked for: only this store writes it.)
            {
                const std::lock_guard lock(mutex);
                if (written && sameText(text, *written) && QFileInfo::exists(filePath))
                    return std::nullopt;
            }
            if (beforeEachWrite)
                beforeEachWrite();
            ensureFolder(QFileInfo(filePath).absolutePath());
            // Written to a new file beside the state file, forced to the disk and renamed over it, so a
            // reader (or the next start after a crash or a power cut) finds the old state or the new one,
            // never a part or an empty file. The outbox lives only here, so the sync is worth its
            // milliseconds. The pieces go out one after another, never joined into one copy of the whole
            // room.
            QTemporaryFile file(filePath + QStringLiteral(".XXXXXX"));
            const auto failed = [&] {
                return file.error() != QFileDevice::NoError ? file.errorString()
                                                            : QString::fromLocal8Bit(std::strerror(errno));
            };
            if (!file.open())
                return failed();
            const auto put = [&](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
            bool complete = put(text.head);
            for (qsizetype i = 0; complete && i < text.messageRuns.size(); ++i)
                complete =
                    (i == 0 || file.putChar(',')) && put(EncodedMessageRuns::plain(text.messageRuns.at(i)));
            if (!complete || !put(text.tail) || !file.flush() || ::fdatasync(file.handle()) != 0)
                return failed();
            file.close();
            if (std::rename(QFile::encodeName(file.fileName()).constData(),
                            QFile::encodeName(filePath).constData()) != 0)
                return QString::fromLocal8Bit(std::strerror(errno));
            file.setAutoRemove(false);
            return std::nullopt;
        }

        const QString filePath;
        const WriteHook beforeEachWrite;

        std::mutex mutex;
        std::condition_variable done;
        // What is still to do, in order.
        std::deque<Step> steps;
        // What this store last wrote to the file, when the write succeeded and the file is still there.
        std::optional<StateFileText> written;
        quint64 requested = 0;
        quint64 finished = 0;
        std::optional<QString> problem;
        std::optional<Watcher> watcher;
        // A drain is posted to the worker and has not yet found the steps gone.
        bool draining = false;
    };

    std::shared_ptr<State> m_state;
    SerialWorker m_worker;
};

DiskStateStore::~DiskStateStore()
{
    // What was asked to be written is written before the store goes (the writer's destructor waits for it, at
    // most quitWriteBound).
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

void DiskStateStore::keepAside(QObject* context, std::function<void(std::optional<QString>)> done)
{
    m_writer->keepAside(HandOff(context), std::move(done));
}

void DiskStateStore::flush()
{
    m_writer->flush();
}

bool DiskStateStore::hasWriterThread() const
{
    return m_writer->hasThread();
}

std::optional<QString> DiskStateStore::writeProblem() const
{
    return m_writer->problem();
}

void DiskStateStore::watchWrites(QObject* context, std::function<void()> over)
{
    m_writer->watch(HandOff(context), std::move(over));
}
