#pragma once

#include "BackendErrors.h"

#include "records/StoredState.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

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

// Keeps the signed-in session (BackendCredentials) across restarts. Synchronous, main thread only.
class CredentialsStoring
{
public:
    virtual ~CredentialsStoring() = default;
    // The stored session, whether none is stored, or why it cannot be read now.
    virtual CredentialsRead read() = 0;
    // The stored session, or nothing when none is stored or it cannot be read.
    std::optional<BackendCredentials> load() { return read().credentials; }
    // Stores the session, replacing any stored one; the error when that failed.
    [[nodiscard]] virtual std::optional<CredentialsStoreError>
    save(const BackendCredentials& credentials) = 0;
    // Removes the stored session (nothing stored is fine); the error when that failed.
    [[nodiscard]] virtual std::optional<CredentialsStoreError> clear() = 0;
    // From now on calls `mayHaveChanged` (on `context`'s thread, while `context` lives) when what read()
    // answers may have changed without this store's doing: a keyring unlocked, a keyring service started.
    // Stores that cannot tell never call it.
    virtual void watchAvailability(QObject* context, std::function<void()> mayHaveChanged)
    {
        (void)context;
        (void)mayHaveChanged;
    }
};

// A credentials store in memory, for tests of its users; it can be told to fail.
class InMemoryCredentialsStore final : public CredentialsStoring
{
public:
    explicit InMemoryCredentialsStore(std::optional<BackendCredentials> stored = std::nullopt)
        : m_stored(std::move(stored))
    {}

    CredentialsRead read() override
    {
        if (readProblem)
            return {std::nullopt, readProblem};
        return {m_stored, std::nullopt};
    }
    std::optional<CredentialsStoreError> save(const BackendCredentials& credentials) override
    {
        if (saveFailure)
            return saveFailure;
        m_stored = credentials;
        return std::nullopt;
    }
    std::optional<CredentialsStoreError> clear() override
    {
        if (clearFailure)
            return clearFailure;
        m_stored.reset();
        return std::nullopt;
    }

    const std::optional<BackendCredentials>& stored() const { return m_stored; }

    // When set, save() or clear() fail with this error and change nothing.
    std::optional<CredentialsStoreError> saveFailure;
    std::optional<CredentialsStoreError> clearFailure;
    // When set, read() reports it (and no session) whatever is stored.
    std::optional<CredentialsReadProblem> readProblem;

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
    std::optional<BackendCredentials> m_stored;
    QPointer<QObject> m_watchContext;
    std::function<void()> m_mayHaveChanged;
};
