#pragma once

#include <QByteArray>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>

// The tests' own Secret Service (tests/keychain/fake_secret_service.cpp) in a child process on the test's
// session bus, owning org.freedesktop.secrets: libsecret stores, reads and removes items in it as in any
// keyring, and the test can hold writes at a prompt that is answered only when the test releases it.
class FakeSecretServiceProcess
{
public:
    static constexpr int waitMilliseconds = 10000;

    struct Item
    {
        QString path;
        QString label;
        QMap<QString, QString> attributes;
        QByteArray secret;
    };

    explicit FakeSecretServiceProcess(QString program);
    ~FakeSecretServiceProcess();

    FakeSecretServiceProcess(const FakeSecretServiceProcess&) = delete;
    FakeSecretServiceProcess& operator=(const FakeSecretServiceProcess&) = delete;

    // Starts the service and waits until it owns its name; false, with errorString(), when it did not.
    bool start();
    // Ends it; true when it was running and ended on request.
    bool stop();
    QString errorString() const { return m_error; }
    // Every call it was asked, one a line, and its prompts' answers.
    QByteArray log();

    // From now on writes (CreateItem, Item.Delete) wait at a prompt until releasePrompts(), or no longer do;
    // false when the service did not answer.
    bool holdWrites(bool hold);
    // The prompts a client has shown that wait for their answer; -1 when the service did not answer.
    int waitingPrompts();
    // Answers every held prompt (their writes land); how many were waiting, -1 when the service did not
    // answer.
    int releasePrompts();
    // What it holds now.
    QList<Item> items();

private:
    QDBusMessage call(const QString& method, const QList<QVariant>& arguments = {});

    QString m_program;
    QProcess m_process;
    QByteArray m_log;
    QString m_error;
};
