#pragma once

#include "records/StoredState.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Keeps the cached room state (CachedState) across restarts. Synchronous, main thread only.
class StateStoring
{
public:
    virtual ~StateStoring() = default;
    // The stored state, or CachedState::empty() when there is none or it cannot be read.
    virtual CachedState load() = 0;
    // Replaces the stored state; a failure is dropped (the caller's in-memory state stays current).
    virtual void save(const CachedState& state) = 0;
};

// The state file: "state.json" in the folder "Twinkell" of the user's data folder (~/.local/share/Twinkell),
// the whole CachedState in one atomic write.
//
// A file that exists but cannot be read or decoded is moved aside to "state.json.unreadable" (replacing an
// older one) before the empty state is returned, so the next save cannot destroy the outbox it may still
// hold.
class DiskStateStore final : public StateStoring
{
public:
    // The state file in the user's data folder; the home folder when the system names none.
    DiskStateStore();
    // The state file at `filePath`.
    explicit DiskStateStore(const QString& filePath);

    static QString defaultFilePath();
    // The state file inside `dataFolder`; inside the home folder when the system names no data folder.
    static QString filePathIn(const QString& dataFolder);
    static QString unreadableFilePath(const QString& filePath)
    {
        return filePath + QStringLiteral(".unreadable");
    }

    const QString& filePath() const { return m_filePath; }

    CachedState load() override;
    // Writes nothing when the file still holds exactly what this store wrote last: the model saves after
    // every socket event, heartbeat answers included, and rewriting an unchanged file every 45 s would wake
    // the disk and the process for nothing.
    void save(const CachedState& state) override;

private:
    QString m_filePath;
    // The state being saved; after a successful write it trades places with `m_written`.
    QByteArray m_encoded;
    // What this store last wrote to the file, when the write succeeded.
    std::optional<QByteArray> m_written;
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
