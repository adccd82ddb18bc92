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
// tells "nothing stored" apart from "stored but not readable now" (a locked collection, no keyring service,
// no answer in time, something that is not a session) and never unlocks anything, so it cannot bring up a
// prompt; a write or removal that times out reports the keyring's time-out error (and may still complete
// later, before any call made after it). The Secret Service's signals tell when a read may answer
// differently (a collection unlocked, the service started).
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

    CredentialsRead read() override;
    std::optional<CredentialsStoreError> save(const BackendCredentials& credentials) override;
    std::optional<CredentialsStoreError> clear() override;
    void watchAvailability(QObject* context, std::function<void()> mayHaveChanged) override;

    class Worker;

private:
    std::shared_ptr<Worker> m_worker;
};
