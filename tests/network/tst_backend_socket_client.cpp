// The room socket client over real loopback WebSockets against the test backend, on a manual clock: status
// reporting, heartbeats and presence, refusals (401 ends it, anything else backs off), undecodable and binary
// frames, drops and the resend that follows, the back-off schedule, and what the client leaves behind.

#include "backend/BackendSocketClient.h"

#include "EventWaiting.h"
#include "ManualTimers.h"
#include "TestBackendProcess.h"
#include "backend/BackendConfiguration.h"

#include "domain/json/Json.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Upper limit, in real milliseconds, for the waits that pass it on. The client's own delays run on
// the manual clock, but sockets and the socket's thread still need wall-clock time. The heaviest
// cases give 30000 or 60000 instead.
constexpr int waitMilliseconds = 10000;

// What the client reported, in order: "status:online", "event:snapshot".
struct Recording
{
    // Filled by the two handlers that makeClient connects, in the order the signals arrive. The
    // typed lists serve checks on values and counts; order repeats both as text, because two
    // separate lists cannot show how statuses and events interleave.
    QList<ConnectionStatus> statuses;
    QList<BackendEvent> events;
    QStringList order;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// status added later. The expired case leaves through the final return, which gives the function a
// result on every path.
QString statusName(ConnectionStatus status)
{
    switch (status) {
    case ConnectionStatus::unpaired:
        return QStringLiteral("unpaired");
    case ConnectionStatus::connecting:
        return QStringLiteral("connecting");
    case ConnectionStatus::online:
        return QStringLiteral("online");
    case ConnectionStatus::offline:
        return QStringLiteral("offline");
    case ConnectionStatus::expired:
        break;
    }
    return QStringLiteral("expired");
}

// Written without spaces or line breaks. That also keeps aMessageCutAnywhereIsReadWhole short,
// since it sends one message for each byte position at which the frame can be cut.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What the backend layer logs while it lives (twinkell.backend); everything else goes on to the test's own
// handler.
class BackendLog
{
public:
    // qInstallMessageHandler returns the handler that was active; it is kept so that handle can
    // pass other messages on and the destructor can put it back. The statics hold one list and one
    // handler, so only one BackendLog may exist at a time.
    BackendLog()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&handle);
    }
    // The previous handler is put back first, so new messages go there, and only then is the
    // pointer to the list dropped, since m_lines is destroyed right after this body.
    ~BackendLog()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    // A copy would run the destructor too, which would put the old handler back while the first
    // object still expects to be listening.
    BackendLog(const BackendLog&) = delete;
    BackendLog& operator=(const BackendLog&) = delete;

    // Hands out the live list, not a copy, so a reference taken early shows lines logged later.
    // The tests call it again for each comparison.
    const QStringList& lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The category must match exactly: a longer name that merely starts with it is passed on.
        // The null test covers messages that carry no category, and the s_lines test covers a call
        // outside the life of a BackendLog.
        if (s_lines && context.category && qstrcmp(context.category, "twinkell.backend") == 0)
            s_lines->append(text);
        else if (s_previous)
            s_previous(type, context, text);
    }

    // Static because Qt takes a plain function as its message handler, which has no object to work
    // on. They are the handler's only way to the list of the living BackendLog and to the handler
    // it displaced.
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

} // namespace

// One backend process serves the whole class, while init resets it and makes a new pair, new
// timers and a new client for each test and each data row. Tests wait in real time for what
// crosses a socket and advance ManualTimers for what the client schedules, and the order of these
// two matters throughout. Qt Test finds the slots by name and pairs each with its _data slot.
class BackendSocketClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstEventBringsTheConnectionOnline();
    void heartbeatsFollowTheClock();
    void aSilentConnectionIsNoticed();
    void aServerThatNeverAnswersHeartbeatsIsLeftAlone();
    void lowPowerModeSlowsTheHeartbeat();
    void presenceIsSentOnDemandOnlyWhileOnline();
    void sendingNeedsAnOpenConnection();
    void handshakeRefusedWith401Expires();
    void expiredTokenEndsTheSessionOnReconnect();
    void otherHandshakeRefusalsBackOff();
    void aRoomRefusedAsMissingIsSaid_data();
    void aRoomRefusedAsMissingIsSaid();
    void undecodableFrameDropsTheConnection_data();
    void undecodableFrameDropsTheConnection();
    void unknownEventTypeKeepsTheConnection();
    void binaryFrameIsAccepted();
    void droppedConnectionReconnects_data();
    void droppedConnectionReconnects();
    void actionResentAfterAReconnectTakesEffectOnce_data();
    void actionResentAfterAReconnectTakesEffectOnce();
    void backOffGrowsUntilAnEventArrives();
    void heldBackOffGrowsAcrossConnections();
    void reconnectNowTwiceLeavesOneSocket();
    void disconnectStopsReconnecting();
    void forgettingTheSessionReportsUnpaired();
    void credentialsWithoutARoomForgetTheSession();
    void unusableServerGoesOfflineWithoutRetry();
    void openSocketWithoutEventsStaysConnecting();
    void handshakeThatNeverCompletesTimesOut();
    void goneClientRunsNothing();
    void handshakeRedirectIsNotFollowed();
    void largeMessageWithinTheBoundArrives_data();
    void largeMessageWithinTheBoundArrives();
    void messageAboveTheBoundDropsTheConnection_data();
    void messageAboveTheBoundDropsTheConnection();
    void unreadableSnapshotIsReportedOnceWhenItRepeats();
    void readableSnapshotBetweenTwoUnreadableOnesIsNoStreak();
    void timersRunBetweenTwoSlicesOfABurst();
    void framesKeepTheirOrderAcrossHandOffs_data();
    void framesKeepTheirOrderAcrossHandOffs();
    void aConnectionEndedMidBurstDeliversNothingStale_data();
    void aConnectionEndedMidBurstDeliversNothingStale();
    void destroyingTheClientMidWayIsClean_data();
    void destroyingTheClientMidWayIsClean();
    void aMessageCutAnywhereIsReadWhole_data();
    void aMessageCutAnywhereIsReadWhole();
    void aSnapshotInFragmentsBringsTheRoomOnline_data();
    void aSnapshotInFragmentsBringsTheRoomOnline();
    void aProtocolViolationFailsTheConnection_data();
    void aProtocolViolationFailsTheConnection();
    void theSocketGoesThroughTheDesktopsProxy_data();
    void theSocketGoesThroughTheDesktopsProxy();
    void anAnswerTakingUpWhatWasNotOfferedFailsTheConnection_data();
    void anAnswerTakingUpWhatWasNotOfferedFailsTheConnection();
    void eachNewFailureIsLoggedOnce();

private:
    // A message from the partner whose text is `text`, as the backend words it: one it sent for real, given a
    // new id and text.
    QByteArray messageFrame(const QString& text);
    // The close codes the account's sockets ended with, as the backend saw them, oldest first.
    QStringList closeCodes();
    std::unique_ptr<BackendSocketClient> makeClient(double unitRandom = 0.0);
    bool waitForStatus(ConnectionStatus status);
    bool waitForHeartbeats(const QString& accountID, qsizetype count);
    // Waits until the backend has answered the creator's `heartbeats`-th heartbeat (the presence sent when
    // the connection came online): after that it sends nothing unasked.
    bool waitForQuietConnection(qsizetype heartbeats = 1);
    // Waits for one turn of the connection: until the client is online again after a failure.
    bool advanceToReconnect(std::chrono::milliseconds delay);
    // The ids of the messages the client received one by one, in the order it reported them.
    QStringList receivedMessageIDs() const;
    // The ids of the room's messages as the backend holds them, oldest first.
    QStringList roomMessageIDs();
    // `count` messages from the partner, one frame each, `pauseMs` apart.
    bool sendBurst(qint64 count, qint64 pauseMs = 0);

    // Members are destroyed in reverse order, so the client goes before m_timerStore, whose timers
    // it uses, and the backend goes last. Keep this order: cleanup does the same after each test,
    // but the declaration is what holds when the test object itself ends.
    TestBackendProcess m_backend;
    // The same object that m_timerStore owns, as the plain pointer that goes into the client's
    // options. It is valid from init to cleanup.
    ManualTimers* m_timers = nullptr;
    std::unique_ptr<ManualTimers> m_timerStore;
    std::unique_ptr<BackendSocketClient> m_client;
    // Every client from makeClient writes here, so a test that replaces its client, or wants just
    // the effects of one call, has to assign an empty Recording first.
    Recording m_recording;
    // The client reads this through a lambda whenever it asks, not once at construction, so a test
    // can switch the mode under a running connection.
    bool m_lowPower = false;
    TestPair m_pair;
    // A messageReceived frame the backend sent, kept as the model of the ones a test makes.
    QJsonObject m_template;
};

void BackendSocketClientTest::initTestCase()
{
    // When a check in initTestCase fails, Qt Test runs none of the test functions. A backend that
    // cannot start is therefore reported once, with its own error text, and not as a failure of
    // each test.
    QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
}

void BackendSocketClientTest::init()
{
    // The reset has to come before makePair, since the pair is created in the backend that was
    // just reset. Handshake and frame counts in the tests are absolute numbers and rely on
    // starting from zero here.
    QVERIFY(m_backend.reset());
    m_pair = m_backend.makePair();
    // A failed check in init skips the test function. Without it, a pair with a missing account or
    // room code would show up later as a connection that mysteriously never opens.
    QVERIFY(m_pair.creator.isValid() && m_pair.partner.isValid() && !m_pair.roomCode.isEmpty());
    m_recording = {};
    m_template = {};
    m_lowPower = false;
    // The timers are made before the client because makeClient puts m_timers into the options. The
    // other way round, the client would hold the pointer to timers that cleanup has already
    // destroyed. A new object also starts the clock at 0 again.
    m_timerStore = std::make_unique<ManualTimers>();
    m_timers = m_timerStore.get();
    m_client = makeClient();
}

void BackendSocketClientTest::cleanup()
{
    // The client is destroyed while its timers still exist, because its end removes its pending
    // delays from them, as goneClientRunsNothing checks. Swapping the two lines would leave it
    // working on a destroyed object.
    m_client.reset();
    m_timerStore.reset();
}

std::unique_ptr<BackendSocketClient> BackendSocketClientTest::makeClient(double unitRandom)
{
    BackendSocketClient::Options options;
    options.timers = m_timers;
    options.isLowPowerMode = [this] { return m_lowPower; };
    options.unitRandom = [unitRandom] { return unitRandom; };
    auto client = std::make_unique<BackendSocketClient>(options, nullptr);
    connect(client.get(), &BackendSocketClient::statusChanged, this, [this](ConnectionStatus status) {
        m_recording.statuses.append(status);
        m_recording.order.append(QStringLiteral("status:") + statusName(status));
    });
    // The event is copied into the list, so tests can examine it long after the signal has
    // returned. This handler is connected before any that a test adds, and Qt calls handlers in
    // that order: a test's own handler finds the event already recorded.
    connect(client.get(), &BackendSocketClient::eventReceived, this, [this](const BackendEvent& event) {
        m_recording.events.append(event);
        m_recording.order.append(QStringLiteral("event:") + json::rawValue(event.type));
    });
    return client;
}

// A status that already holds satisfies the wait. After cutting an online connection, a test must
// therefore wait for offline before it waits for online, or the old connection would count as the
// new one.
bool BackendSocketClientTest::waitForStatus(ConnectionStatus status)
{
    return waitUntil([&] { return m_client->status() == status; }, waitMilliseconds);
}

// Counts the account's heartbeats over all its connections. After one heartbeat on a dropped
// connection, the presence of the next connection is number 2. More than count also passes, so
// tests that need an exact number compare it separately.
bool BackendSocketClientTest::waitForHeartbeats(const QString& accountID, qsizetype count)
{
    return waitUntil(
        [&] { return m_backend.receivedFrames(accountID, QStringLiteral("heartbeat")).size() >= count; },
        waitMilliseconds);
}

// Takes the id of the wanted heartbeat from the backend's record and waits until an event with
// that id has come back. The number counts from 1, so 2 reads index 1; the first wait guarantees
// that this entry exists.
bool BackendSocketClientTest::waitForQuietConnection(qsizetype heartbeats)
{
    if (!waitForHeartbeats(m_pair.creator.id, heartbeats))
        return false;
    const QString heartbeatID = m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat"))
                                    .at(heartbeats - 1)
                                    .value(u"requestID")
                                    .toString();
    // Searches all recorded events and not just the last, because another frame may have come in
    // behind the answer.
    return waitUntil([&] {
        return std::any_of(m_recording.events.cbegin(), m_recording.events.cend(),
                           [&](const BackendEvent& event) { return event.requestID == heartbeatID; });
    });
}

// Checks the back-off as well as the reconnect: the first pending delay must be exactly `delay`
// before the clock moves, so a wrong wait returns false instead of passing unnoticed. The clock
// then starts the attempt, and the handshake itself is waited for in real time.
bool BackendSocketClientTest::advanceToReconnect(std::chrono::milliseconds delay)
{
    if (m_timers->pendingDelays().empty() || m_timers->pendingDelays().front() != delay)
        return false;
    m_timers->advance(delay);
    return waitForStatus(ConnectionStatus::online);
}

// Messages inside a snapshot are left out. After a reconnect the snapshot lists the room's
// messages again, and counting those would look like a second delivery.
QStringList BackendSocketClientTest::receivedMessageIDs() const
{
    QStringList ids;
    for (const BackendEvent& event : m_recording.events)
        if (event.type == BackendEventType::messageReceived)
            ids.append(event.message->id);
    return ids;
}

QStringList BackendSocketClientTest::roomMessageIDs()
{
    QStringList ids;
    const QJsonObject room =
        m_backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), m_pair.roomCode}});
    for (const QJsonValue& message : room.value(u"messages").toArray())
        ids.append(message.toObject().value(u"id").toString());
    return ids;
}

// True only if the backend reports exactly one socket for the burst. Zero, which is also what a
// missing value reads as, means nobody received it; two would mean an older connection is still
// open and would spoil the counts.
bool BackendSocketClientTest::sendBurst(qint64 count, qint64 pauseMs)
{
    return m_backend
               .control(QStringLiteral("burst"),
                        {{"account", m_pair.creator.id}, {"count", count}, {"pauseMs", pauseMs}})
               .json()
               .value(u"sockets")
               .toInt() == 1;
}

void BackendSocketClientTest::firstEventBringsTheConnectionOnline()
{
    QCOMPARE(m_client->status(), ConnectionStatus::unpaired);
    // The code goes in as lower case to tell two things apart: the handshake path must carry it
    // unchanged, while the snapshot carries the backend's own spelling. The connecting status is
    // compared on the next line without a wait, so it has to be reported inside the call.
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode.toLower()));
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::connecting}));
    QVERIFY(waitForStatus(ConnectionStatus::online));

    // The status must turn online before the event that caused it is reported, so whoever handles
    // the snapshot already finds the client online. Only the first three entries are compared,
    // since the answer to the presence may follow at any moment.
    QCOMPARE(m_recording.order.mid(0, 3),
             (QStringList{"status:connecting", "status:online", "event:snapshot"}));
    QCOMPARE(m_recording.events.first().snapshot->roomCode, m_pair.roomCode);

    // The presence goes out at once, before any clock has moved.
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 1));
    const QList<QJsonObject> heartbeats =
        m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat"));
    QCOMPARE(heartbeats.size(), 1);
    // Away is what goes out as long as nobody has called setLocalPresence. The 36 characters on
    // the next line are a UUID with hyphens and without braces.
    QCOMPARE(heartbeats.first().value(u"presence").toString(), QStringLiteral("away"));
    QCOMPARE(heartbeats.first().value(u"requestID").toString().size(), 36);
    QCOMPARE(m_timers->now(), 0ms);

    // The room code is used as stored, and the capabilities travel in the query.
    const QList<QJsonObject> handshakes = m_backend.handshakes();
    QCOMPARE(handshakes.size(), 1);
    QCOMPARE(handshakes.first().value(u"path").toString(),
             QStringLiteral("/api/rooms/%1/socket").arg(m_pair.roomCode.toLower()));
    QCOMPARE(handshakes.first().value(u"query").toString(),
             QStringLiteral(
                 "capabilities=daily-zuv-v1,sticker-collection-v1,sticker-display-v1,play-state-version-v1,"
                 "mood-v1"));
    QCOMPARE(handshakes.first().value(u"status").toInt(), 101);

    // Further events do not report the status again.
    const qsizetype statuses = m_recording.statuses.size();
    // A second event of another kind arrives on a connection that is already online. Even if the
    // heartbeat's answer is what brings the list to two, the number of statuses must stay as it
    // was.
    QVERIFY(m_backend.sendRawFrame(m_pair.creator.id, R"({"type":"balanceChanged"})").status == 200);
    QVERIFY(waitUntil([&] { return m_recording.events.size() >= 2; }));
    QCOMPARE(m_recording.statuses.size(), statuses);
    QCOMPARE(m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat")).size(), 1);
}

void BackendSocketClientTest::heartbeatsFollowTheClock()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 1));

    // One second short of the 45 second interval. The short real wait gives a heartbeat sent too
    // early time to reach the backend; without it the count would be read before such a frame
    // could arrive.
    m_timers->advance(44s);
    QTest::qWait(50);
    QCOMPARE(m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat")).size(), 1);

    // Storing a presence sends nothing by itself. The heartbeat due one second later has to carry
    // the value set here and not the one that held when its wait began.
    m_client->setLocalPresence(PartnerPresence::online);
    m_timers->advance(1s);
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 2));
    QCOMPARE(
        m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat")).last().value(u"presence"),
        QStringLiteral("online"));

    // Each heartbeat is answered before the next one: the connection stays.
    for (qsizetype heartbeats = 2; heartbeats <= 5; ++heartbeats) {
        // The answer must be in before the clock moves on. A step of 45 seconds passes the 20
        // second answer margin, so an answer still on its way would count as missing and the
        // client would give up a working connection.
        QVERIFY(waitForQuietConnection(heartbeats));
        QVERIFY(!m_client->isAwaitingHeartbeatAnswer());
        QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{45s}));
        if (heartbeats < 5)
            m_timers->advance(45s);
    }
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    QCOMPARE(m_backend.handshakes().size(), 1);
}

// The network under an open connection dies without a word (a changed network, a NAT that forgot it): the
// heartbeats still leave, into the kernel's buffer, and nothing comes back. The server answered heartbeats
// before, so the first heartbeat that brings nothing within the margin fails the connection, and the usual
// back-off opens a new one.
void BackendSocketClientTest::aSilentConnectionIsNoticed()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // The presence sent on the first event was answered: this server answers heartbeats.
    QVERIFY(waitForQuietConnection(1));
    QVERIFY(m_client->answersHeartbeats());
    // Only the next heartbeat is pending: the wait for an answer is gone once the answer has come.
    // This is the state against which the two delays further down are compared.
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{45s}));

    // From the last frame on, nothing arrives any more.
    const std::chrono::milliseconds silentSince = m_timers->now();
    QCOMPARE(m_backend.control(QStringLiteral("swallow"), {{"account", m_pair.creator.id}})
                 .json()
                 .value(u"swallowed")
                 .toInt(),
             1);
    // The heartbeat leaves at 45 seconds and starts two waits at once, the 20 seconds for its
    // answer and the 45 seconds to the next heartbeat. The shorter one comes first in the list.
    m_timers->advance(45s);
    QVERIFY(m_client->isAwaitingHeartbeatAnswer());
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{20s, 45s}));
    // Pins the edge of the margin: after 19,999 ms the client is still online, and one millisecond
    // later it is offline. The status is compared without waiting, because the timer runs inside
    // advance.
    m_timers->advance(BackendSocketClient::heartbeatAnswerMargin - 1ms);
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    m_timers->advance(1ms);
    QCOMPARE(m_client->status(), ConnectionStatus::offline);
    QCOMPARE(m_client->reconnectAttempt(), 1);
    // The normal back-off: the shortest wait, since the connection had delivered events.
    QVERIFY(advanceToReconnect(1s));
    const std::chrono::milliseconds untilReconnect = m_timers->now() - silentSince;
    qInfo("silent connection: reconnected %lld s after the last frame",
          qlonglong(untilReconnect.count() / 1000));
    // 45 seconds to the heartbeat, 20 for the missing answer and 1 of back-off make 66. This is
    // the manual clock, so the time the new handshake really takes does not enter into it.
    QCOMPARE(untilReconnect, 66s);
    QCOMPARE(m_backend.handshakes().size(), 2);
    QCOMPARE(m_recording.statuses,
             (QList{ConnectionStatus::connecting, ConnectionStatus::online, ConnectionStatus::offline,
                    ConnectionStatus::connecting, ConnectionStatus::online}));
    // The new connection learns about heartbeats afresh (the swallowed heartbeat never reached the server).
    QVERIFY(waitForQuietConnection(2));
    QVERIFY(m_client->answersHeartbeats());
}

// A server that has never answered a heartbeat on this connection is not held to it: no reconnects and no
// wake-ups beyond the heartbeat itself, however long the connection stays quiet.
void BackendSocketClientTest::aServerThatNeverAnswersHeartbeatsIsLeftAlone()
{
    // Set before connecting, so that even the presence sent on coming online stays unanswered. One
    // answer would be enough for the client to expect the next ones as well.
    QCOMPARE(m_backend.control(QStringLiteral("ignore-heartbeats"), {{"account", m_pair.creator.id}}).status,
             200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 1));
    // Starting point for the last check. The loop runs from 2 to 12, which is 11 intervals with
    // one new delay each; a further timer per heartbeat to watch for the answer would make it 22.
    const std::size_t requested = m_timers->requestedDelays().size();
    for (qsizetype heartbeats = 2; heartbeats <= 12; ++heartbeats) {
        // Each step goes well past the 20 second margin with no answer in. Over the loop that is
        // 495 seconds of silence, and the client must stay online throughout.
        m_timers->advance(45s);
        QVERIFY(waitForHeartbeats(m_pair.creator.id, heartbeats));
        QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{45s}));
    }
    QVERIFY(!m_client->answersHeartbeats());
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::connecting, ConnectionStatus::online}));
    QCOMPARE(m_backend.handshakes().size(), 1);
    // One wake-up per heartbeat, nothing more.
    QCOMPARE(m_timers->requestedDelays().size(), requested + 11);
}

void BackendSocketClientTest::lowPowerModeSlowsTheHeartbeat()
{
    // Set before connecting because the length of a wait is fixed when it is scheduled, and the
    // first one is already pending when the status turns online.
    m_lowPower = true;
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{90s}));
    // The presence sent on coming online is written on the socket's thread; it is in and answered before the
    // clock moves, so every later heartbeat waits for its answer.
    QVERIFY(waitForQuietConnection());

    m_timers->advance(89s);
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{1s}));
    QTest::qWait(50);
    QCOMPARE(m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat")).size(), 1);
    // The flag is read before every wait: the next one is the normal length again.
    m_lowPower = false;
    // The change does not shorten the wait that is already running: its last second still has to
    // pass, and the 45 seconds apply from the heartbeat after that.
    m_timers->advance(1s);
    QVERIFY(waitForQuietConnection(2));
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{45s}));
}

void BackendSocketClientTest::presenceIsSentOnDemandOnlyWhileOnline()
{
    m_client->setLocalPresence(PartnerPresence::online);
    // Called once without any connection and once more while connecting. Neither may be kept for
    // later: the first connection has to carry a single heartbeat, the one sent on coming online,
    // with the presence that was set beforehand.
    m_client->sendCurrentPresence();
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    m_client->sendCurrentPresence();
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 1));

    m_client->setLocalPresence(PartnerPresence::away);
    m_client->sendCurrentPresence();
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 2));
    const QList<QJsonObject> heartbeats =
        m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat"));
    // Exactly two: one on coming online and one on demand. A third would mean that one of the
    // early calls was queued, or that setLocalPresence sends by itself.
    QCOMPARE(heartbeats.size(), 2);
    QCOMPARE(heartbeats.at(0).value(u"presence").toString(), QStringLiteral("online"));
    QCOMPARE(heartbeats.at(1).value(u"presence").toString(), QStringLiteral("away"));
    // Each presence is a request of its own. With a repeated id, waitForQuietConnection could not
    // tell which heartbeat an answer belongs to.
    QVERIFY(heartbeats.at(0).value(u"requestID") != heartbeats.at(1).value(u"requestID"));

    // The backend now holds this computer as away.
    const auto presenceOf = [&](const QString& accountID) {
        // Searched by id because the backend returns a list of accounts. An id that is not found
        // gives a null string, which fails the comparison below instead of passing for a presence.
        for (const QJsonValue& account :
             m_backend.inspect(QStringLiteral("accounts")).value(u"accounts").toArray())
            if (account.toObject().value(u"id").toString() == accountID)
                return account.toObject().value(u"presence").toString();
        return QString();
    };
    QCOMPARE(presenceOf(m_pair.creator.id), QStringLiteral("away"));

    m_client->disconnectSocket();
    // With no connection the call must do nothing. The count stays at 2, after a short real wait
    // in which a frame sent by mistake would have arrived.
    m_client->sendCurrentPresence();
    QTest::qWait(50);
    QCOMPARE(m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("heartbeat")).size(), 2);
}

void BackendSocketClientTest::sendingNeedsAnOpenConnection()
{
    // This kind of action is used for the refused calls only. The last check of the test can then
    // show, by finding no such frame at the backend, that neither attempt was stored and sent once
    // the connection opened.
    const BackendAction early = BackendAction::pullSticker();
    const std::optional<TransportError> refused = m_client->send(early);
    QVERIFY(refused);
    QCOMPARE(refused->code, QNetworkReply::NetworkSessionFailedError);

    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(m_client->send(early).has_value());
    QVERIFY(waitForStatus(ConnectionStatus::online));

    // Starts from a heartbeat action and turns it into a mood change. The presence has to be
    // cleared, or the encoded frame would carry a field that does not belong to this kind of
    // action.
    const BackendAction mood = [] {
        BackendAction action = BackendAction::heartbeat(PartnerPresence::online);
        action.type = BackendActionType::updateMood;
        action.presence.reset();
        action.mood = MoodKind::chill;
        return action;
    }();
    // An empty result only says that the client took the action, not that the backend has it. The
    // wait that follows therefore looks for the event that answers this id.
    QCOMPARE(m_client->send(mood), std::nullopt);
    QVERIFY(waitUntil([&] {
        return std::any_of(m_recording.events.cbegin(), m_recording.events.cend(),
                           [&](const BackendEvent& event) { return event.requestID == mood.id; });
    }));
    const QList<QJsonObject> sent = m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("updateMood"));
    QCOMPARE(sent.size(), 1);
    // Compared as JSON objects, so the order of keys and the spacing do not matter, while any
    // extra, missing or altered field does.
    QCOMPARE(sent.first(), QJsonDocument::fromJson(json::encode(mood)).object());
    // Sending changes nothing about the connection.
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    QVERIFY(m_backend.receivedFrames(m_pair.creator.id, QStringLiteral("pullSticker")).isEmpty());
}

void BackendSocketClientTest::handshakeRefusedWith401Expires()
{
    // Without a count the refusal covers one handshake. That is why the explicit reconnect at the
    // end of the test succeeds with the very same token.
    QCOMPARE(m_backend.control(QStringLiteral("refuse-handshake"), {{"status", 401}}).status, 200);
    const BackendCredentials credentials = m_backend.credentials(m_pair.creator, m_pair.roomCode);
    m_client->connectUsing(credentials);
    QVERIFY(waitForStatus(ConnectionStatus::expired));
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::connecting, ConnectionStatus::expired}));
    QVERIFY(!m_client->shouldReconnect());
    QVERIFY(m_timers->pendingDelays().empty());
    // The credentials stay stored after a 401. The reconnect further down depends on it: once a
    // session is forgotten, reconnectNow has nothing to connect with.
    QCOMPARE(m_client->credentials(), std::optional(credentials));

    // Nothing tries again on its own ...
    m_timers->advance(10min);
    QTest::qWait(50);
    QCOMPARE(m_backend.handshakes().size(), 1);
    QCOMPARE(m_backend.handshakes().first().value(u"status").toInt(), 401);
    QCOMPARE(m_client->status(), ConnectionStatus::expired);

    // ... but an explicit reconnect uses the old token again.
    m_client->reconnectNow();
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QCOMPARE(m_backend.handshakes().size(), 2);
}

void BackendSocketClientTest::expiredTokenEndsTheSessionOnReconnect()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // The token is examined at the handshake, so the open connection has to be dropped before the
    // expiry is noticed. The drop itself is an ordinary failure with a wait of one second; it is
    // the new attempt that meets the 401.
    QCOMPARE(m_backend.control(QStringLiteral("expire-token"), {{"account", m_pair.creator.id}}).status, 200);
    m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}});
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    m_timers->advance(1s);
    QVERIFY(waitForStatus(ConnectionStatus::expired));
    QVERIFY(m_timers->pendingDelays().empty());
    QCOMPARE(m_backend.handshakes().last().value(u"status").toInt(), 401);
    m_timers->advance(10min);
    QTest::qWait(50);
    // The first handshake and the refused one. Ten minutes are far beyond the longest back-off, so
    // a retry that was still scheduled would have appeared as a third.
    QCOMPARE(m_backend.handshakes().size(), 2);
}

void BackendSocketClientTest::otherHandshakeRefusalsBackOff()
{
    QCOMPARE(m_backend.control(QStringLiteral("refuse-handshake"), {{"status", 503}}).status, 200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QVERIFY(m_client->shouldReconnect());
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{1s}));
    QVERIFY(advanceToReconnect(1s));
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::connecting, ConnectionStatus::offline,
                                          ConnectionStatus::connecting, ConnectionStatus::online}));
}

void BackendSocketClientTest::aRoomRefusedAsMissingIsSaid_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("missing");
    QTest::newRow("not found") << 404 << true;
    QTest::newRow("forbidden") << 403 << true;
    QTest::newRow("server error") << 500 << false;
}

void BackendSocketClientTest::aRoomRefusedAsMissingIsSaid()
{
    QFETCH(int, status);
    QFETCH(bool, missing);
    // Taken from the client's own constant, so the test keeps its meaning if the number changes.
    // The backend refuses exactly as many handshakes, and the one after them is accepted.
    const int refusals = BackendSocketClient::roomMissingRefusals;
    QCOMPARE(m_backend
                 .control(QStringLiteral("refuse-handshake"),
                          {{"account", m_pair.creator.id}, {"status", status}, {"count", refusals}})
                 .status,
             200);
    QSignalSpy said(m_client.get(), &BackendSocketClient::roomMissingChanged);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    // The first refusal is already in when the loop starts, so it adds refusals - 1 more. The
    // check at its top shows that the room is not called missing before the full number is
    // reached.
    for (int refused = 1; refused < refusals; ++refused) {
        QVERIFY(!m_client->isRoomMissing());
        QCOMPARE(m_timers->pendingDelays().size(), 1u);
        // Advancing puts the client back to connecting before it returns, so the wait for offline
        // that follows is met by the new refusal and not by the one before.
        m_timers->advance(m_timers->pendingDelays().front());
        QVERIFY(waitForStatus(ConnectionStatus::offline));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_backend.handshakes().size(), refusals, waitMilliseconds);

    // Said once, and asked after again at the longest wait only; a server at fault answers again one day.
    QCOMPARE(m_client->isRoomMissing(), missing);
    QCOMPARE(said.size(), missing ? 1 : 0);
    // A missing room goes straight to the longest base delay, while a server error stays on its
    // normal step. The step counts from 0: with three refusals it would be step 2, which is 4
    // seconds.
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{
                                            missing ? BackendSocketClient::maxReconnectBaseDelay
                                                    : BackendSocketClient::reconnectDelay(refusals - 1, 0)}));
    QVERIFY(m_client->shouldReconnect());
    QVERIFY(advanceToReconnect(m_timers->pendingDelays().front()));
    QVERIFY(!m_client->isRoomMissing());
    // The signal is given twice for a missing room, once when it is found missing and once when
    // the connection opens again. A server error gives it at neither point.
    QCOMPARE(said.size(), missing ? 2 : 0);
}

void BackendSocketClientTest::undecodableFrameDropsTheConnection_data()
{
    QTest::addColumn<QByteArray>("frame");
    // A value the client does not know inside a known event ends the connection, whereas an event
    // type it does not know is let through, as unknownEventTypeKeepsTheConnection shows.
    QTest::newRow("unknown presence") << QByteArray(R"({"type":"pong","accountID":"x","presence":"busy"})");
    QTest::newRow("not JSON") << QByteArray("{nope");
    QTest::newRow("no type") << QByteArray(R"({"requestID":"R"})");
    QTest::newRow("wrong JSON type") << QByteArray(R"({"type":"sendAck","requestID":7})");
    QTest::newRow("not an object") << QByteArray(R"(["type","pong"])");
    QTest::newRow("bad date") << QByteArray(R"({"type":"messagesRead","readAt":"yesterday"})");
    // Qt itself closes the connection (1007) on a text frame that is not UTF-8.
    QTest::newRow("text frame not UTF-8") << QByteArray("{\"type\":\"pong\",\"error\":\"\xff\xfe\"}");
}

void BackendSocketClientTest::undecodableFrameDropsTheConnection()
{
    QFETCH(QByteArray, frame);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    // Counted after the connection has gone quiet. The backend sends nothing more unasked, so any
    // growth from here on would be the bad frame reaching the receiver.
    const qsizetype events = m_recording.events.size();

    QCOMPARE(m_backend.sendRawFrame(m_pair.creator.id, frame).status, 200);
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QCOMPARE(m_recording.events.size(), events);
    // The client hung up on the server.
    QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 0; }));

    // Snapshots are counted because each connection begins with one. Going from 1 to 2 shows that
    // the new connection brought the room's state again, which the status alone would not tell.
    const auto snapshots = [&] {
        return std::count_if(
            m_recording.events.cbegin(), m_recording.events.cend(),
            [](const BackendEvent& event) { return event.type == BackendEventType::snapshot; });
    };
    QCOMPARE(snapshots(), 1);
    QVERIFY(advanceToReconnect(1s));
    QCOMPARE(snapshots(), 2);
    QCOMPARE(m_backend.handshakes().size(), 2);
}

void BackendSocketClientTest::unknownEventTypeKeepsTheConnection()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // The answer to the presence sent on coming online is in first; otherwise it may come after the frame.
    QVERIFY(waitForQuietConnection());
    // The frame still reaches the receiver, marked as unknown, with the extra field ignored. A
    // backend that adds an event type thus does not cut off clients that have never heard of it.
    QCOMPARE(m_backend.sendRawFrame(m_pair.creator.id, R"({"type":"confetti","extra":{"a":1}})").status, 200);
    QVERIFY(waitUntil([&] { return m_recording.events.last().type == BackendEventType::unknown; }));
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    QCOMPARE(m_backend.openConnections(m_pair.creator.id), 1);
}

void BackendSocketClientTest::binaryFrameIsAccepted()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    const QByteArray frame = compact({{"type", "stickerDisplayUpdated"}, {"requestID", "BINARY-1"}});
    // The last argument asks for a binary frame. The same JSON must be decoded as it would be from
    // a text frame, down to its type and request id.
    QCOMPARE(m_backend.sendRawFrame(m_pair.creator.id, frame, true).status, 200);
    QVERIFY(waitUntil([&] { return m_recording.events.last().requestID == QStringLiteral("BINARY-1"); }));
    QCOMPARE(m_recording.events.last().type, BackendEventType::stickerDisplayUpdated);
    QCOMPARE(m_client->status(), ConnectionStatus::online);
}

void BackendSocketClientTest::droppedConnectionReconnects_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("connection cut") << QStringLiteral("abort");
    QTest::newRow("closed by the server") << QStringLiteral("close");
}

void BackendSocketClientTest::droppedConnectionReconnects()
{
    QFETCH(QString, mode);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // The first connection's presence is in before it is dropped, so the second heartbeat is the new one's.
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 1));
    // A count of 1 proves that there was an open socket to drop. Without this check, a connection
    // that had already ended for another reason would pass as the effect of the chosen mode.
    QCOMPARE(m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}, {"mode", mode}})
                 .json()
                 .value(u"dropped")
                 .toInt(),
             1);
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QVERIFY(advanceToReconnect(1s));
    QCOMPARE(m_backend.openConnections(m_pair.creator.id), 1);
    // The new connection sends its presence and keeps its own heartbeat.
    QVERIFY(waitForHeartbeats(m_pair.creator.id, 2));
    // A single delay: the heartbeat of the dropped connection must not go on beside that of the
    // new one.
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{45s}));
}

void BackendSocketClientTest::actionResentAfterAReconnectTakesEffectOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("message") << QStringLiteral("send");
    QTest::newRow("custom definition, paid with credits") << QStringLiteral("createTemplate");
}

void BackendSocketClientTest::actionResentAfterAReconnectTakesEffectOnce()
{
    QFETCH(QString, kind);
    // One constant action serves both sends, so its id is the same each time. That id is how the
    // backend recognises the repeat; for a message it is stored as idempotencyKey, which the final
    // count looks up.
    const BackendAction action =
        kind == u"send" ? BackendAction::send(QStringLiteral("builtin-cozy"))
                        : BackendAction::createTemplate(QStringLiteral("ping pong"), QStringLiteral("🏓"));
    const auto room = [&] {
        return m_backend.inspect(QStringLiteral("room"),
                                 QUrlQuery{{QStringLiteral("code"), m_pair.roomCode},
                                           {QStringLiteral("viewer"), m_pair.creator.id}});
    };
    // Gives -1 for a member who is not in the room or has no credits entry. The check on the
    // starting balance then fails, instead of taking a missing value for a balance of 0.
    const auto creditsOf = [](const QJsonObject& snapshot, const QString& accountID) {
        for (const QJsonValue& member : snapshot.value(u"members").toArray())
            if (member.toObject().value(u"id").toString() == accountID)
                return member.toObject().value(u"credits").toInteger(-1);
        return qint64(-1);
    };
    const auto count = [](const QJsonObject& snapshot, QStringView list, QStringView key,
                          const QString& value) {
        const QJsonArray items = snapshot.value(list).toArray();
        return std::count_if(items.cbegin(), items.cend(), [&](const QJsonValue& item) {
            return item.toObject().value(key).toString() == value;
        });
    };
    // All events carrying the action's id, in the order received and over both connections. An
    // answer that slipped through before the drop would therefore be noticed too.
    const auto answers = [&] {
        QList<BackendEvent> found;
        for (const BackendEvent& event : m_recording.events)
            if (event.requestID == action.id)
                found.append(event);
        return found;
    };
    // Read before the action is first sent, as the reference for both branches: a message leaves
    // the balance alone, a definition lowers it by 2 once.
    const qint64 creditsBefore = creditsOf(room(), m_pair.creator.id);
    QVERIFY(creditsBefore > 0);

    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());

    // The action arrives and takes effect, but its answer is lost with the connection.
    QCOMPARE(m_backend.control(QStringLiteral("hold-acks"), {{"account", m_pair.creator.id}, {"type", kind}})
                 .status,
             200);
    QCOMPARE(m_client->send(action), std::nullopt);
    // The drop has to wait until the backend has the frame. Dropped sooner, the action might be
    // lost on the way, only the second send would take effect, and the test would prove nothing
    // about repeats.
    QVERIFY(waitUntil([&] { return m_backend.receivedFrames(m_pair.creator.id, kind).size() == 1; }));
    QCOMPARE(m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}}).status, 200);
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QVERIFY(advanceToReconnect(1s));
    QVERIFY(answers().isEmpty());

    // The caller still holds the unanswered action and sends it again, unchanged, on the new connection.
    QCOMPARE(m_client->send(action), std::nullopt);
    QVERIFY(waitUntil([&] { return m_backend.receivedFrames(m_pair.creator.id, kind).size() == 2; }));
    const QList<QJsonObject> frames = m_backend.receivedFrames(m_pair.creator.id, kind);
    QCOMPARE(frames.at(0), frames.at(1));
    QCOMPARE(frames.at(1), QJsonDocument::fromJson(json::encode(action)).object());

    // Both answers (the one held from the lost connection and the resend's) are one and the same.
    QCOMPARE(m_backend.control(QStringLiteral("release-acks"), {{"account", m_pair.creator.id}}).status, 200);
    QVERIFY(waitUntil([&] { return answers().size() == 2; }));
    // Whole events are compared. The repeat must therefore return the same result as the first,
    // the same message for instance, and not merely another success with the same request id.
    QCOMPARE(answers().at(0), answers().at(1));
    QCOMPARE(m_client->status(), ConnectionStatus::online);

    // And the room holds what one action makes: one message, or one definition paid for once.
    const QJsonObject after = room();
    if (kind == u"send") {
        QCOMPARE(answers().first().type, BackendEventType::sendAck);
        QVERIFY(answers().first().message);
        QCOMPARE(count(after, u"messages", u"idempotencyKey", action.id), 1);
        QCOMPARE(creditsOf(after, m_pair.creator.id), creditsBefore);
    } else {
        QCOMPARE(answers().first().type, BackendEventType::templateCreated);
        QVERIFY(answers().first().definition);
        QCOMPARE(count(after, u"definitions", u"text", QStringLiteral("ping pong")), 1);
        // The backend charges 2 credits for a definition: charged twice would be 4.
        QCOMPARE(creditsOf(after, m_pair.creator.id), creditsBefore - 2);
        QVERIFY(answers().first().member);
        QCOMPARE(answers().first().member->credits, creditsBefore - 2);
    }
}

void BackendSocketClientTest::backOffGrowsUntilAnEventArrives()
{
    // Replaces the client from init before that one has connected, so it leaves neither pending
    // delays nor recorded statuses behind. The random source at its upper end gives the longest
    // wait on each step.
    m_client = makeClient(1.0);
    const int refusals = 8;
    QCOMPARE(
        m_backend.control(QStringLiteral("refuse-handshake"), {{"status", 500}, {"count", refusals}}).status,
        200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));

    // Full jitter: 1.2 times 1, 2, 4, 8, 16, 32, 60, 60 seconds.
    const std::vector<std::chrono::milliseconds> expected{1200ms,  2400ms,  4800ms, 9600ms,
                                                          19200ms, 38400ms, 72s,    72s};
    // Doubling would give 64 seconds at the seventh failure; it is capped at 60 first and then
    // multiplied by 1.2, hence 72 seconds twice. The check for connecting at the end of each round
    // makes sure the next wait for offline sees a new failure.
    for (int failure = 0; failure < refusals; ++failure) {
        QVERIFY(waitForStatus(ConnectionStatus::offline));
        const std::vector<std::chrono::milliseconds> pending = m_timers->pendingDelays();
        QCOMPARE(pending.size(), 1u);
        QCOMPARE(pending.front(), expected[failure]);
        m_timers->advance(pending.front());
        QCOMPARE(m_client->status(), ConnectionStatus::connecting);
    }
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QCOMPARE(m_client->reconnectAttempt(), 0);

    // One decoded event reset the back-off: the next failure waits about a second again.
    m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}});
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{1200ms}));
}

void BackendSocketClientTest::heldBackOffGrowsAcrossConnections()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // While held, an event that arrives no longer sets the attempt counter back. The counter is
    // still 0 at this point, so the first drop waits the usual second and the growth starts from
    // there.
    m_client->setBackOffHeld(true);
    QVERIFY(m_client->isBackOffHeld());
    // Returns a bool because QVERIFY leaves with a plain return and cannot be used in a function
    // that gives a value. The caller names the delay at which a round failed. If nothing was
    // dropped, the result is false at once.
    const auto dropAndReconnectAfter = [&](std::chrono::milliseconds delay) {
        if (!m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}})
                 .json()
                 .value(u"dropped")
                 .toInt())
            return false;
        return waitForStatus(ConnectionStatus::offline) && advanceToReconnect(delay);
    };
    // Every connection comes online with its snapshot, and still the next wait is twice as long.
    for (const std::chrono::milliseconds delay :
         {1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 32000ms, 60000ms, 60000ms})
        QVERIFY2(dropAndReconnectAfter(delay), qPrintable(QString::number(delay.count())));
    // The counter stops at a maximum, just as the delay does. Eight failures in a row end on that
    // value, and the last two waits are both 60 seconds.
    QCOMPARE(m_client->reconnectAttempt(), BackendSocketClient::maxReconnectAttempt);

    // Released while online: this connection stayed up, so the next failure waits the shortest time again.
    m_client->setBackOffHeld(false);
    QCOMPARE(m_client->reconnectAttempt(), 0);
    // Done twice on purpose. The first drop only shows that releasing the hold cleared the
    // counter; the second shows that events clear it again on each new connection.
    QVERIFY(dropAndReconnectAfter(1s));
    QVERIFY(dropAndReconnectAfter(1s));
}

void BackendSocketClientTest::reconnectNowTwiceLeavesOneSocket()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // Two calls with no turn of the event loop in between, so the second one replaces a connection
    // that is still being opened. An attempt left behind there would later open as a second
    // socket.
    m_client->reconnectNow();
    m_client->reconnectNow();
    QCOMPARE(m_client->status(), ConnectionStatus::connecting);
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // The client can be online before the backend has noticed the end of the older sockets, so the
    // count is waited for. The pause after it gives a late second connection time to show up.
    QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 1; }));
    QTest::qWait(100);
    QCOMPARE(m_backend.openConnections(m_pair.creator.id), 1);
    // One receive path: a frame reaches the client once.
    QVERIFY(waitForQuietConnection(2));
    // Taken once the connection is quiet, so exactly one more event is expected. The pause before
    // the comparison lets a second copy arrive if two sockets were feeding the client.
    const qsizetype events = m_recording.events.size();
    QCOMPARE(m_backend.sendRawFrame(m_pair.creator.id, R"({"type":"balanceChanged"})")
                 .json()
                 .value(u"sent")
                 .toInt(),
             1);
    QVERIFY(waitUntil([&] { return m_recording.events.size() > events; }));
    QTest::qWait(50);
    QCOMPARE(m_recording.events.size(), events + 1);
    // One heartbeat loop.
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{45s}));
}

void BackendSocketClientTest::disconnectStopsReconnecting()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    m_client->disconnectSocket();
    // The offline status must be reported inside the call. A caller can rely on it at once, even
    // though the server learns of the close later, which the wait below allows for.
    QCOMPARE(m_recording.statuses.last(), ConnectionStatus::offline);
    QVERIFY(!m_client->shouldReconnect());
    QVERIFY(m_timers->pendingDelays().empty());
    QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 0; }));

    const qsizetype statuses = m_recording.statuses.size();
    m_timers->advance(10min);
    QTest::qWait(50);
    QCOMPARE(m_recording.statuses.size(), statuses);
    QCOMPARE(m_backend.handshakes().size(), 1);
    QVERIFY(m_client->send(BackendAction::pullSticker()).has_value());
}

void BackendSocketClientTest::forgettingTheSessionReportsUnpaired()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    // Emptied so that the comparison covers only what forgetSession reports. The open connection
    // ends first, which gives offline, and then the missing session gives unpaired.
    m_recording = {};
    m_client->forgetSession();
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::offline, ConnectionStatus::unpaired}));
    QCOMPARE(m_client->credentials(), std::nullopt);
    // With nothing left to forget, the second call must report nothing, so the number of statuses
    // stays at 2.
    m_client->forgetSession();
    QCOMPARE(m_recording.statuses.size(), 2);
    // Without credentials there is nothing to reconnect to.
    m_client->reconnectNow();
    QCOMPARE(m_client->status(), ConnectionStatus::unpaired);
    QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 0; }));
}

void BackendSocketClientTest::credentialsWithoutARoomForgetTheSession()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    m_recording = {};
    // The account's token is still good, but without a room there is nothing to connect to. The
    // call is expected to do the same as forgetSession, with the same two statuses in the same
    // order.
    m_client->connectUsing(m_backend.credentials(m_pair.creator, std::nullopt));
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::offline, ConnectionStatus::unpaired}));
    QCOMPARE(m_client->credentials(), std::nullopt);
    QVERIFY(!m_client->shouldReconnect());
}

void BackendSocketClientTest::unusableServerGoesOfflineWithoutRetry()
{
    BackendCredentials credentials = m_backend.credentials(m_pair.creator, m_pair.roomCode);
    // An ftp address cannot become a room socket, so the attempt ends before any connection is
    // made: connecting is never reported and no retry is scheduled. The port is the backend's own,
    // so a handshake tried all the same would be recorded there.
    credentials.serverURL = QUrl(QStringLiteral("ftp://127.0.0.1:%1").arg(m_backend.port()));
    m_client->connectUsing(credentials);
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::offline}));
    QVERIFY(m_timers->pendingDelays().empty());
    QTest::qWait(50);
    QVERIFY(m_backend.handshakes().isEmpty());
}

void BackendSocketClientTest::openSocketWithoutEventsStaysConnecting()
{
    // A plain WebSocket server that completes the handshake and then says nothing. The test
    // backend cannot play this part, since it sends a snapshot as soon as a connection opens.
    QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QWebSocket*> accepted;
    QStringList received;
    connect(&silent, &QWebSocketServer::newConnection, this, [&] {
        QWebSocket* socket = silent.nextPendingConnection();
        accepted.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [&](const QString& text) { received.append(text); });
    });
    BackendCredentials credentials = m_backend.credentials(m_pair.creator, QStringLiteral("ROOM2345"));
    credentials.serverURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    m_client->connectUsing(credentials);
    QVERIFY(waitUntil([&] { return !accepted.isEmpty(); }));
    // The server may have accepted the connection before the client has read the answer. If the
    // clock moved before that, the 44 seconds would run past the 30 second handshake deadline and
    // the client would go offline.
    QTest::qWait(50);
    // Open, but no event yet: still connecting, past the handshake deadline too.
    m_timers->advance(44s);
    QCOMPARE(m_client->status(), ConnectionStatus::connecting);
    QVERIFY(received.isEmpty());
    // 45 seconds after opening. The heartbeat interval runs from the opened socket and not from
    // the first event, so a heartbeat goes out although the client never came online.
    m_timers->advance(1s);
    QVERIFY(waitUntil([&] { return received.size() == 1; }));
    const BackendAction heartbeat = json::decode<BackendAction>(received.first().toUtf8()).value();
    QCOMPARE(heartbeat.type, BackendActionType::heartbeat);
    QCOMPARE(heartbeat.presence, std::optional(PartnerPresence::away));
    QCOMPARE(m_client->status(), ConnectionStatus::connecting);
    QCOMPARE(m_recording.statuses, (QList{ConnectionStatus::connecting}));
    // Pending sockets belong to the server as its children. Deleting them here takes them out of
    // it before it is destroyed at the end of the function; if a check fails earlier, the server
    // deletes them itself.
    qDeleteAll(accepted);
}

void BackendSocketClientTest::handshakeThatNeverCompletesTimesOut()
{
    // Accepts the TCP connection and never answers the HTTP request, so only the client's own
    // deadline can end the attempt.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
    BackendCredentials credentials = m_backend.credentials(m_pair.creator, QStringLiteral("ROOM2345"));
    credentials.serverURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mute.serverPort()));
    m_client->connectUsing(credentials);
    QVERIFY(waitUntil([&] { return mute.hasPendingConnections(); }));
    // The deadline is 30 seconds: still connecting at 29, offline at 30. It counts as an ordinary
    // failure, so the first back-off of one second follows.
    m_timers->advance(29s);
    QCOMPARE(m_client->status(), ConnectionStatus::connecting);
    m_timers->advance(1s);
    QCOMPARE(m_client->status(), ConnectionStatus::offline);
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{1s}));
}

void BackendSocketClientTest::goneClientRunsNothing()
{
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}});
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QVERIFY(!m_timers->pendingDelays().empty());
    // Destroyed in the middle of a back-off, with the reconnect still pending. The client has to
    // withdraw that delay, or the advance below would call into an object that no longer exists.
    m_client.reset();
    QVERIFY(m_timers->pendingDelays().empty());
    m_timers->advance(10min);
    QTest::qWait(50);
    QCOMPARE(m_backend.handshakes().size(), 1);
}

void BackendSocketClientTest::handshakeRedirectIsNotFollowed()
{
    // Another origin on this machine, watching for anyone who comes (with the token, say).
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress::LocalHost, 0));
    // Given a location, the backend answers the handshake with a redirect, checked below as status
    // 307, that points at the other listener. It applies to one handshake, so the attempt after
    // the back-off opens normally.
    QCOMPARE(m_backend
                 .control(QStringLiteral("refuse-handshake"),
                          {{"location", QStringLiteral("ws://127.0.0.1:%1/api/rooms/%2/socket")
                                            .arg(elsewhere.serverPort())
                                            .arg(m_pair.roomCode)}})
                 .status,
             200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QVERIFY(m_client->shouldReconnect());
    QCOMPARE(m_backend.handshakes().first().value(u"status").toInt(), 307);
    // The real wait runs the event loop, which the listener needs in order to notice a connection.
    // Without it the following check would hold even if the redirect had been followed.
    QTest::qWait(50);
    QVERIFY(!elsewhere.hasPendingConnections());
    // The back-off goes on as after any refused handshake, to the configured server only.
    QVERIFY(advanceToReconnect(1s));
    QVERIFY(!elsewhere.hasPendingConnections());
}

void BackendSocketClientTest::largeMessageWithinTheBoundArrives_data()
{
    QTest::addColumn<bool>("oneFrame");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<qint64>("bytes");
    // Far more than one read of the connection: put together across many of them.
    QTest::newRow("a snapshot, one frame") << true << true << qint64(3 * 1024 * 1024);
    QTest::newRow("a snapshot, fragmented") << false << true << qint64(3 * 1024 * 1024);
    // Asks for exactly the permitted size. Together with the row for maxEventBytes + 1024 in the
    // next test, it brackets the limit from both sides.
    QTest::newRow("an event at its bound") << true << false << maxEventBytes;
}

void BackendSocketClientTest::largeMessageWithinTheBoundArrives()
{
    QFETCH(bool, oneFrame);
    QFETCH(bool, snapshot);
    QFETCH(qint64, bytes);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    const qsizetype events = m_recording.events.size();
    QCOMPARE(m_backend
                 .control(QStringLiteral("send-large"), {{"account", m_pair.creator.id},
                                                         {"bytes", bytes},
                                                         {"oneFrame", oneFrame ? 1 : 0},
                                                         {"snapshot", snapshot ? 1 : 0}})
                 .status,
             200);
    QVERIFY(waitUntil([&] { return m_recording.events.size() > events; }));
    // Refers to an element of the list and is valid only until another event is appended. No event
    // loop runs between here and the last use of message.
    const BackendEvent& received = m_recording.events.last();
    const RorazodovMessage& message = snapshot ? received.snapshot->messages.last() : *received.message;
    // The 4096 bytes allow for the JSON around the text. For the snapshot of 3,145,728 bytes the
    // text must be longer than 3,141,632 characters, so a message cut short in the middle would
    // fail.
    QVERIFY(message.text.size() > bytes - 4096);
    QCOMPARE(m_client->status(), ConnectionStatus::online);
}

void BackendSocketClientTest::messageAboveTheBoundDropsTheConnection_data()
{
    QTest::addColumn<bool>("oneFrame");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<qint64>("bytes");
    // Snapshots and single events have different limits, so each is exceeded by 1024 bytes in a
    // row of its own, and the snapshot both in one frame and in fragments, where the total is only
    // known as the parts add up.
    QTest::newRow("a snapshot above the bound, one frame") << true << true << maxIncomingMessageBytes + 1024;
    QTest::newRow("a snapshot above the bound, fragmented")
        << false << true << maxIncomingMessageBytes + 1024;
    // A 50 MB phrase would otherwise be stored, and written with every later event.
    QTest::newRow("an event above its bound") << true << false << maxEventBytes + 1024;
    QTest::newRow("an event far above its bound") << false << false << qint64(50 * 1000 * 1000);
}

void BackendSocketClientTest::messageAboveTheBoundDropsTheConnection()
{
    QFETCH(bool, oneFrame);
    QFETCH(bool, snapshot);
    QFETCH(qint64, bytes);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    const qsizetype events = m_recording.events.size();
    QCOMPARE(m_backend
                 .control(QStringLiteral("send-large"), {{"account", m_pair.creator.id},
                                                         {"bytes", bytes},
                                                         {"oneFrame", oneFrame ? 1 : 0},
                                                         {"snapshot", snapshot ? 1 : 0}})
                 .status,
             200);
    // Longer than the usual wait, because a message of up to 50 million bytes may have to be
    // produced and carried some way before the limit ends it.
    QVERIFY(waitUntil([&] { return m_client->status() == ConnectionStatus::offline; }, 30000));
    QCOMPARE(m_recording.events.size(), events);
    QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 0; }));
    // A failed connection like any other: back after the back-off.
    QVERIFY(advanceToReconnect(1s));
}

void BackendSocketClientTest::unreadableSnapshotIsReportedOnceWhenItRepeats()
{
    QSignalSpy unreadable(m_client.get(), &BackendSocketClient::snapshotUnreadable);
    // Without a count, snapshots stay unreadable until the backend is told otherwise, which
    // happens further down with a count of 0. The three connections in between therefore all fail
    // in the same way.
    QCOMPARE(m_backend.control(QStringLiteral("unreadable-snapshots")).status, 200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    // Once could be a fluke.
    QCOMPARE(unreadable.size(), 0);
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{1s}));
    m_timers->advance(1s);
    // Both conditions are needed: offline on its own does not tell which attempt failed, and the
    // second handshake on its own may still be waiting for its snapshot.
    QVERIFY(waitUntil([&] {
        return m_backend.handshakes().size() == 2 && m_client->status() == ConnectionStatus::offline;
    }));
    QCOMPARE(unreadable.size(), 1);
    QVERIFY2(unreadable.first().first().toString().contains(QLatin1String("mythic")),
             qPrintable(unreadable.first().first().toString()));
    // Still trying, on the usual back-off, and not saying it again.
    m_timers->advance(2s);
    QVERIFY(waitUntil([&] {
        return m_backend.handshakes().size() == 3 && m_client->status() == ConnectionStatus::offline;
    }));
    QCOMPARE(unreadable.size(), 1);
    // The third failure in a row: 1, 2 and then 4 seconds. An unreadable snapshot is a frame that
    // arrived but no decoded event, so it does not reset the back-off.
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{4s}));

    // The server sends what this client reads: online; a later streak is reported afresh.
    QCOMPARE(m_backend.control(QStringLiteral("unreadable-snapshots"), {{"count", 0}}).status, 200);
    QVERIFY(advanceToReconnect(4s));
    // Two more unreadable snapshots, just enough for one new streak. The readable one before them
    // has ended the first streak and reset the back-off, so the retry below comes after one
    // second.
    QCOMPARE(m_backend.control(QStringLiteral("unreadable-snapshots"), {{"count", 2}}).status, 200);
    m_client->reconnectNow();
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    m_timers->advance(1s);
    QVERIFY(waitUntil([&] { return unreadable.size() == 2; }));
}

void BackendSocketClientTest::readableSnapshotBetweenTwoUnreadableOnesIsNoStreak()
{
    QSignalSpy unreadable(m_client.get(), &BackendSocketClient::snapshotUnreadable);
    // Only the first snapshot is unreadable. The reconnect after one second reads the room and
    // ends any streak before it can reach two.
    QCOMPARE(m_backend.control(QStringLiteral("unreadable-snapshots"), {{"count", 1}}).status, 200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QVERIFY(advanceToReconnect(1s));

    // Unreadable again, but the room was read in between: two failures, not two in a row.
    QCOMPARE(m_backend.control(QStringLiteral("unreadable-snapshots"), {{"count", 1}}).status, 200);
    QCOMPARE(m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}}).status, 200);
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{1s}));
    m_timers->advance(1s);
    QVERIFY(waitUntil([&] {
        return m_backend.handshakes().size() == 3 && m_client->status() == ConnectionStatus::offline;
    }));
    // The drop was failure one with its wait of 1 second, and the unreadable snapshot is failure
    // two, so 2 seconds follow. The two counts are separate: this failure adds to the back-off but
    // is only the first of its streak.
    QCOMPARE(unreadable.size(), 0);
    // The failure still counts for the back-off.
    QCOMPARE(m_timers->pendingDelays(), (std::vector<std::chrono::milliseconds>{2s}));
    QVERIFY(advanceToReconnect(2s));
    QCOMPARE(unreadable.size(), 0);
}

// A burst is handled a slice at a time, and whatever else came due meanwhile (a timer here: a frame of an
// animation, a heartbeat) runs before the next slice, so nothing timed waits more than one slice.
void BackendSocketClientTest::timersRunBetweenTwoSlicesOfABurst()
{
    // Each event costs the receiver this much, so a slice holds a known most of them.
    constexpr std::chrono::milliseconds eventCost{3};
    // The extra one stands for an event that starts just inside the budget and runs beyond it.
    // With a budget of 8 ms, for example, events would start at 0, 3 and 6 ms: 8 / 3 is 2, plus 1
    // makes 3.
    constexpr qsizetype mostPerSlice = BackendSocketClient::frameHandlingBudget / eventCost + 1;
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());

    // "event" or "tick", in the order they ran.
    QList<bool> ticks;
    connect(m_client.get(), &BackendSocketClient::eventReceived, this, [&](const BackendEvent& event) {
        if (event.type != BackendEventType::messageReceived)
            return;
        // False stands for an event and true for a tick of the timer below. Both are appended on
        // this thread, so the list is the exact order in which they ran.
        ticks.append(false);
        QElapsedTimer busy;
        // Keeps this thread occupied without entering its event loop. The timer cannot tick inside
        // an event; its only chance is when the client gives control back between two slices.
        busy.start();
        while (busy.nsecsElapsed() < std::chrono::nanoseconds(eventCost).count()) {
        }
    });
    QTimer timed;
    // With a period of 1 ms the timer is due again after every 3 ms event, so a tick is waiting
    // whenever a slice ends. A slower timer would lengthen the runs for reasons that have nothing
    // to do with the client.
    timed.setTimerType(Qt::PreciseTimer);
    connect(&timed, &QTimer::timeout, this, [&] { ticks.append(true); });
    timed.start(1);
    const qint64 burst = 200;
    QVERIFY(sendBurst(burst));
    QVERIFY(waitUntil([&] { return receivedMessageIDs().size() == burst; }, 30000));
    timed.stop();

    // Finds the longest row of events with no tick in between. For event, event, tick, event,
    // event, event the counter goes 1, 2, 0, 1, 2, 3, and the result is 3.
    qsizetype longestRun = 0;
    qsizetype run = 0;
    for (const bool tick : std::as_const(ticks)) {
        run = tick ? 0 : run + 1;
        longestRun = std::max(longestRun, run);
    }
    QVERIFY2(longestRun <= mostPerSlice,
             qPrintable(QStringLiteral("%1 events ran without the timer, one slice holds %2 at most")
                            .arg(longestRun)
                            .arg(mostPerSlice)));
}

void BackendSocketClientTest::framesKeepTheirOrderAcrossHandOffs_data()
{
    QTest::addColumn<int>("bursts");
    QTest::addColumn<qint64>("perBurst");
    // Thousands of frames in the kernel's buffer at once, read on the socket's thread while the client's
    // thread takes them over in batches.
    QTest::newRow("one burst") << 1 << qint64(5000);
    // Each burst is sent once the previous one has begun to arrive: it cannot be in the same hand-off.
    QTest::newRow("bursts while the last is handled") << 4 << qint64(1500);
}

void BackendSocketClientTest::framesKeepTheirOrderAcrossHandOffs()
{
    QFETCH(int, bursts);
    QFETCH(qint64, perBurst);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    for (int burst = 0; burst < bursts; ++burst) {
        // Counted before the burst is sent. The loop goes on as soon as one message of it has
        // arrived, so the next burst is sent while earlier frames may still be read or handled.
        const qsizetype received = receivedMessageIDs().size();
        QVERIFY(sendBurst(perBurst));
        QVERIFY(waitUntil([&] { return receivedMessageIDs().size() > received; }));
    }
    const qsizetype expected = bursts * perBurst;
    QVERIFY(waitUntil([&] { return receivedMessageIDs().size() >= expected; }, 60000));
    // Time for a doubled frame to appear. The comparison takes only the last `expected` ids of the
    // room, since it may hold older messages; one frame too many, missing or out of place makes
    // the two lists differ.
    QTest::qWait(50);
    // Every frame once, in the order the server sent them.
    QCOMPARE(receivedMessageIDs(), roomMessageIDs().mid(roomMessageIDs().size() - expected));
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    QCOMPARE(m_backend.handshakes().size(), 1);
}

void BackendSocketClientTest::aConnectionEndedMidBurstDeliversNothingStale_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("replaced by a new connection") << QStringLiteral("reconnect");
    QTest::newRow("closed") << QStringLiteral("disconnect");
    QTest::newRow("session forgotten") << QStringLiteral("forget");
}

// The first message of a burst ends the connection while more of its frames are on their way: read and
// waiting to be handed over, or handed over and waiting for their turn. None of them may reach anyone after
// that.
void BackendSocketClientTest::aConnectionEndedMidBurstDeliversNothingStale()
{
    QFETCH(QString, ending);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());

    // -1 means that the connection has not been ended yet. The handler below also uses it to act
    // once, so later messages cannot end the connection a second time.
    qsizetype endedAfter = -1;
    connect(m_client.get(), &BackendSocketClient::eventReceived, this, [&](const BackendEvent& event) {
        if (event.type != BackendEventType::messageReceived || endedAfter >= 0)
            return;
        // The ending message is already in the recording, because the handler from makeClient runs
        // first. The value is thus the index of whatever is recorded next, and mid(endedAfter)
        // further down returns exactly what came afterwards.
        endedAfter = m_recording.events.size();
        // This thread is busy for a while, as it may be drawing: the socket's thread reads on, and the frames
        // that arrive meanwhile wait to be handed over when the connection ends.
        QThread::msleep(100);
        // The connection is ended from within its own event signal, while the client is still
        // working through a batch. When the signal returns, it must not go on with the rest of
        // that batch.
        if (ending == u"reconnect")
            m_client->reconnectNow();
        else if (ending == u"disconnect")
            m_client->disconnectSocket();
        else
            m_client->forgetSession();
    });
    // One millisecond apart, 1000 messages take at least about a second to send. The handler's
    // pause of 100 ms therefore falls into the middle of the burst, with frames arriving before,
    // during and after it.
    QVERIFY(sendBurst(1000, 1));
    QVERIFY(waitUntil([&] { return endedAfter >= 0; }));
    // The ended connection is gone at the server's end too.
    if (ending == u"reconnect") {
        QVERIFY(waitUntil([&] { return m_backend.handshakes().size() == 2; }));
        QVERIFY(waitForStatus(ConnectionStatus::online));
        QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 1; }));
        QVERIFY(waitForQuietConnection(2));
    } else {
        QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 0; }));
    }
    QTest::qWait(100);

    // One message of the burst, and after it only what a new connection says: its snapshot first.
    QCOMPARE(receivedMessageIDs().size(), 1);
    // A stale message would be counted above, and any other stale event would stand in this list
    // ahead of the new snapshot, so the first entry decides.
    const QList<BackendEvent> after = m_recording.events.mid(endedAfter);
    if (ending == u"reconnect") {
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.first().type, BackendEventType::snapshot);
        // What the ended connection did not deliver is not lost: the new snapshot has to hold as
        // many messages as the room itself.
        QCOMPARE(after.first().snapshot->messages.size(), roomMessageIDs().size());
        QCOMPARE(m_client->status(), ConnectionStatus::online);
    } else {
        QVERIFY(after.isEmpty());
        QCOMPARE(m_client->status(),
                 ending == u"disconnect" ? ConnectionStatus::offline : ConnectionStatus::unpaired);
        QVERIFY(m_timers->pendingDelays().empty());
    }
}

void BackendSocketClientTest::destroyingTheClientMidWayIsClean_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("mid-burst") << QStringLiteral("burst");
    QTest::newRow("connecting") << QStringLiteral("connecting");
    QTest::newRow("closing") << QStringLiteral("closing");
}

// The application quits, or the person signs out, whatever the connection is doing: the client goes at once,
// its thread with it, the server sees the connection end, and nothing reaches anyone afterwards.
void BackendSocketClientTest::destroyingTheClientMidWayIsClean()
{
    QFETCH(QString, moment);
    // Listens only in the connecting case, where the client must be caught waiting for an answer
    // that never comes. It is declared out here because the check on the connection's end further
    // down needs it as well.
    QTcpServer mute;
    if (moment == u"connecting") {
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        BackendCredentials credentials = m_backend.credentials(m_pair.creator, m_pair.roomCode);
        credentials.serverURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mute.serverPort()));
        m_client->connectUsing(credentials);
        QVERIFY(waitUntil([&] { return mute.hasPendingConnections(); }));
    } else {
        m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
        QVERIFY(waitForStatus(ConnectionStatus::online));
        QVERIFY(waitForQuietConnection());
        if (moment == u"burst") {
            // The client is destroyed as soon as the first of these has been reported, so that
            // frames may still be on the socket, on its thread or waiting to be handed over.
            QVERIFY(sendBurst(5000));
            QVERIFY(waitUntil([&] { return !receivedMessageIDs().isEmpty(); }));
        } else {
            // Nothing is waited for after this call, so the client is destroyed while the
            // connection is still being closed.
            m_client->disconnectSocket();
        }
    }
    // No event loop runs between these two counts and the destruction. Anything added to the
    // recording later can therefore only come from the client that is gone.
    const qsizetype events = m_recording.events.size();
    const qsizetype statuses = m_recording.statuses.size();

    QElapsedTimer destroying;
    destroying.start();
    m_client.reset();
    qInfo("destroyed %s in %.1f ms", qPrintable(moment),
          static_cast<double>(destroying.nsecsElapsed()) / 1e6);
    QVERIFY(m_timers->pendingDelays().empty());

    if (moment == u"connecting") {
        // Taken from the listener only now, since nobody had to read from it before. The pointer
        // is declared after the server that is the socket's parent, so the socket is deleted
        // first. Its unconnected state shows that the client's end has really closed.
        std::unique_ptr<QTcpSocket> accepted(mute.nextPendingConnection());
        QVERIFY(accepted);
        QVERIFY(waitUntil([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }));
    } else {
        QVERIFY(waitUntil([&] { return m_backend.openConnections(m_pair.creator.id) == 0; }));
    }
    QTest::qWait(50);
    QCOMPARE(m_recording.events.size(), events);
    QCOMPARE(m_recording.statuses.size(), statuses);
}

// Provides main with a QCoreApplication, so the tests need no display. It names only the class, so
// the definitions below it belong to the tests just the same; the moc file included at the end
// supplies the slots.
QTEST_GUILESS_MAIN(BackendSocketClientTest)
QByteArray BackendSocketClientTest::messageFrame(const QString& text)
{
    // The first call in a test has the backend send one real message and keeps it as the model.
    // That message is recorded like any other event, so a test must call this once before it notes
    // its starting count.
    if (m_template.isEmpty()) {
        m_backend.control(QStringLiteral("burst"), {{"account", m_pair.creator.id}, {"count", 1}});
        if (!waitUntil([&] { return !receivedMessageIDs().isEmpty(); }, waitMilliseconds))
            return {};
        const QJsonArray sent =
            m_backend
                .inspect(QStringLiteral("frames"), QUrlQuery{{QStringLiteral("account"), m_pair.creator.id},
                                                             {QStringLiteral("sent"), QStringLiteral("1")}})
                .value(u"frames")
                .toArray();
        // The loop does not stop at the first match, so the latest message frame becomes the
        // model. If there is none, the model stays empty and the next call tries again.
        for (const QJsonValue& frame : sent)
            if (frame.toObject().value(u"json").toObject().value(u"type").toString() == u"messageReceived")
                m_template = frame.toObject().value(u"json").toObject();
    }
    QJsonObject frame = m_template;
    QJsonObject message = frame.value(u"message").toObject();
    // A new id for each call lets a test match what it sent with what arrived. The id always has
    // 36 characters, so two frames with the same text are equally long, which
    // aMessageCutAnywhereIsReadWhole relies on.
    message.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    message.insert(QStringLiteral("text"), text);
    frame.insert(QStringLiteral("message"), message);
    return compact(frame);
}

QStringList BackendSocketClientTest::closeCodes()
{
    QStringList codes;
    const QJsonArray closes =
        m_backend.inspect(QStringLiteral("closes"), QUrlQuery{{QStringLiteral("account"), m_pair.creator.id}})
            .value(u"closes")
            .toArray();
    // The code may be a number such as 1002 or a text such as "none (cut)". Going through a
    // variant turns both into text, whereas toString on the JSON value would give an empty string
    // for a number.
    for (const QJsonValue& close : closes)
        codes.append(close.toObject().value(u"code").toVariant().toString());
    return codes;
}

void BackendSocketClientTest::aMessageCutAnywhereIsReadWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ping");
    QTest::addColumn<bool>("binary");
    // Mixes characters of one to four UTF-8 bytes: plain letters, the accented e with two, the
    // Japanese ones with three and the pizza with four. A cut at every byte thus also falls inside
    // each kind.
    const QString emojiRich =
        QStringLiteral("pizza \U0001F355 night \U0001F469\u200D\u2764\uFE0F\u200D\U0001F468 "
                       "caf\u00E9 \u65E5\u672C");
    QTest::newRow("text") << emojiRich << false << false;
    QTest::newRow("text, a ping between fragments") << emojiRich << true << false;
    QTest::newRow("binary") << emojiRich << false << true;
}

void BackendSocketClientTest::aMessageCutAnywhereIsReadWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, ping);
    QFETCH(bool, binary);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    // This frame is never sent; only its length is used. The call comes before the count on the
    // next line because it records a message of its own while it fetches the model.
    const QByteArray frame = messageFrame(text);
    const qsizetype before = m_recording.events.size();

    // Every cut of the message into two fragments, those inside a character among them.
    QStringList sentIDs;
    // Runs from 1 to one less than the length, so both fragments hold at least one byte. Each
    // round makes a new frame of the same length, so the positions fit although the id differs.
    for (qsizetype cut = 1; cut < frame.size(); ++cut) {
        const QByteArray cutFrame = messageFrame(text);
        sentIDs.append(
            QJsonDocument::fromJson(cutFrame).object().value(u"message").toObject().value(u"id").toString());
        const QString path = QStringLiteral("/control/send-split?account=%1&cuts=%2&ping=%3&binary=%4")
                                 .arg(m_pair.creator.id)
                                 .arg(cut)
                                 .arg(ping ? 1 : 0)
                                 .arg(binary ? 1 : 0);
        QCOMPARE(m_backend.request("POST", path, cutFrame, {}, "application/octet-stream")
                     .json()
                     .value(u"sockets")
                     .toInt(),
                 1);
    }
    // Waited for in one go after all the sends, so split messages may follow each other closely.
    // The manual clock stands still, so no heartbeat adds an answer to the count.
    QTRY_COMPARE_WITH_TIMEOUT(m_recording.events.size(), before + sentIDs.size(), waitMilliseconds);
    QStringList readIDs;
    for (qsizetype i = before; i < m_recording.events.size(); ++i) {
        const BackendEvent& event = m_recording.events.at(i);
        QCOMPARE(event.type, BackendEventType::messageReceived);
        QCOMPARE(event.message->text, text);
        readIDs.append(event.message->id);
    }
    QCOMPARE(readIDs, sentIDs);
    QCOMPARE(m_client->status(), ConnectionStatus::online);
    QCOMPARE(m_backend.handshakes().size(), 1);
}

void BackendSocketClientTest::aSnapshotInFragmentsBringsTheRoomOnline_data()
{
    QTest::addColumn<int>("fragmentBytes");
    QTest::addColumn<bool>("ping");
    // Every frame is a write of the server's and a read of the client's: a history of a few messages has
    // every kind of character the room has cut in every place by the small fragments (some thousands of
    // frames); the large ones need a room several times their size.
    QTest::addColumn<int>("history");
    QTest::newRow("1 byte") << 1 << false << 12;
    QTest::newRow("2 bytes, a ping between") << 2 << true << 12;
    QTest::newRow("3 bytes") << 3 << false << 12;
    QTest::newRow("4096 bytes, a ping between") << 4096 << true << 200;
}

void BackendSocketClientTest::aSnapshotInFragmentsBringsTheRoomOnline()
{
    QFETCH(int, fragmentBytes);
    QFETCH(bool, ping);
    QFETCH(int, history);
    // A room with a history, and characters of three and four bytes in it: small fragments cut inside them,
    // 4,096-byte ones cut where they fall.
    QVERIFY(m_backend
                .control(QStringLiteral("burst"),
                         {{"account", m_pair.creator.id}, {"count", history}, {"historyOnly", 1}})
                .status == 200);
    // toJson writes characters outside ASCII as they are and not as escapes, so the two checks
    // below look at the same characters that the fragments will cut.
    const QString room = QString::fromUtf8(
        QJsonDocument(
            m_backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), m_pair.roomCode}}))
            .toJson());
    const auto has = [&](auto encodedIn) { return std::any_of(room.cbegin(), room.cend(), encodedIn); };
    // UTF-8 needs three bytes from 0x800 up to 0xFFFF, and a surrogate is half of a character that
    // needs four. U+65E5 passes here; U+00E9 has only two bytes and does not.
    QVERIFY(has([](QChar c) { return c.unicode() >= 0x800 && !c.isSurrogate(); }));
    QVERIFY(has([](QChar c) { return c.isSurrogate(); }));
    // Guarantees at least five fragments. For 4096 bytes the room must be larger than 16,384,
    // which is why that row asks for the longer history.
    QVERIFY(room.toUtf8().size() > 4 * fragmentBytes);
    // Set before connecting, because the snapshot is the first thing a new connection receives.
    QCOMPARE(m_backend
                 .control(QStringLiteral("fragment"),
                          {{"account", m_pair.creator.id}, {"bytes", fragmentBytes}, {"ping", ping ? 1 : 0}})
                 .status,
             200);

    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QCOMPARE(m_recording.events.first().type, BackendEventType::snapshot);
    QCOMPARE(m_recording.events.first().snapshot->messages.size(), roomMessageIDs().size());
    QCOMPARE(m_backend.handshakes().size(), 1);
}

void BackendSocketClientTest::aProtocolViolationFailsTheConnection_data()
{
    QTest::addColumn<QByteArray>("hex");
    // The code the client itself must close with: 1002 stands for a protocol error and 1007 for
    // data that does not fit its type, here text that is not UTF-8.
    QTest::addColumn<QString>("closeCode");
    QTest::newRow("a continuation with no message started")
        << QByteArray("80 01 78") << QStringLiteral("1002");
    QTest::newRow("a new message inside a fragmented one")
        << QByteArray("01 01 61 81 01 62") << QStringLiteral("1002");
    // The payload is 126 bytes, one more than a control frame may carry. toHex puts a space
    // between the bytes, and the prepended space separates them from the header.
    QTest::newRow("a control frame over 125 bytes")
        << QByteArray("89 7e 00 7e" + QByteArray(126, 'a').toHex(' ').prepend(' ')) << QStringLiteral("1002");
    QTest::newRow("a masked frame from the server")
        << QByteArray("81 85 01 02 03 04 69 67 6f 68 6e") << QStringLiteral("1002");
    // The fault shows only when the fragments are read as one text, so the check has to carry its
    // state from one fragment to the next. The frames themselves are well formed, hence 1007 and
    // not 1002.
    QTest::newRow("invalid UTF-8 across fragments")
        << QByteArray("01 01 f0 80 01 41") << QStringLiteral("1007");
    QTest::newRow("a fragmented control frame") << QByteArray("09 01 61") << QStringLiteral("1002");
}

void BackendSocketClientTest::aProtocolViolationFailsTheConnection()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, closeCode);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::online));
    QVERIFY(waitForQuietConnection());
    // The frame travels as hexadecimal text in the body and goes to the client as the raw bytes it
    // spells. The backend's ordinary sending would not produce frames that break the protocol.
    QCOMPARE(m_backend
                 .request("POST", QStringLiteral("/control/send-raw-bytes?account=") + m_pair.creator.id, hex,
                          {}, "text/plain")
                 .json()
                 .value(u"sockets")
                 .toInt(),
             1);
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    // Compared before the reconnect, while the account has had a single connection. The list must
    // hold exactly one code, the one the client sent when it gave up.
    QTRY_COMPARE_WITH_TIMEOUT(closeCodes(), QStringList{closeCode}, waitMilliseconds);
    // A broken frame is a failed connection like any: the back-off, then a new one.
    QVERIFY(m_client->shouldReconnect());
    QVERIFY(advanceToReconnect(1s));
}

void BackendSocketClientTest::theSocketGoesThroughTheDesktopsProxy_data()
{
    QTest::addColumn<bool>("proxyAsks");
    QTest::addColumn<QString>("proxyUser");
    QTest::addColumn<QString>("proxyPassword");
    // Why it is offline, with %1 for the proxy's address; empty when it opens.
    QTest::addColumn<QString>("reason");
    QTest::newRow("no credentials asked") << false << QString() << QString() << QString();
    QTest::newRow("credentials asked and given")
        << true << QStringLiteral("ada") << QStringLiteral("s3cret") << QString();
    QTest::newRow("wrong credentials")
        << true << QStringLiteral("ada") << QStringLiteral("wrong")
        << QStringLiteral("The proxy %1 refused the credentials set for it (HTTP 407 Proxy Authentication "
                          "Required)");
    QTest::newRow("credentials asked, none set")
        << true << QString() << QString()
        << QStringLiteral("The proxy %1 asks for credentials, and none are set for it (HTTP 407 Proxy "
                          "Authentication Required)");
}

void BackendSocketClientTest::theSocketGoesThroughTheDesktopsProxy()
{
    QFETCH(bool, proxyAsks);
    QFETCH(QString, proxyUser);
    QFETCH(QString, proxyPassword);
    QFETCH(QString, reason);
    const bool opens = reason.isEmpty();
    // The backend asks for proxy credentials only after this call, so the first row passes through
    // without any. The pair set here is what the later rows match, miss or leave out.
    if (proxyAsks)
        QCOMPARE(
            m_backend.control(QStringLiteral("proxy-auth"), {{"user", "ada"}, {"password", "s3cret"}}).status,
            200);
    // The backend is the proxy too; "room.test" is a name only it resolves, so the room can only be reached
    // through it.
    const QString credentials = proxyUser.isEmpty() ? QString() : proxyUser + u':' + proxyPassword + u'@';
    const QString proxyAddress = QStringLiteral("127.0.0.1:") + QString::number(m_backend.port());
    // In place before connectUsing, so the client finds the proxy when it starts to connect. User
    // and password are part of the address only in the rows that set them.
    qputenv("http_proxy", (QStringLiteral("http://") + credentials + proxyAddress).toUtf8());
    qputenv("no_proxy", "");
    // The environment belongs to the whole process, and a failed check returns from the middle of
    // the test. The guard removes both variables on every way out, so the following tests do not
    // go through the proxy.
    const auto unset = qScopeGuard([] {
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");
    });
    BackendCredentials session = m_backend.credentials(m_pair.creator, m_pair.roomCode);
    session.serverURL.setHost(QStringLiteral("room.test"));
    m_client->connectUsing(session);
    QVERIFY(waitForStatus(opens ? ConnectionStatus::online : ConnectionStatus::offline));
    const QJsonArray proxied = m_backend.inspect(QStringLiteral("proxied")).value(u"proxied").toArray();
    QVERIFY(!proxied.isEmpty());
    // The client must ask for a tunnel with CONNECT although the room address is plain HTTP. The
    // target carries the name unresolved, which leaves the lookup to the proxy.
    QCOMPARE(proxied.last().toObject().value(u"method").toString(), QStringLiteral("CONNECT"));
    QCOMPARE(proxied.last().toObject().value(u"target").toString(),
             QStringLiteral("room.test:%1").arg(m_backend.port()));
    QCOMPARE(proxied.last().toObject().value(u"refused").toBool(), !opens);
    if (opens) {
        QCOMPARE(m_client->failureReason(), std::nullopt);
        return;
    }
    // Refused by the proxy is not an expired session: the client tries again after its wait, and says why.
    QVERIFY(m_client->shouldReconnect());
    QCOMPARE(m_timers->pendingDelays().size(), 1u);
    // proxyAddress was built without user and password, and the whole text is compared. A message
    // that repeated the credentials would therefore fail here.
    QCOMPARE(m_client->failureReason(), std::optional(reason.arg(proxyAddress)));
}

void BackendSocketClientTest::anAnswerTakingUpWhatWasNotOfferedFailsTheConnection_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("compression")
        << QStringLiteral("extensions") << QStringLiteral("permessage-deflate")
        << QStringLiteral("The server answered the room socket with an extension it was not offered "
                          "(permessage-deflate)");
    QTest::newRow("a subprotocol")
        << QStringLiteral("protocol") << QStringLiteral("twinkell.v2")
        << QStringLiteral("The server answered the room socket with a subprotocol it was not offered "
                          "(twinkell.v2)");
}

// The opening answer takes up an extension or a subprotocol this side never offered: the connection fails at
// the handshake, before any frame is read, and says why; the next connection, answered plainly, opens.
void BackendSocketClientTest::anAnswerTakingUpWhatWasNotOfferedFailsTheConnection()
{
    QFETCH(QString, header);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    // The column's text is itself the name of the setting, so one test body covers both cases. It
    // applies to one handshake, and the connection after the back-off is answered normally.
    QCOMPARE(m_backend.control(QStringLiteral("answer-handshake"), {{header, value}}).status, 200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    QCOMPARE(m_recording.statuses,
             (QList<ConnectionStatus>{ConnectionStatus::connecting, ConnectionStatus::offline}));
    QVERIFY(m_recording.events.isEmpty());
    QCOMPARE(m_client->failureReason(), std::optional(reason));
    // Cut by this side: no close frame of the WebSocket ever went.
    QTRY_COMPARE_WITH_TIMEOUT(closeCodes(), QStringList{QStringLiteral("none (cut)")}, waitMilliseconds);
    QVERIFY(m_client->shouldReconnect());
    QVERIFY(advanceToReconnect(1s));
    QCOMPARE(m_client->failureReason(), std::nullopt);
}

// A reason is logged when it is new, not on every try of the back-off that meets it again; a connection that
// opens ends it, so the same failure after that is news again.
void BackendSocketClientTest::eachNewFailureIsLoggedOnce()
{
    // Created before the first connection so that no line is missed. It stays until the function
    // ends, whichever check ends it, and then gives the message handler back.
    BackendLog log;
    QCOMPARE(m_backend.control(QStringLiteral("refuse-handshake"), {{"status", 503}, {"count", 2}}).status,
             200);
    m_client->connectUsing(m_backend.credentials(m_pair.creator, m_pair.roomCode));
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    const QString refused =
        QStringLiteral("The server refused the room socket: HTTP 503 Service Unavailable");
    QCOMPARE(log.lines(), QStringList{refused});
    m_timers->advance(m_timers->pendingDelays().front());
    // Waits for the second handshake as well as the status, so the log is read after the repeated
    // refusal. The comparison that follows then really shows that it added no line.
    QVERIFY(waitUntil(
        [&] { return m_backend.handshakes().size() == 2 && m_client->status() == ConnectionStatus::offline; },
        waitMilliseconds));
    QCOMPARE(log.lines(), QStringList{refused});

    QVERIFY(advanceToReconnect(m_timers->pendingDelays().front()));
    QCOMPARE(log.lines(), (QStringList{refused, QStringLiteral("The room socket is open again")}));
    QCOMPARE(m_backend.control(QStringLiteral("refuse-handshake"), {{"status", 503}}).status, 200);
    QCOMPARE(m_backend.control(QStringLiteral("drop"), {{"account", m_pair.creator.id}}).status, 200);
    QVERIFY(waitForStatus(ConnectionStatus::offline));
    m_timers->advance(m_timers->pendingDelays().front());
    QVERIFY(waitUntil(
        [&] { return m_backend.handshakes().size() == 4 && m_client->status() == ConnectionStatus::offline; },
        waitMilliseconds));
    // The refusal, the reopening, one line for the drop and the refusal once more. The third line
    // is only counted; its wording is not checked here.
    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(log.lines().at(3), refused);
}

#include "tst_backend_socket_client.moc"
