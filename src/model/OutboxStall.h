#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An action that was the oldest one in flight each time the connection went, drop after drop. Either the
// network keeps failing or the server chokes on that very action; the outbox cannot tell which, so it never
// gives the action up. It slows the reconnections down instead and tells the person once that the change is
// waiting. Any answer from the server ends the stall.
struct OutboxStall
{
    // Drops in a row with the same action oldest in flight from which that action counts as stalled. One drop
    // is an ordinary network hiccup.
    static constexpr int dropsToStall = 2;

    QString actionID;
    int drops = 0;
    // The person has been told that this action is waiting.
    bool told = false;

    bool operator==(const OutboxStall&) const = default;

    bool isStalled() const { return drops >= dropsToStall; }
    bool owesNotice() const { return isStalled() && !told; }

    // After a drop with `oldestInFlight` the oldest action on the wire: one more drop for the same action, or
    // a first one for another.
    static OutboxStall afterDrop(const std::optional<OutboxStall>& current, const QString& oldestInFlight);

    // Its stored form, so that a restart between drops neither forgets them nor tells the person again.
    QByteArray encoded() const;
    // Nothing for bytes that are not a stall.
    static std::optional<OutboxStall> decoded(const QByteArray& bytes);
};
