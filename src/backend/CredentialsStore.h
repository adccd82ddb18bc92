#pragma once

#include "BackendErrors.h"

#include "records/StoredState.h"

#include <optional>

// Keeps the signed-in session (BackendCredentials) across restarts. Synchronous, main thread only.
class CredentialsStoring
{
public:
    virtual ~CredentialsStoring() = default;
    // The stored session, or nothing when none is stored or it cannot be read or decoded.
    virtual std::optional<BackendCredentials> load() = 0;
    // Stores the session, replacing any stored one; the error when that failed.
    [[nodiscard]] virtual std::optional<CredentialsStoreError>
    save(const BackendCredentials& credentials) = 0;
    // Removes the stored session (nothing stored is fine); the error when that failed.
    [[nodiscard]] virtual std::optional<CredentialsStoreError> clear() = 0;
};

// A credentials store in memory, for tests of its users; it can be told to fail.
class InMemoryCredentialsStore final : public CredentialsStoring
{
public:
    explicit InMemoryCredentialsStore(std::optional<BackendCredentials> stored = std::nullopt)
        : m_stored(std::move(stored))
    {}

    std::optional<BackendCredentials> load() override { return m_stored; }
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

private:
    std::optional<BackendCredentials> m_stored;
};
