#include "machine/ZuvballScheduler.h"

#include <QTimer>

#include <algorithm>

void ZuvballTask::cancel()
{
    if (state_)
        state_->cancelled = true;
}

bool ZuvballTask::isPending() const
{
    return state_ && !state_->cancelled && !state_->ran;
}

bool ZuvballTask::isCancelled() const
{
    return state_ && state_->cancelled;
}

ZuvballTask ZuvballScheduler::schedule(QObject* context, qint64 delayMs, std::function<void()> step)
{
    auto state = std::make_shared<ZuvballTask::State>();
    enqueue(context, std::max<qint64>(delayMs, 0), [state, step = std::move(step)] {
        if (state->cancelled)
            return;
        state->ran = true;
        step();
    });
    return ZuvballTask(state);
}

ZuvballEventLoopScheduler::ZuvballEventLoopScheduler()
{
    clock_.start();
}

qint64 ZuvballEventLoopScheduler::nowMs() const
{
    return clock_.elapsed();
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
            std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.sequence < b.sequence;
            });
        if (next == entries_.end() || next->dueMs > targetMs)
            break;
        Entry entry = std::move(*next);
        entries_.erase(next);
        nowMs_ = std::max(nowMs_, entry.dueMs);
        if (entry.context)
            entry.run();
    }
    nowMs_ = std::max(nowMs_, targetMs);
}

void ZuvballManualScheduler::enqueue(QObject* context, qint64 delayMs, std::function<void()> run)
{
    entries_.push_back({nowMs_ + delayMs, nextSequence_++, QPointer<QObject>(context), std::move(run)});
}
