// The popover's edge on a desktop that blends windows and on one that does not. The real application on a
// virtual X display with a tray, opened by a click on its icon: first with no compositor, where the popover
// is an opaque window of its own size with a hairline edge; then with a compositing manager (xcompmgr), where
// the window is translucent, reaches past the popover by its shadow, the popover itself sits where it sat
// before, and the pixels just outside it are darker than the desktop around. A click on the shadow closes
// the popover, with or without a window manager.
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
constexpr QSize popoverSize{390, 570};
const QString compositorProgram = QStringLiteral("xcompmgr");
// How far outside the popover the shadow is probed: inside any shadow worth the name, outside the hairline.
constexpr int probeDistance = 3;

int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

} // namespace

class PopoverShadowTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;
    QProcess m_compositor;
    QProcess m_other; // another application's window, beneath the popover's shadow
    // Where the popover showed without a compositor: the place the popover itself keeps.
    QRect m_opaquePopover;

    // Bits per pixel of the window's visual: 32 with an alpha channel, 24 without.
    int depth(quint64 window) const
    {
        QProcess info;
        info.setProcessEnvironment(m_desktop.environment());
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        if (!info.waitForFinished(waitMs) || info.exitCode() != 0)
            return 0;
        for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
            if (const qsizetype at = line.indexOf("Depth:"); at >= 0)
                return line.mid(at + 6).trimmed().toInt();
        return 0;
    }

    void closeOpenPopover()
    {
        if (!TrayAppWindows::popover(m_desktop))
            return;
        QVERIFY(m_desktop.pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popover(m_desktop), waitMs);
    }

    // Opens the popover by a click on the middle of the tray icon, so that it goes to the same place each
    // time.
    VirtualDesktop::Window openByTheIcon()
    {
        const std::optional<VirtualDesktop::Window> icon = TrayAppWindows::shownTrayIcon(m_desktop, waitMs);
        if (!icon ||
            !m_desktop.click(icon->id, QPoint(icon->geometry.width() / 2, icon->geometry.height() / 2)))
            return {};
        std::optional<VirtualDesktop::Window> shown;
        if (!QTest::qWaitFor([&] { return (shown = TrayAppWindows::popover(m_desktop)).has_value(); },
                             waitMs))
            return {};
        return *shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(compositorProgram).isEmpty())
            QSKIP("xcompmgr is not installed (scripts/install-deps.sh installs it)");
        QVERIFY2(VirtualDesktop::missingTools().isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + VirtualDesktop::missingTools().join(u' ')));
        for (const char* program : {"openbox", "xev", "xwininfo"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)")
                                    .arg(QString::fromLatin1(program))));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
        QVERIFY(!WindowManagerPresence::xDisplayIsComposited(m_desktop.display().toUtf8()));

        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(TrayAppWindows::trayIcon(m_desktop).has_value(), waitMs);
        // The first launch opens the popover by itself a moment after the icon shows: waited for and closed,
        // so that it cannot open in the middle of a test.
        QTRY_VERIFY_WITH_TIMEOUT(TrayAppWindows::popover(m_desktop).has_value(), waitMs);
        closeOpenPopover();
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        for (QProcess* process : {&m_other, &m_compositor})
            if (process->state() != QProcess::NotRunning)
                ChildProcess::end(*process, waitMs);
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void withoutACompositorThePopoverIsOpaqueWithAHairline()
    {
        const VirtualDesktop::Window shown = openByTheIcon();
        QCOMPARE(shown.geometry.size(), popoverSize);
        QCOMPARE(depth(shown.id), 24);
        m_opaquePopover = shown.geometry;

        // Right outside the popover the desktop shows as it is; its own edge is a line unlike the desktop.
        // The window is mapped a moment before its first frame is drawn (longer on a busy machine): looked at
        // once its edge is there.
        QImage screen;
        const int y = m_opaquePopover.center().y();
        const int x = m_opaquePopover.left();
        QTRY_VERIFY_WITH_TIMEOUT((screen = m_desktop.capture()).pixel(x, y) != screen.pixel(x / 2, y),
                                 waitMs);
        QVERIFY(
            TrayAppWindows::keepScreenshot(screen, QStringLiteral("popover-edge-without-compositor.png")));
        const QRgb desktop = screen.pixel(x / 2, y);
        QCOMPARE(screen.pixel(x - probeDistance, y), desktop);
        QCOMPARE(screen.pixel(x - 1, y), desktop);
        QVERIFY(screen.pixel(x, y) != desktop);
        closeOpenPopover();
    }

    void withACompositorThePopoverCastsAShadow()
    {
        QVERIFY(!m_opaquePopover.isEmpty());
        ChildProcess::endWithParent(m_compositor);
        m_compositor.setProcessEnvironment(m_desktop.environment());
        m_compositor.start(compositorProgram, {});
        QVERIFY(m_compositor.waitForStarted(waitMs));
        const QByteArray display = m_desktop.display().toUtf8();
        QTRY_VERIFY_WITH_TIMEOUT(WindowManagerPresence::xDisplayIsComposited(display), waitMs);

        const VirtualDesktop::Window shown = openByTheIcon();
        QCOMPARE(depth(shown.id), 32);
        // The window holds the popover where it was and the shadow around it.
        QVERIFY2(shown.geometry.contains(m_opaquePopover) && shown.geometry != m_opaquePopover,
                 qPrintable(QStringLiteral("window %1,%2 %3x%4")
                                .arg(shown.geometry.x())
                                .arg(shown.geometry.y())
                                .arg(shown.geometry.width())
                                .arg(shown.geometry.height())));
        QVERIFY(shown.geometry.left() <= m_opaquePopover.left() - probeDistance);
        QVERIFY(shown.geometry.bottom() >= m_opaquePopover.bottom() + probeDistance);

        // The compositor draws the screen a moment after the window maps: the popover's own pixels are there
        // once its edge is.
        QImage screen;
        const int y = m_opaquePopover.center().y();
        const int x = m_opaquePopover.left();
        QTRY_VERIFY_WITH_TIMEOUT((screen = m_desktop.capture()).pixel(x, y) != screen.pixel(x / 2, y) &&
                                     brightness(screen.pixel(x + 4, y)) > brightness(screen.pixel(x / 2, y)),
                                 waitMs);
        QVERIFY(TrayAppWindows::keepScreenshot(screen, QStringLiteral("popover-edge-with-compositor.png")));
        // Darker than the desktop just outside the popover's side and below it, and the desktop itself
        // further off.
        const int desktop = brightness(screen.pixel(x / 2, y));
        QVERIFY2(brightness(screen.pixel(x - probeDistance, y)) < desktop,
                 qPrintable(QStringLiteral("beside: %1, desktop: %2")
                                .arg(brightness(screen.pixel(x - probeDistance, y)))
                                .arg(desktop)));
        const QPoint below(m_opaquePopover.center().x(), m_opaquePopover.bottom() + probeDistance);
        QVERIFY(brightness(screen.pixel(below)) < brightness(screen.pixel(x / 2, below.y())));
    }

    void withoutAWindowManagerAClickOnTheShadowClosesThePopover()
    {
        QVERIFY(TrayAppWindows::popover(m_desktop));
        QVERIFY(
            m_desktop.clickScreen({m_opaquePopover.left() - probeDistance, m_opaquePopover.center().y()}));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popover(m_desktop), waitMs);
        QVERIFY(m_app->isRunning());
    }

    void besideAWindowManagerAClickOnTheShadowClosesThePopover()
    {
        QVERIFY(!m_opaquePopover.isEmpty());
        QVERIFY2(m_desktop.startWindowManager(), qPrintable(m_desktop.errorString()));

        // Another application's window, reaching under the popover's left edge.
        const QRect beneath(m_opaquePopover.left() - 200, m_opaquePopover.top() + 100, 240, 200);
        ChildProcess::endWithParent(m_other);
        m_other.setProcessEnvironment(m_desktop.environment());
        m_other.start(QStringLiteral("xev"), {QStringLiteral("-geometry"),
                                              QStringLiteral("%1x%2+%3+%4")
                                                  .arg(beneath.width())
                                                  .arg(beneath.height())
                                                  .arg(beneath.x())
                                                  .arg(beneath.y()),
                                              QStringLiteral("-event"), QStringLiteral("button")});
        QVERIFY(m_other.waitForStarted(waitMs));
        // xev gives its window a title but no class.
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop.visibleWindowsTitled(QStringLiteral("Event Tester")).isEmpty(),
                                 waitMs);

        const VirtualDesktop::Window shown = openByTheIcon();
        QCOMPARE(depth(shown.id), 32);
        // The window manager leaves it where it was put.
        QVERIFY(shown.geometry.contains(m_opaquePopover) && shown.geometry != m_opaquePopover);
        QVERIFY(m_desktop.clickScreen({m_opaquePopover.left() - probeDistance, beneath.center().y()}));
        QTRY_VERIFY_WITH_TIMEOUT(!TrayAppWindows::popover(m_desktop), waitMs);
        QVERIFY(m_app->isRunning());
    }
};

QTEST_GUILESS_MAIN(PopoverShadowTest)
#include "tst_popover_shadow.moc"
