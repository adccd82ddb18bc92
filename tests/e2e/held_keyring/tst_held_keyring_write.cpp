// The real application while its keyring waits for a person: a write that the keyring answers only at its
// prompt, which nobody answers, must not freeze it. The application runs on an X display with a tray against
// the loopback backend, its session in the tests' own Secret Service (FakeSecretServiceProcess), which holds
// writes until the test releases them. The write comes from the partner deleting the pair: the application
// stores its session without the room.
#include "EventWaiting.h"
#include "FakeSecretServiceProcess.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "TrayAppWindows.h"
#include "VirtualDesktop.h"

#include "CredentialsWaiting.h"

#include "backend/KeychainCredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/json/Json.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

constexpr int waitMs = 10000;
// What "at once" and "quits promptly" are held to: far above what they take (printed), far below a hang.
constexpr qint64 promptAnswerBoundMs = 5000;

std::optional<BackendCredentials> credentialsIn(const FakeSecretServiceProcess::Item& item)
{
    const Decoded<BackendCredentials> decoded = json::decode<BackendCredentials>(item.secret);
    if (!decoded.ok())
        return std::nullopt;
    return decoded.value();
}

} // namespace

class HeldKeyringWriteTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    TestBackendProcess m_backend;
    std::unique_ptr<FakeSecretServiceProcess> m_keyring;
    std::unique_ptr<TrayAppProcess> m_app;
    TestPair m_pair;
    BackendCredentials m_stored;

    std::optional<VirtualDesktop::Window> trayIcon() const { return TrayAppWindows::trayIcon(m_desktop); }
    std::optional<VirtualDesktop::Window> popover() const { return TrayAppWindows::popover(m_desktop); }

    void clickTrayIcon()
    {
        const std::optional<VirtualDesktop::Window> icon = trayIcon();
        QVERIFY(icon);
        QVERIFY(m_desktop.click(icon->id, icon->geometry.center() - icon->geometry.topLeft()));
    }

    // The one item the keyring holds, and the session in it.
    std::optional<BackendCredentials> storedSession()
    {
        const QList<FakeSecretServiceProcess::Item> items = m_keyring->items();
        return items.size() == 1 ? credentialsIn(items.first()) : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(VirtualDesktop::missingTools().isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + VirtualDesktop::missingTools().join(u' ') +
                            QStringLiteral(" (scripts/install-deps.sh installs them)")));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/without-secret-service.sh");
        QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                     QStringLiteral("org.freedesktop.secrets")),
                 "another Secret Service owns the bus name");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
        QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
    }

    void cleanupTestCase()
    {
        m_backend.stop();
        m_desktop.stop();
    }

    // Each test: a keyring of its own holding the creator's session, the application paired from it and
    // connected, and then the partner deleting the pair while the keyring holds writes, so the application's
    // write of its session without the room waits at a prompt nobody answers.
    void init()
    {
        m_keyring = std::make_unique<FakeSecretServiceProcess>(QStringLiteral(TWINKELL_FAKE_SECRET_SERVICE));
        QVERIFY2(m_keyring->start(), qPrintable(m_keyring->errorString()));
        m_pair = m_backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(m_pair.creator.isValid() && m_pair.partner.isValid());
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        // Through libsecret, as the application itself stores it.
        QVERIFY(m_app->prepareAsCreator(m_backend, m_pair));
        m_app->setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
        const std::optional<BackendCredentials> stored = storedSession();
        QVERIFY(stored && stored->roomCode == m_pair.roomCode);
        m_stored = *stored;

        QVERIFY2(m_app->start(m_desktop.display(), m_backend.serverURL()), qPrintable(m_app->errorString()));
        QVERIFY2(waitUntil([this] { return trayIcon().has_value(); }, waitMs), m_app->log().constData());
        // Paired from the keyring: the room's socket is open.
        QVERIFY2(waitUntil([this] { return m_backend.openConnections(m_pair.creator.id) >= 1; }, waitMs),
                 m_app->log().constData());

        QVERIFY(m_keyring->holdWrites(true));
        QCOMPARE(m_backend
                     .control(QStringLiteral("delete-room"), {{QStringLiteral("code"), m_pair.roomCode},
                                                              {QStringLiteral("by"), m_pair.partner.id}})
                     .status,
                 200);
        QVERIFY2(waitUntil([this] { return m_keyring->waitingPrompts() == 1; }, waitMs),
                 m_keyring->log().constData());
        // Nothing has landed: the keyring still holds the session with the room.
        QCOMPARE(storedSession(), m_stored);
    }

    void cleanup()
    {
        const bool showLogs = QTest::currentTestFailed() || !qEnvironmentVariableIsEmpty("TWINKELL_E2E_LOG");
        if (m_app) {
            m_app->stop();
            if (showLogs)
                qInfo("application output:\n%s", m_app->log().constData());
        }
        const QByteArray report = TrayAppProcess::end(m_app);
        if (m_keyring) {
            m_keyring->stop();
            if (showLogs)
                qInfo("keyring calls:\n%s", m_keyring->log().constData());
        }
        m_keyring.reset();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theApplicationAnswersWhileTheWriteWaits()
    {
        // The pair is forgotten without waiting for the keyring: the state file keeps no room.
        QVERIFY(waitUntil(
            [this] { return !DiskStateStore(m_app->stateFilePath()).load().snapshot.has_value(); }, waitMs));

        // The popover opens and closes on clicks.
        clickTrayIcon();
        QVERIFY2(waitUntil([this] { return popover().has_value(); }, waitMs), m_app->log().constData());
        clickTrayIcon();
        QVERIFY(waitUntil([this] { return !popover().has_value(); }, waitMs));

        // A second launch is answered: it hands over and ends, and the running one opens its popover.
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), m_app->homePath());
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer handOver;
        handOver.start();
        second.start(QStringLiteral(TWINKELL_APP), {});
        QVERIFY(second.waitForFinished(waitMs));
        const qint64 handOverMs = handOver.elapsed();
        qInfo("a second launch ended %lld ms after it started", handOverMs);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAll().constData());
        QVERIFY2(handOverMs < promptAnswerBoundMs, qPrintable(QString::number(handOverMs)));
        QVERIFY(m_app->isRunning());
        QVERIFY(waitUntil([this] { return popover().has_value(); }, waitMs));
        QVERIFY(
            TrayAppWindows::keepScreenshot(m_desktop.capture(), QStringLiteral("held-keyring-popover.png")));

        // The prompt still waits, and nothing was stored meanwhile.
        QCOMPARE(m_keyring->waitingPrompts(), 1);
        QCOMPARE(storedSession(), m_stored);

        // The session's end quits it promptly and in order, the write still waiting.
        QElapsedTimer quitting;
        quitting.start();
        const bool endedOnRequest = m_app->stop();
        const qint64 quitMs = quitting.elapsed();
        qInfo("SIGTERM ended the application in %lld ms", quitMs);
        QVERIFY2(endedOnRequest,
                 "it was still running after TrayAppProcess::waitMilliseconds, and was killed");
        QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->exitCode(), 0);
        QVERIFY2(quitMs < promptAnswerBoundMs, qPrintable(QString::number(quitMs)));
        QCOMPARE(storedSession(), m_stored);
    }

    void theAnsweredPromptStoresTheSessionWithoutTheRoom()
    {
        QCOMPARE(m_keyring->releasePrompts(), 1);
        BackendCredentials expected = m_stored;
        expected.roomCode.reset();
        QVERIFY2(waitUntil([&] { return storedSession() == expected; }, waitMs),
                 m_keyring->log().constData());

        // One item, found by the store's service and account under its own schema name.
        const QList<FakeSecretServiceProcess::Item> items = m_keyring->items();
        QCOMPARE(items.size(), 1);
        KeychainCredentialsStore store;
        QCOMPARE(items.first().attributes,
                 (QMap<QString, QString>{{QStringLiteral("service"), store.service},
                                         {QStringLiteral("account"), store.account},
                                         {QStringLiteral("xdg:schema"), store.service}}));
        QCOMPARE(items.first().label, QStringLiteral("Twinkell session"));
        // And the store reads it back as the application's next start would.
        const CredentialsRead read = CredentialsWaiting::read(store);
        QCOMPARE(read.problem, std::nullopt);
        QCOMPARE(read.credentials, expected);

        // The application, answered, goes on and quits as usual.
        QVERIFY(m_app->isRunning());
        QCOMPARE(m_keyring->waitingPrompts(), 0);
        QVERIFY(m_app->stop());
        QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->exitCode(), 0);
    }
};

QTEST_MAIN(HeldKeyringWriteTest)
#include "tst_held_keyring_write.moc"
