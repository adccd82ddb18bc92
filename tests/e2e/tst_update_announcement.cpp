// An update that the daily check made ready is said once per version in a desktop notification, in the
// settings footer's words, to a notification daemon of the test's own on the private session bus.
#include "shell/UpdateAnnouncement.h"

#include "FakeNotificationServer.h"

#include "domain/preferences/KeyValueStore.h"
#include "screens/pair/UpdateStatus.h"

#include <QTest>

namespace {

UpdateCheckResult found(const QString& version, bool userInitiated = false)
{
    return {.outcome = UpdateCheckResult::Outcome::updateAvailable,
            .userInitiated = userInitiated,
            .version = version,
            .filePath = QStringLiteral("/home/someone/.cache/Twinkell/updates/twinkell_") + version +
                        QStringLiteral("_amd64.deb"),
            .reason = {}};
}

// Two round trips to the notification service, one after the other: the second one's answer comes after the
// answer to every call sent before it, so whatever was posted has had its answer by then.
bool settled(DesktopNotifications& notifications)
{
    for (int trip = 0; trip < 2; ++trip) {
        QObject context;
        bool answered = false;
        notifications.requestAuthorization(&context, [&](bool) { answered = true; });
        if (!QTest::qWaitFor([&] { return answered; }))
            return false;
    }
    return true;
}

} // namespace

class UpdateAnnouncementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theRule_data()
    {
        QTest::addColumn<UpdateCheckResult>("result");
        QTest::addColumn<std::optional<QString>>("announced");
        QTest::addColumn<bool>("says");
        using Said = std::optional<QString>;
        QTest::newRow("the daily check found one") << found(QStringLiteral("1.5.0")) << Said() << true;
        QTest::newRow("a newer one than was said")
            << found(QStringLiteral("1.6.0")) << Said(QStringLiteral("1.5.0")) << true;
        QTest::newRow("the same one again")
            << found(QStringLiteral("1.5.0")) << Said(QStringLiteral("1.5.0")) << false;
        QTest::newRow("the person's own check: the footer says it")
            << found(QStringLiteral("1.5.0"), true) << Said() << false;
        QTest::newRow("up to date") << UpdateCheckResult{} << Said() << false;
        QTest::newRow("failed") << UpdateCheckResult{.outcome = UpdateCheckResult::Outcome::failed,
                                                     .userInitiated = false,
                                                     .version = {},
                                                     .filePath = {},
                                                     .reason = QStringLiteral("offline")}
                                << Said() << false;
    }
    void theRule()
    {
        QFETCH(UpdateCheckResult, result);
        QFETCH(std::optional<QString>, announced);
        QFETCH(bool, says);
        const std::optional<NotificationRequest> request =
            UpdateAnnouncement::notificationFor(result, QStringLiteral("1.4.0"), announced);
        QCOMPARE(request.has_value(), says);
        if (!request)
            return;
        // The footer's own words.
        const std::optional<UpdateStatusLine> footer =
            updateStatusLine({.state = UpdateService::State::updateAvailable,
                              .userCheck = false,
                              .lastResult = result,
                              .currentVersion = QStringLiteral("1.4.0")});
        QVERIFY(footer);
        QCOMPARE(request->body, footer->text);
        QVERIFY(request->body.contains(result.version));
        QVERIFY(request->body.contains(QLatin1String("dpkg")) ||
                request->body.contains(QLatin1String("apt")));
    }

    // A version counts as said once the service took its notification; one found while no service runs, or
    // refused, is said at the next check that finds a service to take it.
    void saidOnceTheServiceTookIt_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("said");
        QTest::newRow("the service answers with an id") << QStringLiteral("answers") << true;
        QTest::newRow("the service answers with an error") << QStringLiteral("refuses") << false;
        QTest::newRow("no service runs") << QStringLiteral("absent") << false;
    }
    void saidOnceTheServiceTookIt()
    {
        QFETCH(QString, service);
        QFETCH(bool, said);
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        const QString key = UpdateAnnouncement::announcedVersionKey.toString();
        auto first = std::make_unique<FakeNotificationServer>(QStringLiteral("first-notification-daemon"),
                                                              QStringList{QStringLiteral("body")});
        first->setRefusing(service == u"refuses");
        if (service != u"absent")
            QVERIFY(first->start());
        MemoryKeyValueStore store;
        UpdateService updates(std::nullopt);
        DesktopNotifications notifications;
        UpdateAnnouncer announcer(updates, notifications, store);

        Q_EMIT updates.checkFinished(found(QStringLiteral("1.5.0")));
        QVERIFY(settled(notifications));
        QCOMPARE(first->calls().size(), service == u"absent" ? 0 : 1);
        QCOMPARE(store.string(key), said ? std::optional(QStringLiteral("1.5.0")) : std::nullopt);

        // The next day's check finds the same version, and a service that takes it.
        first.reset();
        FakeNotificationServer later(QStringLiteral("later-notification-daemon"), {QStringLiteral("body")});
        QVERIFY(later.start());
        Q_EMIT updates.checkFinished(found(QStringLiteral("1.5.0")));
        QVERIFY(settled(notifications));
        QCOMPARE(later.calls().size(), said ? 0 : 1);
        QCOMPARE(store.string(key), std::optional(QStringLiteral("1.5.0")));
    }

    void saidOncePerVersionAcrossRestarts()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        FakeNotificationServer daemon(QStringLiteral("fake-notification-daemon"), {QStringLiteral("body")});
        QVERIFY(daemon.start());
        MemoryKeyValueStore store;
        UpdateService updates(std::nullopt);
        {
            DesktopNotifications notifications;
            UpdateAnnouncer announcer(updates, notifications, store);
            Q_EMIT updates.checkFinished(found(QStringLiteral("1.5.0")));
            QTRY_COMPARE(daemon.calls().size(), 1);
            QCOMPARE(daemon.calls().front().summary, QStringLiteral("Twinkell update ready"));
            QVERIFY(daemon.calls().front().body.contains(QLatin1String("Twinkell 1.5.0 is downloaded")));
            // Said once the daemon's answer has come back, a turn or more after the daemon has the call.
            QTRY_COMPARE(store.string(UpdateAnnouncement::announcedVersionKey.toString()),
                         std::optional(QStringLiteral("1.5.0")));
            // The next day's check finds the same one: nothing more.
            Q_EMIT updates.checkFinished(found(QStringLiteral("1.5.0")));
        }
        // A restart: the store remembers what was said.
        DesktopNotifications notifications;
        UpdateAnnouncer announcer(updates, notifications, store);
        Q_EMIT updates.checkFinished(found(QStringLiteral("1.5.0")));
        // The person's own check finds a newer one, which the footer shows: said there, not again here.
        Q_EMIT updates.checkFinished(found(QStringLiteral("1.6.0"), true));
        Q_EMIT updates.checkFinished(found(QStringLiteral("1.6.0")));
        Q_EMIT updates.checkFinished(found(QStringLiteral("1.7.0")));
        // The calls reach the daemon in order: the second is the newest version's, with nothing between.
        QTRY_COMPARE(daemon.calls().size(), 2);
        QVERIFY(daemon.calls().at(1).body.contains(QLatin1String("Twinkell 1.7.0 is downloaded")));
    }
};

QTEST_GUILESS_MAIN(UpdateAnnouncementTest)
#include "tst_update_announcement.moc"
