// The session in a real Secret Service (gnome-keyring on a private bus): storing, replacing, reading,
// removing, what cannot be read, and a service that stops answering.

#include "backend/KeychainCredentialsStore.h"

#include "CredentialsWaiting.h"
#include "SecretServiceControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <thread>

using SecretServiceControl::storedItemCount;
using SecretServiceControl::storeForeignItem;

namespace {

const QString service = SecretServiceControl::itemService;
const QString account = SecretServiceControl::itemAccount;

// Token and room code are the only parts that vary, so samples with different tokens never compare
// equal and a test can tell which save it is reading back.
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

// The slots share one live keyring process, which some of them lock or stop. A test that stops it
// has to resume it, or the tests after it would get no answers.
class KeychainCredentialsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void identityOfTheItem();
    // Qt Test pairs a _data slot with the slot of the same name and runs that one once per row,
    // with init() before each row.
    void savedCredentialsLoad_data();
    void savedCredentialsLoad();
    void savingAgainReplacesTheOneItem();
    void clearRemovesAndClearingNothingIsFine();
    void storedValueThatDoesNotDecodeIsUnreadable_data();
    void storedValueThatDoesNotDecodeIsUnreadable();
    void hangingServiceIsWaitedForBriefly();
    void aSlowWriteIsWaitedFor();
    void theKeyringsThreadEndsWhenIdle();
    void lockedKeyringIsToldApartFromNothingStored();
    void lockingAndUnlockingAreHeard();

private:
    KeychainCredentialsStore m_store;
};

// A failure here keeps Qt Test from running the test functions at all, so a missing bus or keyring
// shows up as one clear error.
void KeychainCredentialsStoreTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.secrets")));
}

void KeychainCredentialsStoreTest::init()
{
    // A test that stopped halfway may have left the keyring locked, so it is unlocked before
    // anything is removed. The count then proves that the next test starts from nothing.
    if (SecretServiceControl::loginIsLocked())
        QVERIFY(SecretServiceControl::unlockLogin());
    QCOMPARE(CredentialsWaiting::clear(m_store), std::nullopt);
    QCOMPARE(storedItemCount(), 0);
}

void KeychainCredentialsStoreTest::identityOfTheItem()
{
    // The helper counts and plants items under its own names while the store uses these. If the
    // two differed, the item counts in the other tests would say nothing about the store.
    QCOMPARE(m_store.service, service);
    QCOMPARE(m_store.account, account);
}

void KeychainCredentialsStoreTest::savedCredentialsLoad_data()
{
    QTest::addColumn<BackendCredentials>("credentials");
    QTest::newRow("paired") << sampleCredentials(QStringLiteral("token-1"), QStringLiteral("ABCD2345"));
    QTest::newRow("without a room") << sampleCredentials(QStringLiteral("token-2"), std::nullopt);
    // The quote and the backslash must survive JSON escaping and the accented letters their
    // encoding, and a negative expiry must come back as it was, not be refused.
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
    // An empty optional means two things here: from load() that there is no session, from save()
    // and clear() that there was no error.
    QCOMPARE(CredentialsWaiting::load(m_store), std::nullopt);
    QCOMPARE(CredentialsWaiting::save(m_store, credentials), std::nullopt);
    QCOMPARE(CredentialsWaiting::load(m_store), std::optional(credentials));
    // Another store (another launch) reads the same item.
    KeychainCredentialsStore again;
    QCOMPARE(CredentialsWaiting::load(again), std::optional(credentials));
    QCOMPARE(storedItemCount(), 1);
}

void KeychainCredentialsStoreTest::savingAgainReplacesTheOneItem()
{
    QCOMPARE(CredentialsWaiting::save(m_store, sampleCredentials(QStringLiteral("first"), std::nullopt)),
             std::nullopt);
    // It differs from the first in both token and room code, so a leftover of the old value would
    // fail the comparison below.
    const BackendCredentials second = sampleCredentials(QStringLiteral("second"), QStringLiteral("ROOM2345"));
    QCOMPARE(CredentialsWaiting::save(m_store, second), std::nullopt);
    // Had the second save added an item instead of replacing one, this would be 2.
    QCOMPARE(storedItemCount(), 1);
    QCOMPARE(CredentialsWaiting::load(m_store), std::optional(second));
}

void KeychainCredentialsStoreTest::clearRemovesAndClearingNothingIsFine()
{
    QCOMPARE(
        CredentialsWaiting::save(m_store, sampleCredentials(QStringLiteral("t"), QStringLiteral("ROOM2345"))),
        std::nullopt);
    QCOMPARE(CredentialsWaiting::clear(m_store), std::nullopt);
    QCOMPARE(CredentialsWaiting::load(m_store), std::nullopt);
    // load() also returns nothing for an item it cannot decode, so only the count proves that the
    // item is gone.
    QCOMPARE(storedItemCount(), 0);
    // init() relies on this too: it clears before each test, whether or not something is stored.
    QCOMPARE(CredentialsWaiting::clear(m_store), std::nullopt);
}

void KeychainCredentialsStoreTest::storedValueThatDoesNotDecodeIsUnreadable_data()
{
    QTest::addColumn<QByteArray>("secret");
    QTest::newRow("not JSON") << QByteArray("hunter2");
    QTest::newRow("no token") << QByteArray(
        R"({"serverURL":"https://h","accountID":"a","email":"e","expiresAtMilliseconds":1})");
    // QUrl accepts this text as a relative path, so a check of the URL's validity alone would let
    // it through.
    QTest::newRow("server URL not a URL") << QByteArray(
        R"({"serverURL":"not a url","accountID":"a","email":"e","token":"t","expiresAtMilliseconds":1})");
    // 1.5 is a proper JSON number but no whole count of milliseconds, and has to be refused rather
    // than rounded to 1 or 2.
    QTest::newRow("expiry in seconds as a fraction") << QByteArray(
        R"({"serverURL":"https://h","accountID":"a","email":"e","token":"t","expiresAtMilliseconds":1.5})");
}

void KeychainCredentialsStoreTest::storedValueThatDoesNotDecodeIsUnreadable()
{
    QFETCH(QByteArray, secret);
    // Written past the store, as its save() would only ever produce a value that decodes.
    QVERIFY(storeForeignItem(secret));
    QCOMPARE(storedItemCount(), 1);
    // No session, but not "nothing stored" either: something is there that is not one.
    QCOMPARE(CredentialsWaiting::read(m_store),
             (CredentialsRead{std::nullopt,
                              CredentialsReadProblem{CredentialsReadProblem::Kind::undecodable, {}}}));
    // load() drops the reason that read() gives, so a caller that must tell a broken item from an
    // empty keyring needs read().
    QCOMPARE(CredentialsWaiting::load(m_store), std::nullopt);
    // The broken item stays until a save replaces it.
    QCOMPARE(storedItemCount(), 1);
    const BackendCredentials credentials =
        sampleCredentials(QStringLiteral("fresh"), QStringLiteral("ROOM2345"));
    QCOMPARE(CredentialsWaiting::save(m_store, credentials), std::nullopt);
    QCOMPARE(storedItemCount(), 1);
    QCOMPARE(CredentialsWaiting::load(m_store), std::optional(credentials));
}

namespace {

// The keyring keeps its bus name but stops answering, until resumed, as one whose unlock prompt is up does
// for its caller.
uint keyringPid()
{
    // The bus daemon answers this, not the keyring. A failed reply converts to 0, which callers
    // must rule out before sending a signal.
    return QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
}

} // namespace

void KeychainCredentialsStoreTest::hangingServiceIsWaitedForBriefly()
{
    // With a session stored first, an empty result below can only come from the missing answer,
    // not from an empty keyring.
    const BackendCredentials before = sampleCredentials(QStringLiteral("before"), QStringLiteral("ROOM2345"));
    QCOMPARE(CredentialsWaiting::save(m_store, before), std::nullopt);

    const uint pid = keyringPid();
    // kill() with pid 0 would signal the test's whole process group and so stop the test itself.
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    QElapsedTimer waited;
    waited.start();
    // Result and time are only recorded while the keyring is stopped. A failing check returns from
    // the function at once, so the checks on them come after SIGCONT.
    const CredentialsRead read = CredentialsWaiting::read(m_store);
    const qint64 elapsed = waited.elapsed();
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGCONT), 0);

    // A read that gets no answer is no session, and says why, without waiting for D-Bus's own 25 s limit:
    // start-up does not wait on the keyring.
    QCOMPARE(read.credentials, std::nullopt);
    QCOMPARE(read.problem, std::optional(CredentialsReadProblem{CredentialsReadProblem::Kind::timedOut, {}}));
    // The bound leaves a slow machine room above the store's own timeout, yet stays well under the
    // 25 s that D-Bus would take.
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    // The resumed keyring may need a moment before it answers, so the load is repeated. It must
    // find the session saved before the stop.
    QTRY_COMPARE_WITH_TIMEOUT(CredentialsWaiting::load(m_store), std::optional(before), 20000);
}

// A write answered later than a read is waited for (an unlock prompt that takes the person a while) still
// succeeds, and what the store said is what the keyring holds.
void KeychainCredentialsStoreTest::aSlowWriteIsWaitedFor()
{
    QCOMPARE(CredentialsWaiting::save(m_store, sampleCredentials(QStringLiteral("before"), std::nullopt)),
             std::nullopt);
    const uint pid = keyringPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    constexpr auto answerAfter = std::chrono::seconds(4);
    // If the timeout grew to 4 s or more, the write would be answered within it and the test would
    // prove nothing, so the build fails instead.
    static_assert(answerAfter > KeychainCredentialsStore::callTimeout);
    // Resuming from a second thread works even if save() were to block this one, where a timer on
    // this thread would never fire.
    std::thread resume([pid, answerAfter] {
        std::this_thread::sleep_for(answerAfter);
        ::kill(static_cast<pid_t>(pid), SIGCONT);
    });
    QElapsedTimer waited;
    waited.start();
    const BackendCredentials during = sampleCredentials(QStringLiteral("during"), QStringLiteral("ROOM2345"));
    // The call returns at once: the answer comes when the keyring gives it.
    QObject context;
    // The outer optional is empty until the callback has run; the inner one is empty when the
    // write succeeded. A plain optional could not tell "no answer yet" from "no error".
    std::optional<std::optional<CredentialsStoreError>> answer;
    m_store.save(during, &context, [&answer](std::optional<CredentialsStoreError> error) { answer = error; });
    QVERIFY(!answer);
    // The wait runs the event loop, through which the store's answer reaches this thread.
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000);
    const std::optional<CredentialsStoreError> saved = *answer;
    const qint64 elapsed = waited.elapsed();
    resume.join();
    qInfo("a write answered after %lld ms was waited for", qlonglong(elapsed));
    QCOMPARE(saved, std::nullopt);
    // Shows that the write really outlasted the limit that ends a read. The clock starts just
    // after the resuming thread, so comparing with the full 4 s could fail by a hair.
    QVERIFY(elapsed >= KeychainCredentialsStore::callTimeout.count());
    QCOMPARE(CredentialsWaiting::load(m_store), std::optional(during));
    QCOMPARE(storedItemCount(), 1);
}

// A keyring left alone keeps no thread: the store's worker ends after its idle moment, and the next call
// starts a fresh one.
void KeychainCredentialsStoreTest::theKeyringsThreadEndsWhenIdle()
{
    // A store of its own, because init() has just used m_store, whose thread may still be running.
    KeychainCredentialsStore store;
    QVERIFY(!store.hasThread());
    QCOMPARE(CredentialsWaiting::read(store), CredentialsRead{});
    QTRY_VERIFY_WITH_TIMEOUT(!store.hasThread(), 10000);
    const BackendCredentials credentials = sampleCredentials(QStringLiteral("again"), std::nullopt);
    QCOMPARE(CredentialsWaiting::save(store, credentials), std::nullopt);
    QCOMPARE(CredentialsWaiting::load(store), std::optional(credentials));
}

void KeychainCredentialsStoreTest::lockedKeyringIsToldApartFromNothingStored()
{
    // Locked with nothing stored: nothing stored.
    QVERIFY(SecretServiceControl::lockLogin());
    // Without this check, a lock that had no effect would let the read below pass for the wrong
    // reason.
    QVERIFY(SecretServiceControl::loginIsLocked());
    QCOMPARE(CredentialsWaiting::read(m_store), CredentialsRead{});

    QVERIFY(SecretServiceControl::unlockLogin());
    const BackendCredentials credentials =
        sampleCredentials(QStringLiteral("kept"), QStringLiteral("ROOM2345"));
    QCOMPARE(CredentialsWaiting::save(m_store, credentials), std::nullopt);
    QVERIFY(SecretServiceControl::lockLogin());
    // Locked with a session in it: it is there, and cannot be had now. Nothing was unlocked to find out.
    QCOMPARE(
        CredentialsWaiting::read(m_store),
        (CredentialsRead{std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::locked, {}}}));
    // Still locked after the read, so the read did not unlock the keyring on its way to the
    // answer.
    QVERIFY(SecretServiceControl::loginIsLocked());

    QVERIFY(SecretServiceControl::unlockLogin());
    QCOMPARE(CredentialsWaiting::read(m_store), (CredentialsRead{credentials, std::nullopt}));
}

void KeychainCredentialsStoreTest::lockingAndUnlockingAreHeard()
{
    QObject context;
    int heard = 0;
    // The tests ask for at least one call per change, not for exactly one, so several notices for
    // a single lock are fine.
    m_store.watchAvailability(&context, [&heard] { ++heard; });
    QVERIFY(SecretServiceControl::lockLogin());
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0, 10000);
    // Back to zero, so that the calls for locking do not count for unlocking.
    heard = 0;
    QVERIFY(SecretServiceControl::unlockLogin());
    QTRY_VERIFY_WITH_TIMEOUT(heard > 0, 10000);
}

// The waits need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(KeychainCredentialsStoreTest)
#include "tst_keychain_credentials_store.moc"
