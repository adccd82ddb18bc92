// The real application beside another X client (xev, which prints each button press it gets), first on a bare
// X server and then with a window manager (openbox). Without one, the popover holds the pointer: a click on
// the other window closes it and that window never sees the click. With one, the popover takes the focus and
// closes when it moves, so the same click closes it and also reaches the other window.
#include "ChildProcess.h"
#include "TrayAppProcess.h"
#include "TrayAppWindows.h"
#include "VirtualDesktop.h"

#include "platform/desktop/WindowManagerPresence.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int waitMs = 15000;
// Where the other client's window is: left of the popover, below the tray.
const QRect otherWindow(60, 300, 320, 240);

} // namespace

class ClickThroughTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;
    QProcess m_other; // xev
    QByteArray m_otherOutput;

    // How many presses of the left button the other window got so far.
    int pressesOnOther()
    {
        m_otherOutput += m_other.readAllStandardOutput();
        return int(m_otherOutput.count("ButtonPress event"));
    }

    // xev names its window but gives it no class: found by its title.
    std::optional<QRect> otherOnScreen() const
    {
        const QList<VirtualDesktop::Window> windows =
            m_desktop.visibleWindowsTitled(QStringLiteral("Event Tester"));
        return windows.isEmpty() ? std::nullopt : std::optional<QRect>(windows.first().geometry);
    }

    void openPopover()
    {
        if (TrayAppWindows::popoverGeometry(m_desktop))
            return;
        const std::optional<VirtualDesktop::Window> icon = TrayAppWindows::shownTrayIcon(m_desktop, waitMs);
        QVERIFY(icon);
        QVERIFY(m_desktop.click(icon->id, QPoint(icon->geometry.width() / 2, icon->geometry.height() / 2)));
        QTRY_VERIFY_WITH_TIMEOUT(TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
    }

    // Clicks the middle of the other window, which the popover does not cover.
    void clickOther()
    {
        std::optional<QRect> other;
        QTRY_VERIFY_WITH_TIMEOUT((other = otherOnScreen()).has_value(), waitMs);
        const std::optional<QRect> shown = TrayAppWindows::popoverGeometry(m_desktop);
        QVERIFY(!shown || !shown->intersects(*other));
        QVERIFY(m_desktop.clickScreen(other->center()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(VirtualDesktop::missingTools().isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + VirtualDesktop::missingTools().join(u' ')));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() &&
                     !QStandardPaths::findExecutable(QStringLiteral("xev")).isEmpty(),
                 "openbox and xev are missing (scripts/install-deps.sh installs them)");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
        QVERIFY(!WindowManagerPresence::xDisplayHasWindowManager(m_desktop.display().toUtf8()));

        m_other.setProcessEnvironment(m_desktop.environment());
        m_other.start(QStringLiteral("xev"), {QStringLiteral("-geometry"),
                                              QStringLiteral("%1x%2+%3+%4")
                                                  .arg(otherWindow.width())
                                                  .arg(otherWindow.height())
                                                  .arg(otherWindow.x())
                                                  .arg(otherWindow.y()),
                                              QStringLiteral("-event"), QStringLiteral("button")});
        QVERIFY(m_other.waitForStarted(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(otherOnScreen().has_value(), waitMs);

        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(TrayAppWindows::trayIcon(m_desktop).has_value(), waitMs);
        // The first launch opens the popover by itself, a moment after the icon shows: waited for, so that
        // it cannot open in the middle of a test.
        QTRY_VERIFY_WITH_TIMEOUT(TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        if (m_other.state() != QProcess::NotRunning)
            ChildProcess::end(m_other, waitMs);
        QVERIFY2(report.isEmpty(), report.constData());
        m_desktop.stop();
    }

    void withoutAWindowManagerTheClosingClickIsSwallowed()
    {
        openPopover();
        const int before = pressesOnOther();
        clickOther();
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
        // The next click reaches the window: the first one never did.
        clickOther();
        QTRY_COMPARE_WITH_TIMEOUT(pressesOnOther(), before + 1, waitMs);
        QVERIFY(m_app->isRunning());
    }

    void withAWindowManagerTheClosingClickReachesTheWindow()
    {
        QVERIFY2(m_desktop.startWindowManager(), qPrintable(m_desktop.errorString()));

        openPopover();
        const int before = pressesOnOther();
        clickOther();
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(pressesOnOther(), before + 1, waitMs);
        QVERIFY(m_app->isRunning());
    }

    void withAWindowManagerTheIconStillClosesIt()
    {
        openPopover();
        const std::optional<VirtualDesktop::Window> icon = TrayAppWindows::trayIcon(m_desktop);
        QVERIFY(icon);
        // Off the middle, where the opening click was, by more than a double click's few pixels: two clicks
        // on one spot in quick succession are a double click, which opens and never closes.
        QVERIFY(icon->geometry.width() >= 16);
        QVERIFY(m_desktop.click(icon->id, QPoint(2, icon->geometry.height() / 2)));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
        // And it stays closed: the click is not taken for a new opening. A click on the other window,
        // which it gets once the server has passed on everything before it, marks the moment to look again.
        const int before = pressesOnOther();
        clickOther();
        QTRY_COMPARE_WITH_TIMEOUT(pressesOnOther(), before + 1, waitMs);
        QVERIFY(!TrayAppWindows::popoverGeometry(m_desktop).has_value());
    }

    void withAWindowManagerEscapeClosesIt()
    {
        openPopover();
        QVERIFY(m_desktop.pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
    }

    // Closed with Escape, a click elsewhere, then the icon at once: it opens and stays open. The focus the
    // window had before it closed is given up a moment late, and must not close the new opening. Done a
    // number of times, as it depends on how the moments fall.
    void withAWindowManagerAReopeningStaysOpen()
    {
        openPopover();
        for (int round = 0; round < 12; ++round) {
            QVERIFY(waitForFocusedPopover());
            QVERIFY(m_desktop.pressKey(QStringLiteral("Escape")));
            QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
            const int before = pressesOnOther();
            clickOther();
            QTRY_COMPARE_WITH_TIMEOUT(pressesOnOther(), before + 1, waitMs);
            const std::optional<VirtualDesktop::Window> icon = TrayAppWindows::trayIcon(m_desktop);
            QVERIFY(icon);
            QVERIFY(
                m_desktop.click(icon->id, QPoint(icon->geometry.width() / 2, icon->geometry.height() / 2)));
            QTRY_VERIFY_WITH_TIMEOUT(TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
            QVERIFY2(waitForFocusedPopover(),
                     qPrintable(QStringLiteral("closed again in round %1").arg(round)));
        }
        QVERIFY(m_desktop.pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popoverGeometry(m_desktop).has_value(), waitMs);
    }

private:
    // Waits until the shown popover has the focus (from then on only a new focus change can close it) or
    // is gone; true when it has the focus.
    bool waitForFocusedPopover()
    {
        bool focused = false;
        (void)QTest::qWaitFor(
            [&] {
                const std::optional<VirtualDesktop::Window> shown = TrayAppWindows::popover(m_desktop);
                if (!shown)
                    return true;
                focused = m_desktop.focusedWindow() == shown->id;
                return focused;
            },
            waitMs);
        return focused;
    }
};

QTEST_GUILESS_MAIN(ClickThroughTest)
#include "tst_click_through.moc"
