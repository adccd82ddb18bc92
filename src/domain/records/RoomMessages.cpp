#include "RoomMessages.h"

#include <algorithm>

namespace {

// Wider than the largest jump any zone's offset has made: a message sent further than this outside a day's
// first and last instants is on another day, whatever the zone says.
constexpr qint64 zoneMarginMs = qint64(2) * 24 * 60 * 60 * 1000;

} // namespace

RoomMessages::Scope RoomMessages::scopeOf(const QDateTime& reference, const QTimeZone& zone,
                                          std::optional<QString> memberID)
{
    return {reference.toTimeZone(zone).date(), zone, std::move(memberID)};
}

RoomMessages::RoomMessages(QList<RorazodovMessage> messages) : m_list(std::move(messages)) {}

void RoomMessages::forgetDerived()
{
    m_positionsValid = false;
    m_positions.clear();
    m_viewValid = false;
    m_day.clear();
    m_dayList.clear();
    m_dayListValid = false;
    m_encodedValid = false;
    m_encoded.clear();
}

void RoomMessages::syncPositions() const
{
    if (m_positionsValid)
        return;
    m_positions.clear();
    m_positions.reserve(m_list.size());
    m_repeatedIDs = false;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        // The first position of an id is the one the ledger finds.
        if (m_positions.contains(m_list.at(i).id))
            m_repeatedIDs = true;
        else
            m_positions.insert(m_list.at(i).id, i);
    }
    m_positionsValid = true;
}

const RorazodovMessage* RoomMessages::find(const QString& id) const
{
    syncPositions();
    const auto found = m_positions.constFind(id);
    return found == m_positions.cend() ? nullptr : &m_list.at(*found);
}

MessageLedger::IngestResult RoomMessages::ingest(const RorazodovMessage& incoming)
{
    syncPositions();
    const auto found = m_positions.constFind(incoming.id);
    const std::optional<qsizetype> position =
        found == m_positions.cend() ? std::nullopt : std::optional<qsizetype>(*found);
    const bool wasUnread = position && m_list.at(*position).isUnread();
    const MessageLedger::IngestResult result = MessageLedger::ingestAt(incoming, m_list, position);
    switch (result) {
    case MessageLedger::IngestResult::appended:
        appended(true);
        break;
    case MessageLedger::IngestResult::replaced:
        // Only the read time can have changed.
        readTimeChanged(*position, wasUnread);
        break;
    case MessageLedger::IngestResult::unchanged:
    case MessageLedger::IngestResult::conflict:
        break;
    }
    return result;
}

void RoomMessages::markRead(const QSet<QString>& ids, const QDateTime& stamp)
{
    syncPositions();
    if (m_repeatedIDs) {
        changeEach([&](RorazodovMessage& message) {
            if (ids.contains(message.id))
                message.readAt = stamp;
        });
        return;
    }
    for (const QString& id : ids) {
        const auto found = m_positions.constFind(id);
        if (found == m_positions.cend())
            continue;
        RorazodovMessage& message = m_list[*found];
        const bool wasUnread = message.isUnread();
        message.readAt = stamp;
        readTimeChanged(*found, wasUnread);
    }
}

void RoomMessages::append(const RorazodovMessage& message)
{
    const bool firstOfItsID = !m_positionsValid || !m_positions.contains(message.id);
    m_list.append(message);
    appended(firstOfItsID);
}

void RoomMessages::changeEach(const std::function<void(RorazodovMessage&)>& change)
{
    for (RorazodovMessage& message : m_list)
        change(message);
    forgetDerived();
}

void RoomMessages::appended(bool firstOfItsID) const
{
    const qsizetype position = m_list.size() - 1;
    if (m_positionsValid) {
        if (firstOfItsID)
            m_positions.insert(m_list.at(position).id, position);
        else
            m_repeatedIDs = true;
    }
    if (m_viewValid)
        viewAppended(position);
    if (m_encodedValid)
        m_encoded.append(m_list.at(position));
}

void RoomMessages::readTimeChanged(qsizetype position, bool wasUnread) const
{
    const RorazodovMessage& message = m_list.at(position);
    if (m_viewValid && onDay(message)) {
        if (wasUnread != message.isUnread() && countsUnread(message))
            m_unread += wasUnread ? -1 : 1;
        // Made again when next asked for.
        m_dayListValid = false;
        m_dayList.clear();
    }
    if (m_encodedValid)
        m_encoded.replace(position, message);
}

bool RoomMessages::countsUnread(const RorazodovMessage& message) const
{
    return m_scope.memberID && message.recipientID == *m_scope.memberID;
}

bool RoomMessages::onDay(const RorazodovMessage& message) const
{
    if (m_bounded) {
        const qint64 sent = message.sentAt.toMSecsSinceEpoch();
        if (sent < m_nearFrom || sent >= m_nearUntil)
            return false;
    }
    return message.sentAt.toTimeZone(m_scope.zone).date() == m_scope.day;
}

void RoomMessages::syncView(const Scope& scope) const
{
    if (m_viewValid && m_scope == scope)
        return;
    m_scope = scope;
    const QDateTime first = scope.day.startOfDay(scope.zone);
    const QDateTime next = scope.day.addDays(1).startOfDay(scope.zone);
    m_bounded = first.isValid() && next.isValid();
    if (m_bounded) {
        m_nearFrom = first.toMSecsSinceEpoch() - zoneMarginMs;
        m_nearUntil = next.toMSecsSinceEpoch() + zoneMarginMs;
    }
    m_day.clear();
    m_dayList.clear();
    m_dayListValid = false;
    m_unread = 0;
    m_latestSent.reset();
    m_viewValid = true;
    for (qsizetype i = 0; i < m_list.size(); ++i)
        viewAppended(i);
}

void RoomMessages::viewAppended(qsizetype position) const
{
    const RorazodovMessage& message = m_list.at(position);
    if (m_scope.memberID && message.senderID == *m_scope.memberID &&
        (!m_latestSent || MessageLedger::replacesAsLatestSent(message, m_list.at(*m_latestSent))))
        m_latestSent = position;
    if (!onDay(message))
        return;
    // Oldest first (the inbox's order backwards); among equal send times the earlier position first. The
    // new position is the largest yet, so it goes after every message sent at the same time: at the end,
    // when messages arrive in the order they were sent.
    const auto after =
        std::upper_bound(m_day.begin(), m_day.end(), position, [&](qsizetype, qsizetype listed) {
            return message.sentAt < m_list.at(listed).sentAt;
        });
    // The newest goes first in the list given out; one that lands anywhere else has it made again.
    if (m_dayListValid) {
        if (after == m_day.end())
            m_dayList.prepend(message);
        else
            m_dayList.clear();
        m_dayListValid = after == m_day.end();
    }
    m_day.insert(after, position);
    if (message.isUnread() && countsUnread(message))
        ++m_unread;
}

QList<RorazodovMessage> RoomMessages::dayMessages(const Scope& scope) const
{
    syncView(scope);
    if (!m_dayListValid) {
        m_dayList.clear();
        m_dayList.reserve(m_day.size());
        for (auto position = m_day.crbegin(); position != m_day.crend(); ++position)
            m_dayList.append(m_list.at(*position));
        m_dayListValid = true;
    }
    return m_dayList;
}

qsizetype RoomMessages::dayUnreadCount(const Scope& scope) const
{
    syncView(scope);
    return m_unread;
}

std::optional<RorazodovMessage> RoomMessages::latestSent(const Scope& scope) const
{
    syncView(scope);
    if (!m_latestSent)
        return std::nullopt;
    return m_list.at(*m_latestSent);
}

void RoomMessages::syncEncoding() const
{
    if (m_encodedValid)
        return;
    m_encoded.clear();
    for (const RorazodovMessage& message : m_list)
        m_encoded.append(message);
    m_encodedValid = true;
}

const QList<QByteArray>& RoomMessages::encodedRuns() const
{
    syncEncoding();
    return m_encoded.runs();
}

void RoomMessages::prepare(const Scope& scope) const
{
    syncPositions();
    syncView(scope);
    syncEncoding();
}
