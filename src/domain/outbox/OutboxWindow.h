#pragma once

#include "domain/records/BackendMessages.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The outbox's actions that are on the wire and not yet acknowledged. It lives in memory only: after a
// restart or a dropped connection every queued action counts as unsent and goes out again.
//
// Dispatch keeps three promises: at most four actions in flight, at most one of them a `send`, and nothing
// overtakes the oldest action that is not in flight, so zuvmotions reach the partner one after another in the
// order they were fired while read marks, moods and sticker changes may travel beside them.
struct OutboxWindow
{
    static constexpr qsizetype maxInFlight = 4;

    struct Entry
    {
        QString id;
        BackendActionType type = BackendActionType::send;

        bool operator==(const Entry&) const = default;
    };

    // Oldest first; ids are unique.
    QList<Entry> entries;

    bool operator==(const OutboxWindow&) const = default;

    bool isEmpty() const { return entries.isEmpty(); }
    bool contains(const QString& id) const;
    QSet<QString> inFlightIDSet() const;

    // The next action of `pending` (the outbox, oldest first) to put on the wire, or nothing when the window
    // is full, everything is in flight, or the oldest waiting action is a `send` while another `send` is in
    // flight.
    std::optional<BackendAction> nextDispatchable(const QList<BackendAction>& pending) const;

    // Marks `action` as in flight, at the end; an action already in flight stays where it is.
    void add(const BackendAction& action);
    // Forgets the first entry with `id`, if any.
    void remove(const QString& id);
    void clear() { entries.clear(); }
};
