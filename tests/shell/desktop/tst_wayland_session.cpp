// The real application in a Wayland session with no X display: Debian's weston on its headless backend, a
// StatusNotifierItem tray of the test's own on the private session bus, and the accessibility bus to read and
// press the popover as a screen reader would (the headless compositor has no input devices). The application
// runs natively on Wayland, its icon registers with the tray, a click on the icon (the tray's Activate) opens
// the popover, a tab in it works, and a second click closes it.
#include "AccessibilityBus.h"
#include "StatusNotifierWatcher.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "WaylandCompositor.h"

#include "platform/desktop/WindowingPlatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTest>

namespace {

constexpr int waitMs = 20000;
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

} // namespace

class WaylandSessionTest : public QObject
{
    Q_OBJECT

private:
    WaylandCompositor m_compositor;
    TestBackendProcess m_backend;
    StatusNotifierWatcher m_watcher;
    std::unique_ptr<TrayAppProcess> m_app;
    std::unique_ptr<AccessibilityBus> m_a11y;
    AtspiObject m_application;

    // The popover's window when it is on screen, with everything in it; empty when it is not.
    QList<AtspiNode> shownPopover() const
    {
        const QList<AtspiNode> popover = m_a11y->windowTree(m_application, QStringLiteral("Twinkell"));
        return !popover.isEmpty() && popover.first().showing ? popover : QList<AtspiNode>{};
    }

    // A click on the icon as the tray reports it.
    bool clickIcon() const
    {
        QDBusMessage activate = QDBusMessage::createMethodCall(m_watcher.items().first(), itemPath,
                                                               itemInterface, QStringLiteral("Activate"));
        activate << 600 << 12;
        return QDBusConnection::sessionBus().call(activate, QDBus::Block, waitMs).type() ==
               QDBusMessage::ReplyMessage;
    }

    QString said() { return QString::fromUtf8(m_app->log() + "\n--- compositor ---\n" + m_compositor.log()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        QVERIFY2(WaylandCompositor::missingTools().isEmpty(), "weston is missing (scripts/install-deps.sh)");
        QVERIFY2(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                   QStringLiteral("/platforms/libqwayland-generic.so")),
                 "Qt's Wayland platform is missing (qt6-wayland, scripts/install-deps.sh)");
        QVERIFY(serveStatusNotifierWatcher(QDBusConnection::sessionBus(), m_watcher));
        QVERIFY2(m_compositor.start(), qPrintable(m_compositor.errorString()));
        QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));

        // Accessibility switched on as a screen reader does it.
        m_a11y = std::make_unique<AccessibilityBus>();
        QVERIFY2(m_a11y->open(), qPrintable(m_a11y->errorString()));
        qunsetenv("AT_SPI_BUS_ADDRESS");

        // Paired, so the popover shows its sections and tabs; not the first launch, so it opens on a click
        // only.
        const TestPair pair = m_backend.makePair();
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY(m_app->prepareAsCreator(m_backend, pair));
        m_app->setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
        QVERIFY2(m_app->startOnWayland(m_compositor.socketName(), m_backend.serverURL()),
                 qPrintable(m_app->errorString()));
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_a11y.reset();
        m_compositor.stop();
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theSessionRunsItNativelyOnWayland()
    {
        QCOMPARE(WindowingPlatform::choose({{}, m_compositor.socketName().toUtf8(), {}}),
                 std::optional<QByteArray>("wayland"));
        // It started and its icon reached the tray.
        QTRY_VERIFY2_WITH_TIMEOUT(!m_watcher.items().isEmpty(), qPrintable(said()), waitMs);
        QVERIFY(m_app->isRunning());
        std::optional<AtspiObject> application;
        QTRY_VERIFY_WITH_TIMEOUT((application = m_a11y->application(QStringLiteral("Twinkell"))).has_value(),
                                 waitMs);
        m_application = *application;
        QVERIFY(shownPopover().isEmpty());
        // Qt's Wayland platform is what it loaded.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app->processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY2(loaded.contains("libqwayland-generic.so"), qPrintable(said()));
        QVERIFY(!loaded.contains("libqxcb.so"));
    }

    void aClickOnTheIconOpensThePopoverWhereATabWorks()
    {
        QVERIFY(clickIcon());
        QList<AtspiNode> popover;
        QTRY_VERIFY2_WITH_TIMEOUT(!(popover = shownPopover()).isEmpty(), qPrintable(said()), waitMs);
        const AtspiNode* inbox = findNode(popover, QStringLiteral("page tab"), QStringLiteral("Inbox"));
        QVERIFY2(inbox, qPrintable(listing(popover)));
        QVERIFY(!inbox->selected);
        QVERIFY(m_a11y->press(inbox->reference));
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                popover = shownPopover();
                const AtspiNode* tab = findNode(popover, QStringLiteral("page tab"), QStringLiteral("Inbox"));
                return tab && tab->selected;
            }(),
            qPrintable(listing(popover)), waitMs);
    }

    void aSecondClickClosesIt()
    {
        QVERIFY(!shownPopover().isEmpty());
        QVERIFY(clickIcon());
        QTRY_VERIFY2_WITH_TIMEOUT(shownPopover().isEmpty(), qPrintable(said()), waitMs);
        // And the next opens it again.
        QVERIFY(clickIcon());
        QTRY_VERIFY2_WITH_TIMEOUT(!shownPopover().isEmpty(), qPrintable(said()), waitMs);
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
