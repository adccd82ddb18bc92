#pragma once

#include "CredentialsStore.h"

#include "platform/SerialWorker.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// The session in the desktop's keyring over the Secret Service (libsecret): one item with the attributes
// "service" = "com.twinkell.app.backend" and "account" = "current-session", its secret the credentials' JSON.
//
// libsecret's calls block, so they run on a worker thread of their own ("keyring"), one at a time in the
// order asked, and their answers come back to the caller's context; the thread ends when the keyring has been
// left alone a moment. A read is answered within `callTimeout` whatever the keyring does: a Secret Service
// that owns its bus name but never answers would otherwise keep the session from being known for half a
// minute. A read tells "nothing stored" apart from "stored but not readable now" (a locked collection, no
// keyring service, no answer in time, something that is not a session) and never unlocks anything, so it
// cannot bring up a prompt.
//
// A write into a locked collection brings up the desktop's unlock prompt, which a person may take a while to
// answer: writes and removals are answered when the keyring answers, however long that takes, and nobody
// waits for them meanwhile. A store destroyed while a call hangs drops what it had not started; the call ends
// on its thread. The Secret Service's signals tell when a read may answer differently (a collection unlocked,
// the service started).
class KeychainCredentialsStore final : public CredentialsStoring
{
public:
    static constexpr std::chrono::milliseconds callTimeout = std::chrono::seconds(2);

    KeychainCredentialsStore();
    ~KeychainCredentialsStore() override;

    KeychainCredentialsStore(const KeychainCredentialsStore&) = delete;
    KeychainCredentialsStore& operator=(const KeychainCredentialsStore&) = delete;

    const QString service = QStringLiteral("com.twinkell.app.backend");
    const QString account = QStringLiteral("current-session");

    void read(QObject* context, ReadDone done) override;
    void save(const BackendCredentials& credentials, QObject* context, WriteDone done) override;
    void clear(QObject* context, WriteDone done) override;
    void watchAvailability(QObject* context, std::function<void()> mayHaveChanged) override;

    // Whether the keyring's thread runs now: it does only while there is work, and a moment after.
    bool hasThread() const { return m_worker.hasThread(); }

private:
    SerialWorker m_worker;
};
