/*
 * Checks how messages become desktop notifications and how clicks on them come back, by running
 * DesktopNotifications against a FakeNotificationServer on a session bus. A test delivers
 * messages, waits for the server to record the calls and inspects their fields, then has the
 * server emit clicks or closes and watches the activated signal. The ids the server hands out link
 * the two directions: a later delivery names one to replace it, and a click names one to be traced
 * back to a message. Bus traffic is asynchronous, so each wait runs the event loop, and an event
 * that must be ignored is followed by one that must be noticed.
 */
#include "platform/desktop/DesktopNotifications.h"

#include "DBusTestSupport.h"
#include "FakeNotificationServer.h"

#include <QDBusConnectionInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Two calls with the same id stand for the same message delivered again, whatever their texts. The
// emoji matters to the tests too: with the default one, the text "hi" is shown as "hi 💛".
RorazodovMessage message(const QString& id, const QString& text, const QString& emoji = QStringLiteral("💛"))
{
    RorazodovMessage m;
    m.id = id;
    m.idempotencyKey = id + QStringLiteral("-key");
    m.definitionID = QStringLiteral("builtin-hug");
    m.senderID = QStringLiteral("member-a");
    m.recipientID = QStringLiteral("member-b");
    m.text = text;
    m.emoji = emoji;
    // A fixed moment in UTC keeps the message independent of the clock and time zone of the
    // machine running the test.
    m.sentAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return m;
}

// Returns once the bus daemon has handled everything this connection sent before: a round trip through the
// daemon, which routes each connection's messages in order.
void flush(QDBusConnection& connection)
{
    // The answer is of no interest and the name need not exist. What counts is that the call
    // blocks until the daemon replies, which it does only after taking in what this connection
    // sent earlier.
    connection.interface()->isServiceRegistered(QStringLiteral("org.example.Nobody"));
}

// What the default server claims to support. "body-markup" makes the expected body an escaped one,
// and the absence of "sound" means no sound hint is expected.
const QStringList fullCapabilities{QStringLiteral("body"), QStringLiteral("body-markup"),
                                   QStringLiteral("actions")};

} // namespace

class DesktopNotificationsTest : public QObject
{
    Q_OBJECT

private:
    // Raised before use, so the servers are named fake-notification-daemon-1, -2 and so on, and a
    // test that starts two gets distinct names.
    int m_serverCount = 0;

    // The caller owns the server, and letting go of it is how a test makes the daemon disappear.
    // The server must be gone before another can take the same well-known bus name.
    std::unique_ptr<FakeNotificationServer> startServer(const QStringList& capabilities = fullCapabilities)
    {
        auto server = std::make_unique<FakeNotificationServer>(
            QStringLiteral("fake-notification-daemon-%1").arg(++m_serverCount), capabilities);
        // QVERIFY cannot be used here, because on failure it returns without a value, so a server
        // that fails to start ends the whole run.
        if (!server->start())
            qFatal("the fake notification daemon could not take its name");
        return server;
    }

private Q_SLOTS:
    // Runs before the other tests, and a failure here keeps them from running, so a missing
    // session bus is reported once with its remedy.
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    // Each row pairs a raw text with its escaped form. An ampersand must not be escaped after the
    // angle brackets are: "I <3 you" would first become "I &lt;3 you" and then "I &amp;lt;3 you".
    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "hello there"
                               << "hello there";
        QTest::newRow("heart") << "I <3 you"
                               << "I &lt;3 you";
        QTest::newRow("ampersand") << "salt & pepper"
                                   << "salt &amp; pepper";
        QTest::newRow("looks like markup") << "<b>bold</b>"
                                           << "&lt;b&gt;bold&lt;/b&gt;";
        // Text that already looks escaped is still literal text: its ampersand is escaped again,
        // so that the reader sees the five characters that were typed.
        QTest::newRow("already an entity") << "&amp;"
                                           << "&amp;amp;";
        QTest::newRow("emoji untouched") << "🐱 > 🐶"
                                         << "🐱 &gt; 🐶";
    }

    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(escapedForNotificationMarkup(text), expected);
    }

    void requestForAMessage()
    {
        const NotificationRequest request =
            notificationRequest(message(QStringLiteral("M-1"), QStringLiteral("hi")), QStringLiteral("Sam"));
        // The request id is the message id behind the prefix "rorazodov-", the form in which
        // activated later reports a click. The extra parentheses keep the commas inside the braces
        // from splitting the macro's arguments.
        QCOMPARE(request, (NotificationRequest{QStringLiteral("rorazodov-M-1"), QStringLiteral("Sam"),
                                               QStringLiteral("hi 💛")}));
        RorazodovMessage withImage = message(QStringLiteral("M-2"), QStringLiteral("look"));
        // An engaged image, even an empty one, is enough to change the body: the words "custom
        // image" take the place of the emoji, although the message still carries 💛.
        withImage.image = RorazodovImage{};
        QCOMPARE(notificationRequest(withImage, QStringLiteral("Sam")).body,
                 QStringLiteral("look, custom image"));
    }

    // All rows deliver the same text, "I <3 you & more". Only the capabilities differ, so they
    // alone decide whether the body is escaped and whether a sound is named.
    void delivers_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expectedBody");
        QTest::addColumn<bool>("expectSound");

        QTest::newRow("markup daemon") << fullCapabilities << "I &lt;3 you &amp; more 💛" << false;
        // Without "body-markup" the daemon would show entities literally, so the text must reach
        // it unescaped.
        QTest::newRow("plain-text daemon") << QStringList{"body", "actions"} << "I <3 you & more 💛" << false;
        QTest::newRow("daemon with sounds")
            << QStringList{"body", "body-markup", "sound"} << "I &lt;3 you &amp; more 💛" << true;
    }

    void delivers()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);
        QFETCH(bool, expectSound);

        const auto server = startServer(capabilities);
        DesktopNotifications notifications;
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("I <3 you & more")),
                              QStringLiteral("Alex"));
        // The call is recorded only once the event loop has run, so nothing may be read from the
        // list before this wait succeeds.
        QTRY_COMPARE(server->calls().size(), 1);

        const FakeNotificationServer::Call& call = server->calls().front();
        QCOMPARE(call.appName, QStringLiteral("Twinkell"));
        // Zero is the protocol's way of saying that no earlier notification is being replaced.
        QCOMPARE(call.replacesID, 0u);
        QCOMPARE(call.summary, QStringLiteral("Alex"));
        QCOMPARE(call.body, expectedBody);
        // Actions travel as a flat list of key and label pairs, so a size of two means a single
        // action. The key "default" is the one a click on the notification's body invokes.
        QCOMPARE(call.actions.value(0), QStringLiteral("default"));
        QCOMPARE(call.actions.size(), 2);
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("twinkell"));
        // A hint that was not sent reads as an invalid variant, whose string is empty. The same
        // comparison therefore covers the rows that expect no sound.
        QCOMPARE(call.hints.value(QStringLiteral("sound-name")).toString(),
                 expectSound ? QStringLiteral("message-new-instant") : QString());
        // A timeout of -1 leaves it to the daemon how long the notification stays.
        QCOMPARE(call.expireTimeout, -1);
    }

    void secondDeliveryReplacesTheFirst()
    {
        const auto server = startServer();
        // A recognisable first id: the daemon answers the first delivery with 7, and the second
        // must name 7 as the one to replace.
        server->setNextID(7);
        DesktopNotifications notifications;
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("first")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(server->calls().size(), 1);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("again")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(server->calls().size(), 2);
        QCOMPARE(server->calls().at(1).replacesID, 7u);
        QCOMPARE(server->calls().at(1).body, QStringLiteral("again 💛"));

        // Another message is another notification.
        notifications.deliver(message(QStringLiteral("M-2"), QStringLiteral("other")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(server->calls().size(), 3);
        QCOMPARE(server->calls().at(2).replacesID, 0u);
    }

    void quickRedeliveriesWaitForTheFirstID()
    {
        const auto server = startServer();
        server->setNextID(11);
        DesktopNotifications notifications;
        // The event loop does not run between these deliveries, so no answer with an id can have
        // been processed when "two" and "three" are handed over.
        for (const char* text : {"one", "two", "three"})
            notifications.deliver(message(QStringLiteral("M-1"), QString::fromLatin1(text)),
                                  QStringLiteral("Alex"));
        notifications.deliver(message(QStringLiteral("M-2"), QStringLiteral("other")),
                              QStringLiteral("Alex"));
        // Four deliveries make three calls: "one", "other" and "three". M-2 has no earlier request
        // of its own to wait for.
        QTRY_COMPARE(server->calls().size(), 3);
        // The second request waited for the first one's id and carries the newest text; the middle one is
        // superseded rather than shown as a notification of its own.
        QStringList bodies;
        // The bodies are counted rather than compared in sequence, because the order of "other"
        // and "three" is not part of the rule.
        for (const auto& call : server->calls())
            bodies << call.body;
        QCOMPARE(bodies.count(QStringLiteral("one 💛")), 1);
        QCOMPARE(bodies.count(QStringLiteral("two 💛")), 0);
        QCOMPARE(bodies.count(QStringLiteral("three 💛")), 1);
        for (const auto& call : server->calls()) {
            if (call.body == u"three 💛")
                QCOMPARE(call.replacesID, 11u);
            else
                QCOMPARE(call.replacesID, 0u);
        }
    }

    void clickActivatesOnlyOurNotifications()
    {
        const auto server = startServer();
        // M-1 gets id 41 and M-2 gets 42, the ids the signals below refer to.
        server->setNextID(41);
        DesktopNotifications notifications;
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi")), QStringLiteral("Alex"));
        notifications.deliver(message(QStringLiteral("M-2"), QStringLiteral("there")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(server->calls().size(), 2);

        // Another process pretending to be the daemon, with one of our ids: ignored. (Flushed, so it reaches
        // us before anything the daemon sends next.)
        QDBusConnection impostor =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        // The id and the action key are both right for M-1, so only the sender tells this signal
        // from a real click.
        FakeNotificationServer::emitFrom(impostor, QStringLiteral("ActionInvoked"),
                                         {41u, QStringLiteral("default")});
        flush(impostor);
        // Another application's notification, and a button that is not the body: ignored.
        server->emitActionInvoked(999, QStringLiteral("default"));
        // The id is ours, but only the "default" action counts as a click on the notification.
        server->emitActionInvoked(41, QStringLiteral("snooze"));
        // The click on the second of ours, which arrives after everything above.
        server->emitActionInvoked(42, QStringLiteral("default"));

        QVERIFY(activated.wait(5000));
        // The valid click was sent last, so had an earlier signal been accepted, M-1 would have
        // been reported first.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.front().at(0).toString(), QStringLiteral("rorazodov-M-2"));
        QDBusConnection::disconnectFromBus(impostor.name());
    }

    void closedNotificationIsShownAnew()
    {
        const auto server = startServer();
        server->setNextID(5);
        DesktopNotifications notifications;
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi")), QStringLiteral("Alex"));
        notifications.deliver(message(QStringLiteral("M-2"), QStringLiteral("marker")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(server->calls().size(), 2);

        // Closes M-1, which holds id 5, while M-2 with id 6 stays open to serve as the marker.
        server->emitClosed(5, 2);
        // Clicks on a closed notification's id mean nothing any more; the click on M-2 shows that the close,
        // sent before it, has been seen.
        server->emitActionInvoked(5, QStringLiteral("default"));
        server->emitActionInvoked(6, QStringLiteral("default"));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.front().at(0).toString(), QStringLiteral("rorazodov-M-2"));

        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi again")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(server->calls().size(), 3);
        // M-1 was shown before, but its id was forgotten with the close, so this delivery starts
        // from zero again.
        QCOMPARE(server->calls().at(2).replacesID, 0u);
    }

    void replacementAfterTheDaemonChanged()
    {
        auto first = startServer();
        first->setNextID(5);
        DesktopNotifications notifications;
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi")), QStringLiteral("Alex"));
        QTRY_COMPARE(first->calls().size(), 1);
        first.reset(); // the daemon exits

        const auto second = startServer();
        // Far from the first daemon's 5, so an id can be told by its number to come from one
        // daemon or the other.
        second->setNextID(100);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi again")),
                              QStringLiteral("Alex"));
        QTRY_COMPARE(second->calls().size(), 1);
        // The old daemon's id means nothing to the new one: a fresh notification, not a replacement.
        QCOMPARE(second->calls().front().replacesID, 0u);

        // M-1 has had two ids by now: 5 from the daemon that left and 100 from this one.
        second->emitActionInvoked(5, QStringLiteral("default"));
        second->emitActionInvoked(100, QStringLiteral("default"));
        QVERIFY(activated.wait(5000));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.front().at(0).toString(), QStringLiteral("rorazodov-M-1"));
    }

    void authorization()
    {
        const auto server = startServer();
        DesktopNotifications notifications;
        QObject context;
        // Empty until the callback runs, which keeps "not answered yet" apart from "refused".
        std::optional<bool> answer;
        notifications.requestAuthorization(&context, [&](bool granted) { answer = granted; });
        QVERIFY(!answer); // never synchronously
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);

        // An answer for a context that is gone is not delivered.
        bool calledForGoneContext = false;
        auto* goneContext = new QObject;
        notifications.requestAuthorization(goneContext, [&](bool) { calledForGoneContext = true; });
        // The context goes before the event loop has run, while its answer is still outstanding.
        delete goneContext;
        std::optional<bool> later;
        // A second request with a living context marks the time: once it is answered, the earlier
        // one has had its chance to call back.
        notifications.requestAuthorization(&context, [&](bool granted) { later = granted; });
        QTRY_VERIFY(later.has_value());
        QVERIFY(!calledForGoneContext);
    }

    void noDaemonIsQuiet()
    {
        // Turns any warning logged during this test into a failure, so a missing daemon must be
        // handled without a word in the log.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        DesktopNotifications notifications;
        QSignalSpy activated(&notifications, &DesktopNotifications::activated);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi")), QStringLiteral("Alex"));
        std::optional<bool> answer;
        notifications.requestAuthorization(this, [&](bool granted) { answer = granted; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);

        // A daemon that starts later is used from then on; what was sent before it came is not replayed.
        const auto server = startServer();
        notifications.deliver(message(QStringLiteral("M-2"), QStringLiteral("now")), QStringLiteral("Alex"));
        // Exactly one call, with the text of M-2, shows that M-1 was dropped and not queued for
        // the daemon's arrival.
        QTRY_COMPARE(server->calls().size(), 1);
        QCOMPARE(server->calls().front().body, QStringLiteral("now 💛"));
        QCOMPARE(activated.count(), 0);
    }

    void noBusAtAll()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        DesktopNotifications::Options options;
        // Takes the place of the session bus, which is connected in this test run and would hide
        // the case.
        options.bus = unreachableBus(QStringLiteral("no-bus"));
        QVERIFY(!options.bus->isConnected());
        DesktopNotifications notifications(options, nullptr);
        notifications.deliver(message(QStringLiteral("M-1"), QStringLiteral("hi")), QStringLiteral("Alex"));
        std::optional<bool> answer;
        notifications.requestAuthorization(this, [&](bool granted) { answer = granted; });
        // Even where the refusal could be known at once, the callback must wait for the event
        // loop, as it does when a daemon is present.
        QVERIFY(!answer);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);
        // Qt keeps named connections for the whole process until they are removed by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }
};

QTEST_GUILESS_MAIN(DesktopNotificationsTest)
#include "moc_FakeNotificationServer.cpp"
#include "tst_desktop_notifications.moc"
