#pragma once

#include "platform/Timers.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// A TimerFactory on a clock that only moves when a test says so: advance(45s) runs every call that falls due,
// in due order, in no real time at all.
class ManualTimers final : public TimerFactory
{
public:
    using Duration = std::chrono::milliseconds;

    std::unique_ptr<ScheduledCall> schedule(Duration delay, QObject* context,
                                            std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>(
            Entry{m_now + delay, delay, m_nextSequence++, context, std::move(action)});
        m_entries.push_back(entry);
        m_requested.push_back(delay);
        return std::make_unique<Handle>(entry);
    }

    // Moves the clock on by `step`; every call due by then runs at its own time, including calls scheduled by
    // calls that ran.
    void advance(Duration step)
    {
        const Duration target = m_now + step;
        while (auto entry = nextDue(target)) {
            m_now = std::max(m_now, entry->due);
            entry->pending = false;
            prune();
            if (entry->context)
                entry->action();
        }
        m_now = target;
        prune();
    }

    Duration now() const { return m_now; }

    // What is still pending, soonest first: how long from now until each call runs.
    std::vector<Duration> pendingDelays() const
    {
        std::vector<Duration> delays;
        for (const auto& entry : m_entries)
            if (entry->pending && entry->context)
                delays.push_back(entry->due - m_now);
        std::sort(delays.begin(), delays.end());
        return delays;
    }

    // The delays the calls were asked with, in the order they were scheduled (cancelled ones included).
    const std::vector<Duration>& requestedDelays() const { return m_requested; }

private:
    struct Entry
    {
        Duration due;
        Duration delay;
        quint64 sequence = 0;
        QPointer<QObject> context;
        std::function<void()> action;
        bool pending = true;
    };

    class Handle final : public ScheduledCall
    {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Handle() override
        {
            if (auto entry = m_entry.lock())
                entry->pending = false;
        }

    private:
        std::weak_ptr<Entry> m_entry;
    };

    std::shared_ptr<Entry> nextDue(Duration target) const
    {
        std::shared_ptr<Entry> best;
        for (const auto& entry : m_entries) {
            if (!entry->pending || entry->due > target)
                continue;
            if (!best || entry->due < best->due ||
                (entry->due == best->due && entry->sequence < best->sequence))
                best = entry;
        }
        return best;
    }

    void prune()
    {
        std::erase_if(m_entries, [](const auto& entry) { return !entry->pending; });
    }

    std::vector<std::shared_ptr<Entry>> m_entries;
    std::vector<Duration> m_requested;
    Duration m_now{0};
    quint64 m_nextSequence = 0;
};
