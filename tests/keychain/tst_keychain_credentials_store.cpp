// The session in a real Secret Service (gnome-keyring on a private bus): storing, replacing, reading,
// removing, what cannot be read, and a service that stops answering.

#include "KeychainCredentialsStore.h"

#include "SecretServiceControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

using SecretServiceControl::storedItemCount;
using SecretServiceControl::storeForeignItem;

namespace {

const QString service = SecretServiceControl::itemService;
const QString account = SecretServiceControl::itemAccount;

BackendCredentials sampleCredentials(const QString& token, std::optional<QString> roomCode)
{
    return {QUrl(QStringLiteral("https://api.example.org/base")),
            std::move(roomCode),
            QStringLiteral("acct-1"),
            QStringLiteral("ada@example.com"),
            token,
            1893456000000};
}

} // namespace

class KeychainCredentialsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void identityOfTheItem();
    void savedCredentialsLoad_data();
    void savedCredentialsLoad();
    void savingAgainReplacesTheOneItem();
    void clearRemovesAndClearingNothingIsFine();
    void storedValueThatDoesNotDecodeIsUnreadable_data();
    void storedValueThatDoesNotDecodeIsUnreadable();
    void hangingServiceIsWaitedForBriefly();
    void lockedKeyringIsToldApartFromNothingStored();
    void lockingAndUnlockingAreHeard();

private:
    KeychainCredentialsStore m_store;
};

void KeychainCredentialsStoreTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.secrets")));
}

void KeychainCredentialsStoreTest::init()
{
    if (SecretServiceControl::loginIsLocked())
        QVERIFY(SecretServiceControl::unlockLogin());
    QCOMPARE(m_store.clear(), std::nullopt);
    QCOMPARE(storedItemCount(), 0);
}

void KeychainCredentialsStoreTest::identityOfTheItem()
{
    QCOMPARE(m_store.service, service);
    QCOMPARE(m_store.account, account);
}

void KeychainCredentialsStoreTest::savedCredentialsLoad_data()
{
    QTest::addColumn<BackendCredentials>("credentials");
    QTest::newRow("paired") << sampleCredentials(QStringLiteral("token-1"), QStringLiteral("ABCD2345"));
    QTest::newRow("without a room") << sampleCredentials(QStringLiteral("token-2"), std::nullopt);
    QTest::newRow("non-ASCII") << BackendCredentials{QUrl(QStringLiteral("http://localhost:8080")),
                                                     std::nullopt,
                                                     QStringLiteral("é-1"),
                                                     QStringLiteral("zoë@example.com"),
                                                     QStringLiteral("tök\"en\\"),
                                                     -1};
}

void KeychainCredentialsStoreTest::savedCredentialsLoad()
{
    QFETCH(BackendCredentials, credentials);
    QCOMPARE(m_store.load(), std::nullopt);
    QCOMPARE(m_store.save(credentials), std::nullopt);
    QCOMPARE(m_store.load(), std::optional(credentials));
    // Another store (another launch) reads the same item.
    KeychainCredentialsStore again;
    QCOMPARE(again.load(), std::optional(credentials));
    QCOMPARE(storedItemCount(), 1);
}

void KeychainCredentialsStoreTest::savingAgainReplacesTheOneItem()
{
    QCOMPARE(m_store.save(sampleCredentials(QStringLiteral("first"), std::nullopt)), std::nullopt);
    const BackendCredentials second = sampleCredentials(QStringLiteral("second"), QStringLiteral("ROOM2345"));
    QCOMPARE(m_store.save(second), std::nullopt);
    QCOMPARE(storedItemCount(), 1);
    QCOMPARE(m_store.load(), std::optional(second));
}

void KeychainCredentialsStoreTest::clearRemovesAndClearingNothingIsFine()
{
    QCOMPARE(m_store.save(sampleCredentials(QStringLiteral("t"), QStringLiteral("ROOM2345"))), std::nullopt);
    QCOMPARE(m_store.clear(), std::nullopt);
    QCOMPARE(m_store.load(), std::nullopt);
    QCOMPARE(storedItemCount(), 0);
    QCOMPARE(m_store.clear(), std::nullopt);
}

void KeychainCredentialsStoreTest::storedValueThatDoesNotDecodeIsUnreadable_data()
{
    QTest::addColumn<QByteArray>("secret");
    QTest::newRow("not JSON") << QByteArray("hunter2");
    QTest::newRow("no token") << QByteArray(
        R"({"serverURL":"https://h","accountID":"a","email":"e","expiresAtMilliseconds":1})");
    QTest::newRow("server URL not a URL") << QByteArray(
        R"({"serverURL":"not a url","accountID":"a","email":"e","token":"t","expiresAtMilliseconds":1})");
    QTest::newRow("expiry in seconds as a fraction") << QByteArray(
        R"({"serverURL":"https://h","accountID":"a","email":"e","token":"t","expiresAtMilliseconds":1.5})");
}

void KeychainCredentialsStoreTest::storedValueThatDoesNotDecodeIsUnreadable()
{
    QFETCH(QByteArray, secret);
    QVERIFY(storeForeignItem(secret));
    QCOMPARE(storedItemCount(), 1);
    // No session, but not "nothing stored" either: something is there that is not one.
    QCOMPARE(m_store.read(),
             (CredentialsRead{std::nullopt,
                              CredentialsReadProblem{CredentialsReadProblem::Kind::undecodable, {}}}));
    QCOMPARE(m_store.load(), std::nullopt);
    // The broken item stays until a save replaces it.
    QCOMPARE(storedItemCount(), 1);
    const BackendCredentials credentials =
        sampleCredentials(QStringLiteral("fresh"), QStringLiteral("ROOM2345"));
    QCOMPARE(m_store.save(credentials), std::nullopt);
    QCOMPARE(storedItemCount(), 1);
    QCOMPARE(m_store.load(), std::optional(credentials));
}

void KeychainCredentialsStoreTest::hangingServiceIsWaitedForBriefly()
{
    const BackendCredentials before = sampleCredentials(QStringLiteral("before"), QStringLiteral("ROOM2345"));
    QCOMPARE(m_store.save(before), std::nullopt);

    // The keyring keeps its bus name but stops answering.
    const uint pid =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    QElapsedTimer waited;
    waited.start();
    const CredentialsRead read = m_store.read();
    const std::optional<BackendCredentials> loaded = read.credentials;
    const BackendCredentials during = sampleCredentials(QStringLiteral("during"), QStringLiteral("ROOM2345"));
    const std::optional<CredentialsStoreError> saveError = m_store.save(during);
    const qint64 elapsed = waited.elapsed();
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGCONT), 0);

    // A read that gets no answer is no session, and says why; a write reports the time-out. Neither waits
    // for D-Bus's own 25 s limit.
    QCOMPARE(loaded, std::nullopt);
    QCOMPARE(read.problem, std::optional(CredentialsReadProblem{CredentialsReadProblem::Kind::timedOut, {}}));
    QCOMPARE(saveError,
             std::optional(CredentialsStoreError::keychain(KeychainCredentialsStore::timedOutStatus)));
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));

    // Once the service answers again, the calls complete in the order they were made.
    QTRY_COMPARE_WITH_TIMEOUT(m_store.load(), std::optional(during), 20000);
    QCOMPARE(storedItemCount(), 1);
}

void KeychainCredentialsStoreTest::lockedKeyringIsToldApartFromNothingStored()
{
    // Locked with nothing stored: nothing stored.
    QVERIFY(SecretServiceControl::lockLogin());
    QVERIFY(SecretServiceControl::loginIsLocked());
    QCOMPARE(m_store.read(), CredentialsRead{});

    QVERIFY(SecretServiceControl::unlockLogin());
    const BackendCredentials credentials =
        sampleCredentials(QStringLiteral("kept"), QStringLiteral("ROOM2345"));
    QCOMPARE(m_store.save(credentials), std::nullopt);
    QVERIFY(SecretServiceControl::lockLogin());
    // Locked with a session in it: it is there, and cannot be had now. Nothing was unlocked to find out.
    QCOMPARE(
        m_store.read(),
        (CredentialsRead{std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::locked, {}}}));
    QVERIFY(SecretServiceControl::loginIsLocked());

    QVERIFY(SecretServiceControl::unlockLogin());
    QCOMPARE(m_store.read(), (CredentialsRead{credentials, std::nullopt}));
}

void KeychainCredentialsStoreTest::lockingAndUnlockingAreHeard()
{
    QObject context;
    int heard = 0;
    m_store.watchAvailability(&context, [&heard] { ++heard; });
    QVERIFY(SecretServiceControl::lockLogin());
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0, 10000);
    heard = 0;
    QVERIFY(SecretServiceControl::unlockLogin());
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0, 10000);
}

QTEST_GUILESS_MAIN(KeychainCredentialsStoreTest)
#include "tst_keychain_credentials_store.moc"
