#pragma once

#include "CredentialsStore.h"

#include <QString>

#include <chrono>
#include <memory>

// The session in the desktop's keyring over the Secret Service (libsecret): one item with the attributes
// "service" = "com.twinkell.app.backend" and "account" = "current-session", its secret the credentials' JSON.
//
// Every keyring call runs on one worker thread, in order, and is waited for at most `callTimeout`: a Secret
// Service that owns its bus name but never answers would otherwise block the caller for half a minute. A read
// that times out counts as no session, like any failed read; a write or removal that times out reports the
// keyring's time-out error (and may still complete later, before any call made after it).
class KeychainCredentialsStore final : public CredentialsStoring
{
public:
    static constexpr std::chrono::milliseconds callTimeout = std::chrono::seconds(2);
    // GIO's "timed out" code, what a D-Bus call that gets no answer reports.
    static constexpr qint32 timedOutStatus = 24;

    KeychainCredentialsStore();
    ~KeychainCredentialsStore() override;

    KeychainCredentialsStore(const KeychainCredentialsStore&) = delete;
    KeychainCredentialsStore& operator=(const KeychainCredentialsStore&) = delete;

    const QString service = QStringLiteral("com.twinkell.app.backend");
    const QString account = QStringLiteral("current-session");

    std::optional<BackendCredentials> load() override;
    std::optional<CredentialsStoreError> save(const BackendCredentials& credentials) override;
    std::optional<CredentialsStoreError> clear() override;

    class Worker;

private:
    std::shared_ptr<Worker> m_worker;
};
