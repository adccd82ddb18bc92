/*
 * Keeps positions, one day's view and the JSON runs of a message list in step with that list.
 * Public calls that take the list first go through syncPositions, which rereads it when its
 * storage or length is not the remembered one and drops the view and the runs. Those two are
 * rebuilt on demand, by syncView and encodedMessages, and while valid they are patched by ingest
 * and markRead. After a write to the list, its new storage has to be remembered, or the next call
 * would read the whole list again.
 */
#include "RoomMessageIndex.h"

#include <algorithm>

namespace {

// Wider than the largest jump any zone's offset has made: a message sent further than this outside a day's
// first and last instants is on another day, whatever the zone says.
constexpr qint64 zoneMarginMs = qint64(2) * 24 * 60 * 60 * 1000;

} // namespace

RoomMessageIndex::Scope RoomMessageIndex::scopeOf(const QDateTime& reference, const QTimeZone& zone,
                                                  std::optional<QString> memberID)
{
    return {reference.toTimeZone(zone).date(), zone, std::move(memberID)};
}

void RoomMessageIndex::invalidate()
{
    // No list has length -1, so even an empty list is read again afterwards.
    m_data = nullptr;
    m_size = -1;
    m_viewValid = false;
    m_encodedValid = false;
}

void RoomMessageIndex::remember(const QList<RorazodovMessage>& messages)
{
    // The pointer is kept for comparison and never read through, so it may outlive the storage it
    // came from.
    m_data = messages.constData();
    m_size = messages.size();
}

void RoomMessageIndex::syncPositions(const QList<RorazodovMessage>& messages)
{
    if (m_size == messages.size() && m_data == messages.constData())
        return;
    m_positions.clear();
    m_positions.reserve(messages.size());
    m_repeatedIDs = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // The first position of an id is the one the ledger finds.
        if (m_positions.contains(messages.at(i).id))
            m_repeatedIDs = true;
        else
            m_positions.insert(messages.at(i).id, i);
    }
    // The view holds positions and the runs are cut by position, so neither can outlast a change
    // of list.
    m_viewValid = false;
    m_encodedValid = false;
    remember(messages);
}

const RorazodovMessage* RoomMessageIndex::find(const QString& id, const QList<RorazodovMessage>& messages)
{
    syncPositions(messages);
    const auto found = m_positions.constFind(id);
    // Points into `messages`, so it holds until that list is changed.
    return found == m_positions.cend() ? nullptr : &messages.at(*found);
}

MessageLedger::IngestResult RoomMessageIndex::ingest(const RorazodovMessage& incoming,
                                                     QList<RorazodovMessage>& messages)
{
    syncPositions(messages);
    const auto found = m_positions.constFind(incoming.id);
    const std::optional<qsizetype> position =
        found == m_positions.cend() ? std::nullopt : std::optional<qsizetype>(*found);
    // Taken before the merge, which may overwrite this message in place.
    const bool wasUnread = position && messages.at(*position).isUnread();
    const MessageLedger::IngestResult result = MessageLedger::ingestAt(incoming, messages, position);
    switch (result) {
    case MessageLedger::IngestResult::appended:
        // The ledger appends when the id had no position, so this is its first one and
        // m_repeatedIDs stays right.
        m_positions.insert(incoming.id, messages.size() - 1);
        remember(messages);
        if (m_viewValid)
            viewAppended(messages, messages.size() - 1);
        if (m_encodedValid)
            encodeAppended(messages.constLast());
        break;
    case MessageLedger::IngestResult::replaced:
        // Only the read time can have changed.
        remember(messages);
        // Sender, recipient and send time are unchanged by a replacement, so the day's positions
        // and the latest sent message stay valid and the unread count alone may move.
        if (m_viewValid && wasUnread != messages.at(*position).isUnread() &&
            countsUnread(messages.at(*position)) && onDay(messages.at(*position)))
            m_unread += wasUnread ? -1 : 1;
        if (m_encodedValid)
            encodeReplaced(*position, messages.at(*position));
        break;
    case MessageLedger::IngestResult::unchanged:
    case MessageLedger::IngestResult::conflict:
        break;
    }
    return result;
}

void RoomMessageIndex::markRead(const QSet<QString>& ids, const QDateTime& stamp,
                                QList<RorazodovMessage>& messages)
{
    syncPositions(messages);
    // m_positions knows just the first place of an id, so with repeated ids the whole list is
    // scanned, and the view and runs are rebuilt later instead of patched.
    if (m_repeatedIDs) {
        for (RorazodovMessage& message : messages)
            if (ids.contains(message.id))
                message.readAt = stamp;
        invalidate();
        return;
    }
    for (const QString& id : ids) {
        const auto found = m_positions.constFind(id);
        if (found == m_positions.cend())
            continue;
        RorazodovMessage& message = messages[*found];
        // Checked before the stamp, while the message still shows its old state; one that was
        // already read must not lower the count again.
        if (m_viewValid && message.isUnread() && countsUnread(message) && onDay(message))
            --m_unread;
        message.readAt = stamp;
        if (m_encodedValid)
            encodeReplaced(*found, message);
    }
    // Writing may have given the list storage of its own.
    remember(messages);
}

bool RoomMessageIndex::countsUnread(const RorazodovMessage& message) const
{
    return m_scope.memberID && message.recipientID == *m_scope.memberID;
}

bool RoomMessageIndex::onDay(const RorazodovMessage& message) const
{
    if (m_bounded) {
        // For a day from 5 March 00:00 to 6 March 00:00 the range runs from 3 March 00:00 up to,
        // but not including, 8 March 00:00. A message of 1 March is turned away here; one of 4
        // March still needs the zone conversion below.
        const qint64 sent = message.sentAt.toMSecsSinceEpoch();
        if (sent < m_nearFrom || sent >= m_nearUntil)
            return false;
    }
    return message.sentAt.toTimeZone(m_scope.zone).date() == m_scope.day;
}

void RoomMessageIndex::syncView(const QList<RorazodovMessage>& messages, const Scope& scope)
{
    // Has to come first: it clears m_viewValid when the list is another one, which the next check
    // relies on.
    syncPositions(messages);
    if (m_viewValid && m_scope == scope)
        return;
    m_scope = scope;
    const QDateTime first = scope.day.startOfDay(scope.zone);
    const QDateTime next = scope.day.addDays(1).startOfDay(scope.zone);
    // Without valid bounds onDay skips the range check and asks the zone for each message.
    m_bounded = first.isValid() && next.isValid();
    if (m_bounded) {
        m_nearFrom = first.toMSecsSinceEpoch() - zoneMarginMs;
        m_nearUntil = next.toMSecsSinceEpoch() + zoneMarginMs;
    }
    m_day.clear();
    m_unread = 0;
    m_latestSent.reset();
    m_viewValid = true;
    // Goes through the list in order with the same step that an arriving message takes, so a
    // rebuilt view equals one kept up to date.
    for (qsizetype i = 0; i < messages.size(); ++i)
        viewAppended(messages, i);
}

void RoomMessageIndex::viewAppended(const QList<RorazodovMessage>& messages, qsizetype position)
{
    const RorazodovMessage& message = messages.at(position);
    // Done before the day check because the latest sent message may be from another day. Equal
    // times let the later position win, as in MessageLedger::replacesAsLatestSent.
    if (m_scope.memberID && message.senderID == *m_scope.memberID &&
        (!m_latestSent || message.sentAt >= messages.at(*m_latestSent).sentAt))
        m_latestSent = position;
    if (!onDay(message))
        return;
    // Oldest first (the inbox's order backwards); among equal send times the earlier position first. The
    // new position is the largest yet, so it goes after every message sent at the same time: at the end,
    // when messages arrive in the order they were sent.
    const auto after =
        std::upper_bound(m_day.begin(), m_day.end(), position, [&](qsizetype, qsizetype listed) {
            return message.sentAt < messages.at(listed).sentAt;
        });
    // With listed send times 10, 20, 20, a new message sent at 20 goes to the end and one sent at
    // 15 goes between the first two.
    m_day.insert(after, position);
    if (message.isUnread() && countsUnread(message))
        ++m_unread;
}

QList<RorazodovMessage> RoomMessageIndex::dayMessages(const QList<RorazodovMessage>& messages,
                                                      const Scope& scope)
{
    syncView(messages, scope);
    QList<RorazodovMessage> day;
    day.reserve(m_day.size());
    for (auto position = m_day.crbegin(); position != m_day.crend(); ++position)
        day.append(messages.at(*position));
    return day;
}

qsizetype RoomMessageIndex::dayUnreadCount(const QList<RorazodovMessage>& messages, const Scope& scope)
{
    syncView(messages, scope);
    return m_unread;
}

std::optional<RorazodovMessage> RoomMessageIndex::latestSent(const QList<RorazodovMessage>& messages,
                                                             const Scope& scope)
{
    syncView(messages, scope);
    if (!m_latestSent)
        return std::nullopt;
    return messages.at(*m_latestSent);
}

QList<QByteArray> RoomMessageIndex::encodedMessages(const QList<RorazodovMessage>& messages)
{
    syncPositions(messages);
    if (!m_encodedValid) {
        m_runs.clear();
        m_runEnds.clear();
        m_encodedValid = true;
        for (const RorazodovMessage& message : messages)
            encodeAppended(message);
    }
    return m_runs;
}

void RoomMessageIndex::encodeAppended(const RorazodovMessage& message)
{
    // A new run starts only when the last is full, which lets encodeReplaced find a message's run
    // by division.
    if (m_runs.isEmpty() || m_runEnds.constLast().size() == encodedRunLength) {
        m_runs.append(QByteArray());
        m_runEnds.append(QList<qsizetype>());
        m_runEnds.last().reserve(encodedRunLength);
    }
    QByteArray& run = m_runs.last();
    if (!run.isEmpty())
        run.append(',');
    run.append(json::encode(message));
    // The end is noted before any following comma: texts of 5 and 7 bytes give the ends 5 and 13.
    m_runEnds.last().append(run.size());
}

void RoomMessageIndex::encodeReplaced(qsizetype position, const RorazodovMessage& message)
{
    // Position 300 is in run 1 at place 44.
    const qsizetype number = position / encodedRunLength;
    const qsizetype within = position % encodedRunLength;
    QList<qsizetype>& ends = m_runEnds[number];
    // The previous text's end is where the comma stands, so this text starts one byte later; the
    // first in a run has no comma before it.
    const qsizetype start = within == 0 ? 0 : ends.at(within - 1) + 1;
    const QByteArray text = json::encode(message);
    const qsizetype growth = text.size() - (ends.at(within) - start);
    // A run still shared with an earlier caller is copied by this write, so the caller's bytes
    // stay as they were.
    m_runs[number].replace(start, ends.at(within) - start, text);
    // Ends from this message onwards move by the difference. With ends 5 and 13, a second text
    // growing from 7 to 10 bytes moves 13 to 16 and leaves 5 alone.
    for (qsizetype i = within; i < ends.size(); ++i)
        ends[i] += growth;
}
