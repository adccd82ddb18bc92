// The session in a real Secret Service (gnome-keyring on a private bus): storing, replacing, reading,
// removing, what cannot be read, and a service that stops answering.

#include "KeychainCredentialsStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

const QString service = QStringLiteral("com.twinkell.app.backend");
const QString account = QStringLiteral("current-session");

BackendCredentials sampleCredentials(const QString& token, std::optional<QString> roomCode)
{
    return {QUrl(QStringLiteral("https://api.example.org/base")),
            std::move(roomCode),
            QStringLiteral("acct-1"),
            QStringLiteral("ada@example.com"),
            token,
            1893456000000};
}

// secret-tool, the Secret Service's own command-line client, for looking behind the store's back.
QProcess* secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    auto* process = new QProcess;
    process->start(QStringLiteral("secret-tool"), arguments);
    process->waitForStarted();
    if (!input.isEmpty())
        process->write(input);
    process->closeWriteChannel();
    process->waitForFinished(10000);
    return process;
}

// How many items carry the store's service and account, whoever wrote them.
int storedItemCount()
{
    std::unique_ptr<QProcess> search(
        secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), service,
                    QStringLiteral("account"), account}));
    const QByteArray output = search->readAllStandardOutput() + search->readAllStandardError();
    int items = 0;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith('['))
            ++items;
    return items;
}

// Writes `secret` under the store's service and account as another tool would: without the store's schema
// name.
bool storeForeignItem(const QByteArray& secret)
{
    std::unique_ptr<QProcess> store(
        secretTool({QStringLiteral("store"), QStringLiteral("--label=foreign"), QStringLiteral("service"),
                    service, QStringLiteral("account"), account},
                   secret));
    return store->exitStatus() == QProcess::NormalExit && store->exitCode() == 0;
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
    void storedValueThatDoesNotDecodeIsNoSession_data();
    void storedValueThatDoesNotDecodeIsNoSession();
    void hangingServiceIsWaitedForBriefly();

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

void KeychainCredentialsStoreTest::storedValueThatDoesNotDecodeIsNoSession_data()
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

void KeychainCredentialsStoreTest::storedValueThatDoesNotDecodeIsNoSession()
{
    QFETCH(QByteArray, secret);
    QVERIFY(storeForeignItem(secret));
    QCOMPARE(storedItemCount(), 1);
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
    const std::optional<BackendCredentials> loaded = m_store.load();
    const BackendCredentials during = sampleCredentials(QStringLiteral("during"), QStringLiteral("ROOM2345"));
    const std::optional<CredentialsStoreError> saveError = m_store.save(during);
    const qint64 elapsed = waited.elapsed();
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGCONT), 0);

    // A read that gets no answer is no session; a write reports the time-out. Neither waits for D-Bus's own
    // 25 s limit.
    QCOMPARE(loaded, std::nullopt);
    QCOMPARE(saveError,
             std::optional(CredentialsStoreError::keychain(KeychainCredentialsStore::timedOutStatus)));
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));

    // Once the service answers again, the calls complete in the order they were made.
    QTRY_COMPARE_WITH_TIMEOUT(m_store.load(), std::optional(during), 20000);
    QCOMPARE(storedItemCount(), 1);
}

QTEST_GUILESS_MAIN(KeychainCredentialsStoreTest)
#include "tst_keychain_credentials_store.moc"
