// The real application started by an invite link on an X desktop whose tray panel (trayer, as a dock at the
// top right) reserves no room on the screen: the popover the link opens goes below the panel, not over it in
// the corner, though the icon has not docked yet.
#include "TrayAppProcess.h"
#include "TrayAppWindows.h"
#include "VirtualDesktop.h"

#include <QDBusConnection>
#include <QTest>

namespace {

constexpr int waitMs = 15000;

} // namespace

class LinkAtStartTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        const QStringList missing = VirtualDesktop::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
        QVERIFY2(m_desktop.start({1280, 800}, VirtualDesktop::Tray::xembed),
                 qPrintable(m_desktop.errorString()));
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theLinksPopoverOpensBelowTheTrayPanel()
    {
        const QList<VirtualDesktop::Window> panels = m_desktop.visibleWindows(QStringLiteral("trayer"));
        QCOMPARE(panels.size(), 1);
        const QRect panel = panels.first().geometry;
        QCOMPARE(panel.top(), 0);

        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        // Past its first launch: only the link opens the popover.
        m_app->setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
        m_app->setArguments({QStringLiteral("twinkell://join/ABCD2345")});
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));

        std::optional<QRect> shown;
        QTRY_VERIFY2_WITH_TIMEOUT((shown = TrayAppWindows::popoverGeometry(m_desktop)).has_value(),
                                  m_app->log().constData(), waitMs);
        QVERIFY2(!shown->intersects(panel),
                 qPrintable(QStringLiteral("the popover at %1,%2 covers the panel at %3,%4 %5x%6")
                                .arg(shown->x())
                                .arg(shown->y())
                                .arg(panel.x())
                                .arg(panel.y())
                                .arg(panel.width())
                                .arg(panel.height())));
        QCOMPARE(shown->top(), panel.bottom() + 1 + 6);
        QCOMPARE(shown->right(), 1280 - 1 - 8);
        QVERIFY(TrayAppWindows::keepScreenshot(m_desktop.capture(),
                                               QStringLiteral("link-at-start-below-panel.png")));
    }
};

QTEST_GUILESS_MAIN(LinkAtStartTest)
#include "tst_link_at_start.moc"
