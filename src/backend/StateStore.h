#pragma once

#include "domain/records/StoredState.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// What reading the stored state back found: the state (CachedState::empty() when there is none or it cannot
// be read), and where a stored state that could not be read was put away.
struct LoadedState
{
    CachedState state;
    std::optional<QString> rescuedFilePath;
};

// Keeps the cached room state (CachedState) across restarts. Called on the main thread only.
class StateStoring
{
public:
    virtual ~StateStoring() = default;
    // The stored state, or CachedState::empty() when there is none or it cannot be read.
    virtual CachedState load() = 0;
    // The same, without holding the caller up: `done` receives it on `context`'s thread (a store that has it
    // at hand may answer inside the call). Nothing is written meanwhile: the caller writes once it has it.
    // `context` owns the store.
    virtual void loadLater(QObject* context, std::function<void(LoadedState)> done)
    {
        (void)context;
        CachedState state = load();
        done(LoadedState{std::move(state), rescuedFilePath()});
    }
    // Replaces the stored state with `state`, whose text is `text` (StateFileText): a store that writes the
    // file writes that text and keeps nothing of `state` after the call, so the caller's room is never shared
    // with the store and its next change copies nothing. A failure is dropped (the caller's in-memory state
    // stays current). Returns once the state is stored, and everything handed over before it too.
    virtual void write(const CachedState& state, const StateFileText& text) = 0;
    // Replaces the stored state soon, without waiting for it: a later write overtakes it. Answers the write's
    // number, which writesOver() reaches once this text (or a newer one) has been written, or has failed
    // (writeProblem() says which). By default the same as write(), and its number 0 is over at once.
    virtual quint64 writeSoon(const CachedState& state, const StateFileText& text)
    {
        write(state, text);
        return 0;
    }
    // Every write numbered up to this one is over.
    virtual quint64 writesOver() const { return 0; }
    // Where the last load() put away a stored state it could not read (it may hold changes not yet sent);
    // nothing when it read it, or found none.
    virtual std::optional<QString> rescuedFilePath() const { return std::nullopt; }
    // Moves what is stored out of the way, kept under a name of its own, and tells `done` that name on
    // `context`'s thread: a state that belongs to another account must reach neither this account's room nor
    // the bin. Nothing when there was nothing to keep, or it could not be kept. It happens after every write
    // handed over before it and before any handed over after, without holding the caller up (a store that
    // keeps nothing answers inside the call). `context` owns the store.
    virtual void keepAside(QObject* context, std::function<void(std::optional<QString>)> done)
    {
        (void)context;
        done(std::nullopt);
    }
    // Why the last write did not reach the disk (a full disk, a folder that cannot be written); nothing once
    // a write has succeeded again.
    virtual std::optional<QString> writeProblem() const { return std::nullopt; }
    // `over` runs on `context`'s thread soon after each write is over; writesOver() and writeProblem() then
    // say how far and how it went. `context` owns the store.
    virtual void watchWrites(QObject* context, std::function<void()> over)
    {
        (void)context;
        (void)over;
    }
};

// The state file: "state.json" in the folder "Twinkell" of the user's data folder (~/.local/share/Twinkell),
// the whole CachedState in one atomic write.
//
// A file that exists but cannot be read or decoded (a newer version's, most often) is moved aside before the
// empty state is returned, so the next save cannot destroy the outbox it may still hold: to
// "state.json.unreadable", then "state.json.unreadable-2" and on, a new name each time. At most
// maxRescuedFiles are kept; beyond that the oldest copy gives way.
//
// loadLater() reads and decodes the file as a task of the background pool (a large room takes seconds).
//
// Writing the state's text (its pieces one after another, the file forced to the disk, the rename) happens
// on a worker thread of the store's own ("state writer", there only while there is something to write), one
// write at a time in the order asked, so neither a large room nor a slow disk holds the application up. A
// text that is the very one written last, to a file still there, does not wake it. The thread is handed the
// text's pieces, which costs next to nothing: they are shared bytes, never the state itself. writeSoon()
// returns at once (and a text still waiting is replaced by the newer one), write() waits until its text is
// written, and load() and the destructor wait for what is pending (the destructor at most quitWriteBound: a
// disk that hangs for longer must not keep the application from ending). Each write handed over is numbered,
// and writesOver() says how far the writes are over, so that a caller can wait for its write without holding
// its thread. A write that fails is over too, and reported through writeProblem() and watchWrites(); the next
// write tries again. keepAside() is a step of the same thread, in its place among the writes: the file is put
// aside once what was handed over before is written, and a text handed over after waits for it (it is not
// merged into one handed over before). Answers reach the caller through the hand-off (platform/HandOff.h).
class DiskStateStore final : public StateStoring
{
public:
    // The state file in the user's data folder; the home folder when the system names none.
    DiskStateStore();
    // Runs on the writing thread before each write that goes to the disk: a test holds the disk up with it.
    using WriteHook = std::function<void()>;
    // The state file at `filePath`.
    explicit DiskStateStore(const QString& filePath, WriteHook beforeEachWrite = {});
    ~DiskStateStore() override;

    DiskStateStore(const DiskStateStore&) = delete;
    DiskStateStore& operator=(const DiskStateStore&) = delete;

    static QString defaultFilePath();
    // The state file inside `dataFolder`; inside the home folder when the system names no data folder.
    static QString filePathIn(const QString& dataFolder);
    static constexpr int maxRescuedFiles = 8;
    // How long the store's end waits for what is still to be written.
    static constexpr std::chrono::milliseconds quitWriteBound = std::chrono::seconds(10);
    // The `number`th name (from 1) for an unreadable state file put aside.
    static QString unreadableFilePath(const QString& filePath, int number = 1)
    {
        return filePath + QStringLiteral(".unreadable") +
               (number > 1 ? QLatin1Char('-') + QString::number(number) : QString());
    }

    // The `number`th name (from 1) for a state of another account put aside.
    static QString otherAccountFilePath(const QString& filePath, int number = 1)
    {
        return filePath + QStringLiteral(".other-account") +
               (number > 1 ? QLatin1Char('-') + QString::number(number) : QString());
    }

    const QString& filePath() const { return m_filePath; }

    CachedState load() override;
    void loadLater(QObject* context, std::function<void(LoadedState)> done) override;
    std::optional<QString> rescuedFilePath() const override { return m_rescued; }
    // On the writing thread, in its place among the writes: a slow disk holds nobody up.
    void keepAside(QObject* context, std::function<void(std::optional<QString>)> done) override;
    // Writes nothing when the file still holds exactly what this store wrote last: the model saves after
    // every turn that brought socket events, heartbeat answers included, and rewriting an unchanged file
    // every 45 s would wake the disk and the process for nothing.
    void write(const CachedState& state, const StateFileText& text) override;
    quint64 writeSoon(const CachedState& state, const StateFileText& text) override;
    quint64 writesOver() const override;
    std::optional<QString> writeProblem() const override;
    void watchWrites(QObject* context, std::function<void()> over) override;
    // Waits until everything asked for so far is written.
    void flush();
    // Whether the writing thread runs now: it does only while there is something to write, and a moment
    // after.
    bool hasWriterThread() const;

private:
    class Writer;

    // Hands the text to the writing thread; returns the request to wait for.
    quint64 handOver(const StateFileText& text);

    QString m_filePath;
    std::optional<QString> m_rescued;
    std::unique_ptr<Writer> m_writer;
};

// A state store in memory, for tests of its users.
class InMemoryStateStore final : public StateStoring
{
public:
    explicit InMemoryStateStore(CachedState state = CachedState::empty())
        : m_state(std::move(state)), m_text(StateFileText::of(m_state))
    {}

    CachedState load() override { return m_state; }
    // Answers at once, unless holdLoad is set: then releaseLoad() answers, as a large file read slowly does.
    void loadLater(QObject* context, std::function<void(LoadedState)> done) override
    {
        if (!holdLoad)
            return StateStoring::loadLater(context, std::move(done));
        m_heldLoad = std::move(done);
    }
    bool holdLoad = false;
    bool isLoadHeld() const { return bool(m_heldLoad); }
    void releaseLoad()
    {
        if (const auto done = std::exchange(m_heldLoad, nullptr))
            done(LoadedState{m_state, std::nullopt});
    }
    void write(const CachedState& state, const StateFileText& text) override
    {
        m_state = state;
        m_text = text;
        ++m_saveCount;
    }

    const CachedState& state() const { return m_state; }
    // The text the state was written with.
    const StateFileText& text() const { return m_text; }
    int saveCount() const { return m_saveCount; }

private:
    CachedState m_state;
    StateFileText m_text;
    int m_saveCount = 0;
    std::function<void(LoadedState)> m_heldLoad;
};
