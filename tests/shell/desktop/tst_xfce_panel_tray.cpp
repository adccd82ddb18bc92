// The real application under a real StatusNotifierItem tray: Debian's xfce4-panel with its status tray,
// beside a window manager (openbox) that keeps windows out of the room the panel reserves. Signed in and
// paired against the loopback backend, the application shows its icon in the panel; the first-launch popover,
// which no click opened, goes against the panel's edge; a click on the icon opens the popover by it and a
// second click closes it, with the panel at the bottom and then at the top of the screen; and a message from
// the partner fills the heart the panel shows.
#include "ChildProcess.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "TrayAppWindows.h"
#include "TrayHeartPixels.h"
#include "VirtualDesktop.h"
#include "XfcePanel.h"

#include "backend/BackendSocketClient.h"
#include "platform/desktop/WindowManagerPresence.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int waitMs = 15000;
constexpr QSize screenSize{1280, 800};
constexpr QSize popoverSize{390, 570};
// The room the popover keeps from the edges of the area windows may use.
constexpr int screenMargin = 8;
int colourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

class XfcePanelTrayTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    TestBackendProcess m_backend;
    TestPair m_pair;
    XfcePanel m_panel;
    std::unique_ptr<TrayAppProcess> m_app;

    std::optional<RoomSnapshot> room(const QString& viewer)
    {
        return m_backend.roomSnapshot(m_pair.roomCode, viewer);
    }

    // The panel's window, across the whole width of the screen.
    std::optional<QRect> panel() const { return XfcePanel::window(m_desktop, screenSize.width()); }

    // The icon as the panel draws it: what differs from the panel's own colour, found on the screen. The
    // status tray holds nothing else.
    std::optional<QRect> iconInPanel() const
    {
        const std::optional<QRect> strip = panel();
        if (!strip)
            return std::nullopt;
        const QImage pixels = m_desktop.capture().copy(*strip);
        if (pixels.isNull())
            return std::nullopt;
        // An empty stretch beside the tray: the panel's colour.
        const QRgb background = pixels.pixel(pixels.width() / 8, pixels.height() / 2);
        QRect found;
        // Off the panel's border lines along its long edges.
        for (int y = 2; y < pixels.height() - 2; ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (colourDistance(pixels.pixel(x, y), background) > 48)
                    found |= QRect(x, y, 1, 1);
        if (found.isEmpty() || found.width() > TrayAppWindows::largestIconSide)
            return std::nullopt;
        return found.translated(strip->topLeft());
    }

    // Moves the panel to another edge the way its settings dialog would, and waits until it is there.
    void movePanel(const QString& position, int expectedTop)
    {
        QProcess settings;
        settings.setProcessEnvironment(m_desktop.environment());
        settings.start(XfcePanel::settingsProgram,
                       {QStringLiteral("--channel"), QStringLiteral("xfce4-panel"),
                        QStringLiteral("--property"), QStringLiteral("/panels/panel-1/position"),
                        QStringLiteral("--set"), position + QStringLiteral(";x=0;y=0")});
        QVERIFY(settings.waitForFinished(waitMs));
        QCOMPARE(settings.exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(
            panel() && panel()->top() == expectedTop,
            qPrintable(panelReport(QStringLiteral("the panel did not move to ") + position)), waitMs);
    }

    // Where the panel is and what its settings say, for a failure's message.
    QString panelReport(const QString& what)
    {
        QProcess settings;
        settings.setProcessEnvironment(m_desktop.environment());
        settings.start(XfcePanel::settingsProgram,
                       {QStringLiteral("--channel"), QStringLiteral("xfce4-panel"),
                        QStringLiteral("--property"), QStringLiteral("/panels/panel-1/position")});
        settings.waitForFinished(waitMs);
        QStringList windows;
        for (const VirtualDesktop::Window& window : m_desktop.visibleWindows(XfcePanel::program)) {
            const QRect& g = window.geometry;
            windows << QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        }
        return QStringLiteral("%1; its setting reads \"%2\"; its windows: %3; the panel %4")
            .arg(what, QString::fromUtf8(settings.readAllStandardOutput()).trimmed(),
                 windows.isEmpty() ? QStringLiteral("none") : windows.join(QStringLiteral(", ")),
                 m_panel.isRunning() ? QStringLiteral("runs") : QStringLiteral("has ended"));
    }

    // Clicks the middle of the icon; the popover opens centred on it, between the panel and the far edge.
    void clickOpensThePopoverByTheIcon(const QString& artifactName)
    {
        std::optional<QRect> icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = iconInPanel()).has_value(), waitMs);
        QVERIFY(!TrayAppWindows::popoverGeometry(m_desktop));
        QVERIFY(m_desktop.clickScreen(icon->center()));
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = TrayAppWindows::popoverGeometry(m_desktop)).has_value(), waitMs);
        QCOMPARE(shown->size(), popoverSize);
        QCOMPARE(shown->left(), icon->center().x() - popoverSize.width() / 2);
        const QRect strip = *panel();
        const bool panelAtTop = strip.top() == 0;
        const int distance = panelAtTop ? shown->top() - strip.bottom() : strip.top() - shown->bottom();
        QVERIFY2(distance > 0 && distance <= 20,
                 qPrintable(QStringLiteral("popover at %1,%2; panel from %3 to %4")
                                .arg(shown->x())
                                .arg(shown->y())
                                .arg(strip.top())
                                .arg(strip.bottom())));
        QVERIFY(TrayAppWindows::keepScreenshot(m_desktop.capture(), artifactName));

        // The second click closes it.
        QVERIFY(m_desktop.clickScreen(icon->center() + QPoint(icon->width() / 4, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop), waitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!XfcePanel::installed())
            QSKIP("xfce4-panel and xfconf are not installed (scripts/install-deps.sh installs them)");
        QVERIFY2(VirtualDesktop::missingTools().isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + VirtualDesktop::missingTools().join(u' ')));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(),
                 "openbox is missing (scripts/install-deps.sh installs it)");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(m_desktop.start(screenSize, VirtualDesktop::Tray::none),
                 qPrintable(m_desktop.errorString()));
        QVERIFY2(m_desktop.startWindowManager(), qPrintable(m_desktop.errorString()));
        const std::optional<QString> panelError = m_panel.start(m_desktop, XfcePanel::bottomPosition);
        QVERIFY2(!panelError, qPrintable(panelError.value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(panel().has_value(), waitMs);
        QCOMPARE(panel()->bottom(), screenSize.height() - 1);

        // The application's computer is the creator's; the test plays the partner.
        QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
        m_pair = m_backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(m_pair.creator.isValid() && m_pair.partner.isValid());
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY(m_app->prepareAsCreator(m_backend, m_pair));
        // The pointer rests far from the panel's icon and from where the popover goes.
        QVERIFY(m_desktop.clickScreen({100, 300}));
        QVERIFY2(m_app->start(m_desktop.display(), m_backend.serverURL()), qPrintable(m_app->errorString()));
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_panel.stop(waitMs);
        m_backend.stop();
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theFirstLaunchPopoverOpensAboveABottomPanel()
    {
        // No click opened it and the tray never says where the icon is: against the panel's edge, at the end
        // where trays keep their icons, not by the pointer.
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = TrayAppWindows::popoverGeometry(m_desktop)).has_value(), waitMs);
        QCOMPARE(shown->size(), popoverSize);
        QCOMPARE(shown->bottom(), panel()->top() - 1 - screenMargin);
        QCOMPARE(shown->right(), screenSize.width() - 1 - screenMargin);
        QVERIFY(TrayAppWindows::keepScreenshot(m_desktop.capture(),
                                               QStringLiteral("xfce-panel-first-launch-bottom.png")));
        QVERIFY(m_desktop.pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop), waitMs);
    }

    void aClickOnTheIconInABottomPanelOpensThePopoverAboveIt()
    {
        clickOpensThePopoverByTheIcon(QStringLiteral("xfce-panel-click-bottom.png"));
    }

    void aMessageFromThePartnerFillsTheHeartInThePanel()
    {
        std::optional<QRect> icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = iconInPanel()).has_value(), waitMs);
        QCOMPARE(coralPixels(m_desktop.capture().copy(*icon)), 0);

        BackendSocketClient partner;
        partner.connectUsing(m_backend.credentials(m_pair.partner, m_pair.roomCode));
        QTRY_COMPARE_WITH_TIMEOUT(partner.status(), ConnectionStatus::online, waitMs);
        const std::optional<RoomSnapshot> snapshot = room(m_pair.partner.id);
        QVERIFY(snapshot && !snapshot->definitions.isEmpty());
        QVERIFY(!partner.send(BackendAction::send(snapshot->definitions.first().id)));

        QImage pixels;
        QTRY_VERIFY_WITH_TIMEOUT((icon = iconInPanel()) && coralPixels(pixels = m_desktop.capture().copy(
                                                                           *icon)) >= filledHeartPixels,
                                 waitMs);
        QVERIFY(TrayAppWindows::keepScreenshot(pixels.scaled(pixels.size() * 8),
                                               QStringLiteral("xfce-panel-icon-unread.png")));
    }

    void aClickOnTheIconInATopPanelOpensThePopoverBelowIt()
    {
        movePanel(XfcePanel::topPosition, 0);
        clickOpensThePopoverByTheIcon(QStringLiteral("xfce-panel-click-top.png"));
    }
};

QTEST_GUILESS_MAIN(XfcePanelTrayTest)
#include "tst_xfce_panel_tray.moc"
