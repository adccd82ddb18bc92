// The model on a desktop where no keyring service runs: the cached room and its outbox survive, the person is
// told that there is no keyring, and a keyring service that starts later is noticed at once. A sign-in as the
// room's own member then keeps what was queued.
#include "CredentialsWaiting.h"
#include "ModelTestKit.h"
#include "RealKeyringComputer.h"
#include "SecretServiceControl.h"

#include "backend/KeychainCredentialsStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

namespace {

constexpr int waitMs = 15000;

} // namespace

class WithoutKeyringTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;
    QProcess keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/without-secret-service.sh");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            SecretServiceControl::serviceName));
        QVERIFY(!QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
            SecretServiceControl::serviceName));
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        pair = backend.makePair();
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
    }

    void cleanupTestCase()
    {
        if (keyring.state() != QProcess::NotRunning) {
            keyring.terminate();
            QVERIFY(keyring.waitForFinished(10000));
        }
        QVERIFY(backend.stop());
    }

    void noSecretServiceThenOneStarts()
    {
        RealKeyringComputer computer;
        const CachedState cached = RealKeyringComputer::cachedRoomOf(backend, pair);
        computer.saveState(cached);
        AppModel& model = computer.start();

        QCOMPARE(model.keyringProblem(),
                 std::optional(CredentialsReadProblem{CredentialsReadProblem::Kind::noService, {}}));
        QCOMPARE(model.credentials(), std::nullopt);
        QCOMPARE(model.state(), cached);
        QVERIFY2(model.safetyNotices().first().startsWith(
                     QLatin1String("Twinkell could not open your keyring: no keyring service is running.")),
                 qPrintable(model.safetyNotices().first()));
        model.setPopoverVisible(true);
        QCOMPARE(toastText(model),
                 QStringLiteral("Twinkell could not open your keyring: no keyring service is running"));

        // A keyring starts (the person installs or starts one): noticed without the popover, and it holds
        // nothing, so this computer is signed out, with its room and outbox still kept.
        model.setPopoverVisible(false);
        keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
        keyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                              QStringLiteral("--components=secrets")});
        keyring.start();
        QVERIFY(keyring.waitForStarted());
        keyring.write(SecretServiceControl::keyringPassword);
        keyring.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(model.keyringProblem(), std::nullopt, waitMs);
        QCOMPARE(model.credentials(), std::nullopt);
        QCOMPARE(model.state(), cached);
        QVERIFY(model.safetyNotices().isEmpty());

        // Signing in as the room's own member keeps what was queued, stores the session, and sends it.
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.creator.email, pair.creator.password, QString(),
                               this, done);
        }));
        QCOMPARE(model.state().pendingActions, cached.pendingActions);
        KeychainCredentialsStore keychain;
        QCOMPARE(CredentialsWaiting::load(keychain), model.credentials());
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  waitMs);
    }
};

QTEST_MAIN(WithoutKeyringTest)
#include "tst_without_keyring.moc"
