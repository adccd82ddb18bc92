#pragma once

#include "rules/MessageLedger.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimeZone>

#include <optional>

// What is derived from a room's messages whenever the room changes, kept up to date as messages arrive and
// are read instead of being worked out again from every message: where each message is (by id), the messages
// of one calendar day in the order the inbox lists them, how many of those wait unread for one member, and
// that member's latest sent message. An event then costs the same in a room of a hundred messages as in one
// of a hundred thousand; only another list of messages, another day or another member reads them all again.
//
// The index describes one list. Changes made through it keep it current; a list changed in any other way is
// noticed when it is another list or has another length, and otherwise must be reported with invalidate().
class RoomMessageIndex
{
public:
    // What the day's view is of.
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

    // Everything is read again on the next use.
    void invalidate();

    // The first message in `messages` with this id, found without a scan; null when there is none.
    const RorazodovMessage* find(const QString& id, const QList<RorazodovMessage>& messages);
    // MessageLedger::ingest, with the message found by its id instead of by a scan.
    MessageLedger::IngestResult ingest(const RorazodovMessage& incoming, QList<RorazodovMessage>& messages);
    // Stamps every message whose id is one of `ids` read at `stamp`.
    void markRead(const QSet<QString>& ids, const QDateTime& stamp, QList<RorazodovMessage>& messages);

    // The messages of the scope's day, newest first; equal send times list the later in `messages` first
    // (InboxDayPolicy::visibleMessages).
    QList<RorazodovMessage> dayMessages(const QList<RorazodovMessage>& messages, const Scope& scope);
    // How many of them are addressed to the scope's member and unread.
    qsizetype dayUnreadCount(const QList<RorazodovMessage>& messages, const Scope& scope);
    // The scope's member's latest sent message (CoupleDerivation::latestSentMessage).
    std::optional<RorazodovMessage> latestSent(const QList<RorazodovMessage>& messages, const Scope& scope);

    // The messages' JSON text in runs of up to encodedRunLength consecutive messages, each run the texts of
    // its messages joined by commas (what the state file holds between the brackets of "messages", runs
    // joined by commas too). Kept up to date as messages arrive and are read: a run no message of which
    // changed is the same shared bytes as before, so a caller that keeps the runs copies nothing of the
    // room's size, and the next change copies one run at most.
    QList<QByteArray> encodedMessages(const QList<RorazodovMessage>& messages);
    static constexpr qsizetype encodedRunLength = 256;

private:
    // Reads the list again when it is not the one the index describes.
    void syncPositions(const QList<RorazodovMessage>& messages);
    void syncView(const QList<RorazodovMessage>& messages, const Scope& scope);
    void remember(const QList<RorazodovMessage>& messages);
    bool onDay(const RorazodovMessage& message) const;
    // The message at `position` (already in the list) joins the view.
    void viewAppended(const QList<RorazodovMessage>& messages, qsizetype position);
    bool countsUnread(const RorazodovMessage& message) const;
    // Keep the encoding in step with the message appended at the end, or changed at `position`.
    void encodeAppended(const RorazodovMessage& message);
    void encodeReplaced(qsizetype position, const RorazodovMessage& message);

    // The list described: where its elements were and how many there were.
    const RorazodovMessage* m_data = nullptr;
    qsizetype m_size = -1;
    // The first position of each id, and whether some id comes more than once.
    QHash<QString, qsizetype> m_positions;
    bool m_repeatedIDs = false;

    // The view, valid for m_scope when m_viewValid.
    bool m_viewValid = false;
    Scope m_scope;
    // The day's bounds as milliseconds since the epoch, widened by a margin larger than any zone's offset
    // change: what lies outside is on another day without asking the zone.
    qint64 m_nearFrom = 0;
    qint64 m_nearUntil = 0;
    bool m_bounded = false;
    // The positions of the day's messages, oldest first.
    QList<qsizetype> m_day;
    qsizetype m_unread = 0;
    std::optional<qsizetype> m_latestSent;

    // The encoding, valid when m_encodedValid: the runs, and where each message's text ends in its run. Every
    // run but the last holds encodedRunLength messages.
    bool m_encodedValid = false;
    QList<QByteArray> m_runs;
    QList<QList<qsizetype>> m_runEnds;
};
