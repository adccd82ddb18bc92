// The model when things go wrong around it: a burst of events, an end between an event and the write that
// would have kept it, and the person's own actions, which are written before they are sent whatever the
// server is doing.
#include "ModelTestKit.h"

#include "TestBackendProcess.h"

#include <QJsonArray>

namespace {

constexpr int networkWaitMs = 15000;

const QString me = QStringLiteral("me-account");
const QString sam = QStringLiteral("sam-account");
const QString roomCode = QStringLiteral("ABCD2345");

// A server the socket cannot reach (no socket URL exists for this scheme): the model stays offline.
BackendCredentials unreachableCredentials()
{
    return {QUrl(QStringLiteral("ftp://127.0.0.1")),
            roomCode,
            me,
            QStringLiteral("me@example.org"),
            QStringLiteral("token"),
            4102444800000};
}

RoomSnapshot smallRoom()
{
    RoomSnapshot snapshot;
    snapshot.roomCode = roomCode;
    snapshot.members = {{me, QStringLiteral("Ada"), 5}, {sam, QStringLiteral("Sam"), 5}};
    snapshot.definitions = RorazodovDefinition::defaults();
    return snapshot;
}

BackendEvent messageFromSam(int number)
{
    RorazodovMessage message;
    message.id = QStringLiteral("message-%1").arg(number);
    message.idempotencyKey = message.id;
    message.definitionID = QStringLiteral("builtin-cheemi");
    message.senderID = sam;
    message.recipientID = me;
    message.text = QStringLiteral("feelin cheemi");
    message.emoji = QStringLiteral("👀");
    message.sentAt = QDateTime(QDate(2026, 6, 15), QTime(9, 0), Qt::UTC).addSecs(number);
    BackendEvent event;
    event.type = BackendEventType::messageReceived;
    event.message = message;
    return event;
}

// The messages of the room whose idempotency key is `key`, as the backend keeps them.
int messagesWithKey(TestBackendProcess& backend, const QString& code, const QString& key)
{
    const Decoded<RoomSnapshot> room =
        json::decode<RoomSnapshot>(backend.request("GET", QStringLiteral("/control/room?code=") + code).body);
    if (!room)
        return -1;
    return static_cast<int>(
        std::count_if(room->messages.cbegin(), room->messages.cend(),
                      [&key](const RorazodovMessage& m) { return m.idempotencyKey == key; }));
}

} // namespace

class ModelResilienceTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(startServer(backend), qPrintable(backend.errorString())); }

    void init()
    {
        QVERIFY(backend.reset());
        pair = backend.makePair();
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
    }

    void cleanupTestCase() { QVERIFY(backend.stop()); }

    void aPersonsActionIsWrittenBeforeItIsSent()
    {
        Computer computer;
        computer.keychain = unreachableCredentials();
        CachedState start = CachedState::empty();
        start.snapshot = smallRoom();
        computer.useStateInMemory(start);
        AppModel& model = computer.start();
        const int before = computer.stateSaves();

        // Events of this turn are not written yet when the person acts...
        model.handle(messageFromSam(1));
        model.handle(messageFromSam(2));
        QCOMPARE(computer.stateSaves(), before);
        model.send(RorazodovDefinition::defaults().at(0));
        // ...but the action is, at once, and with it everything the turn brought.
        QCOMPARE(computer.stateSaves(), before + 1);
        QCOMPARE(computer.stateOnDisk().pendingActions, model.state().pendingActions);
        QCOMPARE(computer.stateOnDisk().pendingActions.size(), 1);
        QCOMPARE(computer.stateOnDisk().snapshot->messages.size(), 2);
        // Nothing is left over for the end of the turn.
        QCoreApplication::processEvents();
        QCOMPARE(computer.stateSaves(), before + 1);
    }

    void anOrderlyEndWritesTheTurnsEvents()
    {
        Computer computer;
        computer.keychain = unreachableCredentials();
        CachedState start = CachedState::empty();
        start.snapshot = smallRoom();
        computer.useStateInMemory(start);
        AppModel& model = computer.start();
        model.handle(messageFromSam(1));
        computer.quit();
        QCOMPARE(computer.stateOnDisk().snapshot->messages.size(), 1);
    }

    void endingBetweenAnAcknowledgementAndItsWriteOnlyMeansAResend()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        QVERIFY(holdAnswers(backend, pair.creator.id, QStringLiteral("send")));
        model.send(RorazodovDefinition::defaults().at(0));
        const BackendAction sent = model.state().pendingActions.first();
        QCOMPARE(computer.stateOnDisk().pendingActions, QList<BackendAction>{sent});
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  networkWaitMs);

        // From here on nothing reaches the file: the process ends before the write that follows the
        // acknowledgement.
        computer.stateFileFrozen = true;
        QVERIFY(releaseAnswers(backend, pair.creator.id));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        computer.quit();
        QCOMPARE(computer.stateOnDisk().pendingActions, QList<BackendAction>{sent});

        // The next start sends the action again; the server knows its request id and answers as before.
        computer.stateFileFrozen = false;
        AppModel& again = computer.start();
        QTRY_VERIFY_WITH_TIMEOUT(again.isSocketOnline() && again.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        const QList<QJsonObject> sends = backend.receivedFrames(pair.creator.id, QStringLiteral("send"));
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.at(1).value(QStringLiteral("requestID")).toString(), sent.id);
        QCOMPARE(messagesWithKey(backend, pair.roomCode, sent.id), 1);
        QTRY_VERIFY(computer.stateOnDisk().pendingActions.isEmpty());
        int inRoom = 0;
        for (const RorazodovMessage& message : again.state().snapshot->messages)
            inRoom += message.idempotencyKey == sent.id ? 1 : 0;
        QCOMPARE(inRoom, 1);
    }

    void aDrippingServerDoesNotKeepTheInviteReviewBusy()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = computer.start();
        QCOMPARE(
            backend
                .control(QStringLiteral("drip"), {{QStringLiteral("path"), QStringLiteral("/api/invites/")},
                                                  {QStringLiteral("pauseMs"), 50}})
                .status,
            200);
        bool finished = false;
        model.reviewInvite(pair.roomCode, &model, [&finished] { finished = true; });
        QVERIFY(model.isPairing());
        // A byte every 50 ms: never silent for long, so only the deadline ends it. Each byte read sets the
        // 20 s silence timer back to full.
        const auto byteArrived = [&computer] {
            const std::vector<std::chrono::milliseconds> pending = computer.timers.pendingDelays();
            return std::find(pending.cbegin(), pending.cend(), 20s) != pending.cend();
        };
        QTRY_VERIFY_WITH_TIMEOUT(byteArrived(), networkWaitMs);
        for (int step = 0; step < 11; ++step) {
            computer.timers.advance(5s);
            QTRY_VERIFY_WITH_TIMEOUT(byteArrived(), networkWaitMs);
        }
        QVERIFY(model.isPairing());
        computer.timers.advance(5s);
        QTRY_VERIFY_WITH_TIMEOUT(finished, networkWaitMs);
        QVERIFY(!model.isPairing());
        QCOMPARE(toastText(model), QStringLiteral("The Twinkell server took too long to answer."));
        QCOMPARE(model.invitePreview(), std::nullopt);
    }

    void aBurstOfMessagesReachesTheStateFile()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        const qsizetype before = model.state().snapshot->messages.size();
        const int count = 300;
        QCOMPARE(backend
                     .control(QStringLiteral("burst"), {{QStringLiteral("account"), pair.creator.id},
                                                        {QStringLiteral("count"), count}})
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(model.state().snapshot->messages.size(), before + count, networkWaitMs);
        QTRY_COMPARE(computer.stateOnDisk().snapshot->messages.size(), before + count);
        QCOMPARE(computer.stateOnDisk(), model.state());
    }
};

QTEST_MAIN(ModelResilienceTest)
#include "tst_model_resilience.moc"
