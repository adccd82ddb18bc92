// The model's pure rules, without a model or a backend: which queued action goes out next, when an action in
// flight has stalled, the tray's state and text, the values the screens derive, the text rules of custom
// definitions, which failed joins are final, and where the next inbox day starts.
#include "model/AppModel.h"
#include "model/CoupleDerivation.h"
#include "model/DefinitionText.h"
#include "model/NoticeTexts.h"
#include "model/OutboxStall.h"
#include "model/PairingRules.h"

#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "domain/outbox/OutboxWindow.h"

#include <QTest>

// QTest keeps table cells by meta-type, so the enums, optionals and structs that serve as columns
// below are declared here. A new column type of the project's own may need a line as well before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(ConnectionStatus)
Q_DECLARE_METATYPE(PartnerPresence)
Q_DECLARE_METATYPE(ZuvStatusTone)
Q_DECLARE_METATYPE(MenuBarAvailability)
Q_DECLARE_METATYPE(MenuBarIndicatorTransition)
Q_DECLARE_METATYPE(MenuBarPresenceStyle)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(BackendCallError)
Q_DECLARE_METATYPE(std::optional<OutboxStall>)

namespace {

// Sets just the id and the type and leaves the other fields at their defaults, so tests built on
// it can speak only about rules that depend on those two.
BackendAction action(const QString& id, BackendActionType type)
{
    BackendAction result;
    result.id = id;
    result.type = type;
    return result;
}

// "s1,m2,u3": s = send, m = markRead, u = updateMood, p = pullSticker; the id is the whole token.
QList<BackendAction> queueOf(const QString& spec)
{
    QList<BackendAction> actions;
    // Skipping empty parts is what makes "" an empty queue. Without it the split would yield one
    // empty token, which would turn into a read mark with an empty id.
    for (const QString& token : spec.split(u',', Qt::SkipEmptyParts)) {
        // The starting value covers "m" and also every prefix the chain below doesn't name, so a
        // new kind of token needs its own branch or it counts as a read mark.
        BackendActionType type = BackendActionType::markRead;
        if (token.startsWith(u's'))
            type = BackendActionType::send;
        else if (token.startsWith(u'u'))
            type = BackendActionType::updateMood;
        else if (token.startsWith(u'p'))
            type = BackendActionType::pullSticker;
        // The whole token becomes the id, so "s1,m2" gives the ids "s1" and "m2", and a table row
        // can name the expected action by its token.
        actions.append(action(token, type));
    }
    return actions;
}

// Reads the same tokens as queueOf, so an entry in flight and a pending action written with the
// same token share an id. Entries go in through add, in the order of the text.
OutboxWindow windowOf(const QString& spec)
{
    OutboxWindow window;
    for (const BackendAction& inFlight : queueOf(spec))
        window.add(inFlight);
    return window;
}

ZuvMember member(const QString& id, const QString& name, qint64 credits = 0)
{
    return {id, name, credits};
}

// Builds a definition whose text equals its id. A missing creator makes the built-in kind in the
// tests below, and a creator id makes the custom kind. The creation time is given in seconds since
// the epoch, so small numbers are enough to set an order.
RorazodovDefinition definition(const QString& id, std::optional<QString> creator, qint64 createdSeconds,
                               bool archived = false)
{
    RorazodovDefinition result;
    result.id = id;
    result.creatorID = std::move(creator);
    result.text = id;
    result.emoji = QStringLiteral("🙂");
    result.createdAt = QDateTime::fromSecsSinceEpoch(createdSeconds, Qt::UTC);
    // A live definition leaves archivedAt unset; an archived one gets a time ten seconds after its
    // creation.
    if (archived)
        result.archivedAt = result.createdAt.addSecs(10);
    return result;
}

// Reduces a list to its ids, so one comparison checks membership and order together and a failure
// prints short strings.
QStringList idsOf(const QList<RorazodovDefinition>& definitions)
{
    QStringList ids;
    for (const RorazodovDefinition& item : definitions)
        ids.append(item.id);
    return ids;
}

// Every sticker gets the same star, so a test that looks at the emoji has to overwrite it, as
// coupleModelExtensions does.
StickerCatalogItem sticker(const QString& id, const QString& title, StickerRarity rarity)
{
    StickerCatalogItem item;
    item.id = id;
    item.title = title;
    item.rarity = rarity;
    item.emoji = QStringLiteral("⭐");
    return item;
}

// The smallest couple model a view test needs: fixed values, operations recorded.
class FakeCoupleModel final : public ZuvCoupleModel
{
public:
    std::optional<QString> selfMemberID() const override { return QStringLiteral("me"); }
    std::optional<QString> partnerMemberID() const override { return QStringLiteral("sam"); }
    QString displayName() const override { return QStringLiteral("Me"); }
    QString partnerName() const override { return QStringLiteral("Sam"); }
    // The connection and the partner's presence come from two separate public fields, so a test
    // can set up a partner who still reads as online while the socket is down.
    bool isSocketOnline() const override { return online; }
    PartnerPresence partnerPresence() const override { return presence; }
    QString partnerStatusLabel() const override { return presenceLabel(presence, partnerName()); }
    ZuvStatusTone statusTone() const override
    {
        // The connection is fixed at online here, so clearing the online field changes
        // isSocketOnline but leaves the tone to presence alone.
        return CoupleDerivation::statusTone(ConnectionStatus::online, presence);
    }
    qint64 spendableCredits() const override { return 5; }
    bool moodFeatureAvailable() const override { return true; }
    std::optional<MoodKind> currentMood() const override { return mood; }
    std::optional<MemberMood> partnerMood() const override { return std::nullopt; }
    QList<RorazodovDefinition> definitions() const override { return RorazodovDefinition::defaults(); }
    QSet<QString> recentlySentDefinitionIDs() const override { return sent; }
    QList<RorazodovMessage> recentInbox() const override { return {}; }
    QList<RorazodovMessage> recentSent() const override { return {}; }
    QList<RorazodovMessage> unreadMessages() const override { return {}; }
    std::optional<RorazodovMessage> latestSentMessage() const override { return std::nullopt; }
    std::optional<DailyZuvState> dailyZuv() const override { return std::nullopt; }
    QList<StickerCatalogItem> stickerCatalog() const override { return catalog; }
    StickerCollection stickerCollection() const override { return collection; }
    InboxColorScheme inboxColorScheme() const override { return InboxColorScheme::ocean; }
    InboxCustomPalette inboxCustomPalette() const override { return InboxCustomPalette::defaultPalette(); }
    // Stores the id before emitting changed, so a slot that reads recentlySentDefinitionIDs in
    // answer to the signal already finds it. The signal goes out on every call, also when the id
    // was in the set before.
    void send(const RorazodovDefinition& definition) override
    {
        sent.insert(definition.id);
        Q_EMIT changed();
    }
    // Unlike send, this stores the value without emitting changed.
    void setMood(MoodKind kind) override { mood = kind; }
    void markRead(const RorazodovMessage&) override {}
    void markAllRead() override {}
    // Calls back before returning, with no data, and ignores the context object. Code that uses
    // this fake sees the callback run inside its own call.
    void imageData(const RorazodovImage&, QObject*,
                   std::function<void(std::optional<QByteArray>)> done) override
    {
        done(std::nullopt);
    }

    // Tests write these fields directly. Such a write emits no changed signal, so a listener has
    // to be driven through send.
    bool online = true;
    PartnerPresence presence = PartnerPresence::online;
    std::optional<MoodKind> mood;
    QSet<QString> sent;
    QList<StickerCatalogItem> catalog;
    StickerCollection collection;
};

} // namespace

// QTest runs the private slots. Where a slot has a twin ending in _data, the twin fills a table
// first and the slot then runs once for each row. QFETCH finds a column by its name, so the
// variable fetched must be spelled exactly like the addColumn text and have the same type.
class ModelRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fit one millisecond for every 50 messages, held between 250 and 5000. So 10,000
    // messages would give 200 and are raised to 250, 100,000 give 2000, and a million would give
    // 20,000 and are cut to 5000.
    void theSaveWindowGrowsWithTheRoom_data()
    {
        QTest::addColumn<qsizetype>("messages");
        QTest::addColumn<qint64>("windowMs");
        QTest::newRow("no room") << qsizetype(0) << qint64(250);
        QTest::newRow("10,000 messages") << qsizetype(10000) << qint64(250);
        // The point where the growing part meets the floor: 12,500 / 50 is exactly 250.
        QTest::newRow("12,500 messages") << qsizetype(12500) << qint64(250);
        QTest::newRow("100,000 messages") << qsizetype(100000) << qint64(2000);
        QTest::newRow("a million messages") << qsizetype(1000000) << qint64(5000);
    }

    void theSaveWindowGrowsWithTheRoom()
    {
        QFETCH(qsizetype, messages);
        QFETCH(qint64, windowMs);
        QCOMPARE(AppModel::stateSaveWindowFor(messages).count(), windowMs);
    }

    // The rows pin three rules: at most four actions are in flight, at most one of them is a send,
    // and a send that has to wait also holds back what is queued behind it. An empty expected text
    // means that nothing may go out now.
    void nextDispatchable_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("inFlight");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty outbox") << ""
                                      << ""
                                      << "";
        QTest::newRow("oldest first") << "m1,m2"
                                      << ""
                                      << "m1";
        QTest::newRow("skips what is in flight") << "m1,m2,m3"
                                                 << "m1"
                                                 << "m2";
        // The window is full at four, so m5 waits although nothing else stands in its way. The
        // next row frees one place and m4 goes.
        QTest::newRow("four in flight: the fifth waits") << "m1,m2,m3,m4,m5"
                                                         << "m1,m2,m3,m4"
                                                         << "";
        QTest::newRow("three in flight: the fourth goes") << "m1,m2,m3,m4,m5"
                                                          << "m1,m2,m3"
                                                          << "m4";
        QTest::newRow("second send waits for the first") << "s1,s2"
                                                         << "s1"
                                                         << "";
        // s2 is the first action not in flight and has to wait for s1. m3 would be allowed by
        // itself, but sending it would change the order of the queue, so the answer is nothing.
        QTest::newRow("nothing overtakes a waiting send") << "s1,s2,m3"
                                                          << "s1"
                                                          << "";
        // A send in flight holds back other sends, not a read mark that comes before them: m2 is
        // the first candidate and may go beside s1.
        QTest::newRow("read mark beside a send in flight") << "s1,m2,s3"
                                                           << "s1"
                                                           << "m2";
        // The same queue one step later. m2 is in flight too, so s3 is now the first candidate,
        // and it waits for s1.
        QTest::newRow("send behind a read mark waits") << "s1,m2,s3"
                                                       << "s1,m2"
                                                       << "";
        // The counterpart to the waiting sends: a read mark in flight is no reason to hold back a
        // send.
        QTest::newRow("a send goes when none is in flight") << "m1,s2"
                                                            << "m1"
                                                            << "s2";
        QTest::newRow("everything in flight") << "m1,u2"
                                              << "m1,u2"
                                              << "";
        // The window can still hold an id that has left the queue. m1 then matches nothing
        // pending, and m2 goes as usual.
        QTest::newRow("an acknowledged entry no longer queued") << "m2"
                                                                << "m1"
                                                                << "m2";
    }

    void nextDispatchable()
    {
        QFETCH(QString, pending);
        QFETCH(QString, inFlight);
        QFETCH(QString, expected);

        const OutboxWindow window = windowOf(inFlight);
        const std::optional<BackendAction> next = window.nextDispatchable(queueOf(pending));
        // QString treats a null and an empty string as equal, so "no action" matches the "" in the
        // table.
        QCOMPARE(next ? next->id : QString(), expected);
        // Choosing an action doesn't put it in flight. The window must still equal a fresh one
        // built from the same tokens; an entry gets in through add.
        QCOMPARE(window, windowOf(inFlight));
    }

    void windowKeepsIdsUniqueAndOrdered()
    {
        OutboxWindow window;
        window.add(action(QStringLiteral("a"), BackendActionType::send));
        window.add(action(QStringLiteral("b"), BackendActionType::markRead));
        // Adding an id a second time must not make a second entry, or one remove would leave a
        // copy behind and go on taking up a place in the window.
        window.add(action(QStringLiteral("a"), BackendActionType::send));
        QCOMPARE(window.entries.size(), 2);
        QCOMPARE(window.inFlightIDSet(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        window.remove(QStringLiteral("a"));
        QCOMPARE(window.entries.size(), 1);
        // With the first entry gone, the one added after it moves to the front.
        QCOMPARE(window.entries.first().id, QStringLiteral("b"));
        // Removing an id that isn't there changes nothing, so a caller needn't check first.
        window.remove(QStringLiteral("missing"));
        QCOMPARE(window.entries.size(), 1);
    }

    // Going from a previous unread count to the next gives four outcomes: no previous state, a
    // rise, a fall to zero, and steady for everything else, including a fall that stops above
    // zero.
    void indicatorTransition_data()
    {
        QTest::addColumn<std::optional<qint64>>("previous");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<MenuBarIndicatorTransition>("expected");

        // Without a previous state the outcome is initial even though two are unread, so a first
        // push doesn't count as an increase.
        QTest::newRow("first push") << std::optional<qint64>() << qint64(2)
                                    << MenuBarIndicatorTransition::initial;
        QTest::newRow("1 to 2") << std::optional<qint64>(1) << qint64(2)
                                << MenuBarIndicatorTransition::unreadIncreased;
        QTest::newRow("2 to 2") << std::optional<qint64>(2) << qint64(2)
                                << MenuBarIndicatorTransition::steady;
        // A fall from 2 to 1 is steady: something is still unread, so nothing has been cleared.
        QTest::newRow("2 to 1") << std::optional<qint64>(2) << qint64(1)
                                << MenuBarIndicatorTransition::steady;
        QTest::newRow("2 to 0") << std::optional<qint64>(2) << qint64(0)
                                << MenuBarIndicatorTransition::unreadCleared;
        // Cleared needs a count above zero before it. Staying at zero is steady.
        QTest::newRow("0 to 0") << std::optional<qint64>(0) << qint64(0)
                                << MenuBarIndicatorTransition::steady;
    }

    void indicatorTransition()
    {
        QFETCH(std::optional<qint64>, previous);
        QFETCH(qint64, next);
        QFETCH(MenuBarIndicatorTransition, expected);

        std::optional<MenuBarIndicatorState> before;
        // The two states differ in availability, style and text in every row that has a previous
        // state. The "2 to 2" row must still come out steady, which shows that the count alone
        // decides.
        if (previous)
            before = MenuBarIndicatorState{*previous, MenuBarAvailability::online,
                                           MenuBarPresenceStyle::heartAura, QStringLiteral("before")};
        const MenuBarIndicatorState after{next, MenuBarAvailability::away,
                                          MenuBarPresenceStyle::orbitingBuddy, QStringLiteral("after")};
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it inside the class.
        QCOMPARE(::indicatorTransition(before, after), expected);
    }

    // Covers the three wordings: "no" instead of 0, the singular for exactly 1, and the plural
    // from there on.
    void tooltip_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << qint64(0)
                              << QStringLiteral("Twinkell — no unread zuvmotions — Sam is online");
        QTest::newRow("one") << qint64(1) << QStringLiteral("Twinkell — 1 unread zuvmotion — Sam is online");
        QTest::newRow("twelve") << qint64(12)
                                << QStringLiteral("Twinkell — 12 unread zuvmotions — Sam is online");
        // The number is written without a thousands separator, so 1234 stays "1234".
        QTest::newRow("no grouping") << qint64(1234)
                                     << QStringLiteral("Twinkell — 1234 unread zuvmotions — Sam is online");
    }

    void tooltip()
    {
        QFETCH(qint64, unread);
        QFETCH(QString, expected);
        const MenuBarIndicatorState state{unread, MenuBarAvailability::online,
                                          MenuBarPresenceStyle::orbitingBuddy,
                                          QStringLiteral("Sam is online")};
        QCOMPARE(MenuBarIndicatorText::tooltip(state), expected);
        // The tray carries the help under it.
        QCOMPARE(MenuBarIndicatorText::trayToolTip(state),
                 expected + QStringLiteral("\nOpens the Twinkell send list and inbox"));
    }

    // The two arguments are separate reasons to keep still: either one being true is enough to
    // turn the animations off.
    void animationsGate()
    {
        QVERIFY(indicatorAnimationsEnabled(false, false));
        QVERIFY(!indicatorAnimationsEnabled(true, false));
        QVERIFY(!indicatorAnimationsEnabled(false, true));
        QVERIFY(!indicatorAnimationsEnabled(true, true));
    }

    // Stored text counts only in its exact spelling. Absent, empty or differently cased text falls
    // back to orbitingBuddy, so a damaged setting still gives a usable style.
    void presenceStyleFromStoredText_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<MenuBarPresenceStyle>("expected");
        QTest::newRow("absent") << std::optional<QString>() << MenuBarPresenceStyle::orbitingBuddy;
        // An optional that holds an empty string is a different input from one that holds nothing,
        // so it has its own row; both lead to the fallback.
        QTest::newRow("empty") << std::optional<QString>(QString()) << MenuBarPresenceStyle::orbitingBuddy;
        QTest::newRow("wrong case") << std::optional<QString>(QStringLiteral("HeartAura"))
                                    << MenuBarPresenceStyle::orbitingBuddy;
        QTest::newRow("heartAura") << std::optional<QString>(QStringLiteral("heartAura"))
                                   << MenuBarPresenceStyle::heartAura;
        QTest::newRow("twoHeartPair")
            << std::optional<QString>(QStringLiteral("twoHeartPair")) << MenuBarPresenceStyle::twoHeartPair;
    }

    void presenceStyleFromStoredText()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(MenuBarPresenceStyle, expected);
        QCOMPARE(menuBarPresenceStyle(stored), expected);
    }

    // One table feeds four functions from the same inputs, so the window header, its tone, the
    // tray's availability and the tray's text can be compared side by side. They don't see the
    // same facts: the header and the tone are never told whether there is a room.
    void statusLines_data()
    {
        QTest::addColumn<bool>("hasRoom");
        QTest::addColumn<bool>("hasPartner");
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<PartnerPresence>("presence");
        QTest::addColumn<QString>("header");
        QTest::addColumn<ZuvStatusTone>("tone");
        QTest::addColumn<MenuBarAvailability>("availability");
        QTest::addColumn<QString>("menuBar");

        // Without a partner the header says it is waiting, whatever the connection. The tray looks
        // at the room first and says "Not paired".
        QTest::newRow("signed out") << false << false << ConnectionStatus::unpaired
                                    << PartnerPresence::offline << "Waiting for your zuv"
                                    << ZuvStatusTone::neutral << MenuBarAvailability::unavailable
                                    << "Not paired";
        // The tone is derived from connection and presence alone, so it is ok here although there
        // is no partner. Availability needs the partner and is unavailable.
        QTest::newRow("room without partner, online")
            << true << false << ConnectionStatus::online << PartnerPresence::online << "Waiting for your zuv"
            << ZuvStatusTone::ok << MenuBarAvailability::unavailable << "Waiting for your zuv";
        // The reverse case: the header names the partner it is given, while the missing room is
        // enough to make the tray unavailable.
        QTest::newRow("partner but no room")
            << false << true << ConnectionStatus::online << PartnerPresence::online << "Sam is online"
            << ZuvStatusTone::ok << MenuBarAvailability::unavailable << "Not paired";
        QTest::newRow("online, partner here")
            << true << true << ConnectionStatus::online << PartnerPresence::online << "Sam is online"
            << ZuvStatusTone::ok << MenuBarAvailability::online << "Sam is online";
        QTest::newRow("online, partner away")
            << true << true << ConnectionStatus::online << PartnerPresence::away << "Sam is away"
            << ZuvStatusTone::neutral << MenuBarAvailability::away << "Sam is away";
        QTest::newRow("online, partner offline")
            << true << true << ConnectionStatus::online << PartnerPresence::offline << "Sam is offline"
            << ZuvStatusTone::neutral << MenuBarAvailability::offline << "Sam is offline";
        // While connecting, a presence of online is not shown: the header and the tray speak about
        // the connection, and the tone stays neutral instead of ok.
        QTest::newRow("connecting") << true << true << ConnectionStatus::connecting << PartnerPresence::online
                                    << "Connecting" << ZuvStatusTone::neutral
                                    << MenuBarAvailability::connecting << "Connecting to Sam";
        // The header and the tray word the same state differently, so a change to one text doesn't
        // carry over to the other.
        QTest::newRow("offline") << true << true << ConnectionStatus::offline << PartnerPresence::offline
                                 << "Offline · sends will queue" << ZuvStatusTone::attention
                                 << MenuBarAvailability::offline << "Twinkell is offline — sends will queue";
        // An expired session makes the tray unavailable, not offline as in the row above, while
        // both share the attention tone.
        QTest::newRow("expired") << true << true << ConnectionStatus::expired << PartnerPresence::offline
                                 << "Sign in again to reconnect" << ZuvStatusTone::attention
                                 << MenuBarAvailability::unavailable << "Sign in again on Twinkell";
        // Room and partner are still given, but the status is unpaired. The status wins, and no
        // text mentions the partner.
        QTest::newRow("unpaired with a stale partner")
            << true << true << ConnectionStatus::unpaired << PartnerPresence::offline << "Not paired"
            << ZuvStatusTone::neutral << MenuBarAvailability::unavailable << "Not paired";
    }

    void statusLines()
    {
        QFETCH(bool, hasRoom);
        QFETCH(bool, hasPartner);
        QFETCH(ConnectionStatus, status);
        QFETCH(PartnerPresence, presence);
        QFETCH(QString, header);
        QFETCH(ZuvStatusTone, tone);
        QFETCH(MenuBarAvailability, availability);
        QFETCH(QString, menuBar);

        const std::optional<ZuvMember> partner =
            hasPartner ? std::optional(member(QStringLiteral("sam"), QStringLiteral("Sam"))) : std::nullopt;
        // The arguments show what each rule may depend on: the first two calls take no room flag,
        // and the tone doesn't take the partner either. The menu bar text needs the whole member
        // for the name, while the availability needs to know only that there is one.
        QCOMPARE(CoupleDerivation::partnerStatusLabel(partner, status, presence), header);
        QCOMPARE(CoupleDerivation::statusTone(status, presence), tone);
        QCOMPARE(CoupleDerivation::menuBarAvailability(hasRoom, hasPartner, status, presence), availability);
        QCOMPARE(CoupleDerivation::menuBarStatusDescription(hasRoom, partner, status, presence), menuBar);
    }

    // The partner is the first member in the snapshot's order whose id is not one's own, so the
    // order of the member list matters when there are more than two.
    void partnerIsFirstOtherMember()
    {
        RoomSnapshot snapshot;
        snapshot.members = {member(QStringLiteral("me"), QStringLiteral("Me")),
                            member(QStringLiteral("sam"), QStringLiteral("Sam")),
                            member(QStringLiteral("kit"), QStringLiteral("Kit"))};
        QCOMPARE(CoupleDerivation::partner(snapshot, QStringLiteral("me"))->id, QStringLiteral("sam"));
        // Without one's own id nobody can be told apart as the other member, so the result is
        // empty rather than the first in the list.
        QCOMPARE(CoupleDerivation::partner(snapshot, std::nullopt), std::nullopt);
        QCOMPARE(CoupleDerivation::partner(std::nullopt, QStringLiteral("me")), std::nullopt);
        // Someone alone in the room has no partner and must not be given themselves.
        snapshot.members = {member(QStringLiteral("me"), QStringLiteral("Me"))};
        QCOMPARE(CoupleDerivation::partner(snapshot, QStringLiteral("me")), std::nullopt);
        // With no partner there is still a name to show, so texts built from it need no case of
        // their own.
        QCOMPARE(CoupleDerivation::partnerName(std::nullopt), QStringLiteral("your zuv"));
    }

    // The rows fit two credits held back for every queued creation, with zero as the floor: 5 with
    // two queued gives 5 - 4 = 1, 5 with three would be -1 and gives 0, and 3 with two gives 0 as
    // well.
    void spendableCredits_data()
    {
        QTest::addColumn<std::optional<qint64>>("credits");
        QTest::addColumn<int>("queuedCreations");
        QTest::addColumn<qint64>("expected");
        // A member not yet known counts as having 5 credits.
        QTest::newRow("unknown member") << std::optional<qint64>() << 0 << qint64(5);
        QTest::newRow("5 and two queued") << std::optional<qint64>(5) << 2 << qint64(1);
        QTest::newRow("5 and three queued") << std::optional<qint64>(5) << 3 << qint64(0);
        QTest::newRow("3 and two queued") << std::optional<qint64>(3) << 2 << qint64(0);
        // 6 comes through unchanged, so the 5 used for an unknown member is a starting value and
        // not a ceiling.
        QTest::newRow("6 and none") << std::optional<qint64>(6) << 0 << qint64(6);
    }

    void spendableCredits()
    {
        QFETCH(std::optional<qint64>, credits);
        QFETCH(int, queuedCreations);
        QFETCH(qint64, expected);
        // The queue begins with a plain send in every row. It must cost nothing, which is why "6
        // and none" still expects 6.
        QList<BackendAction> pending{BackendAction::send(QStringLiteral("x"))};
        for (int i = 0; i < queuedCreations; ++i)
            pending.append(BackendAction::createTemplate(QStringLiteral("t"), QStringLiteral("🙂")));
        const std::optional<ZuvMember> current =
            credits ? std::optional(member(QStringLiteral("me"), QStringLiteral("Me"), *credits))
                    : std::nullopt;
        QCOMPARE(CoupleDerivation::spendableCredits(current, pending), expected);
    }

    void sendableDefinitions()
    {
        // Before there is a snapshot the list is the built-in defaults in their own order.
        QCOMPARE(idsOf(CoupleDerivation::sendableDefinitions(std::nullopt)),
                 idsOf(RorazodovDefinition::defaults()));

        // The input is shuffled on purpose: built-ins stand between customs, the customs are out
        // of date order, two share a time, and the newest of them is archived.
        RoomSnapshot snapshot;
        snapshot.definitions = {
            definition(QStringLiteral("custom-old"), QStringLiteral("me"), 100),
            definition(QStringLiteral("builtin-a"), std::nullopt, 0),
            definition(QStringLiteral("custom-archived"), QStringLiteral("me"), 500, true),
            definition(QStringLiteral("custom-new"), QStringLiteral("you"), 300),
            definition(QStringLiteral("builtin-b"), std::nullopt, 0),
            definition(QStringLiteral("custom-tie-1"), QStringLiteral("me"), 200),
            definition(QStringLiteral("custom-tie-2"), QStringLiteral("you"), 200)};
        // Built-ins come first in snapshot order, then customs from newest to oldest: 300, 200,
        // 200, 100. The two made at 200 keep the order they had in the snapshot, so the sort has
        // to be stable. The archived one from 500 is gone, and who created a custom makes no
        // difference.
        QCOMPARE(idsOf(CoupleDerivation::sendableDefinitions(snapshot)),
                 (QStringList{"builtin-a", "builtin-b", "custom-new", "custom-tie-1", "custom-tie-2",
                              "custom-old"}));
    }

    void classicDefinitions()
    {
        RoomSnapshot snapshot;
        // The send list made from this is builtin-a, custom-3, custom-2, custom-1, and the
        // classics are picked from that list, not from the raw snapshot.
        snapshot.definitions = {
            definition(QStringLiteral("builtin-a"), std::nullopt, 0),
            definition(QStringLiteral("custom-1"), QStringLiteral("me"), 100),
            definition(QStringLiteral("custom-2"), QStringLiteral("me"), 200),
            definition(QStringLiteral("custom-3"), QStringLiteral("me"), 300),
            definition(QStringLiteral("custom-archived"), QStringLiteral("me"), 400, true)};
        // A snapshot without statistics gives no classics at all, rather than customs with zero
        // uses.
        QVERIFY(
            CoupleDerivation::classicDefinitions(CoupleDerivation::sendableDefinitions(snapshot), snapshot)
                .isEmpty());
        // The two highest counts are decoys: builtin-a with 9 is not a custom, and custom-archived
        // with 7 isn't in the send list. custom-2 with 0 drops out because it was never used. That
        // leaves custom-3 and custom-1 with 2 each.
        snapshot.definitionStats = QMap<QString, DefinitionStats>{{QStringLiteral("builtin-a"), {9}},
                                                                  {QStringLiteral("custom-1"), {2}},
                                                                  {QStringLiteral("custom-2"), {0}},
                                                                  {QStringLiteral("custom-3"), {2}},
                                                                  {QStringLiteral("custom-archived"), {7}}};
        const QList<ClassicDefinition> classics =
            CoupleDerivation::classicDefinitions(CoupleDerivation::sendableDefinitions(snapshot), snapshot);
        QCOMPARE(classics.size(), 2);
        // Equal counts keep the send list's order (newest first).
        QCOMPARE(classics.at(0).definition.id, QStringLiteral("custom-3"));
        QCOMPARE(classics.at(1).definition.id, QStringLiteral("custom-1"));
        QCOMPARE(classics.at(0).uses, 2);
    }

    void unlockedStickers()
    {
        // The result is ordered from the rarest to the most common, and by title within one
        // rarity, so the catalogue's own order here matches neither.
        const QList<StickerCatalogItem> catalog{
            sticker(QStringLiteral("c1"), QStringLiteral("Zebra"), StickerRarity::common),
            sticker(QStringLiteral("r1"), QStringLiteral("Owl"), StickerRarity::rare),
            sticker(QStringLiteral("c2"), QStringLiteral("Apple"), StickerRarity::common),
            sticker(QStringLiteral("l1"), QStringLiteral("Unicorn"), StickerRarity::legendary),
            sticker(QStringLiteral("c3"), QStringLiteral("Éclair"), StickerRarity::common),
            sticker(QStringLiteral("c4"), QStringLiteral("Mango"), StickerRarity::common),
        };
        StickerCollection collection;
        // c4 is left out of the inventory, so "Mango" must not show up: being in the catalogue
        // doesn't unlock a sticker.
        for (const char* id : {"c1", "r1", "c2", "l1", "c3"})
            collection.inventory.insert(QString::fromLatin1(id), {QString::fromLatin1(id), 1,
                                                                  QDateTime::fromSecsSinceEpoch(0, Qt::UTC)});
        QStringList titles;
        for (const StickerCatalogItem& item : CoupleDerivation::unlockedStickers(catalog, collection))
            titles.append(item.title);
        // "É" (U+00C9) sorts after every ASCII letter in code-point order.
        QCOMPARE(titles, (QStringList{"Unicorn", "Owl", "Apple", "Zebra", "Éclair"}));
    }

    void codePointOrder()
    {
        // U+FF21 (one UTF-16 unit) sorts before U+1F600 (a surrogate pair) by code point, after it by UTF-16
        // unit.
        QVERIFY(CoupleDerivation::compareCodePoints(u"\uFF21", u"\U0001F600") < 0);
        // When one text is the beginning of the other, the shorter sorts first. Equal texts give
        // exactly 0.
        QVERIFY(CoupleDerivation::compareCodePoints(u"ab", u"abc") < 0);
        QCOMPARE(CoupleDerivation::compareCodePoints(u"abc", u"abc"), 0);
    }

    // Line breaks and spaces of any kind end up as single spaces, with none at the ends, while
    // other control and invisible characters vanish without leaving a gap.
    void cleanPhrase_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trim and newline") << QStringLiteral("  miss\nyou  ") << QStringLiteral("miss you");
        // Text with nothing but white space comes out empty, so a caller can recognise a blank
        // phrase after cleaning.
        QTest::newRow("only white space") << QStringLiteral(" \n \r\n ") << QString();
        // The tab is removed, not replaced, so the two words run together. toastText below does it
        // the other way and turns a tab into a space.
        QTest::newRow("tab is a control character")
            << QStringLiteral("miss\tyou") << QStringLiteral("missyou");
        QTest::newRow("zero-width joiner goes") << QStringLiteral("a\u200Db") << QStringLiteral("ab");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
        // The ideographic space U+3000 counts as white space too, so the whole mixed run shrinks
        // to one plain space.
        QTest::newRow("runs collapse") << QStringLiteral("a \u3000  b") << QStringLiteral("a b");
        // U+0085 is a control character like the tab, but it is also a line break, and that side
        // wins: it leaves a space.
        QTest::newRow("next line") << QStringLiteral("a\u0085b") << QStringLiteral("a b");
    }

    void cleanPhrase()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DefinitionText::cleanPhrase(input), expected);
    }

    void characterCounts()
    {
        QCOMPARE(DefinitionText::characters(QString(48, QLatin1Char('a'))).size(), 48);
        QString emoji48;
        // One such family is three emoji held together by two joiners: five code points, or eight
        // UTF-16 units. The string has a size() of 384 but counts as 48 characters, as a reader
        // would see them.
        for (int i = 0; i < 48; ++i)
            emoji48 += QStringLiteral("👩‍👩‍👧");
        QCOMPARE(DefinitionText::characters(emoji48).size(), 48);
        // A flag is a pair of code points and four UTF-16 units, but one character. Taking two
        // characters gives the flag and the "a"; a cut by units would split the flag.
        QCOMPARE(DefinitionText::leftCharacters(QStringLiteral("🇫🇷ab"), 2), QStringLiteral("🇫🇷a"));
        // Asking for more characters than there are returns the whole text.
        QCOMPARE(DefinitionText::leftCharacters(QStringLiteral("abc"), 24), QStringLiteral("abc"));
    }

    // The rule asks for exactly one character as a reader sees it, which may consist of many code
    // points, and that character must be an emoji.
    void isSingleEmoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("presentation emoji") << QStringLiteral("😀") << true;
        QTest::newRow("text-default emoji with selector") << QStringLiteral("❤️") << true;
        // The heart is accepted with or without the selector that asks for the coloured form,
        // since both are typed in practice.
        QTest::newRow("text-default emoji alone") << QStringLiteral("❤") << true;
        QTest::newRow("keycap") << QStringLiteral("1️⃣") << true;
        QTest::newRow("flag") << QStringLiteral("🇯🇵") << true;
        QTest::newRow("skin tone") << QStringLiteral("👍🏽") << true;
        QTest::newRow("joined family") << QStringLiteral("👩‍👩‍👧") << true;
        QTest::newRow("two letters") << QStringLiteral("ab") << false;
        QTest::newRow("a letter") << QStringLiteral("a") << false;
        // Unicode gives the digits, "#" and "*" the Emoji property because keycaps start with
        // them. A test of that property alone would let them through, so these rows make sure they
        // are refused while the full keycap above is accepted.
        QTest::newRow("a digit") << QStringLiteral("7") << false;
        QTest::newRow("number sign") << QStringLiteral("#") << false;
        QTest::newRow("asterisk") << QStringLiteral("*") << false;
        QTest::newRow("two emoji") << QStringLiteral("😀😀") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("copyright sign") << QStringLiteral("©") << true;
    }

    void isSingleEmoji()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(DefinitionText::isSingleEmoji(text), expected);
    }

    // Two phrases count as the same when their keys are equal. The key levels out upper and lower
    // case and also the full-width letters, so neither can be used to store one phrase twice.
    void duplicateKey()
    {
        QCOMPARE(DefinitionText::duplicateKey(QStringLiteral("Miss You")),
                 DefinitionText::duplicateKey("miss you"));
        QCOMPARE(DefinitionText::duplicateKey(QStringLiteral("ＭＩＳＳ")),
                 DefinitionText::duplicateKey("miss"));
        QVERIFY(DefinitionText::duplicateKey(QStringLiteral("miss")) != DefinitionText::duplicateKey("kiss"));
    }

    // The three values are the action's id, its number of drops and whether the user has been
    // told. An action is stalled from its second drop in a row, and a notice is owed while it is
    // stalled and nobody has been told.
    void outboxStallAfterADrop_data()
    {
        QTest::addColumn<std::optional<OutboxStall>>("before");
        QTest::addColumn<OutboxStall>("after");
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<bool>("owesNotice");
        QTest::newRow("first drop") << std::optional<OutboxStall>() << OutboxStall{"A", 1, false} << false
                                    << false;
        QTest::newRow("second drop, same action") << std::optional<OutboxStall>(OutboxStall{"A", 1, false})
                                                  << OutboxStall{"A", 2, false} << true << true;
        // The count goes on, 5 to 6, and the told mark is carried over. The action is still
        // stalled, but the notice isn't owed a second time.
        QTest::newRow("another drop, already told") << std::optional<OutboxStall>(OutboxStall{"A", 5, true})
                                                    << OutboxStall{"A", 6, true} << true << false;
        // The four drops and the told mark belong to B. When A drops, both are discarded and A
        // starts at 1, not yet stalled.
        QTest::newRow("another action starts over") << std::optional<OutboxStall>(OutboxStall{"B", 4, true})
                                                    << OutboxStall{"A", 1, false} << false << false;
    }

    void outboxStallAfterADrop()
    {
        QFETCH(std::optional<OutboxStall>, before);
        QFETCH(OutboxStall, after);
        QFETCH(bool, stalled);
        QFETCH(bool, owesNotice);
        // The action dropped is "A" in every row, so the before column alone decides between
        // counting on and starting over.
        const OutboxStall next = OutboxStall::afterDrop(before, QStringLiteral("A"));
        QCOMPARE(next, after);
        QCOMPARE(next.isStalled(), stalled);
        QCOMPARE(next.owesNotice(), owesNotice);
        // Each result must also survive being stored and read back, the told mark included, or a
        // restart could repeat the notice.
        QCOMPARE(OutboxStall::decoded(next.encoded()), std::optional<OutboxStall>(next));
    }

    // Stored bytes are read whole or not at all. Anything malformed gives an empty result instead
    // of a record with gaps filled in.
    void outboxStallStoredForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<std::optional<OutboxStall>>("decoded");
        QTest::newRow("whole") << QByteArray(R"({"actionID":"X","drops":3,"told":true})")
                               << std::optional<OutboxStall>(OutboxStall{"X", 3, true});
        QTest::newRow("not JSON") << QByteArray("X 3 1") << std::optional<OutboxStall>();
        QTest::newRow("no action") << QByteArray(R"({"actionID":"","drops":3,"told":true})")
                                   << std::optional<OutboxStall>();
        // A stall record exists because something dropped, so a count of zero is refused even
        // though every field has the right type.
        QTest::newRow("no drops") << QByteArray(R"({"actionID":"X","drops":0,"told":false})")
                                  << std::optional<OutboxStall>();
        // The count must be a whole number: 1.5 is refused, not rounded.
        QTest::newRow("drops not a count")
            << QByteArray(R"({"actionID":"X","drops":1.5,"told":false})") << std::optional<OutboxStall>();
        // A missing told mark isn't taken as false; the record as a whole is refused.
        QTest::newRow("told missing")
            << QByteArray(R"({"actionID":"X","drops":2})") << std::optional<OutboxStall>();
    }

    void outboxStallStoredForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(std::optional<OutboxStall>, decoded);
        QCOMPARE(OutboxStall::decoded(stored), decoded);
    }

    // True means that trying the same invite again can't help. The client errors 404, 409 and 403
    // are such answers, while a lost session, a rate limit, a time-out, a server fault and a
    // failed connection say nothing lasting about the invite.
    void inviteCanNeverBeJoined_data()
    {
        QTest::addColumn<BackendCallError>("error");
        QTest::addColumn<bool>("final");
        QTest::newRow("unknown code")
            << BackendCallError(BackendAPIError::server("room_not_found", 404, "x")) << true;
        QTest::newRow("room full") << BackendCallError(BackendAPIError::server("room_full", 409, "x"))
                                   << true;
        QTest::newRow("forbidden") << BackendCallError(BackendAPIError::server("forbidden", 403, "x"))
                                   << true;
        QTest::newRow("expired session")
            << BackendCallError(BackendAPIError::server("unauthorized", 401, "x")) << false;
        // The code "unauthorized" is enough by itself: with status 400 it is still treated as a
        // session problem and not as a verdict on the invite.
        QTest::newRow("unauthorized code on another status")
            << BackendCallError(BackendAPIError::server("unauthorized", 400, "x")) << false;
        QTest::newRow("slow down") << BackendCallError(BackendAPIError::server("rate_limited", 429, "x"))
                                   << false;
        QTest::newRow("time-out") << BackendCallError(BackendAPIError::server("timeout", 408, "x")) << false;
        QTest::newRow("server fault")
            << BackendCallError(BackendAPIError::server("internal", 500, "x")) << false;
        QTest::newRow("invalid response") << BackendCallError(BackendAPIError::invalidResponse()) << false;
        // A refused connection never reached the server, so the error holds a transport fault
        // instead of a server answer, and the invite stays open.
        QTest::newRow("network") << BackendCallError(TransportError{QNetworkReply::ConnectionRefusedError,
                                                                    QStringLiteral("refused")})
                                 << false;
    }

    void inviteCanNeverBeJoined()
    {
        QFETCH(BackendCallError, error);
        // final is a keyword only after a class name or a virtual function's signature, so it can
        // name a variable here. It has to match the column's name.
        QFETCH(bool, final);
        QCOMPARE(PairingRules::inviteCanNeverBeJoined(error), final);
    }

    void coupleModelExtensions()
    {
        FakeCoupleModel model;
        // The fake starts with the socket online and the partner present, which is the one
        // combination that counts as here.
        QVERIFY(partnerIsHere(model));
        model.presence = PartnerPresence::away;
        QVERIFY(!partnerIsHere(model));
        model.presence = PartnerPresence::online;
        // The presence says online again, but without a connection it is merely the last thing
        // heard, so the partner doesn't count as here.
        model.online = false;
        QVERIFY(!partnerIsHere(model));

        // No mascot is chosen and the catalogue is empty, so there is no emoji.
        QCOMPARE(mascotEmoji(model), std::nullopt);
        model.catalog = {sticker(QStringLiteral("fox"), QStringLiteral("Fox"), StickerRarity::rare)};
        model.catalog.first().emoji = QStringLiteral("🦊");
        // The chosen id isn't in the catalogue. The lookup gives nothing instead of falling back
        // to some other sticker.
        model.collection.mascotStickerID = QStringLiteral("owl");
        QCOMPARE(mascotEmoji(model), std::nullopt);
        model.collection.mascotStickerID = QStringLiteral("fox");
        QCOMPARE(mascotEmoji(model), std::optional<QString>(QStringLiteral("🦊")));

        int changes = 0;
        connect(&model, &ZuvCoupleModel::changed, this, [&] { ++changes; });
        // Calls go through the base class from here on, as a screen would make them, so the
        // virtual functions and the base's signal are what gets tested.
        ZuvCoupleModel& couple = model;
        couple.send(RorazodovDefinition::defaults().first());
        QCOMPARE(changes, 1);
        QVERIFY(couple.recentlySentDefinitionIDs().contains(RorazodovDefinition::defaults().first().id));
    }

    // A day is not always 24 hours long, so the table gives its expected length beside the
    // expected instant. The zone is the one whose midnight counts, and the reference may be given
    // in another.
    void nextStartOfDay_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("reference");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<qint64>("dayLengthHours");

        const auto at = [](int month, int day, int hour, int minute, const char* zone) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone(zone));
        };
        QTest::newRow("plain day") << "Europe/Berlin" << at(5, 10, 15, 0, "Europe/Berlin")
                                   << at(5, 11, 0, 0, "Europe/Berlin") << qint64(24);
        // Clocks jump from 2:00 to 3:00 on this day, so it has 23 hours. Adding 24 hours to its
        // midnight would land at 1:00 on the 30th.
        QTest::newRow("spring forward") << "Europe/Berlin" << at(3, 29, 0, 30, "Europe/Berlin")
                                        << at(3, 30, 0, 0, "Europe/Berlin") << qint64(23);
        // The hour from 2:00 to 3:00 runs twice, so the day has 25 hours. Adding 24 hours to its
        // midnight would land at 23:00 on the same day.
        QTest::newRow("fall back") << "Europe/Berlin" << at(10, 25, 0, 30, "Europe/Berlin")
                                   << at(10, 26, 0, 0, "Europe/Berlin") << qint64(25);
        // 20:00 UTC on 10 May is 5:00 on 11 May in Tokyo. The date has to be taken after
        // converting to the zone, so the next day starts on the 12th and not on the 11th.
        QTest::newRow("late evening UTC is next day in Tokyo")
            << "Asia/Tokyo" << QDateTime(QDate(2026, 5, 10), QTime(20, 0), Qt::UTC)
            << at(5, 12, 0, 0, "Asia/Tokyo") << qint64(24);
    }

    void nextStartOfDay()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, reference);
        QFETCH(QDateTime, expected);
        QFETCH(qint64, dayLengthHours);

        const QTimeZone timeZone(zone.toUtf8());
        const std::optional<QDateTime> next = AppModel::nextStartOfDay(reference, timeZone);
        QVERIFY(next);
        // Both sides are turned into UTC, so the instant is what counts and a failure prints two
        // times that can be compared directly.
        QCOMPARE(next->toUTC(), expected.toUTC());
        // Works out the start of the reference's own day independently of the function under test.
        // The distance to the result, 82,800 seconds on the spring day, divided by 3600 gives the
        // 23 hours of the table.
        const QDateTime dayStart = reference.toTimeZone(timeZone).date().startOfDay(timeZone);
        QCOMPARE(dayStart.secsTo(*next) / 3600, dayLengthHours);
    }

    void toastText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The longest text that is shown whole, and the form of a longer one: one character fewer
        // plus the ellipsis, so the cut text is again exactly as long as the limit. Both follow
        // the constant, so changing it needs no change here.
        const QString max(NoticeTexts::maxToastCharacters, u'x');
        const QString cut = QString(NoticeTexts::maxToastCharacters - 1, u'x') + u'…';
        QTest::newRow("plain") << QStringLiteral("Sent to Sam 👀") << QStringLiteral("Sent to Sam 👀");
        // Breaks and tabs become spaces, so a message with several lines shows on one line with
        // its words still apart.
        QTest::newRow("line breaks and tabs")
            << QStringLiteral("No\nway\tout") << QStringLiteral("No way out");
        QTest::newRow("runs of breaks") << QStringLiteral("a\r\n\r\n  b") << QStringLiteral("a b");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029c\u0085d") << QStringLiteral("a b c d");
        // The escape, bell and delete characters go, but the printable rest of the terminal
        // sequence, "[31m", is ordinary text and stays.
        QTest::newRow("control characters")
            << QStringLiteral("a\x1b[31mb\x07\x7f") << QStringLiteral("a[31mb");
        // The marks that override or isolate writing direction are removed, while the words
        // between them stay in the order they were stored.
        QTest::newRow("marks that reorder the text")
            << QStringLiteral("pay \u202Eevil\u202C now \u2066x\u2069") << QStringLiteral("pay evil now x");
        // Joiners, selectors and skin tones are invisible or modifying characters too, but
        // removing them would break an emoji into pieces, so a toast keeps them.
        QTest::newRow("emoji sequences stay") << QStringLiteral("👩‍❤️‍👨 and 👍🏽")
                                              << QStringLiteral("👩‍❤️‍👨 and 👍🏽");
        QTest::newRow("ends trimmed") << QStringLiteral("  hi  ") << QStringLiteral("hi");
        // A text at the limit is left alone. The next row adds one character, which costs two: the
        // last two make room for the ellipsis.
        QTest::newRow("exactly the most") << max << max;
        QTest::newRow("one more") << max + u'x' << cut;
        QTest::newRow("a megabyte") << QString(1 << 20, u'x') << cut;
        // This emoji with its skin tone takes four UTF-16 units. Counting whole characters keeps
        // limit - 1 of them intact, whereas counting units would stop far too early and could
        // split one.
        QTest::newRow("cut counts characters, not code units")
            << QString(QStringLiteral("👍🏽")).repeated(NoticeTexts::maxToastCharacters + 5)
            << QString(QStringLiteral("👍🏽")).repeated(NoticeTexts::maxToastCharacters - 1) + u'…';
    }

    void toastText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(NoticeTexts::toastText(text), shown);
    }

    // Decides whether queued actions survive a sign-in. They do only when account and room both
    // match those the queue was made for. A known previous session answers that; otherwise the
    // cached state does, by its recorded owner or, lacking one, by the local display name.
    void keepsOutboxOnSignIn_data()
    {
        QTest::addColumn<std::optional<QString>>("previousAccount");
        QTest::addColumn<std::optional<QString>>("previousRoom");
        QTest::addColumn<std::optional<QString>>("cachedRoom");
        QTest::addColumn<std::optional<QString>>("owner");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("account");
        QTest::addColumn<std::optional<QString>>("room");
        QTest::addColumn<bool>("keeps");
        const std::optional<QString> none;
        const std::optional<QString> a = QStringLiteral("acc-a");
        const std::optional<QString> room = QStringLiteral("ABCD2345");
        const std::optional<QString> other = QStringLiteral("WXYZ2345");
        // Members are written "id:name" so that a whole room fits in one cell; the test splits
        // them again at the first colon.
        const QStringList pair{QStringLiteral("acc-a:Ada"), QStringLiteral("acc-b:Bo")};
        const QString b = QStringLiteral("acc-b");
        // With a session known before the sign-in.
        QTest::newRow("same account, same room")
            << a << room << none << none << QString() << QStringList() << *a << room << true;
        // The account is the same, but without a room now there is nowhere for the queued actions
        // to go, so they aren't kept.
        QTest::newRow("same account, no room now")
            << a << room << none << none << QString() << QStringList() << *a << none << false;
        QTest::newRow("same account, another room")
            << a << room << none << none << QString() << QStringList() << *a << other << false;
        QTest::newRow("another account")
            << a << room << none << none << QString() << QStringList() << b << room << false;
        // The cache alone would say yes here: it names acc-b as owner, and the room is the same.
        // The session known before belongs to acc-a, and that decides.
        QTest::newRow("known session wins over the cache")
            << a << room << room << std::optional(b) << QString() << pair << b << room << false;
        // Without one: the cached room says whose outbox it holds.
        QTest::newRow("nothing cached")
            << none << none << none << none << QString() << QStringList() << *a << room << false;
        QTest::newRow("the room's owner")
            << none << none << room << a << QStringLiteral("Ada") << pair << *a << room << true;
        // Room codes are compared without regard to case, so "abcd2345" in the cache is the room
        // "ABCD2345".
        QTest::newRow("the room's owner, code in another case")
            << none << none << std::optional(QStringLiteral("abcd2345")) << a << QStringLiteral("Ada") << pair
            << *a << room << true;
        // The partner signs in to the very same room. The queue holds what the other member did,
        // and keeping it would send that in the partner's name.
        QTest::newRow("the partner") << none << none << room << a << QStringLiteral("Ada") << pair << b
                                     << room << false;
        QTest::newRow("the owner, to another room")
            << none << none << room << a << QStringLiteral("Ada") << pair << *a << other << false;
        QTest::newRow("the owner, without a room")
            << none << none << room << a << QStringLiteral("Ada") << pair << *a << none << false;
        // No owner is recorded, so the local name is looked up among the members: "Ada" belongs to
        // acc-a, which is the account signing in.
        QTest::newRow("older file: the member of that name")
            << none << none << room << none << QStringLiteral("Ada") << pair << *a << room << true;
        // The name still leads to acc-a, but acc-b signs in, so the queue isn't theirs.
        QTest::newRow("older file: the other member")
            << none << none << room << none << QStringLiteral("Ada") << pair << b << room << false;
        // Two members share the name, so it can't tell whose queue it is. Doubt counts as no, as
        // it does in the next row, where the name matches nobody.
        QTest::newRow("older file: both share the name")
            << none << none << room << none << QStringLiteral("Sam")
            << QStringList{QStringLiteral("acc-a:Sam"), QStringLiteral("acc-b:Sam")} << *a << room << false;
        QTest::newRow("older file: nobody of that name")
            << none << none << room << none << QStringLiteral("Me") << pair << *a << room << false;
    }

    void keepsOutboxOnSignIn()
    {
        QFETCH(std::optional<QString>, previousAccount);
        QFETCH(std::optional<QString>, previousRoom);
        QFETCH(std::optional<QString>, cachedRoom);
        QFETCH(std::optional<QString>, owner);
        QFETCH(QString, localName);
        QFETCH(QStringList, members);
        QFETCH(QString, account);
        QFETCH(std::optional<QString>, room);
        QFETCH(bool, keeps);
        CachedState cached = CachedState::empty();
        cached.localDisplayName = localName;
        cached.accountID = owner;
        // No cached room means no snapshot at all, which is a different case from a snapshot with
        // an empty code.
        if (cachedRoom) {
            RoomSnapshot snapshot;
            snapshot.roomCode = *cachedRoom;
            // Everything after the first colon is the name, so a name may contain colons itself.
            // The loop variable hides the helper function member, which is why the value is built
            // in place.
            for (const QString& member : members)
                snapshot.members.append({member.section(u':', 0, 0), member.section(u':', 1), 0});
            cached.snapshot = snapshot;
        }
        QCOMPARE(PairingRules::keepsOutboxOnSignIn(previousAccount, previousRoom, cached, account, room),
                 keeps);
    }
};

// Starts the tests with a core application and no GUI, so they run on a machine without a display.
// The moc file has to be included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(ModelRulesTest)
#include "tst_model_rules.moc"
