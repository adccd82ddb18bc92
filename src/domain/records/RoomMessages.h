#pragma once

#include "domain/records/EncodedMessageRuns.h"
#include "domain/records/MessageRecords.h"
#include "domain/rules/MessageLedger.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimeZone>

#include <functional>
#include <initializer_list>
#include <optional>

// The messages of a room, and what is derived from them: where each message is (by id), the messages of one
// calendar day in the order the inbox lists them, how many of those wait unread for one member, that member's
// latest sent message, and the messages' text as the state file holds it. The list changes only through the
// mutators here, each of which keeps every derived value current, so an event costs the same in a room of a
// hundred messages as in one of a hundred thousand; only another day or another member reads them all again.
// Readers get the list as a const reference.
//
// Derived values are worked out when first asked for (a list decoded and never looked at costs nothing more)
// and kept in the object, so even its const members change it: one thread at a time, as for a QList being
// written.
class RoomMessages
{
public:
    // What a day's view is of.
    struct Scope
    {
        // The calendar day, in `zone`, whose messages the inbox lists.
        QDate day;
        QTimeZone zone;
        // Whose unread messages are counted and whose latest sent message is kept; nobody's when empty.
        std::optional<QString> memberID;

        bool operator==(const Scope&) const = default;
    };
    // The calendar day in `zone` that holds `reference`.
    static Scope scopeOf(const QDateTime& reference, const QTimeZone& zone, std::optional<QString> memberID);

    RoomMessages() = default;
    // A list read or built whole (a snapshot's); nothing is derived from it yet.
    RoomMessages(QList<RorazodovMessage> messages);
    RoomMessages(std::initializer_list<RorazodovMessage> messages)
        : RoomMessages(QList<RorazodovMessage>(messages))
    {}

    // Two rooms are equal when their messages are; what is derived from them follows.
    bool operator==(const RoomMessages& other) const { return m_list == other.m_list; }

    // Reading.
    const QList<RorazodovMessage>& list() const { return m_list; }
    operator const QList<RorazodovMessage>&() const { return m_list; }
    qsizetype size() const { return m_list.size(); }
    bool isEmpty() const { return m_list.isEmpty(); }
    qsizetype capacity() const { return m_list.capacity(); }
    const RorazodovMessage& at(qsizetype position) const { return m_list.at(position); }
    const RorazodovMessage& first() const { return m_list.first(); }
    const RorazodovMessage& last() const { return m_list.last(); }
    const RorazodovMessage& constLast() const { return m_list.constLast(); }
    QList<RorazodovMessage>::const_iterator begin() const { return m_list.cbegin(); }
    QList<RorazodovMessage>::const_iterator end() const { return m_list.cend(); }
    QList<RorazodovMessage>::const_iterator cbegin() const { return m_list.cbegin(); }
    QList<RorazodovMessage>::const_iterator cend() const { return m_list.cend(); }

    // The first message with this id, found without a scan; null when there is none.
    const RorazodovMessage* find(const QString& id) const;
    // The messages of the scope's day, newest first; equal send times list the later in the list first
    // (InboxDayPolicy::visibleMessages).
    QList<RorazodovMessage> dayMessages(const Scope& scope) const;
    // How many of them are addressed to the scope's member and unread.
    qsizetype dayUnreadCount(const Scope& scope) const;
    // The scope's member's latest sent message, on any day (MessageLedger::latestSent).
    std::optional<RorazodovMessage> latestSent(const Scope& scope) const;
    // The messages' text as the state file holds it (EncodedMessageRuns): shared bytes, copied by nobody.
    const QList<QByteArray>& encodedRuns() const;
    // Works out now everything derived from the list (where each id is, the scope's view, the state file's
    // text), so that a room read or merged off the main thread reaches it with nothing left to work out.
    void prepare(const Scope& scope) const;

    // Changing.
    // MessageLedger::ingest, with the message found by its id instead of by a scan.
    MessageLedger::IngestResult ingest(const RorazodovMessage& incoming);
    // Stamps every message whose id is one of `ids` read at `stamp`.
    void markRead(const QSet<QString>& ids, const QDateTime& stamp);
    // Adds a message at the end as it is, whatever the list holds (building a room; arrivals go through
    // ingest()).
    void append(const RorazodovMessage& message);
    void reserve(qsizetype size) { m_list.reserve(size); }
    // Lets `change` change any message; everything is then derived again when next asked for.
    void changeEach(const std::function<void(RorazodovMessage&)>& change);

private:
    void forgetDerived();
    void syncPositions() const;
    void syncView(const Scope& scope) const;
    void syncEncoding() const;
    bool onDay(const RorazodovMessage& message) const;
    bool countsUnread(const RorazodovMessage& message) const;
    // The message at `position` (already in the list) joins the view.
    void viewAppended(qsizetype position) const;
    // The message at `position`, unread before when `wasUnread`, changed its read time.
    void readTimeChanged(qsizetype position, bool wasUnread) const;
    // What follows the message just appended at the end.
    void appended(bool firstOfItsID) const;

    QList<RorazodovMessage> m_list;

    // The first position of each id, and whether some id comes more than once; valid when m_positionsValid.
    mutable bool m_positionsValid = false;
    mutable QHash<QString, qsizetype> m_positions;
    mutable bool m_repeatedIDs = false;

    // The view, valid for m_scope when m_viewValid.
    mutable bool m_viewValid = false;
    mutable Scope m_scope;
    // The day's bounds as milliseconds since the epoch, widened by a margin larger than any zone's offset
    // change: what lies outside is on another day without asking the zone.
    mutable qint64 m_nearFrom = 0;
    mutable qint64 m_nearUntil = 0;
    mutable bool m_bounded = false;
    // The positions of the day's messages, oldest first.
    mutable QList<qsizetype> m_day;
    // The day's messages as dayMessages() gives them, newest first, when m_dayListValid: kept as messages
    // arrive, so asking again after each costs nothing of the day's size.
    mutable QList<RorazodovMessage> m_dayList;
    mutable bool m_dayListValid = false;
    mutable qsizetype m_unread = 0;
    mutable std::optional<qsizetype> m_latestSent;

    // The state file's text of the messages, valid when m_encodedValid.
    mutable bool m_encodedValid = false;
    mutable EncodedMessageRuns m_encoded;
};
