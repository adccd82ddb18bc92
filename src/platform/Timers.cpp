#include "platform/Timers.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

class QtScheduledCall final : public ScheduledCall
{
public:
    QtScheduledCall(std::chrono::milliseconds delay, std::chrono::milliseconds longestStep, QObject* context,
                    std::function<void()> action)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        // Delays here are seconds to minutes; a coarse timer lets the system batch wake-ups.
        m_timer->setTimerType(delay >= std::chrono::seconds(1) ? Qt::CoarseTimer : Qt::PreciseTimer);
        const TimerStep first = firstTimerStep(delay, longestStep);
        QObject::connect(m_timer, &QTimer::timeout, context,
                         [timer = m_timer.data(), longestStep, remaining = first.remaining,
                          action = std::move(action)]() mutable {
                             if (remaining > std::chrono::milliseconds::zero()) {
                                 const TimerStep next = firstTimerStep(remaining, longestStep);
                                 remaining = next.remaining;
                                 timer->start(next.interval);
                                 return;
                             }
                             action();
                         });
        m_timer->start(first.interval);
    }

    ~QtScheduledCall() override
    {
        // The timer may be the sender of the call that is destroying this handle: stop it now, delete it
        // later.
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    // Owned by the context, so a context that goes first takes the timer with it.
    QPointer<QTimer> m_timer;
};

} // namespace

TimerStep firstTimerStep(std::chrono::milliseconds delay, std::chrono::milliseconds longestStep)
{
    const std::chrono::milliseconds wait = std::max(delay, std::chrono::milliseconds::zero());
    const std::chrono::milliseconds step =
        std::clamp(longestStep, std::chrono::milliseconds(1), longestTimerStep);
    const std::chrono::milliseconds interval = std::min(wait, step);
    return TimerStep{interval, wait - interval};
}

std::unique_ptr<ScheduledCall> QtTimerFactory::schedule(std::chrono::milliseconds delay, QObject* context,
                                                        std::function<void()> action)
{
    return std::make_unique<QtScheduledCall>(delay, m_longestStep, context, std::move(action));
}

QtTimerFactory& QtTimerFactory::shared()
{
    static QtTimerFactory factory;
    return factory;
}
