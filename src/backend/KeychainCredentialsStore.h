#pragma once

#include "CredentialsStore.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// The session in the desktop's keyring over the Secret Service (libsecret): one item with the attributes
// "service" = "com.twinkell.app.backend" and "account" = "current-session", its secret the credentials' JSON.
//
// Every keyring call runs on one worker thread, in order. A read is waited for at most `callTimeout`: a
// Secret Service that owns its bus name but never answers would otherwise hold start-up for half a minute. A
// read tells "nothing stored" apart from "stored but not readable now" (a locked collection, no keyring
// service, no answer in time, something that is not a session) and never unlocks anything, so it cannot bring
// up a prompt.
//
// A write into a locked collection brings up the desktop's unlock prompt, which a person may take a while to
// answer: writes and removals are waited for up to `writeTimeout`, or until the prompt is dismissed. One that
// is given up on reports the keyring's time-out error, and when it completes after all (before any call made
// after it), the store and its caller do not end up disagreeing: a late save is undone (what this store last
// read or wrote is put back), a late removal stands (the caller forgets the session either way). The Secret
// Service's signals tell when a read may answer differently (a collection unlocked, the service started).
class KeychainCredentialsStore final : public CredentialsStoring
{
public:
    static constexpr std::chrono::milliseconds callTimeout = std::chrono::seconds(2);
    static constexpr std::chrono::milliseconds defaultWriteTimeout = std::chrono::minutes(2);
    // GIO's "timed out" code, what a D-Bus call that gets no answer reports.
    static constexpr qint32 timedOutStatus = 24;

    explicit KeychainCredentialsStore(std::chrono::milliseconds writeTimeout = defaultWriteTimeout);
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
    std::chrono::milliseconds m_writeTimeout;
    // What the keyring was last seen to hold by this store's caller (a secret, or nothing stored); unknown
    // while no read or write has been seen to succeed.
    std::optional<std::optional<QByteArray>> m_lastAgreed;
};
