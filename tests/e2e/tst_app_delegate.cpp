// The application delegate with its real stores on the test's private session bus and Secret Service (the
// wrapper gives each run empty settings and data folders): what it does at launch and with opened links.
#include "shell/AppDelegate.h"
#include "shell/MenuBarController.h"

#include "model/AppModel.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QTest>

class AppDelegateTest : public QObject
{
    Q_OBJECT

private:
    static bool firstLaunchRecorded()
    {
        return UserDefaults().boolean(AppDelegate::firstLaunchKey.toString()).value_or(false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(!firstLaunchRecorded(), "the settings must start empty");
        // Invite reviews go to a loopback port where nothing listens: refused at once, never the real
        // service.
        qputenv(BundleInfo::apiURLEnvironmentVariable, "http://127.0.0.1:9");
    }

    void firstLaunchOpensThePopoverOnceAfterADelay()
    {
        {
            AppDelegate delegate;
            QElapsedTimer sinceLaunch;
            sinceLaunch.start();
            delegate.applicationDidFinishLaunching();
            // Written before the popover shows, so a launch that ends at once never shows it again.
            QVERIFY(firstLaunchRecorded());
            QVERIFY(!delegate.menuBarController()->isPopoverShown());
            QTRY_VERIFY_WITH_TIMEOUT(delegate.menuBarController()->isPopoverShown(), 5000);
            QVERIFY(sinceLaunch.elapsed() >= AppDelegate::firstLaunchPopoverDelayMs);
            QVERIFY(delegate.model().isPopoverVisible());
        }

        // The next launch opens nothing by itself: wait well past the first launch's delay.
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        QTest::qWait(2 * AppDelegate::firstLaunchPopoverDelayMs);
        QVERIFY(!delegate.menuBarController()->isPopoverShown());
    }

    void openedLinksGoToTheModelAndOpenThePopover()
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();

        delegate.openURLs({});
        QVERIFY(!delegate.menuBarController()->isPopoverShown());
        QVERIFY(!delegate.model().pendingInviteCode());

        // Only the first of several links counts.
        delegate.openURLs(
            {QStringLiteral("twinkell://join/ABCD2345"), QStringLiteral("twinkell://join/WXYZ6789")});
        QCOMPARE(delegate.model().pendingInviteCode(), QStringLiteral("ABCD2345"));
        QCOMPARE(delegate.model().selectedSection(), AppSection::pair);
        QVERIFY(delegate.menuBarController()->isPopoverShown());
    }

    void aLinkBeforeLaunchingEndsOnlyInTheModel()
    {
        // Before launching has finished there is no tray and no popover; the model still takes the link.
        AppDelegate delegate;
        delegate.openURLs({QStringLiteral("https://twinkell.app/join/WXYZ6789")});
        QVERIFY(!delegate.menuBarController());
        QCOMPARE(delegate.model().pendingInviteCode(), QStringLiteral("WXYZ6789"));
    }

    void modelChangesReachTheTray()
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MenuBarController& controller = *delegate.menuBarController();
        QCOMPARE(controller.indicator().state(), delegate.model().menuBarIndicator());

        const MenuBarPresenceStyle other =
            delegate.model().menuBarPresenceStyle() == MenuBarPresenceStyle::heartAura
                ? MenuBarPresenceStyle::twoHeartPair
                : MenuBarPresenceStyle::heartAura;
        delegate.model().setMenuBarPresenceStyle(other);
        QTRY_COMPARE(controller.indicator().state()->presenceStyle, other);
        QCOMPARE(controller.trayIcon().toolTip(),
                 MenuBarIndicatorText::tooltip(delegate.model().menuBarIndicator()));
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_app_delegate.moc"
