#pragma once

#include "BackendErrors.h"

#include "domain/records/StoredState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Why the stored session could not be read, as against none being stored: the keyring is there but will not
// give it now (or gives something that is not a session).
struct CredentialsReadProblem
{
    enum class Kind {
        locked,      // the collection holding it is locked
        noService,   // no keyring service runs on this desktop
        timedOut,    // the keyring did not answer in time
        undecodable, // what it holds under our name is not a session
        failed,      // any other refusal; `detail` has the keyring's own words
    };

    Kind kind = Kind::failed;
    QString detail;

    // Why, in a few words that follow "Twinkell could not open your keyring: ".
    QString description() const;

    bool operator==(const CredentialsReadProblem&) const = default;
};

// What reading the stored session found: the session, nothing stored, or a problem (then no session).
struct CredentialsRead
{
    std::optional<BackendCredentials> credentials;
    std::optional<CredentialsReadProblem> problem;

    bool operator==(const CredentialsRead&) const = default;
};

// Keeps the signed-in session (BackendCredentials) across restarts. Called on the main thread; every answer
// comes through a callback on `context`'s thread (none once `context` is gone), so a keyring that is slow, or
// waits for a person at its unlock prompt, never holds the caller up. Calls are answered in the order made.
class CredentialsStoring
{
public:
    using ReadDone = std::function<void(CredentialsRead)>;
    // The error when the write failed, nothing when it succeeded.
    using WriteDone = std::function<void(std::optional<CredentialsStoreError>)>;

    virtual ~CredentialsStoring() = default;
    // The stored session, whether none is stored, or why it cannot be read now.
    virtual void read(QObject* context, ReadDone done) = 0;
    // Stores the session, replacing any stored one.
    virtual void save(const BackendCredentials& credentials, QObject* context, WriteDone done) = 0;
    // Removes the stored session (nothing stored is fine).
    virtual void clear(QObject* context, WriteDone done) = 0;
    // From now on calls `mayHaveChanged` (on `context`'s thread, while `context` lives) when what read()
    // answers may have changed without this store's doing: a keyring unlocked, a keyring service started.
    // Stores that cannot tell never call it.
    virtual void watchAvailability(QObject* context, std::function<void()> mayHaveChanged)
    {
        (void)context;
        (void)mayHaveChanged;
    }
};

// A credentials store in memory, for tests of its users; it can be told to fail, and to hold its answers back
// as a slow keyring does.
class InMemoryCredentialsStore final : public CredentialsStoring
{
public:
    explicit InMemoryCredentialsStore(std::optional<BackendCredentials> stored = std::nullopt)
        : m_stored(std::move(stored))
    {}

    // Answers at once (inside the call), unless holdAnswers is set.
    void read(QObject* context, ReadDone done) override
    {
        answer(context, [this, done = std::move(done)] {
            done(readProblem ? CredentialsRead{std::nullopt, readProblem} : CredentialsRead{m_stored, {}});
        });
    }
    void save(const BackendCredentials& credentials, QObject* context, WriteDone done) override
    {
        answer(context, [this, credentials, done = std::move(done)] {
            if (!saveFailure)
                m_stored = credentials;
            done(saveFailure);
        });
    }
    void clear(QObject* context, WriteDone done) override
    {
        answer(context, [this, done = std::move(done)] {
            if (!clearFailure)
                m_stored.reset();
            done(clearFailure);
        });
    }

    const std::optional<BackendCredentials>& stored() const { return m_stored; }

    // When set, save() or clear() fail with this error and change nothing.
    std::optional<CredentialsStoreError> saveFailure;
    std::optional<CredentialsStoreError> clearFailure;
    // When set, read() reports it (and no session) whatever is stored.
    std::optional<CredentialsReadProblem> readProblem;
    // When set, calls are answered only by releaseAnswers(), in order; what they find is what is there then.
    bool holdAnswers = false;

    // How many calls wait for their answer.
    qsizetype heldAnswers() const { return m_held.size(); }
    // Answers the held calls, oldest first.
    void releaseAnswers()
    {
        while (!m_held.isEmpty()) {
            auto [context, deliver] = m_held.takeFirst();
            if (context)
                deliver();
        }
    }

    void watchAvailability(QObject* context, std::function<void()> mayHaveChanged) override
    {
        m_watchContext = context;
        m_mayHaveChanged = std::move(mayHaveChanged);
    }
    // What the keyring's signals would do: tell the watcher that a read may now answer differently.
    void announceAvailabilityChange()
    {
        if (m_watchContext && m_mayHaveChanged)
            m_mayHaveChanged();
    }

private:
    void answer(QObject* context, std::function<void()> deliver)
    {
        if (holdAnswers)
            m_held.append({QPointer<QObject>(context), std::move(deliver)});
        else
            deliver();
    }

    std::optional<BackendCredentials> m_stored;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_held;
    QPointer<QObject> m_watchContext;
    std::function<void()> m_mayHaveChanged;
};
