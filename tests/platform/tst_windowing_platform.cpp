// Which windowing platform the application asks for in each kind of session.
#include "platform/desktop/WindowingPlatform.h"

#include <QTest>

using WindowingPlatform::Session;

// Table-driven check of WindowingPlatform::choose(): each row sets a session's requested platform,
// Wayland display and X display, in that order, beside the answer expected for them.
class WindowingPlatformTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data()
    {
        QTest::addColumn<Session>("session");
        QTest::addColumn<std::optional<QByteArray>>("platform");
        // No value means choose() asks for nothing, which leaves the pick to Qt.
        const std::optional<QByteArray> qtsChoice;
        QTest::newRow("an X session") << Session{{}, {}, ":0"} << qtsChoice;
        // Qt tries the names in a semicolon-separated list from left to right, so their order
        // matters here.
        QTest::newRow("Wayland with XWayland: as an X client, natively when X cannot be reached")
            << Session{{}, "wayland-0", ":0"} << std::optional<QByteArray>("xcb;wayland");
        QTest::newRow("Wayland alone: natively")
            << Session{{}, "wayland-0", {}} << std::optional<QByteArray>("wayland");
        // Both displays are set as in the XWayland row; only the first field turns "xcb;wayland"
        // into no request.
        QTest::newRow("the person's own choice stays") << Session{"wayland", "wayland-0", ":0"} << qtsChoice;
        QTest::newRow("tests and headless runs") << Session{"offscreen", {}, {}} << qtsChoice;
        QTest::newRow("nothing to show on") << Session{} << qtsChoice;
    }
    void choose()
    {
        QFETCH(Session, session);
        QFETCH(std::optional<QByteArray>, platform);
        QCOMPARE(WindowingPlatform::choose(session), platform);
    }
};

// Starts a QCoreApplication only, so the test itself needs no display or platform plugin.
QTEST_GUILESS_MAIN(WindowingPlatformTest)
#include "tst_windowing_platform.moc"
