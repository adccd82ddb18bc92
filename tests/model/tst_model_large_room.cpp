// A large room is merged off the main thread: the room shown stays until the merged one is swapped in, events
// that come meanwhile are applied after it in the order they came, a newer snapshot coming meanwhile takes
// its place after it, reads made meanwhile stay, and quitting meanwhile loses nothing.
#include "ModelTestKit.h"

namespace {

const QString me = QStringLiteral("me-account");
const QString sam = QStringLiteral("sam-account");
const QString roomCode = QStringLiteral("ABCD2345");

RorazodovMessage message(const QString& id, const QDateTime& sentAt, bool read = true)
{
    RorazodovMessage result;
    result.id = id;
    result.idempotencyKey = id;
    result.definitionID = QStringLiteral("builtin-cheemi");
    result.senderID = sam;
    result.recipientID = me;
    result.text = QStringLiteral("feelin cheemi");
    result.emoji = QStringLiteral("👀");
    result.sentAt = sentAt;
    if (read)
        result.readAt = sentAt.addSecs(30);
    return result;
}

// A room of `count` messages, a minute apart up to `last`, every one read but "m0".
RoomSnapshot room(qsizetype count, const QDateTime& last)
{
    RoomSnapshot snapshot;
    snapshot.roomCode = roomCode;
    snapshot.members = {{me, QStringLiteral("Ada"), 5}, {sam, QStringLiteral("Sam"), 5}};
    snapshot.definitions = RorazodovDefinition::defaults();
    snapshot.messages.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        snapshot.messages.append(
            message(QStringLiteral("m%1").arg(i), last.addSecs(60 * (i - count + 1)), i > 0));
    return snapshot;
}

BackendEvent snapshotEvent(const RoomSnapshot& snapshot)
{
    BackendEvent event;
    event.type = BackendEventType::snapshot;
    event.snapshot = snapshot;
    return event;
}

BackendEvent received(const RorazodovMessage& arrived)
{
    BackendEvent event;
    event.type = BackendEventType::messageReceived;
    event.message = arrived;
    return event;
}

BackendEvent readByPartner(const QString& id, const QDateTime& at)
{
    BackendEvent event;
    event.type = BackendEventType::messagesRead;
    event.messageIDs = QList<QString>{id};
    event.readAt = at;
    return event;
}

AppModel& startPaired(Computer& computer, const RoomSnapshot& snapshot)
{
    computer.keychain = unreachableCredentials(roomCode, me);
    CachedState state = CachedState::empty();
    state.snapshot = snapshot;
    computer.useStateInMemory(state);
    return computer.start();
}

QList<QString> idsOf(const RoomMessages& messages)
{
    QList<QString> ids;
    for (const RorazodovMessage& listed : messages)
        ids.append(listed.id);
    return ids;
}

} // namespace

class TestModelLargeRoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Events that come while the snapshot is merged off the main thread are held, then applied to the merged
    // room in the order they came: two read marks of one message leave the later one's time, and the
    // messages received come after the snapshot's.
    void eventsDuringTheMergeComeAfterItInOrder()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        AppModel& model = startPaired(computer, room(3, now));
        model.send(RorazodovDefinition::defaults().at(0));
        const QString sendID = model.state().pendingActions.first().id;

        const RoomSnapshot large = room(AppModel::largeRoomMessages, now);
        model.handle(snapshotEvent(large));
        QVERIFY(model.isSettlingRoom());
        // The room shown is the one before until the merged one is in.
        QCOMPARE(model.state().snapshot->messages.size(), 3);

        model.handle(readByPartner(QStringLiteral("m0"), now.addSecs(1)));
        model.handle(received(message(QStringLiteral("late-1"), now.addSecs(2), false)));
        BackendEvent ack;
        ack.type = BackendEventType::sendAck;
        ack.requestID = sendID;
        ack.message = message(QStringLiteral("own"), now.addSecs(3));
        model.handle(ack);
        model.handle(readByPartner(QStringLiteral("m0"), now.addSecs(4)));
        model.handle(received(message(QStringLiteral("late-2"), now.addSecs(5), false)));
        QVERIFY(model.isSettlingRoom());
        QCOMPARE(model.state().snapshot->messages.size(), 3);
        QCOMPARE(model.state().pendingActions.size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!model.isSettlingRoom(), 20000);
        const RoomMessages& messages = model.state().snapshot->messages;
        QCOMPARE(messages.size(), large.messages.size() + 3);
        QCOMPARE(idsOf(messages).mid(large.messages.size()),
                 (QList<QString>{QStringLiteral("late-1"), QStringLiteral("own"), QStringLiteral("late-2")}));
        QCOMPARE(messages.find(QStringLiteral("m0"))->readAt, now.addSecs(4));
        QVERIFY(model.state().pendingActions.isEmpty());
        // What is derived from the room was worked out with it, and follows the events applied after it.
        QCOMPARE(model.unreadCount(), 2);
        QCOMPARE(computer.stateOnDisk(), model.state());
    }

    // A newer snapshot that comes while one is merged is merged after it, and the events after the newer one
    // follow it: the room ends as the newer snapshot says, with nothing of the superseded one left over.
    void aSnapshotSupersededWhileMergedGivesWayToTheNewerOne()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        AppModel& model = startPaired(computer, room(3, now));
        RoomSnapshot first = room(AppModel::largeRoomMessages, now);
        first.messages.append(message(QStringLiteral("only-in-the-first"), now));
        RoomSnapshot newer = room(AppModel::largeRoomMessages + 10, now);
        newer.stateVersion = 9;

        model.handle(snapshotEvent(first));
        model.handle(received(message(QStringLiteral("between"), now.addSecs(1))));
        model.handle(snapshotEvent(newer));
        model.handle(received(message(QStringLiteral("after"), now.addSecs(2))));
        QVERIFY(model.isSettlingRoom());

        QTRY_VERIFY_WITH_TIMEOUT(!model.isSettlingRoom(), 20000);
        RoomMessages expected = newer.messages;
        expected.append(message(QStringLiteral("after"), now.addSecs(2)));
        QCOMPARE(idsOf(model.state().snapshot->messages), idsOf(expected));
        QCOMPARE(model.state().snapshot->stateVersion, std::optional<qint64>(9));
        QVERIFY(!model.state().snapshot->messages.find(QStringLiteral("only-in-the-first")));
        QVERIFY(!model.state().snapshot->messages.find(QStringLiteral("between")));
        QCOMPARE(computer.stateOnDisk(), model.state());
    }

    // A message the person reads while the merge runs is read in the merged room too, though the snapshot
    // has it unread.
    void aReadMadeDuringTheMergeStays()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        AppModel& model = startPaired(computer, room(3, now));
        model.handle(snapshotEvent(room(AppModel::largeRoomMessages, now)));
        QVERIFY(model.isSettlingRoom());
        computer.timers.advance(5s);
        model.markRead(message(QStringLiteral("m0"), now, false));
        QCOMPARE(model.state().pendingActions.size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(!model.isSettlingRoom(), 20000);
        QCOMPARE(model.state().snapshot->messages.find(QStringLiteral("m0"))->readAt, now.addSecs(5));
        QCOMPARE(model.unreadCount(), 0);
    }

    // Quitting while the merge runs: the merged room and every event held behind it reach the state file.
    void quittingDuringTheMergeLosesNothing()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        AppModel& model = startPaired(computer, room(3, now));
        model.send(RorazodovDefinition::defaults().at(0));
        model.send(RorazodovDefinition::defaults().at(1));
        const QString acknowledged = model.state().pendingActions.first().id;
        const QString waiting = model.state().pendingActions.last().id;

        const RoomSnapshot large = room(AppModel::largeRoomMessages, now);
        model.handle(snapshotEvent(large));
        model.handle(received(message(QStringLiteral("late"), now.addSecs(1), false)));
        BackendEvent ack;
        ack.type = BackendEventType::sendAck;
        ack.requestID = acknowledged;
        model.handle(ack);
        QVERIFY(model.isSettlingRoom());
        computer.quit();

        const CachedState saved = computer.memoryState->state();
        QVERIFY(saved.snapshot);
        QCOMPARE(saved.snapshot->messages.size(), large.messages.size() + 1);
        QCOMPARE(saved.snapshot->messages.last().id, QStringLiteral("late"));
        QCOMPARE(saved.pendingActions.size(), 1);
        QCOMPARE(saved.pendingActions.first().id, waiting);
        // The text written is the state's own.
        QCOMPARE(computer.memoryState->text().joined(), json::encode(saved));
    }

    // A large room read back from the state file is worked out off the main thread too; what the person does
    // meanwhile is written once it is in, and goes out after that write.
    void aLargeRoomReadBackIsPreparedBeforeItIsWritten()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        AppModel& model = startPaired(computer, room(AppModel::largeRoomMessages, now));
        QVERIFY(model.hasStarted());
        QVERIFY(model.isSettlingRoom());
        const int saves = computer.stateSaves();
        model.send(RorazodovDefinition::defaults().at(0));
        QCOMPARE(computer.stateSaves(), saves);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isSettlingRoom(), 20000);
        QCOMPARE(computer.stateSaves(), saves + 1);
        QCOMPARE(computer.memoryState->state().pendingActions.size(), 1);
        QCOMPARE(computer.memoryState->text().joined(), json::encode(model.state()));
    }
};

QTEST_GUILESS_MAIN(TestModelLargeRoom)
#include "tst_model_large_room.moc"
