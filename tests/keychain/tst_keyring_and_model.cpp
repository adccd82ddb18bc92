// The model over a real keyring (gnome-keyring on a private bus) that is locked at start and unlocked later,
// or holds something that is not a session: the cached room and its outbox survive, the person is told what
// is wrong, and the session is taken up as soon as the keyring gives it.
#include "CredentialsWaiting.h"
#include "ModelTestKit.h"
#include "RealKeyringComputer.h"
#include "SecretServiceControl.h"

#include "backend/KeychainCredentialsStore.h"

#include <QDBusConnection>

namespace {

constexpr int waitMs = 15000;

} // namespace

class KeyringAndModelTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
    }

    void init()
    {
        if (SecretServiceControl::loginIsLocked())
            QVERIFY(SecretServiceControl::unlockLogin());
        KeychainCredentialsStore keychain;
        QCOMPARE(CredentialsWaiting::clear(keychain), std::nullopt);
        QVERIFY(backend.reset());
        pair = backend.makePair();
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
    }

    void cleanupTestCase() { QVERIFY(backend.stop()); }

    void lockedAtStartThenUnlocked()
    {
        RealKeyringComputer computer;
        const CachedState cached = RealKeyringComputer::cachedRoomOf(backend, pair);
        computer.saveState(cached);
        const BackendCredentials session = backend.credentials(pair.creator, pair.roomCode);
        KeychainCredentialsStore keychain;
        QCOMPARE(CredentialsWaiting::save(keychain, session), std::nullopt);
        QVERIFY(SecretServiceControl::lockLogin());

        AppModel& model = computer.start();
        QCOMPARE(model.keyringProblem(),
                 std::optional(CredentialsReadProblem{CredentialsReadProblem::Kind::locked, {}}));
        QCOMPARE(model.credentials(), std::nullopt);
        QCOMPARE(model.state(), cached);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QVERIFY(model.safetyNotices().first().startsWith(
            QLatin1String("Twinkell could not open your keyring: it is locked.")));
        // The popover opening asks again; still locked, still said.
        model.setPopoverVisible(true);
        QCOMPARE(toastText(model), QStringLiteral("Twinkell could not open your keyring: it is locked"));
        QVERIFY(model.keyringProblem());

        // The person unlocks the keyring (logging in does): the session is taken up without anyone asking.
        QVERIFY(SecretServiceControl::unlockLogin());
        QTRY_COMPARE_WITH_TIMEOUT(model.credentials(), std::optional(session), waitMs);
        QCOMPARE(model.keyringProblem(), std::nullopt);
        QCOMPARE(model.selectedSection(), AppSection::home);
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), waitMs);
        // The change queued before the restart reaches the partner.
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), waitMs);
        computer.model.reset();
        QVERIFY(computer.stateOnDisk().pendingActions.isEmpty());
    }

    void anItemOfGarbage()
    {
        RealKeyringComputer computer;
        const CachedState cached = RealKeyringComputer::cachedRoomOf(backend, pair);
        computer.saveState(cached);
        QVERIFY(SecretServiceControl::storeForeignItem("hunter2"));

        AppModel& model = computer.start();
        QCOMPARE(model.keyringProblem(),
                 std::optional(CredentialsReadProblem{CredentialsReadProblem::Kind::undecodable, {}}));
        QCOMPARE(model.state(), cached);
        QVERIFY2(model.safetyNotices().first().startsWith(QLatin1String(
                     "Twinkell could not open your keyring: the session kept in it cannot be read.")),
                 qPrintable(model.safetyNotices().first()));

        // Signing in as the room's own member replaces the item and keeps what was queued.
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.creator.email, pair.creator.password, QString(),
                               this, done);
        }));
        QCOMPARE(model.credentials()->accountID, pair.creator.id);
        QCOMPARE(model.keyringProblem(), std::nullopt);
        QCOMPARE(model.state().pendingActions, cached.pendingActions);
        KeychainCredentialsStore keychain;
        QCOMPARE(CredentialsWaiting::load(keychain), model.credentials());
        QCOMPARE(SecretServiceControl::storedItemCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  waitMs);
    }
};

QTEST_MAIN(KeyringAndModelTest)
#include "tst_keyring_and_model.moc"
