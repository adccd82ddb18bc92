// The model on one computer with no backend to talk to: start-up decisions, events applied as the socket
// would hand them over, the operations that queue while offline, toasts, the double-send guard, the inbox day
// on a manual clock, and preferences read back at the next start.
#include "ModelTestKit.h"

#include "domain/rules/InboxDayPolicy.h"
#include "domain/rules/MessageLedger.h"
#include "model/CoupleDerivation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

#include <algorithm>
#include <limits>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// The signed-in account and its partner. The direction of a message follows from these two: what
// me sends is addressed to sam, and anything else is addressed to me and can count as unread. The
// room code below has to match the one spelled out in the invite link tests.
const QString me = QStringLiteral("me-account");
const QString sam = QStringLiteral("sam-account");
const QString roomCode = QStringLiteral("ABCD2345");

// A server the socket cannot reach: no socket URL exists for this scheme, so the client goes offline at once
// without touching the network.
BackendCredentials credentials(std::optional<QString> room = roomCode, qint64 expiresAt = 4102444800000,
                               const QUrl& server = QUrl(QStringLiteral("ftp://127.0.0.1")))
{
    // The expiry is in milliseconds since the epoch, and its default falls at the start of the
    // year 2100, so the session counts as valid unless a test passes another value. Passing
    // nullopt for the room gives an account that is signed in but not paired, which is a different
    // start from having no credentials at all.
    return {server,   std::move(room), me, QStringLiteral("me@example.org"), QStringLiteral("token"),
            expiresAt};
}

// The recipient is derived from the sender, so a caller cannot build a message whose two ends
// disagree. readAt stays unset, which makes the message unread until a test or the model stamps
// it.
RorazodovMessage message(const QString& id, const QString& from, const QDateTime& sentAt)
{
    RorazodovMessage result;
    result.id = id;
    result.idempotencyKey = id;
    result.definitionID = QStringLiteral("builtin-cheemi");
    result.senderID = from;
    result.recipientID = from == me ? sam : me;
    result.text = QStringLiteral("feelin cheemi");
    result.emoji = QStringLiteral("👀");
    result.sentAt = sentAt;
    return result;
}

// The base room that the expected numbers rest on: state version 5, five credits for each member
// and one sticker capsule. Version tests count an event at 5 or below as old, and a balance event
// of 5 changes nothing. Daily and moods stay unset here, so a test that needs them adds them to
// its own copy.
RoomSnapshot room(const QList<RorazodovMessage>& messages = {})
{
    RoomSnapshot snapshot;
    snapshot.capabilities = QList<QString>{QStringLiteral("mood-v1")};
    snapshot.stateVersion = 5;
    snapshot.roomCode = roomCode;
    snapshot.members = {{me, QStringLiteral("Ada"), 5}, {sam, QStringLiteral("Sam"), 5}};
    snapshot.definitions = RorazodovDefinition::defaults();
    snapshot.messages = messages;
    StickerCollection collection;
    collection.capsules = 1;
    snapshot.stickerCollection = collection;
    return snapshot;
}

// Starts from the empty state, so no actions are queued yet and a test can count pendingActions
// from zero.
CachedState stateWith(const RoomSnapshot& snapshot)
{
    CachedState state = CachedState::empty();
    state.snapshot = snapshot;
    return state;
}

// The optional parts of the event stay unset, so a test that fills in nothing more also shows how
// the model handles an event without its record.
BackendEvent makeEvent(BackendEventType type)
{
    BackendEvent result;
    result.type = type;
    return result;
}

// A paired computer whose connection is down, its state in memory.
AppModel& startPaired(Computer& computer, const RoomSnapshot& snapshot = room())
{
    // Credentials and state must be in place before start, because the model reads both while it
    // starts. Setting them afterwards would leave it unpaired.
    computer.keychain = credentials();
    computer.useStateInMemory(stateWith(snapshot));
    AppModel& model = computer.start();
    return model;
}

// The wallpaper test compares the loaded size with 64 by 48, so the two have to change together.
QImage testPicture(QColor color)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

// One thing that happens to a running model: an event from the socket, something the person does, time
// passing or the zone changing.
struct ModelStep
{
    // Shown in the failure text as "after" and this name, which is how a failing step is found
    // within a long sequence.
    QString name;
    // The model passed in is the one running before the step. A step that restarts the computer
    // makes that reference out of date, so a caller that allows such steps has to take the model
    // from the computer again afterwards.
    std::function<void(Computer&, AppModel&)> run;
};

// The message is captured by value. The steps are built in a _data function and run later in the
// test function, so a reference to a local would be gone by then. The other step builders copy
// their arguments for the same reason.
ModelStep received(const RorazodovMessage& sent)
{
    return {QStringLiteral("received ") + sent.id, [sent](Computer&, AppModel& model) {
                BackendEvent event = makeEvent(BackendEventType::messageReceived);
                event.message = sent;
                model.handle(event);
            }};
}

// The ids may name messages of either direction, and the time may be absent, in which case the
// model stamps the time of arrival.
ModelStep readByPartner(const QList<QString>& ids, std::optional<QDateTime> at)
{
    return {QStringLiteral("messagesRead"), [ids, at](Computer&, AppModel& model) {
                BackendEvent event = makeEvent(BackendEventType::messagesRead);
                event.messageIDs = ids;
                event.readAt = at;
                model.handle(event);
            }};
}

// The snapshot is a complete room from room(), so besides the messages it brings back the base
// members, definitions and state version.
ModelStep snapshotOf(const QList<RorazodovMessage>& messages)
{
    return {QStringLiteral("snapshot"), [messages](Computer&, AppModel& model) {
                BackendEvent event = makeEvent(BackendEventType::snapshot);
                event.snapshot = room(messages);
                model.handle(event);
            }};
}

// Looks the message up by id in the running model, so the step works on the stored copy with its
// current read stamp. It needs a room snapshot to be present. An unknown id does nothing, and with
// duplicate ids the first one is taken.
ModelStep markedRead(const QString& id)
{
    return {QStringLiteral("markRead ") + id, [id](Computer&, AppModel& model) {
                // A copy: marking it read changes the list being looked through.
                std::optional<RorazodovMessage> found;
                for (const RorazodovMessage& stored : model.state().snapshot->messages)
                    if (stored.id == id && !found)
                        found = stored;
                if (found)
                    model.markRead(*found);
            }};
}

ModelStep allMarkedRead()
{
    return {QStringLiteral("markAllRead"), [](Computer&, AppModel& model) { model.markAllRead(); }};
}

// Advancing the timers moves the clock as well and fires what falls due on the way, unlike
// clock.jump, which moves the clock alone.
ModelStep timePasses(std::chrono::milliseconds step)
{
    return {QStringLiteral("time passes"),
            [step](Computer& computer, AppModel&) { computer.timers.advance(step); }};
}

// The zone is changed before the reference date is set, so whatever the model works out on hearing
// of the new date already uses the new zone. The moment itself stays the same: what changes is the
// calendar day it belongs to.
ModelStep zoneBecomes(const QByteArray& zone)
{
    return {QStringLiteral("zone ") + QString::fromUtf8(zone), [zone](Computer& computer, AppModel& model) {
                computer.clock.setTimeZone(QTimeZone(zone));
                model.setInboxReferenceDate(computer.clock.now());
            }};
}

// The index picks one of the default definitions. Two sends of the same index within 700 ms would
// be held back by the repeat guard, so sequences use different ones.
ModelStep sentByMe(int index)
{
    return {QStringLiteral("send"),
            [index](Computer&, AppModel& model) { model.send(RorazodovDefinition::defaults().at(index)); }};
}

// The application starts again signed in as `account`.
ModelStep restartedAs(const QString& account)
{
    // Fresh credentials are put in the keychain before the restart, so a room dropped earlier in
    // the sequence is offered again and start-up has to decide about it anew. The stored state is
    // left as it was, which lets a different account meet the previous account's state.
    return {QStringLiteral("restarted as ") + account, [account](Computer& computer, AppModel&) {
                computer.keychain = credentials();
                computer.keychain->accountID = account;
                computer.restart();
            }};
}

ModelStep roomDeleted()
{
    return {QStringLiteral("roomDeleted"),
            [](Computer&, AppModel& model) { model.handle(makeEvent(BackendEventType::roomDeleted)); }};
}

} // namespace

// QTest passes column values through QVariant, which is why these types are registered. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace even though
// ModelStep is declared inside it.
Q_DECLARE_METATYPE(QList<ModelStep>)

class ModelLocalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the variable is in the environment before
    // any model exists to read it. The address is local, which keeps the tests off the network.
    void initTestCase()
    {
        // Sign-in and invite previews read the server from here; nothing listens on this port.
        qputenv("TWINKELL_API_URL", "http://127.0.0.1:9");
    }

    // With nothing stored the accessors have to answer from their fallbacks: a placeholder for
    // each name, the default definitions and five spendable credits although no room exists. The
    // single armed timer also shows that starting unpaired leaves no reconnect or retry timer
    // behind.
    void startsEmptyWithoutStoredState()
    {
        Computer computer;
        AppModel& model = computer.start();
        QCOMPARE(model.state(), CachedState::empty());
        QCOMPARE(model.displayName(), QStringLiteral("Me"));
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QCOMPARE(model.socketClient().shouldReconnect(), false);
        QCOMPARE(model.partnerStatusLabel(), QStringLiteral("Waiting for your zuv"));
        QCOMPARE(model.partnerName(), QStringLiteral("your zuv"));
        QCOMPARE(model.spendableCredits(), 5);
        QCOMPARE(model.definitions().size(), RorazodovDefinition::defaults().size());
        QVERIFY(model.recentInbox().isEmpty());
        QCOMPARE(model.selfMemberID(), std::nullopt);
        const MenuBarIndicatorState indicator = model.menuBarIndicator();
        QCOMPARE(indicator.availability, MenuBarAvailability::unavailable);
        QCOMPARE(indicator.statusDescription, QStringLiteral("Not paired"));
        // The midnight rollover is armed: 14 hours from 10:00 UTC.
        QCOMPARE(computer.timers.pendingDelays().size(), size_t(1));
        QCOMPARE(computer.timers.pendingDelays().front(), std::chrono::milliseconds(14h));
    }

    // The rows fix the order of the start-up decisions. Expiry comes first and stops everything
    // else, then a revoked room is dropped, and then a confirmed invite is joined if no room is
    // left. An unexpired session with a room that was not revoked connects.
    void startupDecisions_data()
    {
        QTest::addColumn<bool>("withRoom");
        // Added to the start time to give the expiry, so 3600000 means one hour left and -1 means
        // expired a millisecond ago.
        QTest::addColumn<qint64>("expiryOffsetMs");
        QTest::addColumn<QString>("revoked");
        QTest::addColumn<bool>("confirmedInvite");
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("joins");
        QTest::addColumn<bool>("roomKept");

        QTest::newRow("paired") << true << qint64(3600000) << QString() << false
                                << ConnectionStatus::connecting << AppSection::home << true << false << true;
        // The boundary counts as expired: with an offset of 0 the expiry equals the clock at
        // start. The invite is confirmed here, yet no join begins, because an expired session
        // could not carry it out. The room is kept for the time after the next sign-in.
        QTest::newRow("expiry equals now")
            << true << qint64(0) << QString() << true << ConnectionStatus::expired << AppSection::home
            << false << false << true;
        QTest::newRow("expired without room")
            << false << qint64(-1) << QString() << true << ConnectionStatus::expired << AppSection::pair
            << false << false << false;
        QTest::newRow("revoked room")
            << true << qint64(3600000) << roomCode << false << ConnectionStatus::unpaired << AppSection::pair
            << false << false << false;
        // Dropping the revoked room leaves the account without one, so the confirmed invite can be
        // joined within the same start. Were the invite looked at before the room was dropped, the
        // account would still seem paired and nothing would be joined.
        QTest::newRow("revoked room, confirmed invite")
            << true << qint64(3600000) << roomCode << true << ConnectionStatus::unpaired << AppSection::pair
            << false << true << false;
        // The revoked code is compared with the stored room, so a code left over from an earlier
        // pair must not cut off the present one.
        QTest::newRow("another room revoked")
            << true << qint64(3600000) << QStringLiteral("ZZZZ2345") << false << ConnectionStatus::connecting
            << AppSection::home << true << false << true;
        QTest::newRow("no room, confirmed invite")
            << false << qint64(3600000) << QString() << true << ConnectionStatus::unpaired << AppSection::pair
            << false << true << false;
    }

    void startupDecisions()
    {
        QFETCH(bool, withRoom);
        QFETCH(qint64, expiryOffsetMs);
        QFETCH(QString, revoked);
        QFETCH(bool, confirmedInvite);
        QFETCH(ConnectionStatus, status);
        QFETCH(AppSection, section);
        QFETCH(bool, connects);
        QFETCH(bool, joins);
        QFETCH(bool, roomKept);

        Computer computer;
        // A server that refuses connections: the attempt is under way until the refusal arrives.
        computer.keychain = credentials(withRoom ? std::optional(roomCode) : std::nullopt,
                                        Computer::defaultStart().toMSecsSinceEpoch() + expiryOffsetMs,
                                        QUrl(QStringLiteral("http://127.0.0.1:9")));
        // The key is written just for the rows that name a code. The others run with the key
        // absent, as on a computer where no pair was ever deleted.
        if (!revoked.isEmpty())
            computer.defaults.setString(QStringLiteral("revokedBackendRoomCode"), revoked);
        if (confirmedInvite) {
            computer.defaults.setString(QStringLiteral("pendingInviteCode"), QStringLiteral("QQQQ2345"));
            computer.defaults.setBool(QStringLiteral("pendingInviteConfirmed"), true);
        }
        AppModel& model = computer.start();
        // The test does not return to the event loop between start and these checks, so the status
        // is still connecting. A wait added here would let the refusal arrive and break the rows
        // that connect.
        QCOMPARE(model.connectionStatus(), status);
        QCOMPARE(model.selectedSection(), section);
        QCOMPARE(model.socketClient().shouldReconnect(), connects);
        QCOMPARE(model.isPairing(), joins);
        QCOMPARE(model.credentials()->roomCode.has_value(), roomKept);
        // A dropped revoked room is saved back; the revoked key itself stays.
        QCOMPARE(computer.credentialsStore->stored()->roomCode.has_value(), roomKept);
        if (!revoked.isEmpty())
            QCOMPARE(computer.defaults.string(QStringLiteral("revokedBackendRoomCode")), revoked);
        // Starting a join does not use up the confirmation. It stays set while the join is under
        // way, so an attempt that gets no answer can be made again.
        QCOMPARE(model.pendingInviteConfirmed(), confirmedInvite);
    }

    // Queued work and the window on it are separate. With the connection down the window is empty,
    // while both actions stay in pendingActions and would be lost if the two were cleared
    // together.
    void statusCallbackEmptiesWindowAndKeepsQueue()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        model.send(RorazodovDefinition::defaults().at(0));
        model.setMascot(QStringLiteral("sticker-1"));
        // The unreachable server has already reported the connection down.
        QCOMPARE(model.connectionStatus(), ConnectionStatus::offline);
        QCOMPARE(model.partnerPresence(), PartnerPresence::offline);
        QVERIFY(model.outboxWindow().isEmpty());
        QCOMPARE(model.state().pendingActions.size(), 2);
        QCOMPARE(model.partnerStatusLabel(), QStringLiteral("Offline · sends will queue"));
        QCOMPARE(model.statusTone(), ZuvStatusTone::attention);
    }

    // A toast lives 2.2 s from the moment it is shown. Each one needs its own deadline, or the
    // timer of a replaced toast would take its successor away early.
    void toastReplacementAndClearing()
    {
        Computer computer;
        AppModel& model = computer.start();
        model.showToast(QStringLiteral("first"), ToastMessage::Kind::success);
        const QUuid firstID = model.toast()->id;
        computer.timers.advance(1s);
        model.showToast(QStringLiteral("second"), ToastMessage::Kind::error);
        QCOMPARE(model.toast()->text, QStringLiteral("second"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        // The first toast's 2.2 s end at 2.2 s; the second stays until 3.2 s.
        computer.timers.advance(1200ms);
        QVERIFY(model.toast());
        QCOMPARE(model.toast()->text, QStringLiteral("second"));
        computer.timers.advance(999ms);
        QVERIFY(model.toast());
        computer.timers.advance(1ms);
        QCOMPARE(model.toast(), std::nullopt);

        // The same text shown again is a new toast with a new id and a full 2.2 s. Shown at 0 s
        // and again at 2 s, it is still there at 4 s and gone at 4.2 s. Comparing texts instead of
        // ids would let the first timer end it at 2.2 s.
        model.showToast(QStringLiteral("same"), ToastMessage::Kind::queued);
        const QUuid sameID = model.toast()->id;
        computer.timers.advance(2s);
        model.showToast(QStringLiteral("same"), ToastMessage::Kind::queued);
        QVERIFY(model.toast()->id != sameID);
        QVERIFY(model.toast()->id != firstID);
        computer.timers.advance(2s);
        QVERIFY(model.toast());
        computer.timers.advance(200ms);
        QCOMPARE(model.toast(), std::nullopt);
    }

    // The guard holds one definition back for 700 ms after a send. At 699 ms the second press is
    // dropped, at 700 ms it goes through, so the queue grows from 1 to 2.
    void repeatSendGuard()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        const RorazodovDefinition cheemi = RorazodovDefinition::defaults().at(1);
        QSignalSpy toasts(&model, &AppModel::toastChanged);

        model.send(cheemi);
        QCOMPARE(model.toast()->text, QStringLiteral("Queued for Sam"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::queued);
        const int toastsAfterFirst = toasts.count();
        computer.timers.advance(699ms);
        model.send(cheemi);
        QCOMPARE(model.state().pendingActions.size(), 1);
        // A press that is held back is silent. A second toast would look like a second send to the
        // person who double-clicked.
        QCOMPARE(toasts.count(), toastsAfterFirst);
        QVERIFY(model.recentlySentDefinitionIDs().contains(cheemi.id));
        computer.timers.advance(1ms);
        QVERIFY(!model.recentlySentDefinitionIDs().contains(cheemi.id));
        model.send(cheemi);
        QCOMPARE(model.state().pendingActions.size(), 2);
        // Another definition is not held back by the first one's guard.
        model.send(RorazodovDefinition::defaults().at(2));
        QCOMPARE(model.state().pendingActions.size(), 3);

        const BackendAction& queued = model.state().pendingActions.first();
        QCOMPARE(queued.type, BackendActionType::send);
        QCOMPARE(queued.templateID, cheemi.id);
        // 36 characters is a UUID with its hyphens and without braces, and the letters are in
        // upper case. Answers name an action by this id, so its form has to stay the same between
        // the queue and what is sent.
        QCOMPARE(queued.id.size(), 36);
        QCOMPARE(queued.id, queued.id.toUpper());
        // Every queued action reached the state file.
        QCOMPARE(computer.stateOnDisk().pendingActions, model.state().pendingActions);
    }

    // Signed in without a room, a send has nobody to go to. It must not be queued for a later
    // pair: instead the model explains itself and moves to the section where pairing happens. The
    // section is set to send first so that the move can be seen.
    void sendWithoutRoom()
    {
        Computer computer;
        computer.keychain = credentials(std::nullopt);
        AppModel& model = computer.start();
        model.setSelectedSection(AppSection::send);
        model.send(RorazodovDefinition::defaults().at(0));
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QCOMPARE(model.toast()->text, QStringLiteral("Pair with your zuv first"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QVERIFY(model.state().pendingActions.isEmpty());
    }

    // Each row is a starting list and a sequence of steps. The state text test below runs these
    // rows too, so a row has to make sense for both.
    void derivedValuesFollowTheRoomAsItChanges_data()
    {
        QTest::addColumn<QList<RorazodovMessage>>("initial");
        QTest::addColumn<QList<ModelStep>>("steps");
        const QDateTime now = Computer::defaultStart();
        const auto from = [](const QString& id, const QString& sender, const QDateTime& at) {
            return message(id, sender, at);
        };
        // The start is at 10:00 UTC, so the message of an hour earlier still belongs to the day,
        // while those of one and two days before do not. The repeated "a" must not be counted
        // twice. The two messages from me share one time, which makes the latest sent one depend
        // on how ties are settled.
        QTest::newRow("arrivals, late and early, and the same one twice")
            << QList<RorazodovMessage>{from(QStringLiteral("old"), sam, now.addDays(-2))}
            << QList<ModelStep>{received(from(QStringLiteral("a"), sam, now)),
                                received(from(QStringLiteral("b"), sam, now.addSecs(-3600))),
                                received(from(QStringLiteral("a"), sam, now)),
                                received(from(QStringLiteral("mine"), me, now.addSecs(-60))),
                                received(from(QStringLiteral("mine-too"), me, now.addSecs(-60))),
                                received(from(QStringLiteral("yesterday"), sam, now.addDays(-1)))};
        // The read event names "d", which me sent, and "a", which was received, so one event
        // covers both directions. The last arrival follows the marking of everything as read,
        // which shows that a count brought down to zero rises again.
        QTest::newRow("read by the partner, by the person, and all at once")
            << QList<RorazodovMessage>{from(QStringLiteral("a"), sam, now),
                                       from(QStringLiteral("b"), sam, now),
                                       from(QStringLiteral("c"), sam, now),
                                       from(QStringLiteral("d"), me, now)}
            << QList<ModelStep>{readByPartner({QStringLiteral("d"), QStringLiteral("a")}, now.addSecs(5)),
                                markedRead(QStringLiteral("b")),
                                received(from(QStringLiteral("e"), sam, now)), allMarkedRead(),
                                received(from(QStringLiteral("f"), sam, now.addSecs(1)))};
        // A message delivered again may carry a read stamp that the stored copy lacks, and then
        // come once more without it. Neither repeat is a new arrival, yet the first can change the
        // unread count.
        QTest::newRow("a read stamp that arrives with the message")
            << QList<RorazodovMessage>{from(QStringLiteral("a"), sam, now)}
            << QList<ModelStep>{received([&] {
                                    RorazodovMessage read = message(QStringLiteral("a"), sam, now);
                                    read.readAt = now.addSecs(9);
                                    return read;
                                }()),
                                received(from(QStringLiteral("a"), sam, now))};
        // From 10:00 UTC, 14 hours lead to midnight. "late" was sent at 23:00 and arrives after
        // the day has changed, so it is stored but does not belong to the new day. "new" was sent
        // one second past midnight and does. The final 24 hours pass the next midnight and leave
        // that day behind too.
        QTest::newRow("midnight, and a message sent just before it arrives after it")
            << QList<RorazodovMessage>{from(QStringLiteral("a"), sam, now)}
            << QList<ModelStep>{received(from(QStringLiteral("b"), sam, now.addSecs(3600))), timePasses(14h),
                                received(from(QStringLiteral("late"), sam, now.addSecs(13 * 3600))),
                                received(from(QStringLiteral("new"), sam, now.addSecs(14 * 3600 + 1))),
                                timePasses(24h)};
        // "a" is from 00:00 UTC and "b" from 23:00 UTC. Kiritimati is 14 hours ahead, so 10:00 UTC
        // is midnight of the next date there: "a" falls on the day before and "b" at 13:00 of the
        // new day. In Los Angeles "a" falls on the previous evening. Back in UTC both belong to
        // the day again.
        QTest::newRow("another zone")
            << QList<RorazodovMessage>{from(QStringLiteral("a"), sam, now.addSecs(-10 * 3600)),
                                       from(QStringLiteral("b"), sam, now.addSecs(13 * 3600))}
            << QList<ModelStep>{zoneBecomes("Pacific/Kiritimati"),
                                received(from(QStringLiteral("c"), sam, now)),
                                zoneBecomes("America/Los_Angeles"), zoneBecomes("UTC")};
        // A message that a snapshot dropped counts as new when it arrives again, so nothing may be
        // remembered about ids that have gone. The next snapshot lists "x" twice, which tests
        // counts that are kept per message against an id that is not unique, and the last one
        // empties the room.
        QTest::newRow("snapshots replace the room")
            << QList<RorazodovMessage>{from(QStringLiteral("a"), sam, now),
                                       from(QStringLiteral("b"), sam, now)}
            << QList<ModelStep>{
                   snapshotOf({from(QStringLiteral("x"), sam, now), from(QStringLiteral("y"), me, now)}),
                   received(from(QStringLiteral("a"), sam, now)),
                   snapshotOf({from(QStringLiteral("x"), sam, now), from(QStringLiteral("x"), sam, now)}),
                   readByPartner({QStringLiteral("x")}, now), snapshotOf({})};
    }

    // After each step the model's values are compared with the same values worked out afresh from
    // the message list. A cached value that some kind of change forgets to refresh therefore fails
    // at the step that caused it. The steps must keep the room and the model alive, because both
    // are used again after each one.
    void derivedValuesFollowTheRoomAsItChanges()
    {
        QFETCH(QList<RorazodovMessage>, initial);
        QFETCH(QList<ModelStep>, steps);
        Computer computer;
        AppModel& model = startPaired(computer, room(initial));
        for (const ModelStep& step : steps) {
            // Each step finds the derived values already worked out, as the tray and the views keep them.
            (void)model.menuBarIndicator();
            (void)model.latestSentMessage();
            step.run(computer, model);
            // Taken after the step has run, because a snapshot replaces the room that an earlier
            // reference would point into.
            const QList<RorazodovMessage>& messages = model.state().snapshot->messages;
            const QList<RorazodovMessage> day = InboxDayPolicy::visibleMessages(
                messages, model.inboxReferenceDate(), computer.clock.timeZone());
            const QByteArray where = "after " + step.name.toUtf8();
            QVERIFY2(model.currentDayMessages() == day, where.constData());
            qsizetype unread = 0;
            // Counted the plain way: a message of the day counts when it is addressed to me and
            // carries no read stamp. Sent messages that the partner has not read yet are left out.
            for (const RorazodovMessage& shown : day)
                unread += shown.recipientID == me && shown.isUnread() ? 1 : 0;
            QVERIFY2(model.menuBarIndicator().unreadCount == unread, where.constData());
            QVERIFY2(model.unreadMessages().size() == unread, where.constData());
            QVERIFY2(model.latestSentMessage() == MessageLedger::latestSent(messages, me), where.constData());
        }
    }

    // The state file's text, its messages' part kept as the room changes, is after every step what encoding
    // the whole state gives.
    void theStateTextIsTheWholeStateEncodedAfterEveryStep_data()
    {
        // This call also adds the two columns, so they are not added again here. The extra row
        // below cannot move into the shared set, because it restarts the model and deletes the
        // room, and the other test relies on both staying.
        derivedValuesFollowTheRoomAsItChanges_data();
        const QDateTime now = Computer::defaultStart();
        // These steps change parts of the state other than the messages, or replace the state
        // altogether, between ordinary arrivals. Text kept for the message list has to be dropped
        // or rebuilt at those points, or it would be written beside a state it no longer
        // describes. The read time of 1500 ms past the start also brings a fraction of a second
        // into the text.
        QTest::newRow("sends, another account, the room deleted")
            << QList<RorazodovMessage>{message(QStringLiteral("a"), sam, now)}
            << QList<ModelStep>{sentByMe(0),
                                received(message(QStringLiteral("b"), sam, now)),
                                markedRead(QStringLiteral("a")),
                                restartedAs(QStringLiteral("other-account")),
                                snapshotOf({message(QStringLiteral("x"), sam, now),
                                            message(QStringLiteral("y"), me, now)}),
                                received(message(QStringLiteral("z"), sam, now.addSecs(1))),
                                readByPartner({QStringLiteral("y")}, now.addMSecs(1500)),
                                roomDeleted(),
                                restartedAs(me),
                                snapshotOf({}),
                                received(message(QStringLiteral("first"), sam, now)),
                                sentByMe(1)};
    }

    void theStateTextIsTheWholeStateEncodedAfterEveryStep()
    {
        QFETCH(QList<RorazodovMessage>, initial);
        QFETCH(QList<ModelStep>, steps);
        Computer computer;
        startPaired(computer, room(initial));
        for (const ModelStep& step : steps) {
            // The model is taken from the computer for each step, since a restart in the previous
            // step has replaced it.
            step.run(computer, *computer.model);
            // A step may have started the application again.
            computer.model->writePendingState();
            const QByteArray where = "after " + step.name.toUtf8();
            // The text the model wrote with the state it wrote.
            const InMemoryStateStore& store = *computer.memoryState;
            // The text is written in pieces, so they are joined before the comparison. It is
            // compared as text and not as a decoded state: a difference in order or format counts
            // as a failure even where it would read back the same.
            QVERIFY2(store.text().joined() == json::encode(store.state()), where.constData());
        }
    }

    // Uses a zone other than UTC, so a rollover computed on UTC days would come at the wrong hour.
    // In Berlin the start is 50 ms before midnight, while in UTC it is still shortly before 22:00.
    void midnightRollover()
    {
        const QTimeZone berlin("Europe/Berlin");
        // 23:59:59.950 in Berlin (summer time, UTC+2).
        const QDateTime start(QDate(2026, 6, 15), QTime(23, 59, 59, 950), berlin);
        Computer computer(start, berlin);
        const QDateTime yesterdayEvening(QDate(2026, 6, 15), QTime(21, 0), berlin);
        AppModel& model = startPaired(computer, room({message(QStringLiteral("m1"), sam, yesterdayEvening)}));
        QCOMPARE(model.unreadMessages().size(), 1);
        QCOMPARE(model.menuBarIndicator().unreadCount, 1);

        // Midnight is 50 ms away, but the timer waits at least 100 ms.
        QSignalSpy moved(&model, &AppModel::inboxReferenceDateChanged);
        computer.timers.advance(99ms);
        QCOMPARE(moved.count(), 0);
        computer.timers.advance(1ms);
        QCOMPARE(moved.count(), 1);
        // The reference is the time at which the timer fired, 100 ms after 23:59:59.950 and so 50
        // ms into the new day, and not midnight itself. It is compared as a moment in UTC.
        QCOMPARE(model.inboxReferenceDate(),
                 QDateTime(QDate(2026, 6, 16), QTime(0, 0, 0, 50), berlin).toUTC());
        QVERIFY(model.unreadMessages().isEmpty());
        QCOMPARE(model.menuBarIndicator().unreadCount, 0);
        // The message of yesterday is still the latest this account received, and sent lists span all days.
        QCOMPARE(model.state().snapshot->messages.size(), 1);

        // The next one is armed for the following midnight.
        computer.timers.advance(24h - 50ms - 1ms);
        QCOMPARE(moved.count(), 1);
        computer.timers.advance(1ms);
        QCOMPARE(moved.count(), 2);
        QCOMPARE(model.inboxReferenceDate(), QDateTime(QDate(2026, 6, 17), QTime(0, 0), berlin).toUTC());
    }

    // When the day of the reference date has already ended, scheduling must not wait for the
    // coming midnight, or the old day would stay on show for hours. Here 10:00 plus 20 hours is
    // 06:00 of the next day, and the rollover comes after the shortest delay of 100 ms.
    void staleReferenceRollsOverAtOnce()
    {
        Computer computer;
        AppModel& model = computer.start();
        const QDateTime before = model.inboxReferenceDate();
        // The computer slept past midnight: the wall clock moved, the timer did not notice.
        computer.clock.jump(20h);
        model.scheduleInboxDayRollover();
        computer.timers.advance(100ms);
        QCOMPARE(model.inboxReferenceDate(), before.addSecs(20 * 3600).addMSecs(100));
    }

    // Opening the popover moves the reference date to the present even within the same day, so the
    // inbox is right from the first look. Closing it changes the presence to away but leaves the
    // date alone, which is why the count of signals stays at 1.
    void popoverOpeningResetsInboxDay()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        computer.clock.jump(1h);
        QSignalSpy moved(&model, &AppModel::inboxReferenceDateChanged);
        model.setPopoverVisible(true);
        QCOMPARE(model.inboxReferenceDate(), computer.clock.now());
        QVERIFY(model.isPopoverVisible());
        QCOMPARE(model.socketClient().localPresence(), PartnerPresence::online);
        QCOMPARE(moved.count(), 1);
        model.setPopoverVisible(false);
        QVERIFY(!model.isPopoverVisible());
        QCOMPARE(model.socketClient().localPresence(), PartnerPresence::away);
        QCOMPARE(moved.count(), 1);
    }

    void preferencesReadBackAtStart()
    {
        Computer computer;
        {
            // The block ends the life of this reference before the restart below replaces the
            // model.
            AppModel& model = computer.start();
            QCOMPARE(model.menuBarPresenceStyle(), MenuBarPresenceStyle::orbitingBuddy);
            QCOMPARE(model.inboxColorScheme(), InboxColorScheme::zuvClassic);
            QCOMPARE(model.inboxCustomPalette(), InboxCustomPalette::defaultPalette());
            QCOMPARE(model.wallpaperSelection(), WallpaperChoice::zuvClassic);
            QCOMPARE(model.notificationsEnabled(), false);
            model.setMenuBarPresenceStyle(MenuBarPresenceStyle::heartAura);
            model.setInboxColorScheme(InboxColorScheme::ocean);
            model.setInboxCustomPalette({{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}});
            model.setWallpaperSelection(WallpaperChoice::daydream);
            model.setNotificationsEnabled(true);
            // Switching notifications on waits for an answer from the desktop, so the value has to
            // be awaited. The other setters take effect at once.
            QTRY_VERIFY(model.notificationsEnabled());
            model.setPendingInvite(QStringLiteral("QQQQ2345"), true);
        }
        QCOMPARE(computer.defaults.string(QStringLiteral("menuBarPresenceStyle")),
                 QStringLiteral("heartAura"));
        QCOMPARE(computer.defaults.string(QStringLiteral("inboxColorScheme-v1")), QStringLiteral("ocean"));
        QCOMPARE(computer.defaults.string(QStringLiteral("wallpaperChoice-v1")), QStringLiteral("daydream"));
        QCOMPARE(computer.defaults.boolean(QStringLiteral("notifications-enabled-v1")), true);

        AppModel& again = computer.restart();
        QCOMPARE(again.menuBarPresenceStyle(), MenuBarPresenceStyle::heartAura);
        QCOMPARE(again.inboxColorScheme(), InboxColorScheme::ocean);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(again.inboxCustomPalette(), (InboxCustomPalette{{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}}));
        QCOMPARE(again.wallpaperSelection(), WallpaperChoice::daydream);
        QCOMPARE(again.notificationsEnabled(), true);
        QCOMPARE(again.pendingInviteCode(), QStringLiteral("QQQQ2345"));
        QCOMPARE(again.pendingInviteConfirmed(), true);
        QCOMPARE(again.menuBarIndicator().presenceStyle, MenuBarPresenceStyle::heartAura);

        // Stored text that names no known value falls back to the default and does not stop the
        // start. The match is exact: "HeartAura" differs from the stored form "heartAura" by one
        // capital and counts as unknown.
        computer.defaults.setString(QStringLiteral("inboxColorScheme-v1"), QStringLiteral("plaid"));
        computer.defaults.setString(QStringLiteral("menuBarPresenceStyle"), QStringLiteral("HeartAura"));
        AppModel& third = computer.restart();
        QCOMPARE(third.inboxColorScheme(), InboxColorScheme::zuvClassic);
        QCOMPARE(third.menuBarPresenceStyle(), MenuBarPresenceStyle::orbitingBuddy);
    }

    // The style assigned here is the one in force already. It must still be written, so a setter
    // that returns early when the value is unchanged would leave the key missing.
    void presenceStyleStoredOnEveryAssignment()
    {
        Computer computer;
        AppModel& model = computer.start();
        model.setMenuBarPresenceStyle(MenuBarPresenceStyle::orbitingBuddy);
        QCOMPARE(computer.defaults.string(QStringLiteral("menuBarPresenceStyle")),
                 QStringLiteral("orbitingBuddy"));
    }

    void notificationSwitch_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("toast");
        QTest::newRow("granted") << true << QStringLiteral("Notifications are on");
        QTest::newRow("refused") << false
                                 << QStringLiteral("Notifications are disabled in the desktop's settings");
    }

    void notificationSwitch()
    {
        QFETCH(bool, granted);
        QFETCH(QString, toast);
        Computer computer;
        computer.grantsNotifications = granted;
        AppModel& model = computer.start();
        // Switching off what is off asks the desktop for nothing and tells the person nothing.
        model.setNotificationsEnabled(false);
        QCOMPARE(model.toast(), std::nullopt);
        QCOMPARE(computer.notifications->authorizationRequests, 0);

        model.setNotificationsEnabled(true);
        // The switch stays off until permission is given. Setting it first and taking it back on a
        // refusal would show a state that was not granted.
        QCOMPARE(model.notificationsEnabled(), false);
        QTRY_COMPARE(model.toast() ? model.toast()->text : QString(), toast);
        QCOMPARE(model.notificationsEnabled(), granted);
        QCOMPARE(computer.defaults.boolean(QStringLiteral("notifications-enabled-v1")), granted);
        QCOMPARE(model.toast()->kind, granted ? ToastMessage::Kind::success : ToastMessage::Kind::error);
        if (!granted)
            return;
        // Three seconds outlast the 2.2 s of the first toast, so a toast seen after this would
        // come from the calls below. With permission already given, neither switching on again nor
        // switching off announces anything, but the stored value still follows.
        computer.timers.advance(3s);
        model.setNotificationsEnabled(true);
        QCOMPARE(model.toast(), std::nullopt);
        model.setNotificationsEnabled(false);
        QCOMPARE(model.notificationsEnabled(), false);
        QCOMPARE(computer.defaults.boolean(QStringLiteral("notifications-enabled-v1")), false);
        QCOMPARE(model.toast(), std::nullopt);
    }

    void eventsAreSavedAndFlushed_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("messages") << int(BackendEventType::messageReceived);
        QTest::newRow("balances") << int(BackendEventType::balanceChanged);
        QTest::newRow("rejections") << int(BackendEventType::error);
    }

    void eventsAreSavedAndFlushed()
    {
        QFETCH(int, type);
        Computer computer;
        AppModel& model = startPaired(computer);
        // Three different definitions, so the repeat guard lets each one through. The rejections
        // row needs three queued actions, because each error takes one away.
        for (int i = 0; i < 3; ++i)
            model.send(RorazodovDefinition::defaults().at(i));
        // Lets the writes caused by the sends finish first, so they are not counted among those of
        // the events below.
        QCoreApplication::processEvents();
        const int before = computer.stateSaves();
        // However many events one turn of the event loop brings, the state is written once, after them.
        for (int i = 0; i < 3; ++i) {
            BackendEvent event = makeEvent(static_cast<BackendEventType>(type));
            // Each pass has to change the state, or the row would prove nothing about grouped
            // writes: a new message id, a balance of 6, 7 and then 8, or a rejection of whichever
            // action is now first in the queue.
            if (event.type == BackendEventType::messageReceived)
                event.message = message(QStringLiteral("m-%1").arg(i), sam, computer.clock.now());
            else if (event.type == BackendEventType::balanceChanged)
                event.member = ZuvMember{sam, QStringLiteral("Sam"), 6 + i};
            else
                event.requestID = model.state().pendingActions.first().id;
            model.handle(event);
        }
        // No write has happened yet. A save made inside handle would show up here, before the
        // single one that follows.
        QCOMPARE(computer.stateSaves(), before);
        QTRY_COMPARE(computer.stateSaves(), before + 1);
        QCoreApplication::processEvents();
        QCOMPARE(computer.stateSaves(), before + 1);
        QCOMPARE(computer.stateOnDisk(), model.state());
    }

    // A pong changes the partner's presence, which is shown but is not part of the saved state.
    // Such answers come again and again, so a write or a new timer for each would keep the disk
    // and the processor busy for nothing.
    void aHeartbeatsAnswerWritesNothingAndWakesNothingLater()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        // Runs out the short timers left from the start, so the count of pending timers compares
        // like with like.
        computer.timers.advance(10s);
        QCoreApplication::processEvents();
        const int before = computer.stateSaves();
        const std::size_t timersBefore = computer.timers.pendingDelays().size();
        BackendEvent pong = makeEvent(BackendEventType::pong);
        pong.accountID = sam;
        pong.presence = PartnerPresence::online;
        model.handle(pong);
        QCoreApplication::processEvents();
        QCOMPARE(model.partnerPresence(), PartnerPresence::online);
        QCOMPARE(computer.stateSaves(), before);
        QCOMPARE(computer.timers.pendingDelays().size(), timersBefore);
        // An event that does change the state is written as before.
        BackendEvent received = makeEvent(BackendEventType::messageReceived);
        received.message = message(QStringLiteral("m-new"), sam, computer.clock.now());
        model.handle(received);
        QTRY_COMPARE(computer.stateSaves(), before + 1);
    }

    // The error names a queued action, but an expired session says nothing about that action, so
    // it is not taken as a rejection. It stays queued for the time after the next sign-in.
    void unauthorizedErrorExpiresOnceWithoutWriting()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        model.send(RorazodovDefinition::defaults().at(0));
        const int before = computer.stateSaves();
        BackendEvent unauthorized = makeEvent(BackendEventType::error);
        unauthorized.code = QStringLiteral("unauthorized");
        unauthorized.requestID = model.state().pendingActions.first().id;
        QSignalSpy toasts(&model, &AppModel::toastChanged);
        model.handle(unauthorized);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::expired);
        QCOMPARE(model.toast()->text, QStringLiteral("Your session expired — sign in again"));
        QCOMPARE(computer.stateSaves(), before);
        // Nothing acknowledged: the credentials, the state and the outbox stay.
        QCOMPARE(model.state().pendingActions.size(), 1);
        QVERIFY(model.credentials());
        QCOMPARE(model.socketClient().status(), ConnectionStatus::expired);
        QCOMPARE(model.socketClient().shouldReconnect(), false);
        const int toastsAfterExpiry = toasts.count();
        // Several requests can fail with the same error at about the same time. Once the session
        // counts as expired, further errors of this kind are silent.
        model.handle(unauthorized);
        QCOMPARE(toasts.count(), toastsAfterExpiry);
    }

    void sendAckToast_data()
    {
        QTest::addColumn<bool>("withMessage");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<bool>("withPartner");
        QTest::addColumn<QString>("expected");
        QTest::newRow("emoji") << true << false << true << QStringLiteral("Sent to Sam 👀");
        QTest::newRow("image wins over emoji")
            << true << true << true << QStringLiteral("Sent to Sam 🖼️");
        QTest::newRow("no message, no partner")
            << false << false << false << QStringLiteral("Sent to your zuv");
    }

    void sendAckToast()
    {
        QFETCH(bool, withMessage);
        QFETCH(bool, withImage);
        QFETCH(bool, withPartner);
        QFETCH(QString, expected);

        Computer computer;
        RoomSnapshot snapshot = room();
        // Removes sam, the last member, so the toast has to use the fallback name.
        if (!withPartner)
            snapshot.members.removeLast();
        AppModel& model = startPaired(computer, snapshot);
        model.send(RorazodovDefinition::defaults().at(1));
        // Copied and not held by reference, because the acknowledgement removes the action it
        // belongs to.
        const QString requestID = model.state().pendingActions.first().id;

        BackendEvent ack = makeEvent(BackendEventType::sendAck);
        ack.requestID = requestID;
        if (withMessage) {
            RorazodovMessage sent = message(QStringLiteral("m-sent"), me, computer.clock.now());
            if (withImage)
                sent.image = RorazodovImage{QStringLiteral("img"), QStringLiteral("image/png"), 10, 10, 100};
            ack.message = sent;
        }
        // The acknowledgement removes the action even if it brings no message. In that case
        // nothing is added to the list and the toast leaves the emoji out.
        model.handle(ack);
        QCOMPARE(model.toast()->text, expected);
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::success);
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(model.state().snapshot->messages.size(), withMessage ? 1 : 0);
        if (withMessage)
            QCOMPARE(model.latestSentMessage()->id, QStringLiteral("m-sent"));
    }

    // What one event tells the views, once its turn is over, and whether it has the state written: one
    // announcement however much the event changed, none and no write when it changed nothing.
    void oneAnnouncementPerEvent_data()
    {
        QTest::addColumn<int>("type");
        // Whether the event brings something new, and whether it brings its record at all.
        QTest::addColumn<bool>("changesSomething");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<int>("announcements");
        QTest::addColumn<bool>("written");
        const auto row = [](const char* name, BackendEventType type, bool changes, bool withRecord,
                            int announcements, bool written) {
            QTest::newRow(name) << int(type) << changes << withRecord << announcements << written;
        };
        row("a send acknowledged", BackendEventType::sendAck, true, true, 1, true);
        row("a new message", BackendEventType::messageReceived, true, true, 1, true);
        row("a message delivered again", BackendEventType::messageReceived, false, true, 0, false);
        row("the partner's new mood", BackendEventType::moodUpdated, true, true, 1, true);
        row("the partner's mood again", BackendEventType::moodUpdated, false, true, 0, false);
        row("a member's new balance", BackendEventType::balanceChanged, true, true, 1, true);
        row("a member's balance again", BackendEventType::balanceChanged, false, true, 0, false);
        row("a balance without its member", BackendEventType::balanceChanged, false, false, 0, false);
        row("an event this version does not know", BackendEventType::unknown, false, false, 0, false);
    }

    void oneAnnouncementPerEvent()
    {
        QFETCH(int, type);
        QFETCH(bool, changesSomething);
        QFETCH(bool, withRecord);
        QFETCH(int, announcements);
        QFETCH(bool, written);

        Computer computer;
        const QDateTime start = computer.clock.now();
        RoomSnapshot snapshot = room({message(QStringLiteral("m-old"), sam, start.addSecs(-60))});
        snapshot.moods = QList<MemberMood>{{sam, MoodKind::happy, start.addSecs(-60), 1}};
        AppModel& model = startPaired(computer, snapshot);
        BackendEvent event = makeEvent(BackendEventType(type));
        switch (event.type) {
        case BackendEventType::sendAck:
            // An acknowledgement needs an action to answer, so one is queued first. What this send
            // announces and writes is flushed below and does not count towards the row.
            model.send(RorazodovDefinition::defaults().at(0));
            event.requestID = model.state().pendingActions.first().id;
            event.message = message(QStringLiteral("m-sent"), me, start);
            break;
        case BackendEventType::messageReceived:
            event.message = changesSomething ? message(QStringLiteral("m-new"), sam, start)
                                             : message(QStringLiteral("m-old"), sam, start.addSecs(-60));
            break;
        case BackendEventType::moodUpdated:
            event.moods =
                changesSomething ? QList<MemberMood>{{sam, MoodKind::excited, start, 2}} : snapshot.moods;
            break;
        case BackendEventType::balanceChanged:
            if (withRecord)
                event.member = ZuvMember{sam, QStringLiteral("Sam"), changesSomething ? 7 : 5};
            break;
        default:
            break;
        }
        // What came before the event is told and written.
        QCoreApplication::processEvents();
        computer.stateOnDisk();
        const int saves = computer.stateSaves();
        // The context object of the connection below. The connection ends with it at the close of
        // the test, before the counter it writes to is gone.
        QObject views;
        int heard = 0;
        connect(&model, &ZuvCoupleModel::changed, &views, [&heard] { ++heard; });

        model.handle(event);
        // Nothing is said before the turn is over, however many things the event changed.
        QCOMPARE(heard, 0);
        QCoreApplication::processEvents();
        QCOMPARE(heard, announcements);
        // A second turn, so an announcement put off once more by the first would be heard as well.
        QCoreApplication::processEvents();
        QCOMPARE(heard, announcements);
        computer.stateOnDisk();
        // Asks whether anything was written and not how often, since grouping of writes has its
        // own test.
        QCOMPARE(computer.stateSaves() > saves, written);
    }

    // The ids sort one way in the first row and the other way in the second. An order that settles
    // equal times by id would pass one row and fail the other, so just the order of arrival passes
    // both.
    void sameSecondSendsShowTheLastFired_data()
    {
        QTest::addColumn<QString>("firstID");
        QTest::addColumn<QString>("secondID");
        QTest::newRow("second id smaller") << QStringLiteral("msg-z") << QStringLiteral("msg-a");
        QTest::newRow("second id greater") << QStringLiteral("msg-a") << QStringLiteral("msg-z");
    }

    // The server stamps whole seconds, so two zuvmotions fired quickly share a send time: the receipt, the
    // sent list and the inbox all put the one that arrived last first.
    void sameSecondSendsShowTheLastFired()
    {
        QFETCH(QString, firstID);
        QFETCH(QString, secondID);

        Computer computer;
        AppModel& model = startPaired(computer);
        model.send(RorazodovDefinition::defaults().at(0));
        model.send(RorazodovDefinition::defaults().at(1));
        QCOMPARE(model.state().pendingActions.size(), 2);
        const QDateTime second = computer.clock.now();
        // Each acknowledgement removes its action, so the first one in the queue is the next to be
        // answered. The definition is matched to the index so that the message fits the action it
        // answers.
        for (const auto& [index, id] : {std::pair{0, firstID}, std::pair{1, secondID}}) {
            BackendEvent ack = makeEvent(BackendEventType::sendAck);
            ack.requestID = model.state().pendingActions.first().id;
            ack.message = message(id, me, second);
            ack.message->definitionID = RorazodovDefinition::defaults().at(index).id;
            model.handle(ack);
        }
        QCOMPARE(model.latestSentMessage()->id, secondID);
        QCOMPARE(model.recentSent().first().id, secondID);

        // The same rule for received messages. They carry their own ids with a prefix, or they
        // would be taken for the sent ones already stored.
        for (const QString& id : {firstID, secondID}) {
            BackendEvent received = makeEvent(BackendEventType::messageReceived);
            received.message = message(QStringLiteral("in-") + id, sam, second);
            model.handle(received);
        }
        QCOMPARE(model.recentInbox().first().id, QStringLiteral("in-") + secondID);
        QCOMPARE(model.unreadMessages().first().id, QStringLiteral("in-") + secondID);
    }

    void messageReceivedNotifies_data()
    {
        QTest::addColumn<bool>("notificationsOn");
        QTest::addColumn<bool>("popoverOpen");
        QTest::addColumn<bool>("notified");
        QTest::newRow("on, closed") << true << false << true;
        QTest::newRow("on, open") << true << true << false;
        QTest::newRow("off, closed") << false << false << false;
    }

    void messageReceivedNotifies()
    {
        QFETCH(bool, notificationsOn);
        QFETCH(bool, popoverOpen);
        QFETCH(bool, notified);
        Computer computer;
        // The preference is stored before the start, so the model reads it as a choice made
        // earlier and no permission has to be asked for in this test.
        computer.defaults.setBool(QStringLiteral("notifications-enabled-v1"), notificationsOn);
        AppModel& model = startPaired(computer);
        if (popoverOpen)
            model.setPopoverVisible(true);
        BackendEvent received = makeEvent(BackendEventType::messageReceived);
        received.message = message(QStringLiteral("m-in"), sam, computer.clock.now());
        model.handle(received);
        // The message counts as unread whether or not a notification is shown. An open popover
        // holds back the notification, since the person is looking at the inbox, but it does not
        // mark the message as read.
        QCOMPARE(model.unreadMessages().size(), 1);
        QCOMPARE(model.recentInbox().size(), 1);
        QCOMPARE(model.menuBarIndicator().unreadCount, 1);
        QCOMPARE(model.toast(), std::nullopt);
        QCOMPARE(computer.notifications->delivered.size(), notified ? 1 : 0);
        if (notified) {
            const NotificationRequest& shown = computer.notifications->delivered.first();
            // The identifier is built from the message id, so the notification of one message can
            // be told from that of another. The title is the sender's name as the room knows it.
            QCOMPARE(shown.identifier, QStringLiteral("rorazodov-m-in"));
            QCOMPARE(shown.title, QStringLiteral("Sam"));
            QCOMPARE(shown.body, QStringLiteral("feelin cheemi 👀"));
        }
    }

    // The stamp in the event wins even over an earlier one: m1 goes from 600 s before the start to
    // 30 s after it. m3 is not named and stays unread.
    void messagesReadStampsEveryNamedMessage()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        RorazodovMessage alreadyRead = message(QStringLiteral("m1"), me, now);
        alreadyRead.readAt = now.addSecs(-600);
        AppModel& model = startPaired(computer, room({alreadyRead, message(QStringLiteral("m2"), me, now),
                                                      message(QStringLiteral("m3"), me, now)}));
        BackendEvent read = makeEvent(BackendEventType::messagesRead);
        read.messageIDs = QList<QString>{QStringLiteral("m1"), QStringLiteral("m2")};
        read.readAt = now.addSecs(30);
        model.handle(read);
        const QList<RorazodovMessage>& messages = model.state().snapshot->messages;
        QCOMPARE(messages.at(0).readAt, now.addSecs(30));
        QCOMPARE(messages.at(1).readAt, now.addSecs(30));
        QCOMPARE(messages.at(2).readAt, std::nullopt);

        // Without a stamp, the time of arrival.
        computer.timers.advance(5s);
        read.messageIDs = QList<QString>{QStringLiteral("m3")};
        read.readAt.reset();
        model.handle(read);
        QCOMPARE(model.state().snapshot->messages.at(2).readAt, now.addSecs(5));
    }

    void snapshotKeepsLocalReads()
    {
        Computer computer;
        const QDateTime now = Computer::defaultStart();
        AppModel& model = startPaired(computer, room({message(QStringLiteral("m1"), sam, now),
                                                      message(QStringLiteral("m2"), sam, now)}));
        model.markRead(model.state().snapshot->messages.at(0));
        // Copied out before the event, because the snapshot replaces the list this stamp is in.
        const QDateTime localRead = *model.state().snapshot->messages.at(0).readAt;

        RoomSnapshot incoming =
            room({message(QStringLiteral("m1"), sam, now), message(QStringLiteral("m2"), sam, now)});
        // The server has not heard of the local read of m1 yet, and it knows of a read of m2 that
        // this computer does not. The merge has to keep a stamp from either side. Taking the
        // snapshot as it comes would make m1 unread again until the queued mark was answered.
        incoming.messages.markRead({QStringLiteral("m2")}, now.addSecs(-5));
        BackendEvent snapshotEvent = makeEvent(BackendEventType::snapshot);
        snapshotEvent.snapshot = incoming;
        model.handle(snapshotEvent);
        QCOMPARE(model.state().snapshot->messages.at(0).readAt, localRead);
        QCOMPARE(model.state().snapshot->messages.at(1).readAt, now.addSecs(-5));
        // The queued read mark is not touched by a snapshot.
        QCOMPARE(model.state().pendingActions.size(), 1);
    }

    void stickerPullRules_data()
    {
        // An optional column, so that "no version" is a case of its own and not some special
        // number. The room starts at version 5.
        QTest::addColumn<std::optional<qint64>>("eventVersion");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<std::optional<qint64>>("versionAfter");

        QTest::newRow("newer, new sticker")
            << std::optional<qint64>(6) << true << true << QStringLiteral("New sticker: Comet!")
            << std::optional<qint64>(6);
        QTest::newRow("newer, duplicate") << std::optional<qint64>(9) << false << true
                                          << QStringLiteral("Comet became holo") << std::optional<qint64>(9);
        QTest::newRow("same version")
            << std::optional<qint64>(5) << true << false << QString() << std::optional<qint64>(5);
        QTest::newRow("older version")
            << std::optional<qint64>(2) << true << false << QString() << std::optional<qint64>(5);
        // Without a version there is nothing to compare, so the event is accepted and the room
        // keeps version 5. With one, it has to be greater than 5: an equal version is refused too,
        // since the room already includes what it describes.
        QTest::newRow("no version") << std::optional<qint64>() << true << true
                                    << QStringLiteral("New sticker: Comet!") << std::optional<qint64>(5);
    }

    void stickerPullRules()
    {
        QFETCH(std::optional<qint64>, eventVersion);
        QFETCH(bool, isNew);
        QFETCH(bool, accepted);
        QFETCH(QString, toast);
        QFETCH(std::optional<qint64>, versionAfter);

        Computer computer;
        AppModel& model = startPaired(computer);
        model.pullSticker();
        const QString requestID = model.state().pendingActions.first().id;
        // Outlasts the toast of the pull itself, so a refused event is recognised by the absence
        // of any toast.
        computer.timers.advance(3s);

        StickerCollection collection;
        collection.capsules = 0;
        collection.totalPulls = 1;
        collection.inventory.insert(QStringLiteral("comet"),
                                    {QStringLiteral("comet"), 1, Computer::defaultStart()});
        StickerPullResult pull;
        pull.sticker.id = QStringLiteral("comet");
        pull.sticker.title = QStringLiteral("Comet");
        pull.sticker.emoji = QStringLiteral("☄️");
        // A sticker already owned arrives with more copies and a finish, and the toast then speaks
        // of the finish and not of a new sticker.
        pull.copies = isNew ? 1 : 3;
        pull.finish = QStringLiteral("holo");
        pull.isNew = isNew;
        RorazodovDefinition unlocked = RorazodovDefinition::defaults().at(0);
        unlocked.id = QStringLiteral("sticker-def-comet");

        BackendEvent pulled = makeEvent(BackendEventType::stickerPulled);
        pulled.requestID = requestID;
        pulled.stateVersion = eventVersion;
        pulled.stickerCollection = collection;
        pulled.pull = pull;
        pulled.definition = unlocked;
        model.handle(pulled);

        // Whether the collection is accepted and whether the action is answered are separate
        // questions. Even an outdated event removes its action, or the pull would be sent again
        // and could spend another capsule.
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(model.state().snapshot->stateVersion, versionAfter);
        QCOMPARE(model.lastStickerPull().has_value(), accepted);
        QCOMPARE(model.stickerCollection().totalPulls, accepted ? 1 : 0);
        QCOMPARE(model.toast() ? model.toast()->text : QString(), toast);
        // The event's definition is taken in either case.
        QCOMPARE(model.state().snapshot->definitions.last().id, QStringLiteral("sticker-def-comet"));
    }

    void staleAndUnchangingAnswersStillAcknowledge_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("stale daily update") << int(BackendEventType::dailyUpdated);
        QTest::newRow("stale sticker display update") << int(BackendEventType::stickerDisplayUpdated);
        QTest::newRow("mood update that changes nothing") << int(BackendEventType::moodUpdated);
    }

    // An answer can be too old to apply, or tell nothing new, because another event has already
    // brought the same result. Leaving early in that case would keep the action in the queue for
    // good, so the acknowledgement has to come before or apart from the version check.
    void staleAndUnchangingAnswersStillAcknowledge()
    {
        QFETCH(int, type);
        RoomSnapshot snapshot = room();
        DailyZuvState daily;
        daily.dayKey = QStringLiteral("2026-06-15");
        daily.prompt = {QStringLiteral("drink"),
                        QStringLiteral("Tea or coffee?"),
                        {{QStringLiteral("tea"), QStringLiteral("Tea"), QStringLiteral("🍵")},
                         {QStringLiteral("coffee"), QStringLiteral("Coffee"), QStringLiteral("☕")}}};
        snapshot.daily = daily;
        // Revision 4 is the one the answer will carry again, so the mood event changes nothing.
        const MemberMood stored{me, MoodKind::happy, Computer::defaultStart(), 4};
        snapshot.moods = QList<MemberMood>{stored};
        Computer computer;
        AppModel& model = startPaired(computer, snapshot);

        BackendEvent answer = makeEvent(static_cast<BackendEventType>(type));
        switch (answer.type) {
        case BackendEventType::dailyUpdated: {
            model.answerDaily(daily.prompt.choices.first());
            // The room's state version is 5 already: an answer at 5 is older news.
            DailyZuvState answered = daily;
            answered.ownChoiceID = daily.prompt.choices.first().id;
            answer.daily = answered;
            answer.stateVersion = 5;
            break;
        }
        case BackendEventType::stickerDisplayUpdated: {
            model.setMascot(QStringLiteral("comet"));
            StickerCollection collection;
            collection.mascotStickerID = QStringLiteral("comet");
            answer.stickerCollection = collection;
            // One below the room's 5, so this row is plainly older, while the daily row covers the
            // equal version.
            answer.stateVersion = 4;
            break;
        }
        default:
            model.setMood(MoodKind::sad);
            // The revision the room holds already.
            answer.moods = QList<MemberMood>{stored};
            break;
        }
        QCOMPARE(model.state().pendingActions.size(), 1);
        answer.requestID = model.state().pendingActions.first().id;
        // A copy of the room taken after the action was queued, so whatever the operation itself
        // changed does not count as an effect of the answer.
        const RoomSnapshot before = *model.state().snapshot;
        model.handle(answer);
        QVERIFY(model.state().pendingActions.isEmpty());
        // Nothing of the late answer is taken, but the action is answered and leaves the file too.
        QCOMPARE(*model.state().snapshot, before);
        // The queue in memory is empty at once, but the write follows at the end of the turn. If
        // it never came, the answered action would return at the next start.
        QTRY_VERIFY(computer.stateOnDisk().pendingActions.isEmpty());
    }

    // A later pause can lengthen the hold but not cut it short. Both errors arrive at the same
    // clock time: the first holds until 30 s from now, and the second would end at 5 s, so the
    // later of the two stays.
    void retryAfterNeverShortens()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        model.setMascot(QStringLiteral("x"));
        BackendEvent pause = makeEvent(BackendEventType::error);
        pause.code = QStringLiteral("rate_limited");
        pause.retryAfterSeconds = 30;
        pause.requestID = model.state().pendingActions.first().id;
        model.handle(pause);
        const QDateTime thirty = computer.clock.now().addSecs(30);
        QCOMPARE(model.outboxRetryNotBefore(), thirty);
        // Without a text from the server a default stands in, and the part about the queue is
        // added in both cases so that the person knows the action is not lost.
        QCOMPARE(model.toast()->text, QStringLiteral("Tiny pause Still queued."));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::queued);

        pause.retryAfterSeconds = 5;
        pause.error = QStringLiteral("Slow down.");
        model.handle(pause);
        QCOMPARE(model.outboxRetryNotBefore(), thirty);
        QCOMPARE(model.toast()->text, QStringLiteral("Slow down. Still queued."));
        QCOMPARE(model.state().pendingActions.size(), 1);

        // The hold-back ends with its timer, 30 s after the first pause.
        computer.timers.advance(29s);
        QVERIFY(model.outboxRetryNotBefore());
        computer.timers.advance(1s);
        QCOMPARE(model.outboxRetryNotBefore(), std::nullopt);
    }

    // A pause past what a timer or a date can hold is honoured for a day: never a short wait, never ignored.
    void aPauseIsHeldForAtMostADay_data()
    {
        QTest::addColumn<qint64>("retryAfter");
        QTest::addColumn<qint64>("heldSeconds");
        constexpr qint64 day = 24 * 60 * 60;
        QTest::newRow("one second") << qint64(1) << qint64(1);
        QTest::newRow("a day") << day << day;
        // In milliseconds this is 4294968000, which is 704 more than 2^32. Cut to 32 bits it would
        // become a wait of less than a second, so this row catches a conversion made before the
        // limit is applied.
        QTest::newRow("past 2^31 ms") << qint64(4294968) << day;
        QTest::newRow("2^53 s") << (qint64(1) << 53) << day;
        // Multiplying this by 1000 overflows 64 bits, so the limit of a day has to be applied to
        // the seconds before they are turned into milliseconds.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << day;
    }

    void aPauseIsHeldForAtMostADay()
    {
        QFETCH(qint64, retryAfter);
        QFETCH(qint64, heldSeconds);
        Computer computer;
        AppModel& model = startPaired(computer);
        model.setMascot(QStringLiteral("x"));
        BackendEvent pause = makeEvent(BackendEventType::error);
        pause.code = QStringLiteral("rate_limited");
        pause.retryAfterSeconds = retryAfter;
        pause.requestID = model.state().pendingActions.first().id;
        model.handle(pause);
        QCOMPARE(model.outboxRetryNotBefore(), computer.clock.now().addSecs(heldSeconds));
        QCOMPARE(model.state().pendingActions.size(), 1);
        // The retry timer is looked for by its exact length, because others such as the midnight
        // rollover are pending too and their order is not what this test is about.
        const std::vector<std::chrono::milliseconds> pending = computer.timers.pendingDelays();
        QVERIFY(std::find(pending.begin(), pending.end(), std::chrono::seconds(heldSeconds)) !=
                pending.end());

        // Stops one millisecond short and then takes that last step, so a hold that ends early or
        // late fails. The action is still queued at the end: the hold delays sending and drops
        // nothing.
        computer.timers.advance(std::chrono::seconds(heldSeconds) - 1ms);
        QVERIFY(model.outboxRetryNotBefore());
        computer.timers.advance(1ms);
        QCOMPARE(model.outboxRetryNotBefore(), std::nullopt);
        QCOMPARE(model.state().pendingActions.size(), 1);
    }

    // Zero seconds is not a pause of no length. It means that there is nothing to wait for, so the
    // action is removed as rejected. Keeping it would send the same refused action again at once.
    void retryAfterZeroIsARejection()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        model.setMascot(QStringLiteral("x"));
        BackendEvent refusal = makeEvent(BackendEventType::error);
        refusal.retryAfterSeconds = 0;
        refusal.requestID = model.state().pendingActions.first().id;
        model.handle(refusal);
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(model.outboxRetryNotBefore(), std::nullopt);
        QCOMPARE(model.toast()->text, QStringLiteral("Something went sideways"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
    }

    // The account stays signed in while everything about the pair goes: the room code in memory
    // and in the keychain, the snapshot and the queued send. The code is kept as revoked so that a
    // later start which still finds it in the credentials drops it and does not reconnect.
    void roomDeletedForgetsThePair()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        model.send(RorazodovDefinition::defaults().at(0));
        model.handle(makeEvent(BackendEventType::roomDeleted));
        QCOMPARE(computer.defaults.string(QStringLiteral("revokedBackendRoomCode")), roomCode);
        QVERIFY(model.credentials());
        QCOMPARE(model.credentials()->roomCode, std::nullopt);
        QCOMPARE(computer.credentialsStore->stored()->roomCode, std::nullopt);
        QCOMPARE(model.state().snapshot, std::nullopt);
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(computer.stateOnDisk(), model.state());
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.toast()->text, QStringLiteral("Your shared pair was deleted"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
    }

    // A pong tells about the account it names. One for the signed-in account must not light up the
    // partner, and one that carries no presence leaves the last known value in place.
    void pongSetsPartnerPresence()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        BackendEvent pong = makeEvent(BackendEventType::pong);
        pong.accountID = me;
        pong.presence = PartnerPresence::online;
        model.handle(pong);
        QCOMPARE(model.partnerPresence(), PartnerPresence::offline);
        pong.accountID = sam;
        model.handle(pong);
        QCOMPARE(model.partnerPresence(), PartnerPresence::online);
        pong.presence.reset();
        model.handle(pong);
        QCOMPARE(model.partnerPresence(), PartnerPresence::online);
    }

    void moodOperations()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        model.setMood(MoodKind::sad);
        QCOMPARE(model.toast()->text, QStringLiteral("Mood set to Sad · waiting to sync"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::queued);
        // The queued mood already shows as the current one, ahead of any answer from the server.
        QCOMPARE(model.currentMood(), MoodKind::sad);
        model.setMood(MoodKind::chill);
        // The unsent mood change is replaced, not stacked.
        QCOMPARE(model.state().pendingActions.size(), 1);
        QCOMPARE(model.state().pendingActions.first().mood, MoodKind::chill);
        computer.timers.advance(3s);
        // The mood queued already is chosen again once the earlier toast has run out. Nothing has
        // changed, so no new toast appears.
        model.setMood(MoodKind::chill);
        QCOMPARE(model.state().pendingActions.last().type, BackendActionType::updateMood);
        QCOMPARE(model.toast(), std::nullopt);

        Computer without;
        RoomSnapshot noMood = room();
        // Without capabilities the room does not offer moods. The change is refused and not
        // queued, because there is no telling whether the server would ever take it.
        noMood.capabilities.reset();
        AppModel& other = startPaired(without, noMood);
        QVERIFY(!other.moodFeatureAvailable());
        other.setMood(MoodKind::happy);
        QCOMPARE(other.toast()->text,
                 QStringLiteral("Mood sharing will be available after Twinkell reconnects"));
        QVERIFY(other.state().pendingActions.isEmpty());
    }

    void markAllReadInBatches()
    {
        Computer computer;
        QList<RorazodovMessage> messages;
        // The ids are padded to three digits, and each message is one second older than the one
        // before. The oldest is 169 s before 10:00, so they all belong to the current day and
        // count as unread.
        for (int i = 0; i < 170; ++i)
            messages.append(message(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), sam,
                                    Computer::defaultStart().addSecs(-i)));
        messages.append(message(QStringLiteral("mine"), me, Computer::defaultStart()));
        AppModel& model = startPaired(computer, room(messages));
        QCOMPARE(model.unreadMessages().size(), 170);
        const int savesBefore = computer.stateSaves();
        // Moves the clock away from the times of the messages, so the stamp checked below can come
        // from nothing but the moment of marking.
        computer.timers.advance(1s);
        model.markAllRead();
        QVERIFY(model.unreadMessages().isEmpty());
        // A batch holds at most 80 ids, so 170 messages give 80, 80 and 10. The message sent by me
        // is left out, since its read stamp is for the partner to give.
        QCOMPARE(model.state().pendingActions.size(), 3);
        QCOMPARE(model.state().pendingActions.at(0).messageIDs->size(), 80);
        QCOMPARE(model.state().pendingActions.at(1).messageIDs->size(), 80);
        QCOMPARE(model.state().pendingActions.at(2).messageIDs->size(), 10);
        // One write of the state holds them all.
        QCOMPARE(computer.stateSaves(), savesBefore + 1);
        // One shared stamp for the whole operation. Reading the clock once per message or per
        // batch could give several.
        QSet<QDateTime> stamps;
        for (const RorazodovMessage& stored : model.state().snapshot->messages)
            if (stored.senderID == sam)
                stamps.insert(*stored.readAt);
        QCOMPARE(stamps.size(), 1);
        QCOMPARE(*stamps.begin(), computer.clock.now());
        QCOMPARE(model.state().snapshot->messages.last().readAt, std::nullopt);
        QCOMPARE(model.toast(), std::nullopt);

        // Nothing is unread any more, so marking everything again or marking a read message queues
        // nothing. Otherwise each opening of the inbox could add actions to the outbox.
        model.markAllRead();
        QCOMPARE(model.state().pendingActions.size(), 3);
        model.markRead(model.state().snapshot->messages.first());
        QCOMPARE(model.state().pendingActions.size(), 3);
    }

    void stickerDisplayOperations()
    {
        Computer computer;
        RoomSnapshot snapshot = room();
        // Six pins fill the cabinet. A seventh is refused, but taking one out has to work when it
        // is full.
        snapshot.stickerCollection->pinnedStickerIDs = {"a", "b", "c", "d", "e", "f"};
        snapshot.stickerCollection->mascotStickerID = QStringLiteral("a");
        AppModel& model = startPaired(computer, snapshot);

        model.togglePinnedSticker(QStringLiteral("g"));
        QCOMPARE(model.toast()->text, QStringLiteral("The cabinet has six sticker spots"));
        QVERIFY(model.state().pendingActions.isEmpty());

        model.togglePinnedSticker(QStringLiteral("c"));
        QCOMPARE(model.state().pendingActions.size(), 1);
        // The action carries the whole arrangement and not just the difference, so the mascot goes
        // along although it did not change.
        QCOMPARE(model.state().pendingActions.first().pinnedStickerIDs,
                 (QList<QString>{"a", "b", "d", "e", "f"}));
        QCOMPARE(model.state().pendingActions.first().mascotStickerID, QStringLiteral("a"));
        // The queued change shows before the server confirms it.
        QCOMPARE(model.stickerCollection().pinnedStickerIDs.size(), 5);

        model.setMascot(std::nullopt);
        const BackendAction& cleared = model.state().pendingActions.last();
        // The second action builds on the first, which is still queued: it has five pins and not
        // the six of the last snapshot. Starting from the snapshot would put "c" back once both
        // were applied.
        QCOMPARE(cleared.pinnedStickerIDs, (QList<QString>{"a", "b", "d", "e", "f"}));
        // A cleared mascot is told by leaving the key out. The pins are sent along, so the server
        // can tell this from an action that says nothing of the display.
        QVERIFY(!json::encode(cleared).contains("mascotStickerID"));
        QCOMPARE(model.stickerCollection().mascotStickerID, std::nullopt);
    }

    // Pressing more often than there are capsules has to queue no more than there are, and the
    // refusal differs by reason. With capsules on their way it is a calm note, and with none at
    // all it is an error that says how to earn one.
    void pullsSpendOnlyFreeCapsules_data()
    {
        QTest::addColumn<qint64>("capsules");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<ToastMessage::Kind>("kind");
        // A pull refused because every capsule is already spoken for says so: the Daily Zuv was done.
        QTest::newRow("one capsule, two quick pulls")
            << qint64(1) << 2 << 1 << QStringLiteral("Your capsule is already on its way")
            << ToastMessage::Kind::queued;
        QTest::newRow("two capsules, three quick pulls")
            << qint64(2) << 3 << 2 << QStringLiteral("Your capsules are already on their way")
            << ToastMessage::Kind::queued;
        QTest::newRow("two capsules, two pulls")
            << qint64(2) << 2 << 2 << QStringLiteral("Turning the Zuvball machine…")
            << ToastMessage::Kind::queued;
        QTest::newRow("no capsule") << qint64(0) << 1 << 0
                                    << QStringLiteral("Complete today's Daily Zuv together first")
                                    << ToastMessage::Kind::error;
    }

    // The capsule count drops only with the server's answer: until then a queued pull holds its capsule.
    void pullsSpendOnlyFreeCapsules()
    {
        QFETCH(qint64, capsules);
        QFETCH(int, presses);
        QFETCH(int, queued);
        QFETCH(QString, toast);
        QFETCH(ToastMessage::Kind, kind);

        Computer computer;
        RoomSnapshot snapshot = room();
        snapshot.stickerCollection->capsules = capsules;
        AppModel& model = startPaired(computer, snapshot);
        // The presses follow one another without time passing, so it is the count of free capsules
        // that stops the extra one, and the last toast belongs to the last press.
        for (int press = 0; press < presses; ++press)
            model.pullSticker();
        QCOMPARE(model.state().pendingActions.size(), queued);
        QCOMPARE(model.capsulesHeldByQueuedPulls(), qint64(queued));
        for (const BackendAction& action : model.state().pendingActions)
            QCOMPARE(action.type, BackendActionType::pullSticker);
        QCOMPARE(model.toast()->text, toast);
        QCOMPARE(model.toast()->kind, kind);
        // With nothing queued there is no action for the server to answer, so the rest applies to
        // the other rows.
        if (queued == 0)
            return;

        // The server's answer to the first pull lowers the count and frees the queue entry: what it left is
        // as spoken for as before.
        StickerCollection after = *snapshot.stickerCollection;
        after.capsules = capsules - 1;
        BackendEvent pulled = makeEvent(BackendEventType::stickerPulled);
        pulled.requestID = model.state().pendingActions.first().id;
        pulled.stickerCollection = after;
        model.handle(pulled);
        QCOMPARE(model.state().pendingActions.size(), queued - 1);
        QCOMPARE(model.capsulesHeldByQueuedPulls(), qint64(queued - 1));
        model.pullSticker();
        // With one capsule the answer leaves none and the queue is empty, so this pull is refused
        // and the size is 0. With two, the answer leaves one capsule and one queued pull holding
        // it, so it is refused again and the size stays 1.
        QCOMPARE(model.state().pendingActions.size(), std::min<qsizetype>(capsules - 1, queued));
        // Other actions in the outbox hold no capsule.
        model.setMood(MoodKind::chill);
        QCOMPARE(model.state().pendingActions.last().type, BackendActionType::updateMood);
        QCOMPARE(model.capsulesHeldByQueuedPulls(), std::min<qint64>(capsules - 1, queued));
    }

    void pullAndAnswerGuards()
    {
        Computer computer;
        RoomSnapshot snapshot = room();
        snapshot.stickerCollection->capsules = 0;
        DailyZuvState daily;
        daily.dayKey = QStringLiteral("2026-06-15");
        daily.prompt.id = QStringLiteral("p1");
        // Present but empty, which differs from unset: the answers count as revealed even though
        // the list has none. Answering after that is ignored, so the queue stays empty.
        daily.revealedAnswers = QList<DailyZuvAnswer>{};
        snapshot.daily = daily;
        AppModel& model = startPaired(computer, snapshot);
        model.pullSticker();
        QCOMPARE(model.toast()->text, QStringLiteral("Complete today's Daily Zuv together first"));
        model.answerDaily({QStringLiteral("c1"), QStringLiteral("Yes"), QStringLiteral("👍")});
        QVERIFY(model.state().pendingActions.isEmpty());
    }

    // The limits apply after white space is tidied, so a phrase of spaces and a line break is
    // empty. The duplicate rows show that the comparison ignores case, repeated spaces and
    // full-width forms, and the spaces around the emoji.
    void createDefinitionRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty phrase") << QStringLiteral(" \n ") << QStringLiteral("🙂")
                                      << QStringLiteral("Keep the phrase between 1 and 48 characters");
        QTest::newRow("49 characters") << QString(49, QLatin1Char('x')) << QStringLiteral("🙂")
                                       << QStringLiteral("Keep the phrase between 1 and 48 characters");
        QTest::newRow("two emoji") << QStringLiteral("hello") << QStringLiteral("🙂🙂")
                                   << QStringLiteral("Choose exactly one emoji");
        QTest::newRow("a digit") << QStringLiteral("hello") << QStringLiteral("7")
                                 << QStringLiteral("Choose exactly one emoji");
        QTest::newRow("duplicate in other case") << QStringLiteral("FEELIN  Cheemi") << QStringLiteral(" 👀 ")
                                                 << QStringLiteral("That zuvmotion already exists");
        QTest::newRow("duplicate in full width")
            << QStringLiteral("ｆｅｅｌｉｎ cheemi") << QStringLiteral("👀")
            << QStringLiteral("That zuvmotion already exists");
    }

    void createDefinitionRefusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, emoji);
        QFETCH(QString, toast);
        Computer computer;
        AppModel& model = startPaired(computer);
        QVERIFY(!model.createDefinition(text, emoji));
        QCOMPARE(model.toast()->text, toast);
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QVERIFY(model.state().pendingActions.isEmpty());
    }

    // The phrase equals that of a default definition, yet it is accepted, because a duplicate
    // needs both the phrase and the emoji to match. The line break and the outer spaces are tidied
    // before it is queued.
    void createDefinitionQueuesAndHoldsCredits()
    {
        Computer computer;
        RoomSnapshot snapshot = room();
        // A creation costs 2 credits, held from the moment it is queued: 3 less 2 leaves 1, which
        // is too little for a second. Without the hold both would be queued and the server would
        // have to refuse one.
        snapshot.members[0].credits = 3;
        AppModel& model = startPaired(computer, snapshot);
        QVERIFY(model.createDefinition(QStringLiteral("  feelin\ncheemi "), QStringLiteral("🫠")));
        QCOMPARE(model.toast()->text, QStringLiteral("Creation queued"));
        const BackendAction& queued = model.state().pendingActions.first();
        QCOMPARE(queued.type, BackendActionType::createTemplate);
        QCOMPARE(queued.text, QStringLiteral("feelin cheemi"));
        QCOMPARE(queued.emoji, QStringLiteral("🫠"));
        QCOMPARE(model.spendableCredits(), 1);
        QVERIFY(!model.createDefinition(QStringLiteral("another"), QStringLiteral("🫠")));
        QCOMPARE(model.toast()->text, QStringLiteral("You need 2 credits"));
        QCOMPARE(model.state().pendingActions.size(), 1);

        bool answered = false;
        // Starts as true, so the false checked at the end must have come from the callback.
        bool queuedImage = true;
        model.createDefinition(QStringLiteral("picture"), QByteArray("png"), newRequestID(), this,
                               [&](bool result) {
                                   answered = true;
                                   queuedImage = result;
                               });
        // An image has to be uploaded, which cannot wait in the queue as a phrase can, so it is
        // refused while offline. This is checked before the credits: one credit would not have
        // been enough either, but the toast speaks of the connection.
        QCOMPARE(model.toast()->text, QStringLiteral("Connect to upload an image"));
        QTRY_VERIFY(answered);
        QVERIFY(!queuedImage);
    }

    // The missing room is found before the credits or the queue are touched. The text and emoji
    // are valid, so the refusal can have no other reason.
    void createDefinitionWithoutRoom()
    {
        Computer computer;
        computer.keychain = credentials(std::nullopt);
        AppModel& model = computer.start();
        model.setSelectedSection(AppSection::create);
        QVERIFY(!model.createDefinition(QStringLiteral("hello"), QStringLiteral("🙂")));
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QCOMPARE(model.toast()->text, QStringLiteral("Pair with your zuv first"));
    }

    // One row uses the application's own link scheme and the other the web address, so both forms
    // have to be understood. The first names the room in use, which is good news and not an error.
    void inviteLinksWhilePaired_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<ToastMessage::Kind>("kind");
        QTest::newRow("same pair") << QStringLiteral("twinkell://join/ABCD2345")
                                   << QStringLiteral("This computer is already using that pair")
                                   << ToastMessage::Kind::success;
        QTest::newRow("another pair")
            << QStringLiteral("https://twinkell.app/join/WXYZ2345")
            << QStringLiteral("This computer is already paired") << ToastMessage::Kind::error;
    }

    void inviteLinksWhilePaired()
    {
        QFETCH(QString, link);
        QFETCH(QString, toast);
        QFETCH(ToastMessage::Kind, kind);
        Computer computer;
        AppModel& model = startPaired(computer);
        model.handleInviteURL(QUrl(link));
        QCOMPARE(model.toast()->text, toast);
        QCOMPARE(model.toast()->kind, kind);
        // A link opened while paired leaves no pending invite behind. If it did, the code could be
        // joined later, after this pair had ended.
        QCOMPARE(model.pendingInviteCode(), std::nullopt);
        QVERIFY(!model.isPairing());
    }

    void inviteLinkWhileSignedOut()
    {
        Computer computer;
        AppModel& model = computer.start();
        // Moves away from the pairing section, so that a link which is understood can be seen to
        // bring it back and one which is not leaves everything alone.
        model.setSelectedSection(AppSection::home);
        model.handleInviteURL(QUrl(QStringLiteral("https://example.org/nothing")));
        QCOMPARE(model.pendingInviteCode(), std::nullopt);
        QCOMPARE(model.toast(), std::nullopt);

        model.handleInviteURL(QUrl(QStringLiteral("twinkell://join/wxyz-2345")));
        // The code is brought to one form, without the hyphen and in capitals, before it is stored
        // or compared.
        QCOMPARE(model.pendingInviteCode(), QStringLiteral("WXYZ2345"));
        QCOMPARE(model.pendingInviteConfirmed(), false);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QVERIFY(model.isPairing());
        // Nothing answers on the configured server: the review fails, the code stays pending.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isPairing(), 10000);
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QCOMPARE(model.pendingInviteCode(), QStringLiteral("WXYZ2345"));
        QCOMPARE(model.invitePreview(), std::nullopt);
        QCOMPARE(computer.defaults.string(QStringLiteral("pendingInviteCode")), QStringLiteral("WXYZ2345"));

        // Confirming waits for a sign-in.
        bool done = false;
        // Nobody is signed in, so there is nothing to join with yet. The operation still completes
        // and stores the confirmation, which the next start with a valid session and no room uses
        // to join.
        model.confirmPendingInvite(this, [&] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(model.pendingInviteConfirmed());
        QCOMPARE(computer.defaults.boolean(QStringLiteral("pendingInviteConfirmed")), true);
        QVERIFY(!model.isPairing());

        // Text that holds no code is refused without touching the invite that is pending, so a
        // slip of typing does not cost the person a confirmed one.
        model.reviewInvite(QStringLiteral("not a code"));
        QCOMPARE(model.toast()->text, QStringLiteral("Enter an 8-character code or Twinkell invite link"));
        QCOMPARE(model.pendingInviteConfirmed(), true);
        model.clearPendingInvite();
        QVERIFY(!computer.defaults.contains(QStringLiteral("pendingInviteCode")));
        QVERIFY(!computer.defaults.contains(QStringLiteral("pendingInviteConfirmed")));
    }

    // An invite can be left over from before the computer was paired. Confirming it then must not
    // swap the pair: the invite is forgotten, while the room and the queued send stay.
    void confirmingAnInviteWhilePairedKeepsThePair()
    {
        Computer computer;
        computer.defaults.setString(QStringLiteral("pendingInviteCode"), QStringLiteral("WXYZ2345"));
        AppModel& model = startPaired(computer);
        model.send(RorazodovDefinition::defaults().at(0));
        bool done = false;
        model.confirmPendingInvite(this, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.toast()->text, QStringLiteral("This computer is already paired"));
        QVERIFY(!model.isPairing());
        QCOMPARE(model.pendingInviteCode(), std::nullopt);
        QVERIFY(!computer.defaults.contains(QStringLiteral("pendingInviteCode")));
        QCOMPARE(model.credentials()->roomCode, roomCode);
        QCOMPARE(model.state().pendingActions.size(), 1);
    }

    // The local pair may be forgotten after the server has agreed, and not before. Had the room
    // code, the snapshot or the queue been cleared ahead of the answer, a failure would leave a
    // pair that exists on the server but is lost here. The code is not marked as revoked either.
    void aFailedUnpairKeepsThePair()
    {
        Computer computer;
        // Nothing answers on this server: the delete request fails.
        computer.keychain = credentials(roomCode, 4102444800000, QUrl(QStringLiteral("http://127.0.0.1:9")));
        computer.useStateInMemory(stateWith(room()));
        AppModel& model = computer.start();
        model.send(RorazodovDefinition::defaults().at(0));
        QVERIFY(completes([&](auto done) { model.unpair(this, done); }));
        QVERIFY2(toastText(model).startsWith(QStringLiteral("Could not delete the pair: ")),
                 qPrintable(toastText(model)));
        // The text goes on after the prefix, so the person also learns the reason.
        QVERIFY(toastText(model).size() > QStringLiteral("Could not delete the pair: ").size());
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QVERIFY(!model.isPairing());
        QCOMPARE(model.credentials()->roomCode, roomCode);
        QCOMPARE(computer.credentialsStore->stored()->roomCode, roomCode);
        QVERIFY(!computer.defaults.contains(QStringLiteral("revokedBackendRoomCode")));
        QVERIFY(model.state().snapshot);
        QCOMPARE(model.state().pendingActions.size(), 1);
    }

    // Each operation returns early here: creating needs an account without a room, and deleting
    // needs an account. They stay silent but must still call the completion, or a view waiting for
    // it would stay busy.
    void pairingOperationsWithoutTheirPreconditionsDoNothing()
    {
        Computer signedOut;
        AppModel& outside = signedOut.start();
        QVERIFY(completes([&](auto done) { outside.createPair(this, done); }));
        QVERIFY(completes([&](auto done) { outside.unpair(this, done); }));
        QCOMPARE(outside.toast(), std::nullopt);
        QVERIFY(!outside.isPairing());

        Computer paired;
        AppModel& inside = startPaired(paired);
        QVERIFY(completes([&](auto done) { inside.createPair(this, done); }));
        QCOMPARE(inside.toast(), std::nullopt);
        QVERIFY(!inside.isPairing());
        QCOMPARE(inside.credentials()->roomCode, roomCode);
    }

    void copyInviteLink()
    {
        Computer computer;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        {
            // A computer without a room has no link to give. It must leave what the person had on
            // the clipboard and must not claim to have copied something.
            Computer unpaired;
            unpaired.start().copyInviteLink();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            QCOMPARE(unpaired.model->toast(), std::nullopt);
        }
        AppModel& model = startPaired(computer);
        model.copyInviteLink();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://twinkell.app/join/ABCD2345"));
        QCOMPARE(model.toast()->text, QStringLiteral("Invite link copied"));
    }

    // The writer reports failure by returning false, and the toast has to follow that result and
    // not assume success. The recorded list also shows that the link is offered once and not tried
    // again.
    void copyInviteLinkThatTheClipboardRefuses()
    {
        Computer computer;
        QStringList offered;
        computer.writeClipboard = [&offered](const QString& text) {
            offered.append(text);
            return false;
        };
        AppModel& model = startPaired(computer);
        model.copyInviteLink();
        QCOMPARE(offered, QStringList{QStringLiteral("https://twinkell.app/join/ABCD2345")});
        QCOMPARE(model.toast()->text, QStringLiteral("Could not copy the invite link"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
    }

    void copyInviteLinkOfAnEmptyRoomCode()
    {
        Computer computer;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        BackendCredentials stored = credentials();
        // The optional has a value although the string in it is empty, so asking whether a room
        // code is present is not enough. Without a look at the text itself a link with no code in
        // it would be copied.
        stored.roomCode = QString();
        computer.keychain = stored;
        computer.useStateInMemory();
        AppModel& model = computer.start();
        QVERIFY(model.credentials() && model.credentials()->roomCode);
        model.copyInviteLink();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(model.toast(), std::nullopt);
    }

    void wallpaperPhoto()
    {
        Computer computer;
        AppModel& model = computer.start();
        // The photo wallpaper cannot be chosen before there is a photo. The choice stays as it
        // was, or the window would be left with nothing to draw.
        model.chooseWallpaper(WallpaperChoice::photo);
        QCOMPARE(model.toast()->text, QStringLiteral("Choose a photo first"));
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::zuvClassic);

        const QString picked = computer.folder.filePath(QStringLiteral("picked.png"));
        QVERIFY(testPicture(Qt::darkCyan).save(picked));
        bool done = false;
        // The picture is prepared outside this call, so its size, the choice and the file can be
        // checked once the completion has run.
        model.setWallpaperPhoto(picked, this, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.toast()->text, QStringLiteral("Wallpaper updated"));
        QVERIFY(!model.wallpaperPhotoImage().isNull());
        QCOMPARE(model.wallpaperPhotoImage().size(), QSize(64, 48));
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::photo);
        QCOMPARE(computer.defaults.string(QStringLiteral("wallpaperChoice-v1")), QStringLiteral("photo"));
        QVERIFY(QFile::exists(model.wallpaperPhotoPath()));

        // After a restart the photo comes from the model's own copy at wallpaperPhotoPath,
        // together with the stored choice.
        AppModel& again = computer.restart();
        QCOMPARE(again.wallpaperSelection(), WallpaperChoice::photo);
        QCOMPARE(again.wallpaperPhotoImage().size(), QSize(64, 48));

        // Another wallpaper is chosen first, so removing the photo must leave that choice alone.
        // The case where the photo is still the chosen one has a test of its own.
        again.chooseWallpaper(WallpaperChoice::daydream);
        again.removeWallpaperPhoto();
        QCOMPARE(again.toast()->text, QStringLiteral("Photo wallpaper removed"));
        QVERIFY(again.wallpaperPhotoImage().isNull());
        QCOMPARE(again.wallpaperSelection(), WallpaperChoice::daydream);
        QVERIFY(!QFile::exists(again.wallpaperPhotoPath()));
        // Removing when there is nothing to remove still succeeds.
        computer.timers.advance(3s);
        again.removeWallpaperPhoto();
        QCOMPARE(again.toast()->text, QStringLiteral("Photo wallpaper removed"));
    }

    void completionsRunOnlyWhileTheirContextLives()
    {
        Computer computer;
        AppModel& model = computer.start();
        const QString picked = computer.folder.filePath(QStringLiteral("picked.png"));
        QVERIFY(testPicture(Qt::darkGreen).save(picked));
        int calledIntoGoneViews = 0;

        // A view asks for the photo and goes away before it is ready: the photo still becomes the wallpaper,
        // and nothing calls back into the view.
        auto view = std::make_unique<QObject>();
        model.setWallpaperPhoto(picked, view.get(), [&] { ++calledIntoGoneViews; });
        // The view goes before the event loop has run, so the completion finds its context gone.
        // The lambda counts into a local of this test, which makes a call that should not happen
        // visible and not a crash.
        view.reset();
        QTRY_COMPARE(model.wallpaperSelection(), WallpaperChoice::photo);
        QVERIFY(!model.wallpaperPhotoImage().isNull());

        // An operation that ends before any request answers on the next turn: to a live context only.
        QObject live;
        bool heard = false;
        auto gone = std::make_unique<QObject>();
        model.signOut(gone.get(), [&] { ++calledIntoGoneViews; });
        // Asked after the one whose context is about to go. Once this one has been heard, the
        // other has had its chance as well, so the zero below means that it was dropped and not
        // merely late.
        model.signOut(&live, [&] { heard = true; });
        gone.reset();
        QTRY_VERIFY(heard);
        QCOMPARE(calledIntoGoneViews, 0);
    }

    // The file exists and can be read but is no picture. The completion still runs, the error
    // names the reason, and the earlier wallpaper stays in force.
    void wallpaperPhotoRefused()
    {
        Computer computer;
        AppModel& model = computer.start();
        const QString notAPicture = computer.folder.filePath(QStringLiteral("notes.txt"));
        QFile file(notAPicture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        // Closed before the model opens it, so the text has reached the disk by then.
        file.close();
        bool done = false;
        model.setWallpaperPhoto(notAPicture, this, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(model.toast()->text, QStringLiteral("That file is not a supported picture."));
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::zuvClassic);
        QVERIFY(model.wallpaperPhotoImage().isNull());
    }

    // Removing the photo that is in use has to move the choice to the default and store it. If the
    // key still said photo, the next start would ask for a file that is gone.
    void photoChoiceSwitchesBackWhenRemoved()
    {
        Computer computer;
        AppModel& model = computer.start();
        const QString picked = computer.folder.filePath(QStringLiteral("picked.png"));
        QVERIFY(testPicture(Qt::magenta).save(picked));
        bool done = false;
        model.setWallpaperPhoto(picked, this, [&] { done = true; });
        QTRY_VERIFY(done);
        model.removeWallpaperPhoto();
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::zuvClassic);
        QCOMPARE(computer.defaults.string(QStringLiteral("wallpaperChoice-v1")),
                 QStringLiteral("zuvClassic"));
    }
};

// Creates the application object that the clipboard and the event loop need, then runs the slots.
// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it, or its meta-object would be undefined when linking.
QTEST_MAIN(ModelLocalTest)
#include "tst_model_local.moc"
