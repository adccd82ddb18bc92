#include "platform/Timers.h"

#include <QPointer>
#include <QTimer>

namespace {

class QtScheduledCall final : public ScheduledCall
{
public:
    QtScheduledCall(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)
        : m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        // Delays here are seconds to minutes; a coarse timer lets the system batch wake-ups.
        m_timer->setTimerType(delay >= std::chrono::seconds(1) ? Qt::CoarseTimer : Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, context, std::move(action));
        m_timer->start(delay);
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

std::unique_ptr<ScheduledCall> QtTimerFactory::schedule(std::chrono::milliseconds delay, QObject* context,
                                                        std::function<void()> action)
{
    return std::make_unique<QtScheduledCall>(delay, context, std::move(action));
}

QtTimerFactory& QtTimerFactory::shared()
{
    static QtTimerFactory factory;
    return factory;
}
