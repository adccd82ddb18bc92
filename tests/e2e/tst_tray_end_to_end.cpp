// The application as a person meets it: the real binary on an X display with a real tray, signed in and
// paired through its keychain item and state file, talking to the loopback backend, showing notifications on
// the session bus. The steps below run in order on one running application.
#include "ArtifactFolder.h"

#include "EventWaiting.h"
#include "FakeNotificationServer.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "TrayHeartPixels.h"
#include "VirtualDesktop.h"

#include "backend/BackendSocketClient.h"
#include "backend/StateStore.h"
#include "domain/json/JsonReader.h"
#include "kit/ZuvColor.h"
#include "platform/desktop/DesktopNotifications.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

const QString appWindowClass = QStringLiteral("twinkell");
constexpr QSize popoverSize{390, 570};
// A tray icon is small; the popover is not.
constexpr int largestIconSide = 64;
constexpr int waitMs = 10000;

void keepArtifact(const QImage& image, const QString& name)
{
    const QString folder = artifactFolder();
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY2(image.save(path), qPrintable(path));
    qInfo("kept %s", qPrintable(path));
}

} // namespace

class TrayEndToEndTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    TestBackendProcess m_backend;
    std::unique_ptr<FakeNotificationServer> m_notifications;
    std::unique_ptr<TrayAppProcess> m_app;
    TestPair m_pair;

    std::optional<VirtualDesktop::Window> trayIcon() const
    {
        for (const VirtualDesktop::Window& window : m_desktop.visibleWindows(appWindowClass))
            if (window.geometry.width() <= largestIconSide && window.geometry.height() <= largestIconSide)
                return window;
        return std::nullopt;
    }

    std::optional<VirtualDesktop::Window> popover() const
    {
        for (const VirtualDesktop::Window& window : m_desktop.visibleWindows(appWindowClass))
            if (window.geometry.width() > largestIconSide)
                return window;
        return std::nullopt;
    }

    // The icon as the tray shows it, cut from the screen.
    QImage trayIconPixels() const
    {
        const std::optional<VirtualDesktop::Window> icon = trayIcon();
        return icon ? m_desktop.capture().copy(icon->geometry) : QImage();
    }

    QJsonObject backendAccount(const QString& id)
    {
        for (const QJsonValue& account :
             m_backend.inspect(QStringLiteral("accounts")).value(u"accounts").toArray())
            if (account.toObject().value(u"id").toString() == id)
                return account.toObject();
        return {};
    }

    QString appPresence() { return backendAccount(m_pair.creator.id).value(u"presence").toString(); }

    std::optional<RoomSnapshot> room(const QString& viewer)
    {
        return m_backend.roomSnapshot(m_pair.roomCode, viewer);
    }

    void clickTrayIcon()
    {
        const std::optional<VirtualDesktop::Window> icon = trayIcon();
        QVERIFY(icon);
        QVERIFY(m_desktop.click(icon->id, QPoint(icon->geometry.width() / 2, icon->geometry.height() / 2)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(VirtualDesktop::missingTools().isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + VirtualDesktop::missingTools().join(u' ') +
                            QStringLiteral(" (scripts/install-deps.sh installs them)")));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
        QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
        m_notifications = std::make_unique<FakeNotificationServer>(
            QStringLiteral("notification-daemon"),
            QStringList{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
        QVERIFY(m_notifications->start());

        // The application's computer is the creator's; the test plays the partner.
        m_pair = m_backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(m_pair.creator.isValid() && m_pair.partner.isValid());

        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY(m_app->prepareAsCreator(m_backend, m_pair));
        // Not the first launch (that one opens the popover by itself), and notifications allowed.
        m_app->setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
        m_app->setSetting(QStringLiteral("notifications-enabled-v1"), true);
    }

    void cleanupTestCase()
    {
        QByteArray report;
        if (m_app) {
            m_app->stop();
            if (QTest::currentTestFailed() || !qEnvironmentVariableIsEmpty("TWINKELL_E2E_LOG"))
                qInfo("application output:\n%s", m_app->log().constData());
            report = m_app->sanitizerReport();
        }
        m_notifications.reset();
        m_backend.stop();
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void trayIconDocksAndGoesOnline()
    {
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY2(m_app->start(m_desktop.display(), m_backend.serverURL()), qPrintable(m_app->errorString()));
        QVERIFY2(waitUntil([this] { return trayIcon().has_value(); }, waitMs), m_app->log().constData());
        qInfo("tray icon docked %lld ms after the start", sinceStart.elapsed());
        QVERIFY(!popover());

        // Paired from its keychain item: it opens the room's socket with the stored session.
        QVERIFY(waitUntil(
            [this] { return backendAccount(m_pair.creator.id).value(u"connections").toInt() >= 1; }, waitMs));
        // Nothing unread: the heart is an outline, not coral.
        const QImage icon = trayIconPixels();
        QVERIFY(!icon.isNull());
        QCOMPARE(coralPixels(icon), 0);
    }

    void clickOpensThePopoverUnderTheIcon()
    {
        clickTrayIcon();
        QVERIFY(waitUntil([this] { return popover().has_value(); }, waitMs));
        const VirtualDesktop::Window window = *popover();
        QCOMPARE(window.geometry.size(), popoverSize);

        // Below the panel at the top, reaching across the icon.
        const QRect icon = trayIcon()->geometry;
        QVERIFY2(window.geometry.top() > icon.bottom() && window.geometry.top() - icon.bottom() < 20,
                 qPrintable(QStringLiteral("popover at %1,%2, icon at %3,%4")
                                .arg(window.geometry.x())
                                .arg(window.geometry.y())
                                .arg(icon.x())
                                .arg(icon.y())));
        QVERIFY(window.geometry.left() <= icon.center().x() && icon.center().x() <= window.geometry.right());

        // An open popover is this computer being present.
        QVERIFY(waitUntil([this] { return appPresence() == u"online"; }, waitMs));
        keepArtifact(m_desktop.capture(), QStringLiteral("e2e-tray-popover-open.png"));
    }

    void secondClickClosesIt()
    {
        clickTrayIcon();
        QVERIFY(waitUntil([this] { return !popover().has_value(); }, waitMs));
        QVERIFY(waitUntil([this] { return appPresence() == u"away"; }, waitMs));
    }

    void aClickElsewhereClosesIt()
    {
        clickTrayIcon();
        QVERIFY(waitUntil([this] { return popover().has_value(); }, waitMs));
        QVERIFY(waitUntil([this] { return appPresence() == u"online"; }, waitMs));
        // Somewhere on the empty desktop, far from the popover and the tray.
        const QRect shown = popover()->geometry;
        const QPoint elsewhere(shown.left() / 2, shown.center().y());
        QVERIFY(!shown.contains(elsewhere));
        QVERIFY(m_desktop.clickScreen(elsewhere));
        QVERIFY(waitUntil([this] { return !popover().has_value(); }, waitMs));
        QVERIFY(waitUntil([this] { return appPresence() == u"away"; }, waitMs));
        QVERIFY(m_app->isRunning());
    }

    void partnersMessageShowsTheUnreadHeartAndANotification()
    {
        BackendSocketClient partner;
        partner.connectUsing(m_backend.credentials(m_pair.partner, m_pair.roomCode));
        QVERIFY(waitUntil([&] { return partner.status() == ConnectionStatus::online; }, waitMs));
        const std::optional<RoomSnapshot> before = room(m_pair.partner.id);
        QVERIFY(before && !before->definitions.isEmpty());
        QVERIFY(!partner.send(BackendAction::send(before->definitions.first().id)));

        // The notification: the partner's name over the message's text.
        QVERIFY(waitUntil([this] { return !m_notifications->calls().isEmpty(); }, waitMs));
        const std::optional<RoomSnapshot> after = room(m_pair.creator.id);
        QVERIFY(after && !after->messages.isEmpty());
        const RorazodovMessage& message = after->messages.last();
        QCOMPARE(message.senderID, m_pair.partner.id);
        const FakeNotificationServer::Call& call = m_notifications->calls().first();
        QCOMPARE(call.summary, m_pair.partner.displayName);
        QCOMPARE(call.body, escapedForNotificationMarkup(message.displayText()));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("twinkell"));

        // The tray heart fills coral.
        QImage icon;
        QVERIFY(waitUntil(
            [&] {
                icon = trayIconPixels();
                return coralPixels(icon) >= filledHeartPixels;
            },
            waitMs));
        keepArtifact(icon.scaled(icon.size() * 8), QStringLiteral("e2e-tray-icon-unread.png"));
        keepArtifact(m_desktop.capture(), QStringLiteral("e2e-tray-unread.png"));

        // And the message is in the state file the application keeps.
        QVERIFY(waitUntil(
            [&] {
                const CachedState state = DiskStateStore(m_app->stateFilePath()).load();
                return state.snapshot &&
                       std::ranges::any_of(state.snapshot->messages,
                                           [&](const RorazodovMessage& m) { return m.id == message.id; });
            },
            waitMs));
    }

    void clickingTheNotificationOpensThePopover()
    {
        QVERIFY(!popover());
        const FakeNotificationServer::Call& call = m_notifications->calls().first();
        QVERIFY(!call.actions.isEmpty());
        // The daemon gave the first notification id 1; the default action is the click on its body.
        m_notifications->emitActionInvoked(1, call.actions.first());
        QVERIFY(waitUntil([this] { return popover().has_value(); }, waitMs));
        QCOMPARE(popover()->geometry.size(), popoverSize);
        clickTrayIcon();
        QVERIFY(waitUntil([this] { return !popover().has_value(); }, waitMs));
    }

    void secondLaunchHandsItsLinkToTheRunningOne()
    {
        // A second start on the same session (an invite link clicked in a browser) hands the link over and
        // ends; the running application opens its popover.
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), m_app->homePath());
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TWINKELL_APP), {QStringLiteral("twinkell://join/ABCD2345")});
        QVERIFY(second.waitForFinished(waitMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(m_app->isRunning());
        QVERIFY(waitUntil([this] { return popover().has_value(); }, waitMs));
        keepArtifact(m_desktop.capture(), QStringLiteral("e2e-tray-invite-link.png"));
    }

    // The session ends the application with SIGTERM: it quits as "Quit Twinkell" does (its writes finished,
    // its connection closed), not by the signal's default action.
    void theSessionsEndQuitsInOrder()
    {
        QVERIFY(m_app->isRunning());
        QVERIFY(m_app->stop());
        QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_app->exitCode(), 0);
        const CachedState state = DiskStateStore(m_app->stateFilePath()).load();
        QVERIFY(state.snapshot.has_value());
    }
};

QTEST_MAIN(TrayEndToEndTest)
#include "tst_tray_end_to_end.moc"
