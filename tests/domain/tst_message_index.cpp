// A room's messages against the rules their derived values stand in for: after every step of a sequence of
// events, what RoomMessages derives equals what the rules compute from every message again.
#include "RoomFixtures.h"
#include "domain/records/RoomMessages.h"
#include "domain/records/StoredState.h"
#include "domain/rules/InboxDayPolicy.h"
#include "domain/rules/MessageLedger.h"

#include <QRandomGenerator>

#include <QTest>
#include <algorithm>

namespace {

using namespace fixtures;

// The two members of the room. Unless a step says otherwise bo is the one looking, so what ann
// sends can be unread and what bo sends can be the latest sent.
const QString ann = QStringLiteral("ann");
const QString bo = QStringLiteral("bo");

// One thing that happens to the room, or a new look at it.
struct Step
{
    enum class Kind { ingest, markRead, look, replaceAll };
    Kind kind = Kind::ingest;
    RorazodovMessage message{};
    QList<QString> ids{};
    // The read stamp, or the instant whose day is looked at.
    QDateTime at{};
    QString zone{};
    std::optional<QString> member{};
    QList<RorazodovMessage> messages{};
};

Step ingest(RorazodovMessage message)
{
    return {.kind = Step::Kind::ingest, .message = std::move(message)};
}
Step markRead(QList<QString> ids, QDateTime stamp)
{
    return {.kind = Step::Kind::markRead, .ids = std::move(ids), .at = std::move(stamp)};
}
Step look(QDateTime reference, QString zone = QStringLiteral("UTC"), std::optional<QString> member = bo)
{
    return {.kind = Step::Kind::look, .at = std::move(reference), .zone = std::move(zone), .member = member};
}
Step replaceAll(QList<RorazodovMessage> messages)
{
    return {.kind = Step::Kind::replaceAll, .messages = std::move(messages)};
}

// Builds on the shared message fixture and sets both ends from the sender: ann writes to bo, and
// any other sender writes to ann. With no readAt the message arrives without a read mark.
RorazodovMessage sent(const QString& id, const QString& from, const QDateTime& at,
                      std::optional<QDateTime> readAt = std::nullopt)
{
    RorazodovMessage m = message(id, at);
    m.senderID = from;
    m.recipientID = from == ann ? bo : ann;
    m.readAt = std::move(readAt);
    return m;
}

// A long mixed sequence: a few dozen ids sent over three days, arriving again with and without read marks,
// in any order, read in batches, looked at from different days and zones.
QList<Step> mixedSteps(quint32 seed, int count)
{
    // The generator repeats its numbers for the same seed, so the step number in a failure leads
    // back to the same step on the next run.
    QRandomGenerator random(seed);
    // Europe/Berlin puts its clocks forward 13 hours after this instant, so the days looked at can
    // include one of 23 hours. Pacific/Kiritimati, 14 hours ahead of UTC, is already in the next
    // day.
    const QDateTime base = utc(2024, 3, 30, 12, 0);
    const QStringList zones{QStringLiteral("UTC"), QStringLiteral("Europe/Berlin"),
                            QStringLiteral("America/Santiago"), QStringLiteral("Pacific/Kiritimati")};
    QList<Step> steps{look(base)};
    for (int i = 0; i < count; ++i) {
        const int id = random.bounded(40);
        const QString name = QStringLiteral("m%1").arg(id);
        // The same id always says the same thing; only its read mark varies.
        const QDateTime sentAt = base.addSecs(qint64(id % 13) * 5 * 3600 - 30 * 3600);
        // Send times run from 30 hours before base to 30 hours after it, in steps of 5 hours. Ids
        // 13 apart share one: 0 and 39 are both sent at base minus 30 hours, and both by bo as
        // they divide by 3, so equal send times from one sender occur.
        const QString from = id % 3 ? ann : bo;
        switch (random.bounded(10)) {
        case 0:
        case 1:
            steps.append(markRead({name, QStringLiteral("m%1").arg(random.bounded(40))},
                                  base.addSecs(random.bounded(1000))));
            break;
        case 2:
            // The reference moves by -2 to +2 whole days and then by less than one more day, so it
            // can fall before, within or after the days the messages were sent on. One draw in
            // four has nobody looking.
            steps.append(look(base.addSecs(qint64(random.bounded(-2, 3)) * 86400 + random.bounded(86400)),
                              zones.at(random.bounded(zones.size())),
                              random.bounded(4) ? std::optional(bo) : std::nullopt));
            break;
        case 3:
            steps.append(ingest(sent(name, from, sentAt, sentAt.addSecs(60))));
            break;
        default:
            steps.append(ingest(sent(name, from, sentAt)));
            break;
        }
    }
    return steps;
}

} // namespace

// Lets Qt Test carry the steps in a data column. It stands outside the unnamed namespace because
// the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(QList<Step>)

class MessageIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivedValuesEqualTheRulesAfterEveryStep_data()
    {
        QTest::addColumn<QList<RorazodovMessage>>("initial");
        QTest::addColumn<QList<Step>>("steps");

        const QDateTime today = utc(2024, 5, 1, 10, 0);
        QTest::newRow("arrivals in order")
            << QList<RorazodovMessage>{}
            << QList<Step>{look(today), ingest(sent(QStringLiteral("a"), ann, today)),
                           ingest(sent(QStringLiteral("b"), bo, today.addSecs(60))),
                           ingest(sent(QStringLiteral("c"), ann, today.addSecs(120)))};
        // The latest of bo's messages is decided by a tie: mine-1 and mine-2 share a send time,
        // and mine-older, which arrives after them, was sent a minute earlier and must not take
        // over. The last arrival belongs to yesterday and has to stay out of today's list.
        QTest::newRow("out of order and equal send times")
            << QList<RorazodovMessage>{sent(QStringLiteral("old"), ann, today.addDays(-3))}
            << QList<Step>{look(today),
                           ingest(sent(QStringLiteral("late"), ann, today.addSecs(600))),
                           ingest(sent(QStringLiteral("early"), ann, today.addSecs(-600))),
                           ingest(sent(QStringLiteral("same-1"), ann, today)),
                           ingest(sent(QStringLiteral("same-2"), ann, today)),
                           ingest(sent(QStringLiteral("mine-1"), bo, today)),
                           ingest(sent(QStringLiteral("mine-2"), bo, today)),
                           ingest(sent(QStringLiteral("mine-older"), bo, today.addSecs(-60))),
                           ingest(sent(QStringLiteral("yesterday"), ann, today.addDays(-1)))};
        // Message a goes from no mark to +30, stays there through the repeat without a mark, then
        // moves to +90 and +300. Message b goes to +100 and then +200; the id "unknown" matches
        // nothing and leaves the list as it was.
        QTest::newRow("read stamps")
            << QList<RorazodovMessage>{sent(QStringLiteral("a"), ann, today),
                                       sent(QStringLiteral("b"), ann, today)}
            << QList<Step>{look(today),
                           // The server says it was read; then says it again without the mark, which never
                           // clears it; then another stamp replaces the first.
                           ingest(sent(QStringLiteral("a"), ann, today, today.addSecs(30))),
                           ingest(sent(QStringLiteral("a"), ann, today)),
                           ingest(sent(QStringLiteral("a"), ann, today, today.addSecs(90))),
                           markRead({QStringLiteral("b"), QStringLiteral("unknown")}, today.addSecs(100)),
                           markRead({QStringLiteral("b")}, today.addSecs(200)),
                           ingest(sent(QStringLiteral("c"), ann, today.addSecs(5))),
                           markRead({QStringLiteral("c"), QStringLiteral("a")}, today.addSecs(300))};
        QTest::newRow("the same message twice")
            << QList<RorazodovMessage>{}
            << QList<Step>{look(today), ingest(sent(QStringLiteral("a"), ann, today)),
                           ingest(sent(QStringLiteral("a"), ann, today)),
                           ingest(sent(QStringLiteral("a"), ann, today, today.addSecs(10))),
                           ingest(sent(QStringLiteral("a"), ann, today))};
        // Both copies of d take the read stamp, while find must go on giving the first copy. An
        // index that kept a single position per id would leave one d without the stamp here.
        QTest::newRow("an id twice in the list")
            << QList<RorazodovMessage>{sent(QStringLiteral("d"), ann, today),
                                       sent(QStringLiteral("e"), ann, today),
                                       sent(QStringLiteral("d"), ann, today)}
            << QList<Step>{look(today), markRead({QStringLiteral("d")}, today.addSecs(10)),
                           ingest(sent(QStringLiteral("e"), ann, today)),
                           ingest(sent(QStringLiteral("f"), ann, today.addSecs(1))),
                           markRead({QStringLiteral("f"), QStringLiteral("d")}, today.addSecs(20))};
        QTest::newRow("a message that says something else")
            << QList<RorazodovMessage>{sent(QStringLiteral("a"), ann, today)}
            << QList<Step>{look(today),
                           ingest(with(sent(QStringLiteral("a"), ann, today), QStringLiteral("other text"))),
                           ingest(with(sent(QStringLiteral("a"), ann, today.addSecs(1)),
                                       QStringLiteral("feelin cheemi")))};
        // Messages also arrive for a day that is not being looked at: t3 is sent at 12:00 on 1 May
        // while the look is at 2 May, and must be there once the look goes back. A kept day list
        // that missed it would differ from the rule after that look.
        QTest::newRow("day rollover")
            << QList<RorazodovMessage>{sent(QStringLiteral("y"), ann, today.addDays(-1)),
                                       sent(QStringLiteral("t"), ann, today)}
            << QList<Step>{look(today),
                           ingest(sent(QStringLiteral("t2"), ann, today.addSecs(3600))),
                           look(today.addDays(1)),
                           ingest(sent(QStringLiteral("n"), ann, today.addDays(1))),
                           ingest(sent(QStringLiteral("t3"), ann, today.addSecs(7200))),
                           look(today),
                           ingest(sent(QStringLiteral("t4"), ann, today.addSecs(60))),
                           look(today.addDays(1))};
        // Chile's clocks went from 00:00 to 01:00 on 8 September 2024: that day starts at one.
        const QDateTime chile = utc(2024, 9, 8, 4, 30);
        // At 03:59 UTC it is 23:59 on the 7th in Santiago, and at 04:00 it is 01:00 on the 8th.
        // With the offset now three hours, 02:59 UTC on the 9th is still the 8th and 03:00 is the
        // 9th. In Berlin the 8th starts at 22:00 UTC on the 7th, exactly when the last message is
        // sent.
        QTest::newRow("a day that starts at one in its zone")
            << QList<RorazodovMessage>{sent(QStringLiteral("before"), ann, utc(2024, 9, 8, 3, 59)),
                                       sent(QStringLiteral("first"), ann, utc(2024, 9, 8, 4, 0))}
            << QList<Step>{look(chile, QStringLiteral("America/Santiago")),
                           ingest(sent(QStringLiteral("late"), ann, utc(2024, 9, 9, 2, 59))),
                           ingest(sent(QStringLiteral("next"), ann, utc(2024, 9, 9, 3, 0))),
                           look(chile, QStringLiteral("Europe/Berlin")),
                           ingest(sent(QStringLiteral("berlin"), ann, utc(2024, 9, 7, 22, 0)))};
        // With ann looking, bo's messages are the ones to count as unread. With nobody looking the
        // count is zero and there is no latest sent message; the last look, by bo as the default,
        // has to bring both back.
        QTest::newRow("someone else looking, then nobody")
            << QList<RorazodovMessage>{sent(QStringLiteral("a"), ann, today),
                                       sent(QStringLiteral("b"), bo, today)}
            << QList<Step>{look(today, QStringLiteral("UTC"), ann),
                           ingest(sent(QStringLiteral("c"), bo, today.addSecs(1))),
                           look(today, QStringLiteral("UTC"), std::nullopt),
                           ingest(sent(QStringLiteral("d"), bo, today)), look(today)};
        // Assigning a new list must drop whatever was derived from the old one. The id a is in the
        // first list and not in the second, so an index left over from the first would take its
        // arrival for a repeat.
        QTest::newRow("the list replaced")
            << QList<RorazodovMessage>{sent(QStringLiteral("a"), ann, today),
                                       sent(QStringLiteral("b"), ann, today)}
            << QList<Step>{
                   look(today),
                   replaceAll({sent(QStringLiteral("x"), ann, today), sent(QStringLiteral("y"), bo, today)}),
                   ingest(sent(QStringLiteral("a"), ann, today)), replaceAll({}),
                   ingest(sent(QStringLiteral("z"), ann, today))};
        // Each mixed row has 401 steps, counting the opening look. In the second row m1 starts
        // with a send time of 1 May, while the steps send it at 11:00 on 29 March, so a known id
        // can come back with another time.
        QTest::newRow("mixed, seed 1") << QList<RorazodovMessage>{} << mixedSteps(1, 400);
        QTest::newRow("mixed, seed 2")
            << QList<RorazodovMessage>{sent(QStringLiteral("m1"), ann, today)} << mixedSteps(2, 400);
    }

    // Drives the room and a plain list side by side. The first failed check ends the row, so the
    // step named in the message is the first at which the two were seen to differ.
    void derivedValuesEqualTheRulesAfterEveryStep()
    {
        QFETCH(QList<RorazodovMessage>, initial);
        QFETCH(QList<Step>, steps);
        RoomMessages messages = initial;
        // The same events applied by the rules themselves.
        QList<RorazodovMessage> expected = initial;
        // These have no usable value until a look sets them, and the checks after step 0 already
        // need them. Each row therefore has to open with a look.
        QDateTime reference;
        QTimeZone zone;
        std::optional<QString> member;
        for (qsizetype number = 0; number < steps.size(); ++number) {
            const Step& step = steps.at(number);
            switch (step.kind) {
            case Step::Kind::ingest:
                // Both sides take the message here and their return values must agree as well;
                // what the two lists then hold is compared after the switch.
                QCOMPARE(messages.ingest(step.message), MessageLedger::ingest(step.message, expected));
                break;
            case Step::Kind::markRead: {
                const QSet<QString> ids(step.ids.cbegin(), step.ids.cend());
                messages.markRead(ids, step.at);
                for (RorazodovMessage& m : expected)
                    if (ids.contains(m.id))
                        m.readAt = step.at;
                break;
            }
            case Step::Kind::look:
                reference = step.at;
                zone = QTimeZone(step.zone.toUtf8());
                QVERIFY2(zone.isValid(), qPrintable(step.zone));
                member = step.member;
                break;
            case Step::Kind::replaceAll:
                messages = step.messages;
                expected = step.messages;
                break;
            }
            const QByteArray where = "after step " + QByteArray::number(number);
            QVERIFY2(messages.list() == expected, where.constData());
            // The scope is made anew after each step from the last look. A step that is not a look
            // therefore asks again under the same scope, where an answer kept from the step before
            // may have to change.
            const RoomMessages::Scope scope = RoomMessages::scopeOf(reference, zone, member);
            const QList<RorazodovMessage> day = InboxDayPolicy::visibleMessages(expected, reference, zone);
            QVERIFY2(messages.dayMessages(scope) == day, where.constData());
            qsizetype unread = 0;
            // The conditional covers the whole && chain, so a message adds 1 when it is addressed
            // to the member and unread. With no member each message adds 0.
            for (const RorazodovMessage& m : day)
                unread += member && m.recipientID == *member && m.isUnread() ? 1 : 0;
            QVERIFY2(messages.dayUnreadCount(scope) == unread, where.constData());
            // Searches the whole list, not the day: the member's latest message may come from
            // another day than the one looked at.
            const std::optional<RorazodovMessage> latest =
                member ? MessageLedger::latestSent(expected, *member) : std::nullopt;
            QVERIFY2(messages.latestSent(scope) == latest, where.constData());
            for (const RorazodovMessage& m : expected) {
                const auto first =
                    std::find_if(messages.cbegin(), messages.cend(),
                                 [&](const RorazodovMessage& listed) { return listed.id == m.id; });
                // Compares addresses: find has to point into the room's own list, at the first
                // message with that id. For d, e, d both copies of d lead to position 0. The list
                // comparison above has already shown that the id is there, so first is not the
                // end.
                QVERIFY2(messages.find(m.id) == &*first, where.constData());
            }
            QVERIFY2(!messages.find(QStringLiteral("nobody")), where.constData());
            // The state file's text made with the kept runs is the one made from scratch.
            QVERIFY2(StateFileText::of(stateWith(messages)).joined() == json::encode(stateWith(expected)),
                     where.constData());
            // A copy is the same room, and changing it leaves this one alone.
            if (number % 50 == 0) {
                RoomMessages copy = messages;
                copy.append(sent(QStringLiteral("copy-only"), bo, reference));
                QVERIFY2(copy.find(QStringLiteral("copy-only")) &&
                             !messages.find(QStringLiteral("copy-only")),
                         where.constData());
                QVERIFY2(messages.list() == expected, where.constData());
            }
        }
    }

    // Runs fill up to their length and the changes land in the right run: rooms around a run's bounds, each
    // message read in turn (the first, the last, either side of a bound), a message growing and shrinking.
    void keptEncodingFollowsChangesAcrossRuns_data()
    {
        QTest::addColumn<qsizetype>("size");
        const qsizetype run = EncodedMessageRuns::runLength;
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("one") << qsizetype(1);
        QTest::newRow("one short of a run") << run - 1;
        QTest::newRow("a run") << run;
        QTest::newRow("a run and one") << run + 1;
        QTest::newRow("three runs and some") << 3 * run + 7;
    }

    void keptEncodingFollowsChangesAcrossRuns()
    {
        QFETCH(qsizetype, size);
        const qsizetype run = EncodedMessageRuns::runLength;
        const QDateTime today = utc(2024, 5, 1, 10, 0);
        RoomMessages messages;
        for (qsizetype i = 0; i < size; ++i)
            messages.append(sent(QStringLiteral("m%1").arg(i), ann, today.addSecs(i)));
        // Captures the room by reference and so sees it as it is at each call. Both sides encode
        // the same state: the left one can use the runs the room keeps, and the right one is the
        // full encoding it must equal.
        const auto matches = [&] {
            const CachedState state = stateWith(messages);
            return StateFileText::of(state).joined() == json::encode(state);
        };
        QVERIFY(matches());
        const QList<QByteArray> before = messages.encodedRuns();
        // Rounds up. Were a run 100 messages long, 0 messages would give 99 / 100 = 0 runs, 100
        // would give 1, 101 would give 2 and 307 would give 4.
        QCOMPARE(before.size(), (size + run - 1) / run);
        // In small rooms these positions coincide or fall outside: an empty room gives size - 1 =
        // -1, and in a room of one the first and last message are the same, which is then changed
        // twice.
        for (const qsizetype position : {qsizetype(0), run - 1, run, size - 1}) {
            if (position < 0 || position >= size)
                continue;
            const QString id = messages.at(position).id;
            messages.markRead({id}, today.addSecs(100000 + position));
            QVERIFY2(matches(), qPrintable(id));
            // Read again later, and the server's own stamp, which is longer: the text grows and shrinks.
            messages.markRead({id}, today.addMSecs(123));
            QVERIFY2(matches(), qPrintable(id));
            messages.ingest(sent(id, ann, today.addSecs(position), today.addSecs(7)));
            QVERIFY2(matches(), qPrintable(id));
        }
        // Two more than a run, so a bound is crossed wherever the last run ended. Starting from
        // run - 1 messages they fill the one free place, then a whole run, and put one message in
        // a third.
        for (qsizetype i = 0; i < run + 2; ++i)
            messages.ingest(sent(QStringLiteral("new%1").arg(i), bo, today.addDays(1)));
        QVERIFY(matches());
        QCOMPARE(messages.encodedRuns().size(), (messages.size() + run - 1) / run);
    }

    // The runs handed out stay as they were when the room changes afterwards (a writer may still hold them),
    // and a run no message of which changed is the same bytes, not a copy.
    void runsHandedOutAreNotChangedAndUnchangedRunsAreShared()
    {
        const qsizetype run = EncodedMessageRuns::runLength;
        const QDateTime today = utc(2024, 5, 1, 10, 0);
        RoomMessages messages;
        // Two full runs and three messages over, so the message numbered run is the first of the
        // second run, at index 1.
        for (qsizetype i = 0; i < 2 * run + 3; ++i)
            messages.append(sent(QStringLiteral("m%1").arg(i), ann, today.addSecs(i)));
        const StateFileText handedOut = StateFileText::of(stateWith(messages));
        const QByteArray text = handedOut.joined();
        messages.markRead({QStringLiteral("m%1").arg(run)}, today.addSecs(5));
        // Sent at the same second as m0 but arriving last: if it were put in by send time, the
        // first run would change.
        messages.ingest(sent(QStringLiteral("late"), bo, today));
        QCOMPARE(handedOut.joined().size(), text.size());
        QCOMPARE(handedOut.joined(), text);
        const QList<QByteArray> now = messages.encodedRuns();
        QCOMPARE(now.at(0).constData(), handedOut.messageRuns.at(0).constData());
        // The old bytes are still held by handedOut, so the changed run has to lie elsewhere, and
        // its text has to differ by the new read stamp.
        QVERIFY(now.at(1).constData() != handedOut.messageRuns.at(1).constData());
        QVERIFY(now.at(1) != handedOut.messageRuns.at(1));
    }

    // The latest-sent rule on its own (the derived value above follows it step by step).
    void latestSentRule_data()
    {
        QTest::addColumn<QList<RorazodovMessage>>("messages");
        QTest::addColumn<std::optional<QString>>("expectedID");

        const QDateTime noon = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // Sent by ann at 12:10, later than anything of bo's in these rows, so a rule that ignored
        // the sender would pick z.
        const RorazodovMessage partners = sent(QStringLiteral("z"), ann, noon.addSecs(600));
        QTest::newRow("latest send time, whatever the list order")
            << QList{sent(QStringLiteral("b"), bo, noon.addSecs(60)), sent(QStringLiteral("c"), bo, noon),
                     partners}
            << std::optional<QString>(QStringLiteral("b"));
        // The server stamps whole seconds: two quick sends share one, and the one that arrived last (later in
        // the room's list) is the one fired last, whichever id is greater.
        QTest::newRow("same second: the later in the list, smaller id")
            << QList{sent(QStringLiteral("a"), bo, noon), sent(QStringLiteral("c"), bo, noon.addSecs(60)),
                     sent(QStringLiteral("b"), bo, noon.addSecs(60)), partners}
            << std::optional<QString>(QStringLiteral("b"));
        QTest::newRow("same second: the later in the list, greater id")
            << QList{sent(QStringLiteral("b"), bo, noon.addSecs(60)),
                     sent(QStringLiteral("c"), bo, noon.addSecs(60)), partners}
            << std::optional<QString>(QStringLiteral("c"));
        // Noon UTC and 14:00 at two hours ahead are one instant, so the place in the list decides,
        // although m1 is the smaller id.
        QTest::newRow("same instant in another offset is a tie")
            << QList{sent(QStringLiteral("m9"), bo, noon),
                     sent(QStringLiteral("m1"), bo, noon.toOffsetFromUtc(7200))}
            << std::optional<QString>(QStringLiteral("m1"));
        QTest::newRow("only the partner's") << QList{partners} << std::optional<QString>();
        QTest::newRow("no messages") << QList<RorazodovMessage>{} << std::optional<QString>();
    }
    void latestSentRule()
    {
        QFETCH(QList<RorazodovMessage>, messages);
        QFETCH(std::optional<QString>, expectedID);

        const std::optional<RorazodovMessage> latest = MessageLedger::latestSent(messages, bo);
        QCOMPARE(latest.has_value(), expectedID.has_value());
        if (latest)
            QCOMPARE(latest->id, *expectedID);
        QCOMPARE(MessageLedger::latestSent(messages, QStringLiteral("nobody")), std::nullopt);
        // The room's derived value, from any day, is the same message.
        const RoomMessages room = messages;
        // The scope is a day in 2030 that holds none of these messages, so the latest sent message
        // must not depend on the day looked at.
        QCOMPARE(room.latestSent(RoomMessages::scopeOf(noonOf(2030), QTimeZone::utc(), bo)), latest);
    }

private:
    static QDateTime noonOf(int year) { return QDateTime(QDate(year, 1, 1), QTime(12, 0), Qt::UTC); }

    // Everything but the messages is fixed, so two states encoded from here can differ only where
    // their messages do.
    static CachedState stateWith(const RoomMessages& messages)
    {
        RoomSnapshot snapshot;
        snapshot.roomCode = QStringLiteral("ROOM2345");
        snapshot.members = {{ann, QStringLiteral("Ann"), 3}, {bo, QStringLiteral("Bo"), 5}};
        snapshot.messages = messages;
        snapshot.daily = std::nullopt;
        snapshot.moods = QList<MemberMood>{};
        return {snapshot, {}, QStringLiteral("Bo"), bo};
    }

    static RorazodovMessage with(RorazodovMessage m, const QString& text)
    {
        m.text = text;
        return m;
    }
};

// Runs with a QCoreApplication and no GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(MessageIndexTest)
#include "tst_message_index.moc"
