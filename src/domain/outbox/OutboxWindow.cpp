/*
 * Keeps the in-flight actions in one short list and chooses what may join them. Choosing does not
 * record anything: the caller has to `add` the returned action before asking again, or the same
 * one comes back.
 */
#include "OutboxWindow.h"

#include <algorithm>

bool OutboxWindow::contains(const QString& id) const
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&id](const Entry& entry) { return entry.id == id; });
}

QSet<QString> OutboxWindow::inFlightIDSet() const
{
    QSet<QString> ids;
    ids.reserve(entries.size());
    for (const Entry& entry : entries)
        ids.insert(entry.id);
    return ids;
}

std::optional<BackendAction> OutboxWindow::nextDispatchable(const QList<BackendAction>& pending) const
{
    if (entries.size() >= maxInFlight)
        return std::nullopt;
    // Only the oldest waiting action is ever considered. If it is a `send` that must wait, later
    // actions are not tried in its place, which is what keeps the order.
    const auto candidate = std::find_if(pending.cbegin(), pending.cend(),
                                        [this](const BackendAction& action) { return !contains(action.id); });
    if (candidate == pending.cend())
        return std::nullopt;
    const bool sendInFlight = std::any_of(entries.cbegin(), entries.cend(), [](const Entry& entry) {
        return entry.type == BackendActionType::send;
    });
    if (candidate->type == BackendActionType::send && sendInFlight)
        return std::nullopt;
    return *candidate;
}

void OutboxWindow::add(const BackendAction& action)
{
    // Keeps ids unique, which `remove` relies on because it erases a single entry.
    if (!contains(action.id))
        entries.append({action.id, action.type});
}

void OutboxWindow::remove(const QString& id)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&id](const Entry& entry) { return entry.id == id; });
    if (found != entries.end())
        entries.erase(found);
}
