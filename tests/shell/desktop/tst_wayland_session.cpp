// The real application in a Wayland session with no X display: Debian's weston on its headless backend, a
// StatusNotifierItem tray of the test's own on the private session bus, and the accessibility bus to read and
// press the popover as a screen reader would (the headless compositor has no input devices). The application
// runs natively on Wayland, its icon registers with the tray, a click on the icon (the tray's Activate) opens
// the popover, a tab in it works, and a second click closes it. Started again with an X display that nothing
// serves, it runs on Wayland all the same. Started again with the compositor's Xwayland in the session, it
// runs as an X client, and the tray's clicks open and close the popover there too.
#include "StatusNotifierWatcher.h"
#include "WaylandAppSession.h"
#include "XwaylandPopoverCheck.h"

#include "platform/desktop/WindowingPlatform.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr int waitMs = 20000;
// Where the tray says its icon was clicked.
constexpr QPoint onIcon{600, 12};

} // namespace

class WaylandSessionTest : public QObject
{
    Q_OBJECT

private:
    WaylandAppSession m_session{{.program = WaylandCompositor::Program::weston, .xwayland = true}};
    StatusNotifierWatcher m_watcher;

    QList<AtspiNode> shownPopover() const { return m_session.shownPopover(); }
    bool clickIcon() const { return m_watcher.activateLatestItem(onIcon); }
    QString said() { return m_session.said(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(serveStatusNotifierWatcher(QDBusConnection::sessionBus(), m_watcher));
        const QString failure = m_session.start(QStringLiteral(TWINKELL_APP));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        const QByteArray report = m_session.end();
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theSessionRunsItNativelyOnWayland()
    {
        QCOMPARE(WindowingPlatform::choose({{}, m_session.compositor().socketName().toUtf8(), {}}),
                 std::optional<QByteArray>("wayland"));
        // It started and its icon reached the tray.
        QTRY_VERIFY2_WITH_TIMEOUT(!m_watcher.items().isEmpty(), qPrintable(said()), waitMs);
        QVERIFY(m_session.app().isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(m_session.findApplication(), waitMs);
        QVERIFY(shownPopover().isEmpty());
        // Qt's Wayland platform is what it loaded.
        const QByteArray loaded = m_session.loadedFiles();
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
        QVERIFY(m_session.accessibility().press(inbox->reference));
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

    // A DISPLAY left over from another session, or an Xwayland that did not come up: the X platform cannot
    // start, and the application runs on Wayland rather than end.
    void anXDisplayThatCannotBeReachedLeavesWayland()
    {
        // No X server answers on this display: nothing serves its socket.
        const QString unreachable = QStringLiteral(":%1").arg(900 + QCoreApplication::applicationPid() % 90);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + unreachable.mid(1)));
        const qsizetype itemsBefore = m_watcher.items().size();
        QByteArray report;
        const QString failure =
            m_session.startAgainWithXDisplay(QStringLiteral(TWINKELL_APP), unreachable, report);
        QVERIFY2(report.isEmpty(), report.constData());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QTRY_VERIFY2_WITH_TIMEOUT(m_watcher.items().size() > itemsBefore, qPrintable(said()), waitMs);
        QVERIFY2(m_session.app().isRunning(), qPrintable(said()));
        QTRY_VERIFY_WITH_TIMEOUT(m_session.findApplication(), waitMs);
        const QByteArray loaded = m_session.loadedFiles();
        QVERIFY2(loaded.contains("libqwayland-generic.so"), qPrintable(said()));
        QVERIFY(clickIcon());
        QTRY_VERIFY2_WITH_TIMEOUT(!shownPopover().isEmpty(), qPrintable(said()), waitMs);
        QVERIFY(clickIcon());
        QTRY_VERIFY2_WITH_TIMEOUT(shownPopover().isEmpty(), qPrintable(said()), waitMs);
    }

    // With Xwayland in the session as well (DISPLAY set too) it runs as an X client, where it can place its
    // popover and read the pointer; the tray over the bus reaches it all the same.
    void withXwaylandItRunsAsAnXClient()
    {
        const QString socket = m_session.compositor().socketName();
        const QString xDisplay = m_session.compositor().xDisplay();
        QCOMPARE(WindowingPlatform::choose({{}, socket.toUtf8(), xDisplay.toUtf8()}),
                 std::optional<QByteArray>("xcb;wayland"));
        const qsizetype itemsBefore = m_watcher.items().size();
        QByteArray report;
        const QString failure = m_session.startAgainWithXwayland(QStringLiteral(TWINKELL_APP), report);
        QVERIFY2(report.isEmpty(), report.constData());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // Its icon registered anew, on Qt's X platform.
        QTRY_VERIFY2_WITH_TIMEOUT(m_watcher.items().size() > itemsBefore, qPrintable(said()), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session.findApplication(), waitMs);
        const QByteArray loaded = m_session.loadedFiles();
        QVERIFY2(loaded.contains("libqxcb.so"), qPrintable(said()));
        QVERIFY(!loaded.contains("libqwayland-generic.so"));

        // The tray over the bus says where its icon was clicked: the popover opens there, wherever the X
        // pointer rests (weston's Xwayland keeps it where no X window has moved it).
        clickOnTheIconOpensThePopoverByTheIcon(
            m_session, [this] { return clickIcon(); }, onIcon, waitMs);
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "tst_wayland_session.moc"
