// The real application on an X desktop with no tray at all (no XEmbed tray manager, no StatusNotifierItem
// watcher on its bus): the first launch opens the popover in the top-right corner and says why; once closed,
// starting the application again opens it again there; and a tray that appears later takes the icon, which
// the popover then opens by: an XEmbed tray, and in a run of its own a StatusNotifierItem tray (GNOME turning
// on its AppIndicator extension while the application runs).
#include "StatusNotifierWatcher.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace {

constexpr int waitMs = 15000;
constexpr QSize screenSize{1280, 800};
constexpr QSize popoverSize{390, 570};
constexpr int largestIconSide = 64;
// The popover's corner: the work area's top right, inside the margin it keeps from the edges.
constexpr QPoint corner{1280 - 8 - 390, 8};
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

class NoTrayDesktopTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;
    StatusNotifierWatcher m_watcher;

    bool startApp()
    {
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        return m_app->isReady() &&
               m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9")));
    }

    std::optional<QRect> popover() const
    {
        for (const VirtualDesktop::Window& window : m_desktop.visibleWindows(QStringLiteral("twinkell")))
            if (window.geometry.width() > largestIconSide)
                return window.geometry;
        return std::nullopt;
    }

    std::optional<VirtualDesktop::Window> icon() const
    {
        for (const VirtualDesktop::Window& window : m_desktop.visibleWindows(QStringLiteral("twinkell")))
            if (window.geometry.width() <= largestIconSide && !window.geometry.isEmpty())
                return window;
        return std::nullopt;
    }

    // Starts the application again from the menu, as the desktop would: no arguments.
    bool launchAgain() const
    {
        QProcess second;
        QProcessEnvironment environment = m_desktop.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TWINKELL_APP), QStringList());
        return second.waitForFinished(waitMs) && second.exitStatus() == QProcess::NormalExit &&
               second.exitCode() == 0;
    }

    bool closePopover() const
    {
        // Without a window manager the popover holds the pointer: a click elsewhere closes it.
        return m_desktop.clickScreen({100, 700});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService));
        const QStringList missing = VirtualDesktop::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
        QVERIFY2(m_desktop.start(screenSize, VirtualDesktop::Tray::none),
                 qPrintable(m_desktop.errorString()));
        QVERIFY2(startApp(), qPrintable(m_app->errorString()));
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_desktop.stop();
        QDBusConnection::sessionBus().unregisterService(watcherService);
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theFirstLaunchOpensThePopoverInTheCornerAndSaysWhy()
    {
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->size(), popoverSize);
        QCOMPARE(shown->topLeft(), corner);
        QVERIFY(!icon());
        QTRY_VERIFY_WITH_TIMEOUT(m_app->log().contains("this desktop has no system tray"), waitMs);
    }

    void aPlainRelaunchOpensItAgain()
    {
        QVERIFY(closePopover());
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);
        QVERIFY(launchAgain());
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->topLeft(), corner);
        // Said once per run.
        QCOMPARE(m_app->log().count("this desktop has no system tray"), 1);
        QVERIFY(closePopover());
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);
    }

    void aTrayThatAppearsLaterTakesTheIcon()
    {
        QVERIFY2(m_desktop.startTray(), qPrintable(m_desktop.errorString()));
        std::optional<VirtualDesktop::Window> docked;
        QTRY_VERIFY_WITH_TIMEOUT((docked = icon()).has_value(), waitMs);
        const QList<VirtualDesktop::Window> trays = m_desktop.visibleWindows(QStringLiteral("trayer"));
        QVERIFY(!trays.isEmpty());
        QVERIFY2(trays.first().geometry.contains(docked->geometry.center()),
                 "the icon sits in the tray panel");

        // A click on the icon opens the popover by it, no longer in the corner.
        QTRY_VERIFY_WITH_TIMEOUT((docked = icon()).has_value() && docked->geometry.topLeft() != QPoint(0, 0),
                                 waitMs);
        QVERIFY(m_desktop.click(docked->id, {docked->geometry.width() / 2, docked->geometry.height() / 2}));
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        // Under the icon: by its geometry once the tray has told it, by the click on it until then.
        QVERIFY2(shown->topLeft() != corner, "opened by the icon, not in the corner");
        QVERIFY(shown->top() >= docked->geometry.center().y() + 1 + 6);
        QVERIFY(shown->top() <= docked->geometry.bottom() + 1 + 6);
        // Across it, as far as the margin the popover keeps from the screen's edge lets it.
        QVERIFY(shown->left() <= docked->geometry.center().x() &&
                shown->right() + 8 >= docked->geometry.center().x());
    }

    void aStatusNotifierTrayThatAppearsLaterTakesTheIcon()
    {
        // A run of its own, on a desktop with no tray again.
        const QByteArray report = TrayAppProcess::end(m_app);
        QVERIFY2(report.isEmpty(), report.constData());
        m_desktop.stop();
        QVERIFY2(m_desktop.start(screenSize, VirtualDesktop::Tray::none),
                 qPrintable(m_desktop.errorString()));
        QVERIFY2(startApp(), qPrintable(m_app->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(popover().has_value(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->log().contains("this desktop has no system tray"), waitMs);
        QVERIFY(closePopover());
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);

        // The tray comes: its watcher with its host, on the bus only.
        QVERIFY(serveStatusNotifierWatcher(QDBusConnection::sessionBus(), m_watcher));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_watcher.items().isEmpty(), m_app->log().constData(), waitMs);
        QVERIFY(!icon());

        // A click on the icon, as the host reports it: the pointer on it, and Activate.
        const QPoint onIcon(600, 12);
        QVERIFY(m_desktop.movePointer(onIcon));
        QVERIFY(m_watcher.activateLatestItem(onIcon));
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        // By the click, no longer in the corner.
        QCOMPARE(shown->topLeft(), QPoint(onIcon.x() - popoverSize.width() / 2, onIcon.y() + 1 + 6));
    }
};

QTEST_GUILESS_MAIN(NoTrayDesktopTest)
#include "tst_no_tray_desktop.moc"
