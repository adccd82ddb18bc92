// The keychain credentials store against a keyring whose writes wait at a prompt (the tests' own Secret
// Service, holding them until the test answers): a removal is answered only when the prompt is, and a store
// that goes while its write waits lets its caller go, the write landing on its own thread later.
#include "CredentialsWaiting.h"
#include "FakeSecretServiceProcess.h"

#include "backend/KeychainCredentialsStore.h"
#include "domain/json/Json.h"

#include <QDBusConnectionInterface>
#include <QTest>

namespace {

constexpr int waitMs = 10000;

BackendCredentials sampleCredentials(const QString& token)
{
    return {QUrl(QStringLiteral("https://api.example.org/base")),
            QStringLiteral("ROOM2345"),
            QStringLiteral("acct-1"),
            QStringLiteral("ada@example.com"),
            token,
            1893456000000};
}

} // namespace

class HeldKeyringStoreTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeSecretServiceProcess> m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/without-secret-service.sh");
        QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                     QStringLiteral("org.freedesktop.secrets")),
                 "another Secret Service owns the bus name");
    }

    void init()
    {
        m_keyring = std::make_unique<FakeSecretServiceProcess>(QStringLiteral(TWINKELL_FAKE_SECRET_SERVICE));
        QVERIFY2(m_keyring->start(), qPrintable(m_keyring->errorString()));
    }

    void cleanup()
    {
        m_keyring->stop();
        if (QTest::currentTestFailed())
            qInfo("keyring calls:\n%s", m_keyring->log().constData());
        m_keyring.reset();
    }

    void aRemovalIsAnsweredWhenItsPromptIs()
    {
        KeychainCredentialsStore store;
        const BackendCredentials stored = sampleCredentials(QStringLiteral("stored"));
        QCOMPARE(CredentialsWaiting::save(store, stored), std::nullopt);
        QCOMPARE(m_keyring->items().size(), 1);

        QVERIFY(m_keyring->holdWrites(true));
        QObject context;
        std::optional<std::optional<CredentialsStoreError>> answer;
        store.clear(&context, [&answer](std::optional<CredentialsStoreError> error) { answer = error; });
        QTRY_COMPARE_WITH_TIMEOUT(m_keyring->waitingPrompts(), 1, waitMs);
        // Shown, not answered: the caller has heard nothing and the item is still there.
        QVERIFY(!answer);
        QCOMPARE(m_keyring->items().size(), 1);

        QCOMPARE(m_keyring->releasePrompts(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), waitMs);
        QCOMPARE(*answer, std::nullopt);
        QVERIFY(m_keyring->items().isEmpty());
        QCOMPARE(CredentialsWaiting::read(store), CredentialsRead{});
    }

    // As at quit: the store and its caller go while the write waits at the prompt. Nothing waits for it; once
    // the prompt is answered the write lands from the thread it was left on, and nobody is called back.
    void aStoreThatGoesWhileItsWriteWaitsLetsItsCallerGo()
    {
        QVERIFY(m_keyring->holdWrites(true));
        const BackendCredentials saved = sampleCredentials(QStringLiteral("saved"));
        bool answered = false;
        {
            QObject caller;
            KeychainCredentialsStore store;
            store.save(saved, &caller,
                       [&answered](std::optional<CredentialsStoreError>) { answered = true; });
            QTRY_COMPARE_WITH_TIMEOUT(m_keyring->waitingPrompts(), 1, waitMs);
        }
        QCOMPARE(m_keyring->releasePrompts(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_keyring->items().size(), 1, waitMs);
        QCOMPARE(m_keyring->items().first().secret, json::encode(saved));
        KeychainCredentialsStore reader;
        QCOMPARE(CredentialsWaiting::load(reader), std::optional(saved));
        QVERIFY(!answered);
    }
};

QTEST_GUILESS_MAIN(HeldKeyringStoreTest)
#include "tst_held_keyring_store.moc"
