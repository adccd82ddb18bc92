/*
 * Arms steps behind cancellable handles, to run on Qt's event loop or on a clock moved by hand.
 * `schedule` wraps the step in a check of a state shared with the returned handle, then passes the
 * wrapper to `enqueue`, which puts it into a timer or a list. Cancelling leaves that queue alone:
 * the wrapper still comes due, finds the flag and returns.
 */
#include "domain/machine/ZuvballScheduler.h"

#include <QTimer>

#include <algorithm>

void ZuvballTask::cancel()
{
    if (m_state)
        m_state->cancelled = true;
}

bool ZuvballTask::isPending() const
{
    return m_state && !m_state->cancelled && !m_state->ran;
}

bool ZuvballTask::isCancelled() const
{
    return m_state && m_state->cancelled;
}

ZuvballTask ZuvballScheduler::schedule(QObject* context, qint64 delayMs, std::function<void()> step)
{
    auto state = std::make_shared<ZuvballTask::State>();
    enqueue(context, std::max<qint64>(delayMs, 0), [state, step = std::move(step)] {
        if (state->cancelled)
            return;
        // Set before the step runs, so the step sees its own handle as no longer pending and may
        // arm a new one in its place.
        state->ran = true;
        step();
    });
    return ZuvballTask(state);
}

ZuvballEventLoopScheduler::ZuvballEventLoopScheduler()
{
    m_clock.start();
}

qint64 ZuvballEventLoopScheduler::nowMs() const
{
    return m_clock.elapsed();
}

ZuvballEventLoopScheduler& ZuvballEventLoopScheduler::shared()
{
    static ZuvballEventLoopScheduler scheduler;
    return scheduler;
}

void ZuvballEventLoopScheduler::enqueue(QObject* context, qint64 delayMs, std::function<void()> run)
{
    // Precise timers: the second clack follows the first by 110 ms, a coarse timer could move it by 5 %.
    QTimer::singleShot(std::chrono::milliseconds(delayMs), Qt::PreciseTimer, context, std::move(run));
}

void ZuvballManualScheduler::advanceTo(qint64 targetMs)
{
    for (;;) {
        const auto next =
            std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
                return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.sequence < b.sequence;
            });
        if (next == m_entries.end() || next->dueMs > targetMs)
            break;
        Entry entry = std::move(*next);
        // Removed before it runs: the step may arm others, and a growing vector would invalidate
        // `next`.
        m_entries.erase(next);
        m_nowMs = std::max(m_nowMs, entry.dueMs);
        if (entry.context)
            entry.run();
    }
    m_nowMs = std::max(m_nowMs, targetMs);
}

void ZuvballManualScheduler::enqueue(QObject* context, qint64 delayMs, std::function<void()> run)
{
    m_entries.push_back({m_nowMs + delayMs, m_nextSequence++, QPointer<QObject>(context), std::move(run)});
}
