// The merge rules of the cached room: what wins when server events arrive late, twice or out of order, and
// what queued local actions show before the server confirms them.
#include "RoomFixtures.h"
#include "domain/records/PlayRecords.h"
#include "domain/rules/MessageLedger.h"

#include <QTest>

#include <functional>

// Runs the room's merge operations against tables of cases. A slot whose name ends in _data fills
// rows, and the slot without that suffix runs once for each row: it fetches the columns, calls one
// domain operation and compares the outcome with a complete expected value, so a field that should
// have stayed put is checked too. The builders in the unnamed namespace make fresh records, and
// the tests share nothing but constants. Column types travel through QVariant, which is why they
// are declared as metatypes here, and the toString overloads below print them when a comparison
// fails.
Q_DECLARE_METATYPE(MessageLedger::IngestResult)
Q_DECLARE_METATYPE(MemberMood)
Q_DECLARE_METATYPE(std::optional<QList<MemberMood>>)
Q_DECLARE_METATYPE(DailyZuvState)
Q_DECLARE_METATYPE(std::optional<DailyZuvState>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(MoodKind)
Q_DECLARE_METATYPE(std::optional<MoodKind>)

// Failure output: records as their wire JSON, enumerations by name.
char* toString(const std::optional<QList<MemberMood>>& moods)
{
    // QTest frees the returned text with delete[], so the fixed word goes through qstrdup instead
    // of being returned as a literal. An absent list prints as "absent" and stays distinguishable
    // from an empty one, a difference several mood rows depend on.
    return moods ? jsonText(*moods) : qstrdup("absent");
}
char* toString(const StickerCollection& collection)
{
    return jsonText(collection);
}
char* toString(const RoomSnapshot& snapshot)
{
    return jsonText(snapshot);
}
char* toString(const std::optional<MoodKind>& mood)
{
    // Prints the raw value used in JSON, so a failure shows the mood as it is written on the wire.
    return mood ? QTest::toString(json::rawValue(*mood)) : qstrdup("absent");
}
char* toString(MessageLedger::IngestResult result)
{
    // There is no default case, so a compiler that checks enumeration switches can point out a new
    // result that has no name here. The return after the switch covers a value outside the
    // enumeration.
    switch (result) {
    case MessageLedger::IngestResult::appended:
        return qstrdup("appended");
    case MessageLedger::IngestResult::replaced:
        return qstrdup("replaced");
    case MessageLedger::IngestResult::unchanged:
        return qstrdup("unchanged");
    case MessageLedger::IngestResult::conflict:
        return qstrdup("conflict");
    }
    return qstrdup("?");
}

namespace {

using namespace fixtures;

// Takes the message by value, so the record passed in stays as it was and can be reused in other
// rows. Calls nest to stack edits: with(with(m2, change), readAt(t1)) first alters a field and
// then adds the read mark.
RorazodovMessage with(RorazodovMessage m, const std::function<void(RorazodovMessage&)>& change)
{
    change(m);
    return m;
}

// The time is derived from the revision: revision 5 gives 08:00:05 and revision 6 gives 08:00:06.
// A higher revision therefore also means a later time, and two calls with the same arguments give
// equal records.
MemberMood mood(const QString& memberID, MoodKind kind, qint64 revision)
{
    return {.memberID = memberID,
            .mood = kind,
            .updatedAt = utc(2024, 5, 1, 8, 0).addSecs(revision),
            .revision = revision};
}

// The display name is the id in upper case, so member "a" is shown as "A". The look-up test uses
// this to tell the first "a" from a second one with another name.
QList<ZuvMember> members(const QStringList& ids)
{
    QList<ZuvMember> list;
    for (const QString& id : ids)
        list.append({.id = id, .displayName = id.toUpper(), .credits = 3});
    return list;
}

// Passing std::nullopt leaves the moods absent, which is a different state from an empty list.
// State version, daily question and sticker collection keep their defaults, so a test that needs
// them sets them itself.
RoomSnapshot room(const QStringList& memberIDs, const std::optional<QList<MemberMood>>& moods)
{
    RoomSnapshot snapshot;
    snapshot.roomCode = QStringLiteral("ABCD2345");
    snapshot.members = members(memberIDs);
    snapshot.messages = {message(QStringLiteral("m1"))};
    snapshot.moods = moods;
    return snapshot;
}

// Whether answers are revealed depends on the optional having a value, not on the list having
// entries: an empty list still sets partnerResponded to true. The capsule count matters beyond
// this record, because applying the daily state copies it into the sticker collection.
DailyZuvState daily(const std::optional<QList<DailyZuvAnswer>>& revealed, qint64 capsules = 2)
{
    DailyZuvState state;
    state.dayKey = QStringLiteral("2024-05-01");
    state.prompt = {
        .id = QStringLiteral("p1"),
        .question = QStringLiteral("Tea or coffee?"),
        .choices = {
            {.id = QStringLiteral("tea"), .text = QStringLiteral("Tea"), .emoji = QStringLiteral("T")},
            {.id = QStringLiteral("coffee"),
             .text = QStringLiteral("Coffee"),
             .emoji = QStringLiteral("C")}}};
    state.ownChoiceID = QStringLiteral("tea");
    state.partnerResponded = revealed.has_value();
    state.revealedAnswers = revealed;
    state.capsules = capsules;
    return state;
}

// The answers name "ann" and "bo", while the rooms that receive them hold members "a" and "b". The
// daily merge is thus expected to store answers as given, without matching them to the member
// list.
const QList<DailyZuvAnswer> bothAnswers{
    {.memberID = QStringLiteral("ann"), .choiceID = QStringLiteral("tea")},
    {.memberID = QStringLiteral("bo"), .choiceID = QStringLiteral("coffee")}};

// The baseline for the display and daily tests. Its counters are all non-zero, so a merge that
// resets one of them to its default shows up in the comparison, and both the pin list and the
// mascot start as "c".
StickerCollection collection()
{
    StickerCollection c;
    c.inventory.insert(QStringLiteral("a"),
                       {.stickerID = QStringLiteral("a"), .copies = 2, .unlockedAt = utc(2024, 4, 1, 9, 0)});
    c.inventory.insert(QStringLiteral("b"),
                       {.stickerID = QStringLiteral("b"), .copies = 1, .unlockedAt = utc(2024, 4, 2, 9, 0)});
    c.inventory.insert(QStringLiteral("c"),
                       {.stickerID = QStringLiteral("c"), .copies = 1, .unlockedAt = utc(2024, 4, 3, 9, 0)});
    c.capsules = 4;
    c.totalPulls = 10;
    c.pullsSinceNew = 2;
    c.pullsSinceRare = 5;
    c.pinnedStickerIDs = {QStringLiteral("c")};
    c.mascotStickerID = QStringLiteral("c");
    return c;
}

// Sets only id and type. The optional payloads stay at their defaults until moodAction or
// displayAction fills them in.
BackendAction action(BackendActionType type, const QString& id)
{
    BackendAction a;
    a.id = id;
    a.type = type;
    return a;
}

// A missing kind still makes a mood action, one that carries no mood. The projected mood rows use
// this to separate "no queued mood action" from "a queued action without a mood".
BackendAction moodAction(const QString& id, std::optional<MoodKind> kind)
{
    BackendAction a = action(BackendActionType::updateMood, id);
    a.mood = kind;
    return a;
}

// Display actions built here share one id, so the overlay has only their order in the outbox to go
// by. The two arguments differ in meaning when absent: no pin list leaves the pins alone, no
// mascot removes the mascot.
BackendAction displayAction(const std::optional<QList<QString>>& pins, const std::optional<QString>& mascot)
{
    BackendAction a = action(BackendActionType::updateStickerDisplay, QStringLiteral("display"));
    a.pinnedStickerIDs = pins;
    a.mascotStickerID = mascot;
    return a;
}

// These ids serve both as room members and as stickers, depending on the test.
const QString a = QStringLiteral("a");
const QString b = QStringLiteral("b");
const QString c = QStringLiteral("c");

} // namespace

// The meta-object compiler collects the private slots, and QTest runs them as tests. A data slot
// is found by name alone, so renaming a test without renaming its _data partner would leave it
// without rows.
class TestMergeRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rule behind the rows: an unknown id is appended; a known id with any differing field
    // other than the read mark is a conflict and changes nothing; otherwise an incoming read mark
    // that differs from the stored one replaces the message, and a missing one leaves it alone.
    void ledgerIngest_data()
    {
        QTest::addColumn<QList<RorazodovMessage>>("stored");
        QTest::addColumn<RorazodovMessage>("incoming");
        QTest::addColumn<MessageLedger::IngestResult>("expectedResult");
        QTest::addColumn<QList<RorazodovMessage>>("expectedMessages");

        using R = MessageLedger::IngestResult;
        const RorazodovMessage m1 = message(QStringLiteral("m1"), utc(2024, 5, 1, 10, 0));
        const RorazodovMessage m2 = message(QStringLiteral("m2"), utc(2024, 5, 1, 10, 5));
        const RorazodovMessage m3 = message(QStringLiteral("m3"), utc(2024, 5, 1, 10, 10));
        const QDateTime t1 = utc(2024, 5, 1, 11, 0);
        const QDateTime t2 = utc(2024, 5, 1, 12, 0);
        // The inner lambda captures the time by value, because it is called after the reference
        // parameter of the outer one has gone.
        const auto readAt = [](const QDateTime& at) { return [at](RorazodovMessage& m) { m.readAt = at; }; };
        const RorazodovMessage m2ReadT1 = with(m2, readAt(t1));
        const RorazodovMessage m2ReadT2 = with(m2, readAt(t2));
        const RorazodovMessage older = message(QStringLiteral("m0"), utc(2024, 4, 30, 9, 0));

        // The list keeps arrival order and is not sorted by sentAt: m0 from 30 April lands after
        // m1 and m2 from 1 May.
        QTest::newRow("new id appended at the end even when older")
            << QList{m1, m2} << older << R::appended << QList{m1, m2, older};
        QTest::newRow("into an empty list") << QList<RorazodovMessage>{} << m1 << R::appended << QList{m1};
        QTest::newRow("equal in every field") << QList{m1, m2} << m2 << R::unchanged << QList{m1, m2};
        // Replacement happens in place. m2 keeps its position between m1 and m3 and is not moved
        // to the end.
        QTest::newRow("read mark filled in")
            << QList{m1, m2, m3} << m2ReadT1 << R::replaced << QList{m1, m2ReadT1, m3};
        QTest::newRow("later read mark wins")
            << QList{m1, m2ReadT1} << m2ReadT2 << R::replaced << QList{m1, m2ReadT2};
        // The two times are not compared for the later one. Stored 12:00 against incoming 11:00
        // ends as 11:00, so the incoming mark wins whenever it is present.
        QTest::newRow("earlier incoming read mark wins too")
            << QList{m2ReadT2} << m2ReadT1 << R::replaced << QList{m2ReadT1};
        // A message read locally must not turn unread because a copy without the mark arrives
        // late. The result is unchanged, not replaced, since nothing was written.
        QTest::newRow("local read mark kept against incoming unread")
            << QList{m1, m2ReadT1, m3} << m2 << R::unchanged << QList{m1, m2ReadT1, m3};
        // The search stops at the first match. The unread first copy takes the 11:00 mark, while
        // the second keeps 12:00; comparing with the second instead would have changed that entry
        // and left the first unread.
        QTest::newRow("first of two stored with the same id is the one compared")
            << QList{m2, with(m2, readAt(t2))} << m2ReadT1 << R::replaced
            << QList{m2ReadT1, with(m2, readAt(t2))};

        // Every immutable field: the stored message stays as it was, whatever the incoming read mark says.
        const QList<std::pair<const char*, std::function<void(RorazodovMessage&)>>> changes{
            {"idempotencyKey", [](RorazodovMessage& m) { m.idempotencyKey = QStringLiteral("other-key"); }},
            {"definitionID", [](RorazodovMessage& m) { m.definitionID = QStringLiteral("builtin-cozy"); }},
            {"senderID", [](RorazodovMessage& m) { m.senderID = QStringLiteral("bo"); }},
            {"recipientID", [](RorazodovMessage& m) { m.recipientID = QStringLiteral("ann"); }},
            {"text", [](RorazodovMessage& m) { m.text = QStringLiteral("feelin cheemi!"); }},
            {"emoji", [](RorazodovMessage& m) { m.emoji = QString::fromUtf16(u"\u2728"); }},
            {"image added", [](RorazodovMessage& m) { m.image = image(); }},
            {"stickerID added", [](RorazodovMessage& m) { m.stickerID = QStringLiteral("s1"); }},
            {"effectID added", [](RorazodovMessage& m) { m.effectID = QStringLiteral("sparkle"); }},
            {"stickerID emptied", [](RorazodovMessage& m) { m.stickerID = QString(); }},
            {"sentAt a millisecond later", [](RorazodovMessage& m) { m.sentAt = m.sentAt.addMSecs(1); }},
            {"sentAt a second earlier", [](RorazodovMessage& m) { m.sentAt = m.sentAt.addSecs(-1); }},
        };
        // Twelve changes with two rows each give 24 rows. The second row of a pair adds a read
        // mark that would be accepted on its own, and shows that a conflict rejects the incoming
        // message as a whole. addRow is used because it formats the field name into the row title.
        for (const auto& [field, change] : changes) {
            QTest::addRow("conflict: %s", field)
                << QList{m1, m2} << with(m2, change) << R::conflict << QList{m1, m2};
            QTest::addRow("conflict with a read mark: %s", field)
                << QList{m1, m2} << with(with(m2, change), readAt(t1)) << R::conflict << QList{m1, m2};
        }

        // The image is optional, so the row that edits its byte count has to start from a message
        // that has one before it can reach inside.
        const RorazodovMessage withImage = with(m2, [](RorazodovMessage& m) { m.image = image(); });
        QTest::newRow("conflict: image removed") << QList{withImage} << m2 << R::conflict << QList{withImage};
        QTest::newRow("conflict: image byte count differs")
            << QList{withImage} << with(withImage, [](RorazodovMessage& m) { m.image->byteCount += 1; })
            << R::conflict << QList{withImage};
        QTest::newRow("same image, read mark filled in") << QList{withImage} << with(withImage, readAt(t1))
                                                         << R::replaced << QList{with(withImage, readAt(t1))};
        // QDateTime equality compares instants, so 10:05 UTC and 12:05 at offset +02:00 are the
        // same sentAt. The row expects no conflict here, only the new read mark being taken over.
        // Comparing the written text of the times would wrongly report a conflict.
        QTest::newRow("same instant written in another offset")
            << QList{m2}
            << with(m2ReadT1, [](RorazodovMessage& m) { m.sentAt = m.sentAt.toOffsetFromUtc(2 * 3600); })
            << R::replaced << QList{with(m2ReadT1, [](RorazodovMessage& m) {
                   m.sentAt = m.sentAt.toOffsetFromUtc(2 * 3600);
               })};
    }
    void ledgerIngest()
    {
        QFETCH(QList<RorazodovMessage>, stored);
        QFETCH(RorazodovMessage, incoming);
        QFETCH(MessageLedger::IngestResult, expectedResult);
        QFETCH(QList<RorazodovMessage>, expectedMessages);

        // ingest edits the list it is given, so the result is checked first and the list
        // afterwards. QFETCH made a local copy, which leaves the table row itself untouched.
        QCOMPARE(MessageLedger::ingest(incoming, stored), expectedResult);
        QCOMPARE(stored, expectedMessages);
    }

    void memberAndMoodLookUpTakeTheFirstMatch()
    {
        // Member "a" has two mood records here, revision 3 before revision 7. The look-up returns
        // the first one and does not search for the highest; picking the newest is the job of the
        // merge, which leaves one record a member when it rebuilds.
        RoomSnapshot snapshot = room({a, b}, QList{mood(b, MoodKind::sad, 1), mood(a, MoodKind::happy, 3),
                                                   mood(a, MoodKind::angry, 7)});
        snapshot.members.append({.id = a, .displayName = QStringLiteral("second a"), .credits = 0});

        QCOMPARE(snapshot.member(a)->displayName, QStringLiteral("A"));
        QCOMPARE(snapshot.member(b)->displayName, QStringLiteral("B"));
        QVERIFY(!snapshot.member(c));
        QCOMPARE(snapshot.mood(a), mood(a, MoodKind::happy, 3));
        QVERIFY(!snapshot.mood(c));

        // Absent moods must answer like a missing record, even for a member who is in the room.
        snapshot.moods = std::nullopt;
        QVERIFY(!snapshot.mood(a));
    }

    // An incoming record enters if its member has no record yet or its revision is strictly
    // higher. Once one has entered, the list is rebuilt from the room's members in their order,
    // and the call returns true. If none enters, the list is not touched and the call returns
    // false.
    void applyMoodUpdate_data()
    {
        QTest::addColumn<QStringList>("memberIDs");
        QTest::addColumn<std::optional<QList<MemberMood>>>("stored");
        QTest::addColumn<QList<MemberMood>>("incoming");
        QTest::addColumn<bool>("expectedChanged");
        QTest::addColumn<std::optional<QList<MemberMood>>>("expectedMoods");

        using Moods = std::optional<QList<MemberMood>>;
        const QStringList ab{a, b};
        const MemberMood a5 = mood(a, MoodKind::happy, 5);

        QTest::newRow("equal revision keeps the stored one")
            << ab << Moods{{a5}} << QList{mood(a, MoodKind::sad, 5)} << false << Moods{{a5}};
        QTest::newRow("lower revision is ignored")
            << ab << Moods{{a5}} << QList{mood(a, MoodKind::sad, 4)} << false << Moods{{a5}};
        QTest::newRow("higher revision replaces") << ab << Moods{{a5}} << QList{mood(a, MoodKind::sad, 6)}
                                                  << true << Moods{{mood(a, MoodKind::sad, 6)}};
        // Revision 0 is enough when there is no record to compare with. Treating a missing record
        // as revision 0 would lose this first mood, because equal revisions do not replace.
        QTest::newRow("first mood of a member without moods")
            << ab << Moods{} << QList{mood(b, MoodKind::chill, 0)} << true
            << Moods{{mood(b, MoodKind::chill, 0)}};
        // There is no stored record for "c", so the incoming one counts as newer and the call
        // returns true. The rebuild then walks only members "a" and "b" and drops it. True
        // therefore means that a record was taken in, not that the list looks different.
        QTest::newRow("non-member changes nothing visible but reports true")
            << ab << Moods{{a5}} << QList{mood(c, MoodKind::sad, 1)} << true << Moods{{a5}};
        // The rebuild also turns absent moods into a present list, even though no member has a
        // record to put in it.
        QTest::newRow("non-member on absent moods gives an empty list")
            << ab << Moods{} << QList{mood(c, MoodKind::sad, 1)} << true << Moods{QList<MemberMood>{}};
        QTest::newRow("empty incoming list on absent moods")
            << ab << Moods{} << QList<MemberMood>{} << false << Moods{};
        // Nothing entered: the stored list is not rebuilt, so its order and its non-member record stay.
        QTest::newRow("empty incoming list leaves the stored list as it is")
            << ab << Moods{{mood(c, MoodKind::sad, 1), mood(b, MoodKind::content, 2), a5}}
            << QList<MemberMood>{} << false
            << Moods{{mood(c, MoodKind::sad, 1), mood(b, MoodKind::content, 2), a5}};
        QTest::newRow("nothing newer leaves the stored list as it is")
            << ab << Moods{{mood(b, MoodKind::content, 2), a5}} << QList{mood(a, MoodKind::sad, 5)} << false
            << Moods{{mood(b, MoodKind::content, 2), a5}};
        QTest::newRow("rebuilt in member order")
            << ab << Moods{{mood(b, MoodKind::content, 2)}} << QList{mood(a, MoodKind::excited, 1)} << true
            << Moods{{mood(a, MoodKind::excited, 1), mood(b, MoodKind::content, 2)}};
        // Member "b" has stored revisions 2, 3 and 1, of which 3 survives. The record of "c" goes
        // despite its revision 9, because "c" is not a member. The new record of "a" comes first,
        // following the member order.
        QTest::newRow("rebuild keeps one record a member, the highest revision")
            << ab
            << Moods{{mood(b, MoodKind::content, 2), mood(c, MoodKind::sad, 9), mood(b, MoodKind::nervous, 3),
                      mood(b, MoodKind::sad, 1)}}
            << QList{mood(a, MoodKind::excited, 1)} << true
            << Moods{{mood(a, MoodKind::excited, 1), mood(b, MoodKind::nervous, 3)}};
        // Incoming records are judged against each other too: sad at 6 beats the stored 5, and
        // angry at 6 is then only equal and loses.
        QTest::newRow("equal revisions within the incoming list keep the earlier")
            << ab << Moods{{a5}} << QList{mood(a, MoodKind::sad, 6), mood(a, MoodKind::angry, 6)} << true
            << Moods{{mood(a, MoodKind::sad, 6)}};
        // Order in the incoming list does not decide. Angry at 8 enters first, and sad at 7 cannot
        // push it out afterwards.
        QTest::newRow("incoming list in any order")
            << ab << Moods{{a5}} << QList{mood(a, MoodKind::angry, 8), mood(a, MoodKind::sad, 7)} << true
            << Moods{{mood(a, MoodKind::angry, 8)}};
        QTest::newRow("members without a record get none")
            << QStringList{a, b, c} << Moods{} << QList{mood(c, MoodKind::sad, 1)} << true
            << Moods{{mood(c, MoodKind::sad, 1)}};
    }
    void applyMoodUpdate()
    {
        QFETCH(QStringList, memberIDs);
        QFETCH(std::optional<QList<MemberMood>>, stored);
        QFETCH(QList<MemberMood>, incoming);
        QFETCH(bool, expectedChanged);
        QFETCH(std::optional<QList<MemberMood>>, expectedMoods);

        RoomSnapshot snapshot = room(memberIDs, stored);
        // Copied before the update and given only the expected moods, so a change to members,
        // messages or any other compared field fails the test.
        RoomSnapshot expected = snapshot;
        expected.moods = expectedMoods;

        QCOMPARE(snapshot.applyMoodUpdate(incoming), expectedChanged);
        QCOMPARE(snapshot, expected);
    }

    // Here the incoming snapshot is the base, and the previous one contributes a mood only for a
    // member of the incoming room, and only with a strictly higher revision or where the incoming
    // has none. With a previous snapshot, present moods end up in member order.
    void preservingNewerMoods_data()
    {
        QTest::addColumn<std::optional<QList<MemberMood>>>("own");
        QTest::addColumn<bool>("hasPrevious");
        QTest::addColumn<std::optional<QList<MemberMood>>>("previous");
        QTest::addColumn<std::optional<QList<MemberMood>>>("expected");

        using Moods = std::optional<QList<MemberMood>>;
        const MemberMood a8 = mood(a, MoodKind::sad, 8);
        const MemberMood b2 = mood(b, MoodKind::chill, 2);

        QTest::newRow("previous newer is kept") << Moods{{a8}} << true << Moods{{mood(a, MoodKind::happy, 9)}}
                                                << Moods{{mood(a, MoodKind::happy, 9)}};
        // The tie goes to the snapshot the method is called on, here the incoming one.
        // applyMoodUpdate follows the same pattern, where that snapshot is the stored one.
        QTest::newRow("tie keeps the incoming record")
            << Moods{{a8}} << true << Moods{{mood(a, MoodKind::happy, 8)}} << Moods{{a8}};
        QTest::newRow("previous older is dropped")
            << Moods{{a8}} << true << Moods{{mood(a, MoodKind::happy, 7)}} << Moods{{a8}};
        QTest::newRow("previous fills a member the incoming lacks")
            << Moods{{b2}} << true << Moods{{mood(a, MoodKind::happy, 1)}}
            << Moods{{mood(a, MoodKind::happy, 1), b2}};
        // The previous snapshot did have moods, so the result is a present list. It is empty
        // because "c" is not in the incoming room.
        QTest::newRow("previous moods only for non-members give an empty list")
            << Moods{} << true << Moods{{mood(c, MoodKind::happy, 4)}} << Moods{QList<MemberMood>{}};
        QTest::newRow("previous non-member record does not enter")
            << Moods{{a8}} << true << Moods{{mood(c, MoodKind::happy, 40)}} << Moods{{a8}};
        QTest::newRow("both absent stay absent") << Moods{} << true << Moods{} << Moods{};
        // A previous snapshot is enough to trigger the rebuild even when it has no moods: b, c, a
        // becomes a, b, and the record of the non-member "c" is dropped.
        QTest::newRow("previous without moods still rebuilds in member order")
            << Moods{{b2, mood(c, MoodKind::sad, 1), a8}} << true << Moods{} << Moods{{a8, b2}};
        // Without a previous snapshot the list keeps its order and its non-member record. The
        // revision 99 in the row plays no part, since the test builds the cached room only when
        // hasPrevious is true.
        QTest::newRow("no previous snapshot leaves the incoming as it is")
            << Moods{{b2, mood(c, MoodKind::sad, 1), a8}} << false << Moods{{mood(a, MoodKind::happy, 99)}}
            << Moods{{b2, mood(c, MoodKind::sad, 1), a8}};
        QTest::newRow("no previous snapshot keeps absent moods absent")
            << Moods{} << false << Moods{} << Moods{};
    }
    void preservingNewerMoods()
    {
        QFETCH(std::optional<QList<MemberMood>>, own);
        QFETCH(bool, hasPrevious);
        QFETCH(std::optional<QList<MemberMood>>, previous);
        QFETCH(std::optional<QList<MemberMood>>, expected);

        const RoomSnapshot incoming = room({a, b}, own);
        std::optional<RoomSnapshot> cached;
        if (hasPrevious) {
            // The cached room knew a member that has since left, and other messages: only its moods may carry
            // over.
            cached = room({a, b, c}, previous);
            cached->messages.append(message(QStringLiteral("m2")));
            // The incoming room has no state version, and the expected one keeps it that way.
            // Taking over the 12 would mix the version of one snapshot with the contents of
            // another.
            cached->stateVersion = 12;
        }

        RoomSnapshot expectedSnapshot = incoming;
        expectedSnapshot.moods = expected;
        QCOMPARE(incoming.preservingNewerMoods(cached), expectedSnapshot);
    }

    // The server's snapshot over the room held: a local read time stays on what the server still has unread,
    // and the same messages as held keep the held list with what was worked out from it (the file's text).
    void snapshotOverTheHeldRoom_data()
    {
        // Two patterns run through the rows: m2 ends up read if either side has read it, and the
        // held text is kept only if both sides agree on the read mark.
        QTest::addColumn<bool>("readHere");      // the held room read m2 locally
        QTest::addColumn<bool>("serverRead");    // the server's copy of m2 is read too, at the same time
        QTest::addColumn<bool>("keepsHeldText"); // the merged room's text is the held one's, not made again
        QTest::addColumn<bool>("m2Read");
        QTest::newRow("the same messages") << false << false << true << false;
        QTest::newRow("the same messages, read on both") << true << true << true << true;
        // After the merge the messages equal the held ones, because the local read time was
        // carried over. The text is still expected to be made again, since the server's own list
        // differed from the held list.
        QTest::newRow("read here only: the read stays") << true << false << false << true;
        QTest::newRow("read on the server only") << false << true << false << true;
    }
    void snapshotOverTheHeldRoom()
    {
        QFETCH(bool, readHere);
        QFETCH(bool, serverRead);
        QFETCH(bool, keepsHeldText);
        QFETCH(bool, m2Read);
        const QDateTime readAt = utc(2024, 5, 1, 11, 0);
        RoomSnapshot held;
        RoomSnapshot server;
        // m1 and m3 are the same on both sides, so the read mark of m2 alone decides whether the
        // lists match.
        for (const QString& id : {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}) {
            RorazodovMessage ours = message(id);
            RorazodovMessage theirs = message(id);
            if (id == QLatin1String("m2")) {
                if (readHere)
                    ours.readAt = readAt;
                if (serverRead)
                    theirs.readAt = readAt;
            }
            held.messages.append(ours);
            server.messages.append(theirs);
        }
        // Taken before the merge and kept until the end. This list holds a reference to the held
        // buffer, so its memory cannot be released and reused, which would make the address
        // comparison below meaningless.
        const QList<QByteArray> heldText = held.messages.encodedRuns();
        const RoomSnapshot merged = server.mergedOver(held);
        QCOMPARE(merged.messages.find(QStringLiteral("m2"))->readAt.has_value(), m2Read);
        QCOMPARE(ids(merged.messages.list()), (QStringList{"m1", "m2", "m3"}));
        const QList<QByteArray> mergedText = merged.messages.encodedRuns();
        // Three messages come out as a single run. The check also protects the next line, which
        // takes the first element.
        QCOMPARE(mergedText.size(), 1);
        // Compares addresses, not contents. Newly made text could have the same bytes, and only a
        // shared buffer shows that the held text was reused.
        QCOMPARE(mergedText.constFirst().constData() == heldText.constFirst().constData(), keepsHeldText);
        // Either way the text is the messages' own.
        QCOMPARE(mergedText, RoomMessages(merged.messages.list()).encodedRuns());
    }

    // The expected result has three states. No value means the update was stale and nothing
    // changed; true means it revealed the answers where none were revealed before; false means it
    // was applied without a new reveal. An update is stale if both versions are known and the
    // given one is not higher.
    void applyDailyUpdate_data()
    {
        QTest::addColumn<std::optional<qint64>>("storedVersion");
        QTest::addColumn<std::optional<DailyZuvState>>("storedDaily");
        QTest::addColumn<std::optional<qint64>>("givenVersion");
        QTest::addColumn<DailyZuvState>("incoming");
        QTest::addColumn<std::optional<bool>>("expectedResult");
        QTest::addColumn<std::optional<qint64>>("expectedVersion");

        using Version = std::optional<qint64>;
        using Daily = std::optional<DailyZuvState>;
        using Result = std::optional<bool>;
        const DailyZuvState open = daily(std::nullopt, 3);
        const DailyZuvState revealed = daily(bothAnswers, 4);
        const DailyZuvState revealedEmpty = daily(QList<DailyZuvAnswer>{}, 4);

        QTest::newRow("same version is stale")
            << Version{7} << Daily{open} << Version{7} << revealed << Result{} << Version{7};
        QTest::newRow("older version is stale")
            << Version{7} << Daily{open} << Version{6} << revealed << Result{} << Version{7};
        QTest::newRow("newer version applies")
            << Version{6} << Daily{open} << Version{7} << revealed << Result{true} << Version{7};
        QTest::newRow("first version on an unversioned room")
            << Version{} << Daily{open} << Version{3} << revealed << Result{true} << Version{3};
        // An update without a version cannot be judged stale, so it applies. The stored 7 remains,
        // and later versioned updates are still measured against it.
        QTest::newRow("no version always applies")
            << Version{7} << Daily{open} << Version{} << revealed << Result{true} << Version{7};
        QTest::newRow("no version on an unversioned room")
            << Version{} << Daily{} << Version{} << open << Result{false} << Version{};

        QTest::newRow("revealed onto no daily")
            << Version{} << Daily{} << Version{} << revealed << Result{true} << Version{};
        // What counts is that the list is present. Testing for entries instead would treat this
        // state as an open question and return false.
        QTest::newRow("empty revealed list onto no daily counts as revealed")
            << Version{} << Daily{} << Version{} << revealedEmpty << Result{true} << Version{};
        QTest::newRow("open question onto no daily")
            << Version{} << Daily{} << Version{} << open << Result{false} << Version{};
        QTest::newRow("revealed onto an open question")
            << Version{} << Daily{open} << Version{} << revealed << Result{true} << Version{};
        QTest::newRow("empty revealed list onto an open question")
            << Version{} << Daily{open} << Version{} << revealedEmpty << Result{true} << Version{};
        QTest::newRow("revealed again")
            << Version{} << Daily{revealed} << Version{} << revealed << Result{false} << Version{};
        // The answers go from none to two, yet the stored state already counted as revealed, so
        // this is no new reveal. The test still expects the incoming state to be stored.
        QTest::newRow("revealed onto an empty revealed list")
            << Version{} << Daily{revealedEmpty} << Version{} << revealed << Result{false} << Version{};
        // Going from revealed to open is applied like any other update and only reports false.
        QTest::newRow("open question onto a revealed one (next day)")
            << Version{} << Daily{revealed} << Version{} << open << Result{false} << Version{};
    }
    void applyDailyUpdate()
    {
        QFETCH(std::optional<qint64>, storedVersion);
        QFETCH(std::optional<DailyZuvState>, storedDaily);
        QFETCH(std::optional<qint64>, givenVersion);
        QFETCH(DailyZuvState, incoming);
        QFETCH(std::optional<bool>, expectedResult);
        QFETCH(std::optional<qint64>, expectedVersion);

        RoomSnapshot snapshot = room({a, b}, std::nullopt);
        snapshot.stateVersion = storedVersion;
        snapshot.daily = storedDaily;
        snapshot.stickerCollection = collection();
        const RoomSnapshot before = snapshot;

        QCOMPARE(snapshot.applyDailyUpdate(incoming, std::nullopt, givenVersion), expectedResult);
        // This tests whether the optional has a value, not the bool inside it. Rows expecting
        // false go on to the checks below, and only stale rows, which must leave the whole
        // snapshot as it was, stop here.
        if (!expectedResult) {
            QCOMPARE(snapshot, before);
            return;
        }
        RoomSnapshot expected = before;
        expected.stateVersion = expectedVersion;
        expected.daily = incoming;
        // Without a given collection, only the capsule count follows the daily state. An open
        // question with 3 capsules lowers the stored 4 to 3, while inventory, pins, mascot and
        // pull counters stay.
        expected.stickerCollection->capsules = incoming.capsules;
        QCOMPARE(snapshot, expected);
    }

    // An update that brings no collection to a room without one must still keep its capsule count,
    // so a collection is created to hold it. The version 1 applies because the room has no version
    // yet.
    void dailyUpdateWithoutCollectionCreatesTheEmptyOne()
    {
        RoomSnapshot snapshot = room({a, b}, std::nullopt);
        QVERIFY(!snapshot.stickerCollection);

        QCOMPARE(snapshot.applyDailyUpdate(daily(std::nullopt, 3), std::nullopt, 1),
                 std::optional<bool>(false));

        StickerCollection expected = StickerCollection::empty;
        expected.capsules = 3;
        QCOMPARE(snapshot.stickerCollection, std::optional(expected));
        // Checked after the update: the 3 capsules went into the room's own copy, and the shared
        // empty collection still equals a default one.
        QCOMPARE(StickerCollection::empty, StickerCollection{});
    }

    void dailyUpdateWithCollectionReplacesIt()
    {
        RoomSnapshot snapshot = room({a, b}, std::nullopt);
        snapshot.stickerCollection = collection();
        // Has no inventory and other counters than the stored collection. The result must equal it
        // exactly, so the stored stickers are replaced and not merged in.
        StickerCollection given;
        given.capsules = 9; // the given collection wins over the daily state's capsule count
        given.totalPulls = 1;
        given.pinnedStickerIDs = {a};

        QCOMPARE(snapshot.applyDailyUpdate(daily(bothAnswers, 3), given, std::nullopt),
                 std::optional<bool>(true));
        QCOMPARE(snapshot.stickerCollection, std::optional(given));
    }

    // Version 4 against the stored 5 is stale, and that must also hold back the collection passed
    // along. If only the daily state were guarded, the empty collection would wipe the stored
    // inventory.
    void staleDailyUpdateKeepsTheCollection()
    {
        RoomSnapshot snapshot = room({a, b}, std::nullopt);
        snapshot.stateVersion = 5;
        snapshot.stickerCollection = collection();
        const RoomSnapshot before = snapshot;

        QCOMPARE(snapshot.applyDailyUpdate(daily(bothAnswers, 3), StickerCollection::empty, 4), std::nullopt);
        QCOMPARE(snapshot, before);
    }

    // Queued display actions are laid over the stored collection from oldest to newest. A present
    // pin list replaces the pins and an absent one leaves them, while the mascot is replaced by
    // every display action, so an absent one clears it.
    void displayOverlay_data()
    {
        QTest::addColumn<QList<BackendAction>>("outbox");
        QTest::addColumn<QList<QString>>("expectedPins");
        QTest::addColumn<std::optional<QString>>("expectedMascot");

        using Pins = std::optional<QList<QString>>;
        const BackendAction pinAB = displayAction(Pins{{a, b}}, a);
        const BackendAction bare = displayAction(Pins{}, std::nullopt);
        // Carries pins and a mascot but has another type. It shows that the type decides whether
        // an action takes part, not the fields it happens to contain.
        BackendAction sendCarryingPins = displayAction(Pins{{c}}, c);
        sendCarryingPins.type = BackendActionType::send;
        const BackendAction heartbeat = action(BackendActionType::heartbeat, QStringLiteral("hb"));

        QTest::newRow("empty outbox") << QList<BackendAction>{} << QList{c} << std::optional(c);
        // The first action sets pins a, b and mascot a. The second has no pin list, so the pins
        // remain, and no mascot, so the mascot goes.
        QTest::newRow("pins a and b, then no pins and no mascot")
            << QList{pinAB, bare} << QList{a, b} << std::optional<QString>{};
        // The last action in the outbox is the send that carries "c". If its type were not
        // checked, the result would be pin c and mascot c.
        QTest::newRow("non-display actions in between are ignored")
            << QList{heartbeat,
                     pinAB,
                     sendCarryingPins,
                     moodAction(QStringLiteral("m"), MoodKind::sad),
                     bare,
                     sendCarryingPins}
            << QList{a, b} << std::optional<QString>{};
        QTest::newRow("later pin list wins, oldest first")
            << QList{pinAB, displayAction(Pins{{b}}, b)} << QList{b} << std::optional(b);
        // A present but empty list means that the user has no pins, unlike an absent list, which
        // says nothing about pins.
        QTest::newRow("an empty pin list clears the pins")
            << QList{pinAB, displayAction(Pins{QList<QString>{}}, std::nullopt)} << QList<QString>{}
            << std::optional<QString>{};
        QTest::newRow("no pin list keeps the stored pins, mascot replaced")
            << QList{displayAction(Pins{}, b)} << QList{c} << std::optional(b);
    }
    void displayOverlay()
    {
        QFETCH(QList<BackendAction>, outbox);
        QFETCH(QList<QString>, expectedPins);
        QFETCH(std::optional<QString>, expectedMascot);

        const StickerCollection stored = collection();
        StickerCollection expected = stored;
        expected.pinnedStickerIDs = expectedPins;
        expected.mascotStickerID = expectedMascot;

        // Inventory, capsules and the pull counters come through as stored.
        QCOMPARE(stored.applyingPendingDisplayActions(outbox), expected);
        // The overlay is returned as a new collection. The stored one must still equal a freshly
        // built one, so that queued changes do not leak into the confirmed state.
        QCOMPARE(stored, collection());
    }

    // Setting a mood drops the queued mood actions that are not in flight and appends the new one
    // at the end. Other actions keep their order.
    void coalescingMood_data()
    {
        QTest::addColumn<QList<BackendAction>>("outbox");
        QTest::addColumn<QSet<QString>>("inFlight");
        QTest::addColumn<QStringList>("expectedIDs");

        // The factory is not given an id, so the rows refer to send.id instead of a fixed text.
        const BackendAction send = BackendAction::send(QStringLiteral("builtin-cozy"));
        const BackendAction x = moodAction(QStringLiteral("x"), MoodKind::happy);
        const BackendAction y = moodAction(QStringLiteral("y"), MoodKind::sad);
        const BackendAction read = action(BackendActionType::markRead, QStringLiteral("read"));

        // x is in flight and stays, y is not and gives way, so the outbox becomes send, x, new.
        QTest::newRow("unsent mood replaced, one in flight kept")
            << QList{send, x, y} << QSet<QString>{QStringLiteral("x")} << QStringList{send.id, x.id, "new"};
        QTest::newRow("empty outbox") << QList<BackendAction>{} << QSet<QString>{} << QStringList{"new"};
        QTest::newRow("every unsent mood goes, other actions stay in order")
            << QList{y, read, x, send} << QSet<QString>{QStringLiteral("read")}
            << QStringList{"read", send.id, "new"};
        // Being in flight only matters for mood actions, because actions of other types stay in
        // either case.
        QTest::newRow("in-flight ids of other types change nothing")
            << QList{read, send} << QSet<QString>{send.id} << QStringList{"read", send.id, "new"};
        QTest::newRow("two in flight")
            << QList{x, y} << QSet<QString>{QStringLiteral("x"), QStringLiteral("y")}
            << QStringList{"x", "y", "new"};
    }
    void coalescingMood()
    {
        QFETCH(QList<BackendAction>, outbox);
        QFETCH(QSet<QString>, inFlight);
        QFETCH(QStringList, expectedIDs);

        const QList<BackendAction> result =
            BackendAction::coalescingMood(MoodKind::excited, outbox, inFlight, QStringLiteral("new"));

        QCOMPARE(ids(result), expectedIDs);
        // Kept actions come through unchanged.
        for (const BackendAction& kept : result.first(result.size() - 1))
            QVERIFY(outbox.contains(kept));
        QCOMPARE(result.last(), moodAction(QStringLiteral("new"), MoodKind::excited));
    }

    // The newest mood action in the outbox decides what is shown, and the search ends there even
    // if that action carries no mood. In that case, or without a mood action, the stored record is
    // used, and without a record there is no mood.
    void projectedMood_data()
    {
        QTest::addColumn<QString>("memberID");
        QTest::addColumn<QList<BackendAction>>("outbox");
        QTest::addColumn<std::optional<MoodKind>>("expected");

        using Mood = std::optional<MoodKind>;
        const BackendAction send = action(BackendActionType::send, QStringLiteral("s"));
        const BackendAction sad = moodAction(QStringLiteral("m1"), MoodKind::sad);
        const BackendAction angry = moodAction(QStringLiteral("m2"), MoodKind::angry);
        const BackendAction withoutMood = moodAction(QStringLiteral("m3"), std::nullopt);

        QTest::newRow("no queued mood: stored") << a << QList{send} << Mood{MoodKind::happy};
        QTest::newRow("empty outbox: stored") << a << QList<BackendAction>{} << Mood{MoodKind::happy};
        QTest::newRow("no queued mood and no record") << c << QList{send} << Mood{};
        QTest::newRow("one queued") << a << QList{sad, send} << Mood{MoodKind::sad};
        QTest::newRow("two queued: the newest") << a << QList{sad, send, angry} << Mood{MoodKind::angry};
        // The send at the end is skipped and withoutMood is the newest mood action. The result is
        // the stored happy, not the sad queued before it.
        QTest::newRow("newest without a mood falls back to the stored one")
            << a << QList{sad, withoutMood, send} << Mood{MoodKind::happy};
        QTest::newRow("newest without a mood and no record") << c << QList{sad, withoutMood} << Mood{};
        // Same two actions in the other order: sad is now the newest and is returned at once.
        QTest::newRow("an older action without a mood is never reached")
            << a << QList{withoutMood, sad} << Mood{MoodKind::sad};
    }
    void projectedMood()
    {
        QFETCH(QString, memberID);
        QFETCH(QList<BackendAction>, outbox);
        QFETCH(std::optional<MoodKind>, expected);

        const RoomSnapshot snapshot =
            room({a, b}, QList{mood(a, MoodKind::happy, 3), mood(b, MoodKind::chill, 1)});
        QCOMPARE(snapshot.projectedMood(memberID, outbox), expected);
    }

    // Absent moods give no projected mood by themselves, but a queued mood must show even before
    // the room has any mood list.
    void projectedMoodWithoutMoods()
    {
        const RoomSnapshot snapshot = room({a, b}, std::nullopt);
        QCOMPARE(snapshot.projectedMood(a, {}), std::optional<MoodKind>{});
        QCOMPARE(snapshot.projectedMood(a, {moodAction(QStringLiteral("m"), MoodKind::nervous)}),
                 std::optional(MoodKind::nervous));
    }
};

// Creates a QCoreApplication, so the test runs without a display. The moc include has to follow
// the class, because the generated code needs its full definition.
QTEST_GUILESS_MAIN(TestMergeRules)
#include "tst_merge_rules.moc"
