/*
 * Checks the JSON text that domain records are read from and written to, both for the socket
 * protocol and for the stored state. Most tests take a frame, decode it with json::decode, compare
 * the record or its error, then encode it again and compare the text or the re-read record. Tables
 * in the "_data" slots feed one frame or record at a time to the slot of the same name. Sample
 * texts such as snapshotJson() and message come from the wireframes namespace, and several tests
 * edit them by text replacement, so their exact spelling and key order matter here.
 */
#include "WireFrames.h"
#include "domain/json/Json.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/StoredState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

namespace {

using namespace wireframes;

// Reads text with Qt's own parser, independent of the json code under test. Comparing the
// resulting objects ignores key order and spacing, so tests that care about order use
// keysInWrittenOrder instead. Text that is not a JSON object gives an empty object.
QJsonObject parse(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Scans the bytes once, tracking nesting depth and whether the position is inside a string. A
// string counts as a key when it closes at depth 1 and a colon follows directly, so the text must
// have no space before the colon. For {"id":"d","image":{"width":2}} the result is id, image: "d"
// is followed by a comma and width closes at depth 2. Keys are returned as written, escapes
// included.
QStringList keysInWrittenOrder(const QByteArray& object)
{
    // Keys of the top-level object in the order the text holds them (QJsonObject would sort them).
    QStringList keys;
    int depth = 0;
    bool inString = false;
    qsizetype stringStart = 0;
    for (qsizetype i = 0; i < object.size(); ++i) {
        const char c = object[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string. Braces and colons inside texts are passed over too, since nothing below is
            // looked at while in a string.
            if (c == '\\')
                ++i;
            else if (c == '"') {
                inString = false;
                // The size check comes first so that a string ending the text is not followed by a
                // read past it.
                if (depth == 1 && i + 1 < object.size() && object[i + 1] == ':')
                    keys << QString::fromUtf8(object.mid(stringStart, i - stringStart));
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            stringStart = i + 1;
        } else if (c == '{' || c == '[') {
            // Arrays count as a level as well, so the keys of objects inside a top-level list end
            // up at depth 3 and are left out.
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named X_data fills the table for slot X,
// which then runs once per row. QVERIFY and QCOMPARE leave the slot when they fail, which is why
// ok() is checked before the value or error of a decoded result is used.
class TestWireCoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventFramesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("type");

        // The event type is stored as an int because QFETCH needs the column's exact type, and the
        // column is declared as int. The test converts the decoded type the same way before
        // comparing.
        const auto row = [](const char* name, BackendEventType type, const QByteArray& frame) {
            QTest::newRow(name) << frame << int(type);
        };
        row("snapshot", BackendEventType::snapshot,
            R"({"type":"snapshot","snapshot":)" + snapshotJson() + "}");
        // The first literal is wrapped in a QByteArray because + cannot join two plain C strings;
        // one side has to be a Qt type.
        row("sendAck", BackendEventType::sendAck,
            QByteArray(R"({"type":"sendAck","requestID":"6C1F3C9E-8B9A-4C1D-9A4B-3E2F1D0C9B8A","message":)") +
                message + "}");
        row("messageReceived", BackendEventType::messageReceived,
            QByteArray(R"({"type":"messageReceived","message":)") + imageMessage + "}");
        row("templateCreated", BackendEventType::templateCreated,
            QByteArray(R"({"type":"templateCreated","requestID":"R-2","definition":)") + definition +
                R"(,"member":)" + member + "}");
        row("messagesRead", BackendEventType::messagesRead,
            R"({"type":"messagesRead","requestID":"R-3","messageIDs":["msg-1","msg-2"],"readAt":"2024-05-01T12:05:00Z"})");
        row("balanceChanged", BackendEventType::balanceChanged,
            QByteArray(R"({"type":"balanceChanged","member":)") + member + "}");
        row("dailyUpdated", BackendEventType::dailyUpdated,
            QByteArray(R"({"type":"dailyUpdated","requestID":"R-4","stateVersion":13,"daily":)") + daily +
                R"(,"stickerCollection":)" + collection + "}");
        row("stickerPulled", BackendEventType::stickerPulled,
            QByteArray(
                R"({"type":"stickerPulled","requestID":"R-5","stateVersion":14,"stickerCollection":)") +
                collection + R"(,"pull":{"sticker":)" + catalogItem +
                R"(,"copies":2,"finish":"holo","isNew":false},"definition":)" + definition + "}");
        row("stickerDisplayUpdated", BackendEventType::stickerDisplayUpdated,
            QByteArray(
                R"({"type":"stickerDisplayUpdated","requestID":"R-6","stateVersion":15,"stickerCollection":)") +
                collection + "}");
        row("moodUpdated", BackendEventType::moodUpdated,
            QByteArray(R"({"type":"moodUpdated","requestID":"R-7","moods":)") + moods + "}");
        row("roomDeleted", BackendEventType::roomDeleted, R"({"type":"roomDeleted"})");
        row("error with retry", BackendEventType::error,
            R"({"type":"error","requestID":"R-8","code":"rate_limited","error":"Slow down","retryAfterSeconds":30})");
        row("error unauthorized", BackendEventType::error,
            R"({"type":"error","code":"unauthorized","error":"Sign in again"})");
        row("pong", BackendEventType::pong, R"({"type":"pong","accountID":"acc-2","presence":"away"})");
        // From here the rows mostly leave out or add optional keys. A missing key must come back
        // as missing: if the writer filled in a default or a null, the object comparison would
        // fail.
        row("messagesRead without readAt", BackendEventType::messagesRead,
            R"({"type":"messagesRead","requestID":"R-9","messageIDs":["msg-2"]})");
        row("dailyUpdated without a collection", BackendEventType::dailyUpdated,
            QByteArray(R"({"type":"dailyUpdated","requestID":"R-10","stateVersion":16,"daily":)") + daily +
                "}");
        row("stickerPulled with the daily state", BackendEventType::stickerPulled,
            QByteArray(
                R"({"type":"stickerPulled","requestID":"R-11","stateVersion":17,"stickerCollection":)") +
                collection + R"(,"daily":)" + daily + R"(,"pull":{"sticker":)" + catalogItem +
                R"(,"copies":1,"finish":"matte","isNew":true}})");
        row("stickerDisplayUpdated without a version", BackendEventType::stickerDisplayUpdated,
            QByteArray(R"({"type":"stickerDisplayUpdated","requestID":"R-12","stickerCollection":)") +
                collection + "}");
        row("error rejecting an action", BackendEventType::error,
            R"({"type":"error","requestID":"R-13","code":"not_found","error":"That zuvmotion is gone"})");
        // A wait of 0 seconds is a present value, not an absent one. A writer that treated 0 as
        // "not set" would drop the key, and the comparison with the original frame would show it.
        row("error with retry 0", BackendEventType::error,
            R"({"type":"error","requestID":"R-14","code":"rate_limited","error":"Slow down","retryAfterSeconds":0})");
        row("pong without accountID", BackendEventType::pong, R"({"type":"pong","presence":"online"})");
        row("unknown written as its raw value", BackendEventType::unknown, R"({"type":"unknown"})");
    }
    // Comparing the rewritten object with the original frame catches a field that is read but not
    // written, or not read at all, since the frame still has its key. The second decode then
    // checks that the record survives its own output unchanged.
    void eventFramesRoundTrip()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, type);
        const auto decoded = json::decode<BackendEvent>(frame);
        // The message argument can be evaluated even when the check passes, so error() is asked
        // for only when there is an error.
        QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().describe()));
        QCOMPARE(int(decoded->type), type);

        // Writing it again gives the same JSON object, and reading that gives the same record.
        const QByteArray written = json::encode(decoded.value());
        QCOMPARE(parse(written), parse(frame));
        const auto again = json::decode<BackendEvent>(written);
        QVERIFY(again.ok());
        QCOMPARE(again.value(), decoded.value());
    }

    // Each row pairs a frame with an action filled in by hand, field by field. The decoder is thus
    // checked against a value that neither the reader nor the factory functions produced.
    void actionFramesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<BackendAction>("expected");

        // Sets the id directly, because the factory functions used further down give each action a
        // fresh one that could not match a fixed frame.
        const auto action = [](const char* id, BackendActionType type) {
            BackendAction made;
            made.id = QString::fromLatin1(id);
            made.type = type;
            return made;
        };
        BackendAction send = action("6C1F3C9E-8B9A-4C1D-9A4B-3E2F1D0C9B8A", BackendActionType::send);
        send.templateID = QStringLiteral("builtin-cozy");
        QTest::newRow("send") << QByteArray(
                                     R"({"requestID":"6C1F3C9E-8B9A-4C1D-9A4B-3E2F1D0C9B8A","type":"send",)"
                                     R"("templateID":"builtin-cozy"})")
                              << send;

        BackendAction create =
            action("0B8E4D1A-5C2F-4A7E-9D3B-6F1E2A4C8B90", BackendActionType::createTemplate);
        create.text = QStringLiteral("snack run?");
        // The escape for U+1F35F becomes two UTF-16 units, D83C DF5F, while the frame holds the
        // same emoji as four UTF-8 bytes. The row therefore also covers characters outside the
        // 16-bit range.
        create.emoji = QString::fromUtf16(u"\U0001F35F");
        QTest::newRow("createTemplate")
            << QByteArray(R"({"requestID":"0B8E4D1A-5C2F-4A7E-9D3B-6F1E2A4C8B90",)"
                          R"("type":"createTemplate","text":"snack run?","emoji":"🍟"})")
            << create;

        BackendAction image =
            action("7D2C9A4E-1B3F-4E8A-A5C6-0D9E8F7A6B5C", BackendActionType::createTemplate);
        image.text = QStringLiteral("us at the beach");
        // The emoji is set to an empty text rather than left unset, and the frame accordingly
        // holds "emoji":"". Leaving the field unset would make the expected action differ from the
        // decoded one.
        image.emoji = QString();
        image.imageID = QStringLiteral("img-41");
        QTest::newRow("createTemplate with an image")
            << QByteArray(R"({"requestID":"7D2C9A4E-1B3F-4E8A-A5C6-0D9E8F7A6B5C","type":"createTemplate",)"
                          R"("text":"us at the beach","emoji":"","imageID":"img-41"})")
            << image;

        BackendAction markRead = action("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D", BackendActionType::markRead);
        markRead.messageIDs = QList<QString>{QStringLiteral("msg-1"), QStringLiteral("msg-2")};
        QTest::newRow("markRead") << QByteArray(R"({"requestID":"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D",)"
                                                R"("type":"markRead","messageIDs":["msg-1","msg-2"]})")
                                  << markRead;

        BackendAction answer = action("B2C3D4E5-F6A7-4B8C-9D0E-1F2A3B4C5D6E", BackendActionType::answerDaily);
        answer.choiceID = QStringLiteral("c2");
        QTest::newRow("answerDaily") << QByteArray(R"({"requestID":"B2C3D4E5-F6A7-4B8C-9D0E-1F2A3B4C5D6E",)"
                                                   R"("type":"answerDaily","choiceID":"c2"})")
                                     << answer;

        QTest::newRow("pullSticker")
            << QByteArray(R"({"requestID":"C3D4E5F6-A7B8-4C9D-8E1F-2A3B4C5D6E7F","type":"pullSticker"})")
            << action("C3D4E5F6-A7B8-4C9D-8E1F-2A3B4C5D6E7F", BackendActionType::pullSticker);

        BackendAction pin =
            action("D4E5F6A7-B8C9-4D0E-9F2A-3B4C5D6E7F80", BackendActionType::updateStickerDisplay);
        pin.pinnedStickerIDs = QList<QString>{QStringLiteral("st-1"), QStringLiteral("st-4")};
        pin.mascotStickerID = QStringLiteral("st-4");
        QTest::newRow("updateStickerDisplay with mascot")
            << QByteArray(
                   R"({"requestID":"D4E5F6A7-B8C9-4D0E-9F2A-3B4C5D6E7F80","type":"updateStickerDisplay",)"
                   R"("pinnedStickerIDs":["st-1","st-4"],"mascotStickerID":"st-4"})")
            << pin;

        BackendAction unpinAll =
            action("E5F6A7B8-C9D0-4E1F-8A3B-4C5D6E7F8091", BackendActionType::updateStickerDisplay);
        // The list is present but empty, which is written as []. That differs from a list that is
        // absent, whose key does not appear at all, as in the pullSticker frame.
        unpinAll.pinnedStickerIDs = QList<QString>{};
        QTest::newRow("updateStickerDisplay without pins or mascot")
            << QByteArray(
                   R"({"requestID":"E5F6A7B8-C9D0-4E1F-8A3B-4C5D6E7F8091","type":"updateStickerDisplay",)"
                   R"("pinnedStickerIDs":[]})")
            << unpinAll;

        BackendAction mood = action("F6A7B8C9-D0E1-4F2A-9B4C-5D6E7F8091A2", BackendActionType::updateMood);
        mood.mood = MoodKind::nervous;
        QTest::newRow("updateMood") << QByteArray(R"({"requestID":"F6A7B8C9-D0E1-4F2A-9B4C-5D6E7F8091A2",)"
                                                  R"("type":"updateMood","mood":"nervous"})")
                                    << mood;

        BackendAction beat = action("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", BackendActionType::heartbeat);
        beat.presence = PartnerPresence::offline;
        QTest::newRow("heartbeat") << QByteArray(R"({"requestID":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
                                                 R"("type":"heartbeat","presence":"offline"})")
                                   << beat;
    }
    void actionFramesRoundTrip()
    {
        // Outbox entries come back from the state file in this form, so reading and writing must agree.
        QFETCH(QByteArray, frame);
        QFETCH(BackendAction, expected);
        const auto decoded = json::decode<BackendAction>(frame);
        QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error().describe()));
        QCOMPARE(decoded.value(), expected);
        // Unlike the event test this compares bytes, so key order, spacing and the choice of
        // unescaped UTF-8 must match the frame too. requestID comes first, then type, then the
        // fields of that action.
        QCOMPARE(json::encode(decoded.value()), frame);
    }

    // Spot-checks one or two values from each part of the snapshot, including nested records, maps
    // and enumerations. The indexes and numbers are tied to the sample text, so a change there has
    // to be followed here.
    void snapshotFieldsAreRead()
    {
        const auto snapshot = json::decode<RoomSnapshot>(snapshotJson());
        QVERIFY(snapshot.ok());
        QCOMPARE(snapshot->roomCode, QStringLiteral("ABCD2345"));
        QCOMPARE(snapshot->members.size(), 2);
        QCOMPARE(snapshot->messages.at(1).image->width, 256);
        // The number is 2024-05-01T12:05:00Z in milliseconds: 1714521600 seconds for midnight plus
        // 43500 for 12 hours 5 minutes, times 1000.
        QCOMPARE(snapshot->messages.at(1).readAt->toMSecsSinceEpoch(), 1714565100000);
        QVERIFY(!snapshot->messages.at(0).readAt);
        QCOMPARE(snapshot->daily->ownChoiceID, QStringLiteral("c1"));
        QCOMPARE(snapshot->stickerCatalog->at(0).rarity, StickerRarity::rare);
        QCOMPARE(snapshot->stickerCollection->inventory.value(QStringLiteral("st-1")).copies, 2);
        QCOMPARE(snapshot->moods->at(0).mood, MoodKind::chill);
        QCOMPARE(snapshot->definitionStats->value(QStringLiteral("builtin-cheemi")).partnerUseCount, 3);
    }

    void aSnapshotsMessagesHaveRoomToGrow()
    {
        // As the socket reads it, and as the state file gives it back: the messages that arrive after it are
        // appended without moving the list.
        const RoomSnapshot read = json::decode<RoomSnapshot>(snapshotJson()).value();
        // Sends the snapshot through the stored form and back, so the spare room is checked on a
        // list built by the CachedState reader as well as on one read directly.
        CachedState cached = CachedState::empty();
        cached.snapshot = read;
        const RoomSnapshot reread = json::decode<CachedState>(json::encode(cached)).value().snapshot.value();
        for (const RoomSnapshot& snapshot : {read, reread}) {
            QCOMPARE(snapshot.messages.size(), 2);
            // Two messages are read, so the capacity has to be exactly two plus the headroom.
            // Capacity is a property of the list's memory and does not show in the JSON or in
            // equality.
            QCOMPARE(snapshot.messages.capacity(), 2 + RoomSnapshot::messageHeadroom);
            // A copy the model changes keeps that room.
            RoomMessages changed = snapshot.messages;
            // The copy shares its memory with the snapshot until it changes. Marking the first
            // message, which is still unread in the sample, forces it to take memory of its own;
            // the pointer check proves that happened, and the capacity check that the spare room
            // was carried over.
            changed.markRead({snapshot.messages.at(0).id},
                             QDateTime::fromMSecsSinceEpoch(1714565100000, Qt::UTC));
            QVERIFY(changed.list().constData() != snapshot.messages.list().constData());
            QCOMPARE(changed.capacity(), snapshot.messages.capacity());
        }
        // Other lists are read to their size.
        QCOMPARE(read.members.capacity(), read.members.size());
    }

    // The server's snapshot of a room already held (the socket's first message after a reconnection) shares
    // that room's messages as far as they match: a room that did not change is the held list itself, and
    // otherwise each message equal to the held one at its place shares its texts. It reads the same either
    // way.
    void aSnapshotSharesTheMessagesAlreadyHeld_data()
    {
        // The first two columns are message counts. The third is the index of the one message that
        // has a read time on the server but not in the held list, with -1 for none.
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("readOnlyOnTheServer");
        QTest::newRow("the same room") << 600 << 600 << -1;
        QTest::newRow("a read time only the server has") << 600 << 600 << 300;
        QTest::newRow("the first message read on the server") << 600 << 600 << 0;
        // The first 600 messages match and three more follow, so the list itself cannot be shared
        // but the texts of those 600 can.
        QTest::newRow("messages that arrived meanwhile") << 600 << 603 << -1;
        QTest::newRow("fewer messages on the server") << 600 << 590 << -1;
        QTest::newRow("nothing held") << 0 << 600 << -1;
    }
    // Sharing is invisible to ==, so it is checked by comparing data pointers: equal pointers mean
    // that both values use the same memory. Equality is checked separately against a snapshot read
    // with nothing held.
    void aSnapshotSharesTheMessagesAlreadyHeld()
    {
        QFETCH(int, held);
        QFETCH(int, sent);
        QFETCH(int, readOnlyOnTheServer);
        // Builds a snapshot text with count messages, all made from the one sample message, and
        // gives the message at index readAt a read time. With -1 no index matches and all stay
        // unread.
        const auto roomOf = [](int count, int readAt) {
            QByteArrayList messages;
            for (int i = 0; i < count; ++i) {
                // Gives every message its own id: the message at index 12 becomes msg-12. Without
                // this, messages at different places would be equal, and a match at the wrong
                // place could go unnoticed.
                QByteArray text =
                    QByteArray(message).replace("msg-1", QByteArray("msg-" + QByteArray::number(i)));
                if (i == readAt)
                    text.replace("\"sentAt\"", "\"readAt\":\"2024-05-01T12:05:00Z\",\"sentAt\"");
                messages.append(text);
            }
            QByteArray snapshot = snapshotJson();
            // The search includes the opening bracket but the length added does not, so start
            // lands on the bracket itself. The end is one past the closing bracket, found by the
            // "daily" key that follows the messages in the sample. The whole list, brackets
            // included, is then replaced.
            const qsizetype start = snapshot.indexOf("\"messages\":[") + qsizetype(strlen("\"messages\":"));
            const qsizetype end = snapshot.indexOf("],\"daily\"") + 1;
            return snapshot.replace(start, end - start, QByteArray("[" + messages.join(',') + "]"));
        };
        const QList<RorazodovMessage> heldMessages =
            json::decode<RoomSnapshot>(roomOf(held, -1)).value().messages.list();
        const QByteArray bytes = roomOf(sent, readOnlyOnTheServer);
        // Guards the setup: the text has to be longer than this limit in each row, including the
        // one with only 590 messages. If the sample message became much shorter, this would fail
        // instead of the test quietly covering another case.
        QVERIFY(bytes.size() > json::ParsedText::listInTextBytes);
        // Read before the HeldList below exists, so this result owes nothing to the held messages
        // and can serve as the reference.
        const QList<RorazodovMessage> alone = json::decode<RoomSnapshot>(bytes).value().messages.list();

        // Nothing passes this object to decode; it takes effect by being alive during the call. It
        // is declared after heldMessages and so is destroyed before it.
        const json::HeldList<RorazodovMessage> sharing(heldMessages);
        const Decoded<RoomSnapshot> decoded = json::decode<RoomSnapshot>(bytes);
        QVERIFY(decoded.ok());
        const QList<RorazodovMessage>& read = decoded->messages.list();
        QCOMPARE(read, alone);
        // The list as a whole is shared exactly when both sides have the same count and no message
        // differs. With 600 held and 590 sent each message matches, yet the list must be a new
        // one.
        QCOMPARE(read.constData() == heldMessages.constData(), held == sent && readOnlyOnTheServer < 0);
        for (int i = 0; i < sent; ++i) {
            const bool same = i < held && i != readOnlyOnTheServer;
            // value(i) gives a default message once i is past the held list, and the data of its
            // empty id cannot be that of a real id. In the row with 603 sent, messages 600 to 602
            // therefore compare as not shared. A message that differs only in its read time shares
            // neither text.
            QCOMPARE(read.at(i).id.constData() == heldMessages.value(i).id.constData(), same);
            QCOMPARE(read.at(i).idempotencyKey.constData() ==
                         heldMessages.value(i).idempotencyKey.constData(),
                     same);
        }
    }

    // Here the actions come from the factory functions, and each row lists exactly the keys that
    // may appear. A field left set that does not belong to the action would show up as an extra
    // key.
    void actionsEncodeTheirOwnFields_data()
    {
        QTest::addColumn<BackendAction>("action");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("send") << BackendAction::send(QStringLiteral("builtin-cozy"))
                              << QStringList{"requestID", "type", "templateID"};
        QTest::newRow("createTemplate")
            << BackendAction::createTemplate(QStringLiteral("yay"), QStringLiteral("🎉"))
            << QStringList{"requestID", "type", "text", "emoji"};
        // An image template is created without an emoji argument, yet the emoji key is still
        // expected before imageID.
        QTest::newRow("createTemplate with image")
            << BackendAction::createImageTemplate(QStringLiteral("look"), QStringLiteral("img-1"),
                                                  QStringLiteral("0F3D6A2C-1111-2222-3333-444455556666"))
            << QStringList{"requestID", "type", "text", "emoji", "imageID"};
        QTest::newRow("markRead") << BackendAction::markRead({QStringLiteral("a"), QStringLiteral("b")})
                                  << QStringList{"requestID", "type", "messageIDs"};
        QTest::newRow("answerDaily") << BackendAction::answerDaily(QStringLiteral("c2"))
                                     << QStringList{"requestID", "type", "choiceID"};
        QTest::newRow("pullSticker") << BackendAction::pullSticker() << QStringList{"requestID", "type"};
        QTest::newRow("updateStickerDisplay with mascot")
            << BackendAction::updateStickerDisplay({QStringLiteral("st-1")}, QStringLiteral("st-1"))
            << QStringList{"requestID", "type", "pinnedStickerIDs", "mascotStickerID"};
        // The two empty arguments behave differently: the empty pin list is written, while the
        // missing mascot leaves its key out.
        QTest::newRow("updateStickerDisplay without mascot")
            << BackendAction::updateStickerDisplay({}, std::nullopt)
            << QStringList{"requestID", "type", "pinnedStickerIDs"};
        // coalescingMood returns a list of actions, so the first one is taken. The empty arguments
        // stand for no earlier actions to merge with.
        QTest::newRow("updateMood")
            << BackendAction::coalescingMood(MoodKind::sad, {}, {}, newRequestID()).at(0)
            << QStringList{"requestID", "type", "mood"};
        QTest::newRow("heartbeat") << BackendAction::heartbeat(PartnerPresence::away)
                                   << QStringList{"requestID", "type", "presence"};
    }
    // Checks the keys in written order first, then that the id sits under requestID, and last that
    // reading the frame gives back an equal action.
    void actionsEncodeTheirOwnFields()
    {
        QFETCH(BackendAction, action);
        QFETCH(QStringList, keys);
        const QByteArray frame = json::encode(action);
        QCOMPARE(keysInWrittenOrder(frame), keys);
        QCOMPARE(parse(frame).value(u"requestID").toString(), action.id);

        const auto back = json::decode<BackendAction>(frame);
        QVERIFY(back.ok());
        QCOMPARE(back.value(), action);
    }

    void actionIdsAreFreshUpperCaseUuids()
    {
        const BackendAction first = BackendAction::pullSticker();
        const BackendAction second = BackendAction::pullSticker();
        QVERIFY(first.id != second.id);
        // 36 characters are 32 hex digits and four hyphens, so the braces that QUuid adds by
        // default must be gone.
        QCOMPARE(first.id.size(), 36);
        QCOMPARE(first.id, first.id.toUpper());
        // fromString gives a null UUID for text it cannot read, so this checks the form that the
        // length and case checks leave open.
        QVERIFY(!QUuid::fromString(first.id).isNull());
    }

    // Passes a fixed id, "R1", to show that it is used as given and not replaced by a fresh one.
    // The enumerations must appear as their lower-case names, not as numbers.
    void actionWireValues()
    {
        const QJsonObject mood =
            parse(json::encode(BackendAction::coalescingMood(MoodKind::angry, {}, {}, "R1")[0]));
        QCOMPARE(mood.value(u"type").toString(), QStringLiteral("updateMood"));
        QCOMPARE(mood.value(u"mood").toString(), QStringLiteral("angry"));
        QCOMPARE(mood.value(u"requestID").toString(), QStringLiteral("R1"));
        const QJsonObject beat = parse(json::encode(BackendAction::heartbeat(PartnerPresence::online)));
        QCOMPARE(beat.value(u"presence").toString(), QStringLiteral("online"));
    }

    void writtenKeyOrder_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QStringList>("keys");
        // Optional fields are written only when set, so the missing ones are filled in here.
        // Otherwise their place in the order would go untested.
        RorazodovDefinition full = json::decode<RorazodovDefinition>(definition).value();
        full.archivedAt = full.createdAt;
        full.stickerID = QStringLiteral("st-1");
        full.effectID = QStringLiteral("fx");
        QTest::newRow("definition: dates before sticker and effect")
            << json::encode(full) << QStringList{"id",        "creatorId",  "text",      "emoji",   "image",
                                                 "createdAt", "archivedAt", "stickerId", "effectId"};
        QTest::newRow("message: dates before sticker and effect")
            << json::encode(json::decode<RorazodovMessage>(imageMessage).value())
            << QStringList{"id",    "idempotencyKey", "definitionId", "senderId", "recipientId", "text",
                           "emoji", "image",          "sentAt",       "readAt",   "stickerId",   "effectId"};
        // The own choice is written after the capsules although it is optional, so the order is
        // not simply the required keys in one block followed by whatever was declared next; keep
        // to the list given here.
        QTest::newRow("daily: own choice last")
            << json::encode(json::decode<DailyZuvState>(daily).value())
            << QStringList{"dayKey",          "prompt",   "partnerResponded",
                           "revealedAnswers", "capsules", "ownChoiceId"};
    }
    void writtenKeyOrder()
    {
        QFETCH(QByteArray, written);
        QFETCH(QStringList, keys);
        QCOMPARE(keysInWrittenOrder(written), keys);
    }

    void optionalsAreLeftOutNeverNull()
    {
        // creatorId and image are null while the sticker, effect and archive keys are missing.
        // Both forms have to end up as an unset field, and writing the record again leaves out all
        // five.
        const auto plain = json::decode<RorazodovDefinition>(
            R"({"id":"d","text":"t","emoji":"e","createdAt":"2024-05-01T12:00:00Z","creatorId":null,"image":null})");
        QVERIFY(plain.ok());
        QVERIFY(!plain->creatorID && !plain->image && !plain->stickerID && !plain->effectID &&
                !plain->archivedAt);
        const QByteArray written = json::encode(plain.value());
        QVERIFY(!written.contains("null"));
        QCOMPARE(keysInWrittenOrder(written), (QStringList{"id", "text", "emoji", "createdAt"}));

        // Adds an explicit null read time before the closing brace. It must count as unread, just
        // like a message without the key, and must not come back when written.
        const auto unread =
            json::decode<RorazodovMessage>(QByteArray(message).replace("}", R"(,"readAt":null})"));
        QVERIFY(unread.ok());
        QVERIFY(unread->isUnread());
        QVERIFY(!json::encode(unread.value()).contains("readAt"));
    }

    // A type name this client does not know is accepted and gives a default event, so a newer kind
    // of message does not count as a read error. The leniency covers only unknown names: a type
    // that is not a text is still refused, with its path.
    void unknownEventTypeIsLenient()
    {
        const auto event = json::decode<BackendEvent>(R"({"type":"fireworks"})");
        QVERIFY(event.ok());
        QCOMPARE(event.value(), BackendEvent{});
        QCOMPARE(event->type, BackendEventType::unknown);

        const auto notText = json::decode<BackendEvent>(R"({"type":7})");
        QVERIFY(!notText.ok());
        QCOMPARE(notText.error().path, QStringLiteral("type"));
    }

    // Unknown keys are skipped without an error, so a wrongly spelled optional key simply leaves
    // the field unset. A wrongly spelled required key is refused instead, as the pinnedStickerIDs
    // row in refusals_data shows.
    void keysOfTheOtherSpellingAreNotRead()
    {
        // Room records spell ids "...Id"; the action style "...ID" is a different key there.
        const auto definitionUpper = json::decode<RorazodovDefinition>(
            R"({"id":"d","creatorID":"acc-1","stickerID":"s","effectID":"f","text":"t","emoji":"e",)"
            R"("createdAt":"2024-05-01T12:00:00Z"})");
        QVERIFY(definitionUpper.ok());
        QVERIFY(!definitionUpper->creatorID && !definitionUpper->stickerID && !definitionUpper->effectID);

        const auto mascotUpper = json::decode<StickerCollection>(
            R"({"inventory":{},"capsules":0,"totalPulls":0,"pullsSinceNew":0,"pullsSinceRare":0,)"
            R"("pinnedStickerIds":[],"mascotStickerID":"st-1"})");
        QVERIFY(mascotUpper.ok());
        QVERIFY(!mascotUpper->mascotStickerID);
    }

    // The path column tells where reading stopped: dots between keys, [n] for list positions
    // counted from 0, and empty when the text as a whole is refused. The message column holds only
    // the beginning of the expected message.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        const QByteArray snapshotText = snapshotJson();
        // The return type is spelled out so that the joined text is turned into a QByteArray of
        // its own, even where Qt's + is set up to build a lazy expression that refers to its
        // parts.
        auto withSnapshot = [](const QByteArray& snapshot) -> QByteArray {
            return R"({"type":"snapshot","snapshot":)" + snapshot + "}";
        };
        QTest::newRow("not JSON") << QByteArray("{\"type\":") << ""
                                  << "not valid JSON";
        QTest::newRow("not an object") << QByteArray("[1,2]") << ""
                                       << "expected a JSON object";
        QTest::newRow("type missing") << QByteArray(R"({"requestID":"R"})") << "type"
                                      << "missing required key";
        QTest::newRow("type null") << QByteArray(R"({"type":null})") << "type"
                                   << "null where a value is required";
        QTest::newRow("unknown presence")
            << QByteArray(R"({"type":"pong","accountID":"a","presence":"busy"})") << "presence"
            << "unknown value \"busy\"";
        // Names are matched with their exact case. The same holds for the rarity row below.
        QTest::newRow("presence in another case")
            << QByteArray(R"({"type":"pong","presence":"Online"})") << "presence"
            << "unknown value";
        QTest::newRow("wrong type for text") << QByteArray(R"({"type":"error","code":404})") << "code"
                                             << "expected a string";
        QTest::newRow("fraction in an integer")
            << QByteArray(R"({"type":"error","retryAfterSeconds":1.5})") << "retryAfterSeconds"
            << "expected a 64-bit integer";
        // The number is 2^63, one more than the largest 64-bit value. It must be refused, not
        // wrapped to a negative number or cut to the maximum.
        QTest::newRow("integer past 64 bits")
            << QByteArray(R"({"type":"dailyUpdated","stateVersion":9223372036854775808})") << "stateVersion"
            << "expected a 64-bit integer";
        // 1e300 is a whole number, so it is the range and not a fraction that gets it refused.
        QTest::newRow("huge exponent")
            << QByteArray(R"({"type":"dailyUpdated","stateVersion":1e300})") << "stateVersion"
            << "expected a 64-bit integer";
        QTest::newRow("number as text")
            << QByteArray(R"({"type":"dailyUpdated","stateVersion":"7"})") << "stateVersion"
            << "expected an integer";
        // 1 is not taken for true: values are not converted between JSON types, just as the row
        // above refuses "7" for a number.
        QTest::newRow("boolean as number")
            << withSnapshot(
                   QByteArray(snapshotText).replace(R"("partnerResponded":true)", R"("partnerResponded":1)"))
            << "snapshot.daily.partnerResponded"
            << "expected a boolean";
        // Renaming the key removes members while the text stays valid JSON. The unknown key
        // "people" is ignored, so the missing one is what gets reported.
        QTest::newRow("snapshot without members")
            << withSnapshot(QByteArray(snapshotText).replace(R"("members":)", R"("people":)"))
            << "snapshot.members"
            << "missing required key";
        QTest::newRow("snapshot without roomCode")
            << withSnapshot(QByteArray(snapshotText).replace(R"("roomCode":)", R"("code":)"))
            << "snapshot.roomCode"
            << "missing required key";
        // This time belongs to the second message, hence index 1 in the path. The message quotes
        // the text that could not be read.
        QTest::newRow("bad date deep inside")
            << withSnapshot(QByteArray(snapshotText).replace("2024-05-01T12:01:00Z", "tomorrow"))
            << "snapshot.messages[1].sentAt"
            << "Invalid ISO-8601 date: tomorrow";
        QTest::newRow("rarity in another case")
            << withSnapshot(QByteArray(snapshotText).replace(R"("rarity":"rare")", R"("rarity":"Rare")"))
            << "snapshot.stickerCatalog[0].rarity"
            << "unknown value \"Rare\"";
        QTest::newRow("unknown mood")
            << withSnapshot(QByteArray(snapshotText).replace(R"("mood":"chill")", R"("mood":"sleepy")"))
            << "snapshot.moods[0].mood"
            << "unknown value";
        QTest::newRow("pins spelled the action way")
            << withSnapshot(QByteArray(snapshotText).replace("pinnedStickerIds", "pinnedStickerIDs"))
            << "snapshot.stickerCollection.pinnedStickerIds"
            << "missing required key";
        QTest::newRow("daily without capsules")
            << withSnapshot(QByteArray(snapshotText).replace(R"("capsules":2,)", ""))
            << "snapshot.daily.capsules"
            << "missing required key";
        QTest::newRow("enumeration value that is not text")
            << QByteArray(R"({"type":"moodUpdated","moods":[{"memberId":"a","mood":3,)"
                          R"("updatedAt":"2024-05-01T09:00:00Z","revision":1}]})")
            << "moods[0].mood"
            << "expected a string";
        // One below the smallest 64-bit value, -2^63. The message repeats the number as it was
        // written, which also shows that it was not turned into a double on the way.
        QTest::newRow("integer past 64 bits on the negative side")
            << QByteArray(R"({"type":"dailyUpdated","stateVersion":-9223372036854775809})") << "stateVersion"
            << "expected a 64-bit integer, found -9223372036854775809";
        QTest::newRow("whole number past 64 bits written with an exponent")
            << QByteArray(R"({"type":"error","retryAfterSeconds":1e19})") << "retryAfterSeconds"
            << "expected a 64-bit integer, found 1e19";
        // Above 2^53 = 9007199254740992 doubles are two apart, so this number would become
        // 9007199254740994 and look whole. The fraction has to be found in the text itself.
        QTest::newRow("fraction that a double would round away")
            << withSnapshot(
                   QByteArray(snapshotText).replace(R"("credits":3)", R"("credits":9007199254740993.5)"))
            << "snapshot.members[0].credits"
            << "expected a 64-bit integer, found 9007199254740993.5";
        // Null may stand for an absent optional field, but a list element has to have a value.
        QTest::newRow("null inside a list")
            << QByteArray(R"({"type":"messagesRead","messageIDs":["a",null]})") << "messageIDs[1]"
            << "null where a value is required";
        QTest::newRow("list where an object belongs")
            << QByteArray(R"({"type":"balanceChanged","member":[]})") << "member"
            << "expected an object";
        // An entry of a map is named in the path by its key, so builtin-cheemi follows
        // definitionStats after a dot, with no brackets.
        QTest::newRow("stats value of the wrong shape")
            << withSnapshot(QByteArray(snapshotText).replace(R"({"partnerUseCount":3})", "3"))
            << "snapshot.definitionStats.builtin-cheemi"
            << "expected an object";
    }
    void refusals()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, path);
        QFETCH(QString, message);
        const auto decoded = json::decode<BackendEvent>(frame);
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().path, path);
        // Only the start of the message is compared, so rows can leave out the part that quotes
        // the value found. The actual message is printed when it does not match.
        QVERIFY2(decoded.error().message.startsWith(message), qPrintable(decoded.error().message));
    }

    // Actions are read more strictly than events: an unknown type is an error here, where an event
    // would become the unknown type. The second row shows that the field called id in the record
    // is read only from the key requestID.
    void actionRefusals_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("path");
        QTest::newRow("no requestID") << QByteArray(R"({"type":"send"})") << "requestID";
        QTest::newRow("id under its field name") << QByteArray(R"({"id":"R","type":"send"})") << "requestID";
        QTest::newRow("unknown action type") << QByteArray(R"({"requestID":"R","type":"dance"})") << "type";
        QTest::newRow("unknown mood")
            << QByteArray(R"({"requestID":"R","type":"updateMood","mood":"meh"})") << "mood";
    }
    void actionRefusals()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, path);
        const auto decoded = json::decode<BackendAction>(frame);
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().path, path);
    }

    // The same value may be written in several ways, and what counts is the exact decimal value,
    // not the notation. Numbers with a point or an exponent are accepted when they come out whole
    // and within 64 bits.
    void integersAtTheEdges_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("whole number written with a point") << QByteArray("3.0") << qint64(3);
        QTest::newRow("whole number written with an exponent") << QByteArray("12E2") << qint64(1200);
        // 120e-1 is 12.0: the exponent moves the point one place left and the digit behind it is
        // zero. In refusals_data, 1.5 keeps a digit other than zero there and is refused.
        QTest::newRow("fraction digits that make a whole number") << QByteArray("120e-1") << qint64(12);
        QTest::newRow("negative zero") << QByteArray("-0") << qint64(0);
        // Past 2^53 a double no longer holds every whole number: the text is what counts.
        QTest::newRow("past 2^53") << QByteArray("9007199254740993") << qint64(9007199254740993);
        // A detour through a double would give 9007199254740992 here, because the odd number
        // between two neighbouring doubles cannot be held.
        QTest::newRow("past 2^53 with a point")
            << QByteArray("9007199254740993.0") << qint64(9007199254740993);
        QTest::newRow("largest with a point")
            << QByteArray("9223372036854775807.000") << std::numeric_limits<qint64>::max();
        QTest::newRow("largest with an exponent")
            << QByteArray("9.223372036854775807e18") << std::numeric_limits<qint64>::max();
        // Moving the point 20 places to the right uses up the leading zeros and gives
        // 9223372036854775807. Zeros in front must not count towards the limit of digits.
        QTest::newRow("largest with leading zeros in its fraction")
            << QByteArray("0.09223372036854775807e20") << std::numeric_limits<qint64>::max();
        // Two places to the right gives -9223372036854775808. Its magnitude is one more than the
        // largest positive value, so a reader that builds the positive number first has to allow
        // for it.
        QTest::newRow("smallest with an exponent")
            << QByteArray("-92233720368547758.08E2") << std::numeric_limits<qint64>::min();
    }
    void integersAtTheEdges()
    {
        QFETCH(QByteArray, number);
        QFETCH(qint64, expected);
        const auto event =
            json::decode<BackendEvent>(R"({"type":"dailyUpdated","stateVersion":)" + number + "}");
        QVERIFY(event.ok());
        QCOMPARE(*event->stateVersion, expected);
        // Writes the number and reads it again, so the writer has to keep all 19 digits as well.
        QCOMPARE(json::decode<BackendEvent>(json::encode(event.value()))->stateVersion, expected);
    }

    void textsSurviveEscaping()
    {
        RorazodovDefinition tricky = RorazodovDefinition::defaults().at(5);
        tricky.text =
            QStringLiteral("quote \" backslash \\ newline \n tab \t bell \a slash / ünïcödé 🫶");
        const QByteArray written = json::encode(tricky);
        // Qt's parser is asked first, since a writer and reader that share the same mistake would
        // still agree with each other.
        QVERIFY(QJsonDocument::fromJson(written).isObject());
        const auto back = json::decode<RorazodovDefinition>(written);
        QVERIFY(back.ok());
        QCOMPARE(back.value(), tricky);
    }

    void stringsAreWrittenAsUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("hello") << QByteArray(R"("hello")");
        // A null QString is written as an empty text, never as null.
        QTest::newRow("empty") << QString() << QByteArray(R"("")");
        QTest::newRow("two-byte") << QStringLiteral("ü") << QByteArray("\"\xC3\xBC\"");
        QTest::newRow("three-byte") << QStringLiteral("…€") << QByteArray("\"\xE2\x80\xA6\xE2\x82\xAC\"");
        QTest::newRow("four-byte") << QStringLiteral("🫶") << QByteArray("\"\xF0\x9F\xAB\xB6\"");
        QTest::newRow("escapes") << QStringLiteral("a\"b\\c\n\r\t") << QByteArray("\"a\\\"b\\\\c\\n\\r\\t\"");
        // Characters below 0x20 must be escaped in JSON and are expected with lower-case hex
        // digits. 0x7F is not in that range and is written as it is.
        QTest::newRow("control characters")
            << QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F) << QByteArray("\"\\u0001\\u001f\x7F\"");
        // Half of a surrogate pair has no UTF-8 form, so the expected bytes are whatever Qt's
        // toUtf8 makes of it. The x behind it must still be written and not be taken for the
        // second half.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83E)) + QLatin1Char('x')
                                             << QString(QChar(0xD83E)).toUtf8().prepend('"') + "x\"";
        QTest::newRow("lone low surrogate at the end")
            << QLatin1String("x") + QChar(0xDC00)
            << QByteArray("\"x") + QString(QChar(0xDC00)).toUtf8() + "\"";
    }

    void stringsAreWrittenAsUtf8()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QCOMPARE(json::encode(text), written);
    }

    void encodingIntoAKeptBuffer()
    {
        CachedState large = CachedState::empty();
        // U+1F4A takes three bytes in UTF-8, so 5000 of them fill 15000 bytes. Together with the
        // 200 actions this explains the size expected below and makes the text far longer than
        // that of the small state.
        large.localDisplayName = QString(5000, QChar(0x1F4A));
        for (int i = 0; i < 200; ++i)
            large.pendingActions.append(BackendAction::markRead({QStringLiteral("m%1").arg(i)}));
        const CachedState small = CachedState::empty();

        // Shared with a copy held elsewhere: the copy keeps its text.
        QByteArray buffer = QByteArrayLiteral("held elsewhere");
        // Both arrays now refer to the same memory. encodeInto has to give the buffer memory of
        // its own before writing, or the held copy would change with it.
        const QByteArray held = buffer;
        json::encodeInto(large, buffer);
        QCOMPARE(held, QByteArrayLiteral("held elsewhere"));
        QCOMPARE(buffer, json::encode(large));
        QVERIFY(buffer.size() > 15000);

        // Shorter text into the long buffer's memory: nothing of the earlier text is left over.
        const qsizetype capacity = buffer.capacity();
        json::encodeInto(small, buffer);
        QCOMPARE(buffer, json::encode(small));
        // An unchanged capacity shows that the long text's memory was kept, which is the point of
        // passing the same buffer again.
        QCOMPARE(buffer.capacity(), capacity);
        // QByteArray keeps a zero byte behind its last character for use as a C string. After a
        // shorter text is written into the same memory, that byte has to be set at the new end.
        QCOMPARE(buffer.constData()[buffer.size()], '\0');
        json::encodeInto(large, buffer);
        QCOMPARE(buffer, json::encode(large));

        // An empty buffer, and one that never had memory.
        QByteArray empty;
        json::encodeInto(small, empty);
        QCOMPARE(empty, json::encode(small));
        // The empty state has just these two keys: the snapshot and the account id are left out
        // while unset.
        QCOMPARE(parse(empty), parse(QByteArrayLiteral(R"({"pendingActions":[],"localDisplayName":"Me"})")));
    }

    void cachedState()
    {
        const auto minimal = json::decode<CachedState>(R"({"pendingActions":[],"localDisplayName":"Me"})");
        QVERIFY(minimal.ok());
        QCOMPARE(minimal.value(), CachedState::empty());
        QCOMPARE(parse(json::encode(CachedState::empty())),
                 parse(R"({"pendingActions":[],"localDisplayName":"Me"})"));

        // Only the outbox is given here; the display name is required and has no default when
        // reading.
        QVERIFY(!json::decode<CachedState>(R"({"pendingActions":[]})").ok());

        // A bad outbox entry makes the whole state unreadable.
        const auto badOutbox = json::decode<CachedState>(
            R"({"pendingActions":[{"requestID":"R","type":"nap"}],"localDisplayName":"Me"})");
        QVERIFY(!badOutbox.ok());
        QCOMPARE(badOutbox.error().path, QStringLiteral("pendingActions[0].type"));

        // Puts a full snapshot and two outbox entries through the file form. The second entry has
        // no mascot, so an unset optional inside a list is covered too.
        CachedState full;
        full.snapshot = json::decode<RoomSnapshot>(snapshotJson()).value();
        full.pendingActions = {BackendAction::send(QStringLiteral("builtin-raisin")),
                               BackendAction::updateStickerDisplay({QStringLiteral("st-1")}, std::nullopt)};
        full.localDisplayName = QStringLiteral("Robin");
        const QByteArray file = json::encode(full);
        QVERIFY(file.contains(R"("requestID")"));
        // With no account id set, the key must not appear anywhere in the text.
        QVERIFY(!file.contains("accountID"));
        QCOMPARE(json::decode<CachedState>(file).value(), full);

        // Whose room and outbox: written when known, and read back.
        full.accountID = QStringLiteral("acc-1");
        const QByteArray owned = json::encode(full);
        QVERIFY(owned.contains(R"("accountID":"acc-1")"));
        QCOMPARE(json::decode<CachedState>(owned).value(), full);
    }

    void credentials()
    {
        const auto unpaired = json::decode<BackendCredentials>(
            R"({"serverURL":"https://api.example.org","accountID":"acc-1","email":"r@example.org",)"
            R"("token":"tok","expiresAtMilliseconds":1893456000000})");
        QVERIFY(unpaired.ok());
        QVERIFY(!unpaired->roomCode);
        QCOMPARE(unpaired->serverURL, QUrl(QStringLiteral("https://api.example.org")));
        QVERIFY(!json::encode(unpaired.value()).contains("roomCode"));
        // The expiry moment itself counts as expired: at 1893456000000 the check is true, one
        // millisecond earlier it is false.
        QVERIFY(unpaired->isExpired(1893456000000));
        QVERIFY(!unpaired->isExpired(1893455999999));

        BackendCredentials paired = unpaired.value();
        paired.roomCode = QStringLiteral("ABCD2345");
        QCOMPARE(json::decode<BackendCredentials>(json::encode(paired)).value(), paired);

        const auto badURL = json::decode<BackendCredentials>(
            R"({"serverURL":"not a url","accountID":"a","email":"e","token":"t","expiresAtMilliseconds":1})");
        QVERIFY(!badURL.ok());
        QCOMPARE(badURL.error().path, QStringLiteral("serverURL"));
        // moc's preprocessor reads "//" inside a macro argument as a comment, so the text stays outside the
        // macro.
        const QByteArray incomplete = R"({"serverURL":"https://a.example","accountID":"a"})";
        // The address is fine, but email, token and expiry time are missing, so the credentials
        // are refused as a whole and not filled with empty values.
        QVERIFY(!json::decode<BackendCredentials>(incomplete).ok());
    }

    void invitePreview()
    {
        const auto preview = json::decode<InvitePreview>(
            R"({"roomCode":"ABCD2345","inviterDisplayName":"Robin","available":true})");
        QVERIFY(preview.ok());
        QCOMPARE(preview.value(), (InvitePreview{"ABCD2345", "Robin", true}));
        // available is required: without it the preview is refused, and false is not assumed.
        QVERIFY(!json::decode<InvitePreview>(R"({"roomCode":"ABCD2345","inviterDisplayName":"Robin"})").ok());
    }

    void emptyCollectionsAreNotAbsent()
    {
        const QByteArray written = json::encode(StickerCollection::empty);
        // The empty map and list are written as {} and [], and the counters as 0, because these
        // fields are required when read. Only the unset mascot is left out.
        QCOMPARE(parse(written),
                 parse(R"({"inventory":{},"capsules":0,"totalPulls":0,"pullsSinceNew":0,"pullsSinceRare":0,)"
                       R"("pinnedStickerIds":[]})"));
        auto snapshot =
            json::decode<RoomSnapshot>(QByteArray(R"({"roomCode":"ABCD2345","members":[],)"
                                                  R"("definitions":[],"messages":[],"definitionStats":{}})"));
        QVERIFY(snapshot.ok());
        // An empty object sets the optional to an empty map, whereas the four keys missing from
        // the text leave their optionals unset. Code that asks has_value() can tell the two apart.
        QVERIFY(snapshot->definitionStats.has_value());
        QVERIFY(snapshot->definitionStats->isEmpty());
        QVERIFY(!snapshot->moods && !snapshot->daily && !snapshot->stickerCollection &&
                !snapshot->stickerCatalog);
    }

    void hashingFollowsEquality()
    {
        // Equal records hash alike (dates by their instant, whatever offset they were written in); a change
        // to any field, or an optional that is present but empty instead of absent, hashes apart.
        const RorazodovDefinition base = json::decode<RorazodovDefinition>(definition).value();
        RorazodovDefinition sameInstant = base;
        // Changes the offset and keeps the moment: 12:00 UTC would become 17:00 at +05:00.
        // QDateTime compares such values as equal, so the hash has to be made from the moment, not
        // from the date and time shown.
        sameInstant.createdAt = base.createdAt.toOffsetFromUtc(5 * 3600);
        QCOMPARE(sameInstant, base);
        QCOMPARE(qHash(sameInstant), qHash(base));

        // Each function changes one field of a fresh copy. creatorID appears twice, once removed
        // and once set to an empty text, since the two are different values. A field added to the
        // record needs an entry here.
        const QList<std::function<void(RorazodovDefinition&)>> changes{
            [](RorazodovDefinition& d) { d.id += u'x'; },
            [](RorazodovDefinition& d) { d.creatorID.reset(); },
            [](RorazodovDefinition& d) { d.creatorID = QString(); },
            [](RorazodovDefinition& d) { d.text += u'x'; },
            [](RorazodovDefinition& d) { d.emoji += u'x'; },
            [](RorazodovDefinition& d) { d.image->byteCount += 1; },
            [](RorazodovDefinition& d) { d.image.reset(); },
            [](RorazodovDefinition& d) { d.stickerID = QString(); },
            [](RorazodovDefinition& d) { d.effectID = QString(); },
            [](RorazodovDefinition& d) { d.createdAt = d.createdAt.addSecs(1); },
            [](RorazodovDefinition& d) { d.archivedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); },
        };
        for (qsizetype i = 0; i < changes.size(); ++i) {
            RorazodovDefinition changed = base;
            changes.at(i)(changed);
            QVERIFY2(changed != base, qPrintable(QString::number(i)));
            // Equality and hash are checked one after the other, so a field forgotten in either is
            // noticed. The number printed is the position of the change in the list above.
            QVERIFY2(qHash(changed) != qHash(base), qPrintable(QString::number(i)));
        }

        const StickerCatalogItem item = json::decode<StickerCatalogItem>(catalogItem).value();
        StickerCatalogItem legendary = item;
        legendary.rarity = StickerRarity::legendary;
        StickerCatalogItem noEffect = item;
        noEffect.effectID.reset();
        StickerCatalogItem emptyEffect = item;
        emptyEffect.effectID = QString();
        QCOMPARE(qHash(StickerCatalogItem(item)), qHash(item));
        QVERIFY(qHash(legendary) != qHash(item));
        // One item has no effect and the other an empty one. The hash must take in whether the
        // optional is set, as the texts alone would look the same.
        QVERIFY(qHash(noEffect) != qHash(emptyEffect));

        const DailyPromptChoice chips{QStringLiteral("c1"), QStringLiteral("Chips"), QStringLiteral("x")};
        QCOMPARE(qHash(DailyPromptChoice(chips)), qHash(chips));
        QVERIFY(qHash(DailyPromptChoice{chips.id, chips.text, QStringLiteral("y")}) != qHash(chips));
        // A set drops the second entry only if both the hash and == agree, so this uses the two
        // together as real callers do.
        QCOMPARE(QSet<DailyPromptChoice>({chips, chips}).size(), 1);
    }

    void builtInsWriteTheEpoch()
    {
        const QJsonObject cozy = parse(json::encode(RorazodovDefinition::defaults().at(5)));
        // The epoch is written in UTC with a Z and without milliseconds.
        QCOMPARE(cozy.value(u"createdAt").toString(), QStringLiteral("1970-01-01T00:00:00Z"));
        // The emoji is U+1F6CB followed by the variation selector U+FE0F, three UTF-16 units in
        // all. The selector has no shape of its own and is easily lost when the list of defaults
        // is edited.
        QCOMPARE(cozy.value(u"emoji").toString(), QString::fromUtf16(u"\U0001F6CB\uFE0F"));
        QVERIFY(!cozy.contains(u"creatorId"));
    }
};

// Makes a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header;
// without it the class would lack its meta-object and fail to link.
QTEST_GUILESS_MAIN(TestWireCoding)
#include "tst_wire_coding.moc"
