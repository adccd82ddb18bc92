// The application delegate with its real stores on the test's private session bus and Secret Service (the
// wrapper gives each run empty settings and data folders): what it does at launch and with opened links.
#include "CredentialsWaiting.h"
#include "ManualTimers.h"
#include "SystemEventFakes.h"
#include "TestBackendProcess.h"

#include "shell/AppDelegate.h"
#include "shell/MenuBarController.h"

#include "backend/KeychainCredentialsStore.h"
#include "model/AppModel.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

class AppDelegateTest : public QObject
{
    Q_OBJECT

private:
    // A stand-in for /etc with two zones, "localtime" linking to one of them.
    QTemporaryDir m_etc;
    ManualTimers m_timers;

    static bool firstLaunchRecorded()
    {
        return UserDefaults().boolean(AppDelegate::firstLaunchKey.toString()).value_or(false);
    }

    // System events from the test's own bus and zone folder; delays on `timers`.
    AppDelegate::Options options(ManualTimers& timers) const
    {
        TimeZoneObserver::Options zone;
        zone.folder = m_etc.path();
        zone.environment = QProcessEnvironment();
        return {QDBusConnection::sessionBus(), zone, &timers};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(!firstLaunchRecorded(), "the settings must start empty");
        // Invite reviews go to a loopback port where nothing listens: refused at once, never the real
        // service.
        qputenv(BundleInfo::apiURLEnvironmentVariable, "http://127.0.0.1:9");

        QVERIFY(m_etc.isValid());
        QVERIFY(SystemEventFakes::layOutZoneFolder(m_etc.path()));
    }

    void firstLaunchOpensThePopoverOnceAfterADelay()
    {
        {
            ManualTimers timers;
            AppDelegate delegate(options(timers), nullptr);
            delegate.applicationDidFinishLaunching();
            // Written before the popover shows, so a launch that ends at once never shows it again.
            QVERIFY(firstLaunchRecorded());
            QVERIFY(!delegate.menuBarController()->isPopoverShown());
            timers.advance(AppDelegate::firstLaunchPopoverDelay - std::chrono::milliseconds(1));
            QVERIFY(!delegate.menuBarController()->isPopoverShown());
            timers.advance(std::chrono::milliseconds(1));
            QVERIFY(delegate.menuBarController()->isPopoverShown());
            QVERIFY(delegate.model().isPopoverVisible());
        }

        // The next launch schedules nothing and opens nothing by itself.
        ManualTimers timers;
        AppDelegate delegate(options(timers), nullptr);
        delegate.applicationDidFinishLaunching();
        QVERIFY(timers.requestedDelays().empty());
        timers.advance(10 * AppDelegate::firstLaunchPopoverDelay);
        QVERIFY(!delegate.menuBarController()->isPopoverShown());
    }

    void aLaunchThatEndsEarlyShowsNothingLater()
    {
        UserDefaults().remove(AppDelegate::firstLaunchKey.toString());
        ManualTimers timers;
        {
            AppDelegate delegate(options(timers), nullptr);
            delegate.applicationDidFinishLaunching();
        }
        // The delegate is gone before its delay: the pending popover goes with it.
        timers.advance(AppDelegate::firstLaunchPopoverDelay);
        QVERIFY(timers.pendingDelays().empty());
        QVERIFY(firstLaunchRecorded());
    }

    void openedLinksGoToTheModelAndOpenThePopover()
    {
        AppDelegate delegate(options(m_timers), nullptr);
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

    void aLaterLaunchWithoutLinksOpensThePopover()
    {
        AppDelegate delegate(options(m_timers), nullptr);
        delegate.applicationDidFinishLaunching();
        QVERIFY(!delegate.menuBarController()->isPopoverShown());
        const std::optional<QString> pendingBefore = delegate.model().pendingInviteCode();
        // Started again from the menu: nothing to open but the application itself.
        delegate.launchedAgain({});
        QVERIFY(delegate.menuBarController()->isPopoverShown());
        QCOMPARE(delegate.model().pendingInviteCode(), pendingBefore);

        // Started again with a link: the link is opened.
        delegate.menuBarController()->togglePopover();
        delegate.launchedAgain({QStringLiteral("twinkell://join/WXYZ6789")});
        QCOMPARE(delegate.model().pendingInviteCode(), QStringLiteral("WXYZ6789"));
        QVERIFY(delegate.menuBarController()->isPopoverShown());
    }

    void aFirstLaunchPopoverClosedEarlyStaysClosed()
    {
        UserDefaults().remove(AppDelegate::firstLaunchKey.toString());
        ManualTimers timers;
        AppDelegate delegate(options(timers), nullptr);
        delegate.applicationDidFinishLaunching();
        // Opened before its delay (a link given at start), and closed by the person.
        delegate.openURLs({QStringLiteral("twinkell://join/WXYZ6789")});
        QVERIFY(delegate.menuBarController()->isPopoverShown());
        delegate.menuBarController()->togglePopover();
        timers.advance(AppDelegate::firstLaunchPopoverDelay);
        QVERIFY(!delegate.menuBarController()->isPopoverShown());
    }

    void aLinkBeforeLaunchingEndsOnlyInTheModel()
    {
        // Before launching has finished there is no tray and no popover; the model still takes the link.
        AppDelegate delegate(options(m_timers), nullptr);
        delegate.openURLs({QStringLiteral("https://twinkell.app/join/WXYZ6789")});
        QVERIFY(!delegate.menuBarController());
        QCOMPARE(delegate.model().pendingInviteCode(), QStringLiteral("WXYZ6789"));
    }

    void modelChangesReachTheTray()
    {
        AppDelegate delegate(options(m_timers), nullptr);
        delegate.applicationDidFinishLaunching();
        MenuBarController& controller = *delegate.menuBarController();
        QCOMPARE(controller.indicator().state(), delegate.model().menuBarIndicator());

        const MenuBarPresenceStyle other =
            delegate.model().menuBarPresenceStyle() == MenuBarPresenceStyle::heartAura
                ? MenuBarPresenceStyle::twoHeartPair
                : MenuBarPresenceStyle::heartAura;
        delegate.model().setMenuBarPresenceStyle(other);
        QTRY_COMPARE(controller.indicator().state()->presenceStyle, other);
        QVERIFY(controller.trayIcon());
        QCOMPARE(controller.trayIcon()->toolTip(),
                 MenuBarIndicatorText::trayToolTip(delegate.model().menuBarIndicator()));
    }

    void zoneChangeResetsTheInboxDay()
    {
        AppDelegate delegate(options(m_timers), nullptr);
        delegate.applicationDidFinishLaunching();
        AppModel& model = delegate.model();
        const QDateTime lastWeek = QDateTime::currentDateTimeUtc().addDays(-7);
        model.setInboxReferenceDate(lastWeek);

        // The local zone moves.
        QVERIFY(SystemEventFakes::swapLink(
            m_etc.path(), SystemEventFakes::zonePath(m_etc.path(), QStringLiteral("Tokyo"))));
        QTRY_VERIFY(model.inboxReferenceDate() > lastWeek);
        QVERIFY(qAbs(model.inboxReferenceDate().secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void wakingUpReconnects()
    {
        TestBackendProcess backend;
        QVERIFY2(backend.start(), qPrintable(backend.errorString()));
        const TestPair pair = backend.makePair();
        QVERIFY(pair.creator.isValid());
        KeychainCredentialsStore keychain;
        QVERIFY(!CredentialsWaiting::save(keychain, backend.credentials(pair.creator, pair.roomCode))
                     .has_value());

        AppDelegate delegate(options(m_timers), nullptr);
        delegate.applicationDidFinishLaunching();
        AppModel& model = delegate.model();
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::online, 10000);

        QList<ConnectionStatus> statuses;
        connect(&model, &AppModel::connectionStatusChanged, this,
                [&] { statuses.append(model.connectionStatus()); });
        // Going to sleep alone changes nothing; waking up makes a new connection at once.
        QDBusConnection logind =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
        QVERIFY(SystemEventFakes::sendPrepareForSleep(logind, true));
        QVERIFY(SystemEventFakes::sendPrepareForSleep(logind, false));
        QTRY_COMPARE_WITH_TIMEOUT(
            statuses, (QList<ConnectionStatus>{ConnectionStatus::connecting, ConnectionStatus::online}),
            10000);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        QVERIFY(!CredentialsWaiting::clear(keychain).has_value());
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_app_delegate.moc"
