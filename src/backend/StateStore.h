#pragma once

#include "records/StoredState.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Keeps the cached room state (CachedState) across restarts. Called on the main thread only.
class StateStoring
{
public:
    virtual ~StateStoring() = default;
    // The stored state, or CachedState::empty() when there is none or it cannot be read.
    virtual CachedState load() = 0;
    // Replaces the stored state; a failure is dropped (the caller's in-memory state stays current). Returns
    // once the state is stored.
    virtual void save(const CachedState& state) = 0;
    // Replaces the stored state soon, without waiting for it: a later save() or saveSoon() overtakes it, and
    // a save() returns only once everything before it is stored too. By default the same as save().
    virtual void saveSoon(const CachedState& state) { save(state); }
    // Where the last load() put away a stored state it could not read (it may hold changes not yet sent);
    // nothing when it read it, or found none.
    virtual std::optional<QString> rescuedFilePath() const { return std::nullopt; }
    // Moves what is stored out of the way, kept under a name of its own, and answers that name: a state that
    // belongs to another account must reach neither this account's room nor the bin. Nothing when there was
    // nothing to keep, or it could not be kept.
    virtual std::optional<QString> keepAside() { return std::nullopt; }
    // Why the last write did not reach the disk (a full disk, a folder that cannot be written); nothing once
    // a write has succeeded again.
    virtual std::optional<QString> writeProblem() const { return std::nullopt; }
    // `changed` runs on `context`'s thread, soon after writeProblem() changed. `context` owns the store.
    virtual void watchWrites(QObject* context, std::function<void()> changed)
    {
        (void)context;
        (void)changed;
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
// Encoding the state and writing it (the file forced to the disk, the rename) happen on a thread of the
// store's own, one write at a time in the order asked, so neither a large room nor a slow disk holds the
// application up. The thread is handed a copy of the state, which costs next to nothing: the room's lists
// and texts are shared until the caller next changes them. saveSoon() returns at once (and a state still
// waiting is replaced by the newer one), save() waits until its state is written, and load() and the
// destructor wait for what is pending. A write that fails is reported through writeProblem() and
// watchWrites(); the next save tries again.
class DiskStateStore final : public StateStoring
{
public:
    // The state file in the user's data folder; the home folder when the system names none.
    DiskStateStore();
    // The state file at `filePath`.
    explicit DiskStateStore(const QString& filePath);
    ~DiskStateStore() override;

    DiskStateStore(const DiskStateStore&) = delete;
    DiskStateStore& operator=(const DiskStateStore&) = delete;

    static QString defaultFilePath();
    // The state file inside `dataFolder`; inside the home folder when the system names no data folder.
    static QString filePathIn(const QString& dataFolder);
    static constexpr int maxRescuedFiles = 8;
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
    std::optional<QString> rescuedFilePath() const override { return m_rescued; }
    std::optional<QString> keepAside() override;
    // Writes nothing when the file still holds exactly what this store wrote last: the model saves after
    // every turn that brought socket events, heartbeat answers included, and rewriting an unchanged file
    // every 45 s would wake the disk and the process for nothing.
    void save(const CachedState& state) override;
    void saveSoon(const CachedState& state) override;
    std::optional<QString> writeProblem() const override;
    void watchWrites(QObject* context, std::function<void()> changed) override;
    // Waits until everything asked for so far is written.
    void flush();

private:
    class Writer;

    // Renames the state file to the first free name of `nameFor` (the oldest when all are taken).
    std::optional<QString> putAside(QString (*nameFor)(const QString&, int));
    // Hands the state to the writing thread; returns the request to wait for.
    quint64 handOver(const CachedState& state);

    QString m_filePath;
    std::optional<QString> m_rescued;
    std::unique_ptr<Writer> m_writer;
};

// A state store in memory, for tests of its users.
class InMemoryStateStore final : public StateStoring
{
public:
    explicit InMemoryStateStore(CachedState state = CachedState::empty()) : m_state(std::move(state)) {}

    CachedState load() override { return m_state; }
    void save(const CachedState& state) override
    {
        m_state = state;
        ++m_saveCount;
    }

    const CachedState& state() const { return m_state; }
    int saveCount() const { return m_saveCount; }

private:
    CachedState m_state;
    int m_saveCount = 0;
};
