// The real application in a Wayland session with input: sway (on wlroots) run headless with no X display, a
// virtual keyboard (wtype) and the compositor's own cursor. The tray, a StatusNotifierItem host of the test's
// own, comes only after the start, as when GNOME's AppIndicator extension is turned on while the application
// runs. Until then the popover shows itself once, and the compositor gives it the keyboard. Then the icon
// registers with the tray that came, and the popover shown for want of it closes; the tray's Activate opens
// it with the keyboard in it, Escape closes it, and so does a click elsewhere. Started again with sway's
// Xwayland in the session, it runs as an X client, and the tray's click opens the popover by the icon, where
// the host says the click was, though the X pointer rests elsewhere (a click in sway's own bar never moves
// it), and not where sway places windows.
#include "StatusNotifierWatcher.h"
#include "WaylandAppSession.h"
#include "XwaylandPopoverCheck.h"

#include <QDBusConnection>
#include <QTest>

#include <algorithm>

namespace {

constexpr int waitMs = 20000;
// Where the tray says its icon was clicked.
constexpr QPoint onIcon{600, 12};
// A corner of the screen no window covers.
constexpr QPoint desktopCorner{20, 780};
// Where the X pointer rests: the screen's middle.
constexpr QPoint screenCentre{640, 400};

} // namespace

class SwaySessionTest : public QObject
{
    Q_OBJECT

private:
    WaylandAppSession m_session{{.program = WaylandCompositor::Program::sway, .xwayland = true}};
    StatusNotifierWatcher m_watcher;

    QList<AtspiNode> shownPopover() const { return m_session.shownPopover(); }
    bool clickIcon() const { return m_watcher.activateLatestItem(onIcon); }
    QString said() { return m_session.said(); }

    // The compositor gives the keyboard to the application's window, and something in the popover has it.
    bool popoverHasTheKeyboard()
    {
        const QList<AtspiNode> popover = shownPopover();
        return m_session.compositor().focusedProcess() == m_session.app().processId() &&
               std::any_of(popover.begin(), popover.end(),
                           [](const AtspiNode& node) { return node.focused; });
    }

    bool showsNoTrayNotice() const
    {
        const QList<AtspiNode> popover = shownPopover();
        return std::any_of(popover.begin(), popover.end(), [](const AtspiNode& node) {
            return node.name == QLatin1String("No tray on this desktop");
        });
    }

private Q_SLOTS:
    // No tray at the start.
    void initTestCase()
    {
        const QString failure = m_session.start(QStringLiteral(TWINKELL_APP));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase()
    {
        const QByteArray report = m_session.end();
        QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void withoutATrayThePopoverShowsItselfWithTheKeyboard()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(m_session.findApplication(), qPrintable(said()), waitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!shownPopover().isEmpty(), qPrintable(said()), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session.app().log().contains("this desktop has no system tray"), waitMs);
        // Natively on Wayland.
        QVERIFY2(m_session.loadedFiles().contains("libqwayland-generic.so"), qPrintable(said()));

        QTRY_VERIFY2_WITH_TIMEOUT(popoverHasTheKeyboard(), qPrintable(listing(shownPopover())), waitMs);
        // And says why, once its notice has come into sight.
        QTRY_VERIFY2_WITH_TIMEOUT(showsNoTrayNotice(), qPrintable(listing(shownPopover())), waitMs);
    }

    void aTrayThatComesLaterTakesTheIconAndThePopoverShownForWantOfItCloses()
    {
        QVERIFY(m_watcher.items().isEmpty());
        QVERIFY(serveStatusNotifierWatcher(QDBusConnection::sessionBus(), m_watcher));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_watcher.items().isEmpty(), qPrintable(said()), waitMs);
        // Shown only because there was no tray: with the icon docked, it is not left alone on the desktop.
        QTRY_VERIFY2_WITH_TIMEOUT(shownPopover().isEmpty(), qPrintable(said()), waitMs);
        QVERIFY(m_session.app().isRunning());
    }

    void theTraysClickOpensThePopoverWithTheKeyboardAndEscapeClosesIt()
    {
        QVERIFY(shownPopover().isEmpty());
        QVERIFY(clickIcon());
        QTRY_VERIFY2_WITH_TIMEOUT(!shownPopover().isEmpty(), qPrintable(said()), waitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(popoverHasTheKeyboard(), qPrintable(listing(shownPopover())), waitMs);
        QVERIFY(m_session.compositor().pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY2_WITH_TIMEOUT(shownPopover().isEmpty(), qPrintable(said()), waitMs);
        QVERIFY(m_session.app().isRunning());
    }

    void aClickElsewhereClosesIt()
    {
        QVERIFY(clickIcon());
        QTRY_VERIFY2_WITH_TIMEOUT(popoverHasTheKeyboard(), qPrintable(said()), waitMs);
        // The compositor places the popover (in the middle of the screen): the bottom-left corner is outside
        // it, on the empty desktop.
        QVERIFY(m_session.compositor().clickScreen(desktopCorner));
        QTRY_VERIFY2_WITH_TIMEOUT(shownPopover().isEmpty(), qPrintable(said()), waitMs);
        QVERIFY(m_session.app().isRunning());
    }

    void withXwaylandTheIconsClickOpensThePopoverByTheIcon()
    {
        const qsizetype itemsBefore = m_watcher.items().size();
        QByteArray report;
        const QString failure = m_session.startAgainWithXwayland(QStringLiteral(TWINKELL_APP), report);
        QVERIFY2(report.isEmpty(), report.constData());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(m_watcher.items().size() > itemsBefore, qPrintable(said()), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session.findApplication(), waitMs);
        QVERIFY2(m_session.loadedFiles().contains("libqxcb.so"), qPrintable(said()));
        // The X pointer left where it last was in an X window; the click in the bar along the top is the
        // compositor's own and moves it not.
        QVERIFY(m_session.xDesktop().movePointer(screenCentre));
        clickOnTheIconOpensThePopoverByTheIcon(
            m_session, [this] { return clickIcon(); }, onIcon, waitMs,
            [this](const QRect& window) {
                // sway shows it there too: the popover under the icon, and the desktop in the middle of the
                // screen's lower half, where sway would put a window it placed.
                QImage screen;
                const QPoint below(window.center().x(), (window.bottom() + 800) / 2);
                QTRY_VERIFY_WITH_TIMEOUT(!(screen = m_session.compositor().capture()).isNull() &&
                                             screen.pixel(window.center()) != screen.pixel(below),
                                         waitMs);
                QVERIFY(TrayAppWindows::keepScreenshot(screen, QStringLiteral("sway-xwayland-popover.png")));
                QCOMPARE(screen.pixel(below), screen.pixel(desktopCorner));
            });
    }
};

QTEST_GUILESS_MAIN(SwaySessionTest)
#include "tst_sway_session.moc"
