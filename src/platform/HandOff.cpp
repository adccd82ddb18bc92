#include "HandOff.h"

#include <QPointer>
#include <QThread>

#include <deque>
#include <mutex>

// What the posting threads and `context`'s side share: the answers that wait, and whether that side is there.
class HandOff::Shared
{
public:
    std::mutex mutex;
    // Guarded by `mutex`.
    std::deque<std::unique_ptr<Posted>> waiting;
    Relay* relay = nullptr;
    bool wakeUpPending = false;
    // Every copy of the hand-off has gone: nothing more comes.
    bool closed = false;

    void post(std::unique_ptr<Posted> answer);
    void close();

private:
    // Under `mutex`.
    void wakeUp();
};

// `context`'s side: a child of it, woken by its own queued signal.
class HandOff::Relay : public QObject
{
    Q_OBJECT

public:
    Relay(QObject* context, std::shared_ptr<Shared> shared) : QObject(context), m_shared(std::move(shared))
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->relay = this;
        }
        connect(this, &Relay::wakeUpPosted, this, &Relay::deliver, Qt::QueuedConnection);
    }

    ~Relay() override
    {
        std::deque<std::unique_ptr<Posted>> dropped;
        const std::lock_guard lock(m_shared->mutex);
        m_shared->relay = nullptr;
        dropped.swap(m_shared->waiting);
    }

Q_SIGNALS:
    // Emitted by a posting thread, under the shared lock, while this object is there.
    void wakeUpPosted(QPrivateSignal);

private:
    friend class Shared;

    void deliver()
    {
        // An answer may destroy `context`, and this object with it: from here on only locals are used.
        const std::shared_ptr<Shared> shared = m_shared;
        const QPointer<Relay> alive(this);
        std::deque<std::unique_ptr<Posted>> batch;
        bool closed = false;
        {
            const std::lock_guard lock(shared->mutex);
            batch.swap(shared->waiting);
            shared->wakeUpPending = false;
            closed = shared->closed;
        }
        for (std::unique_ptr<Posted>& answer : batch) {
            if (!alive)
                return;
            answer->run();
            answer.reset();
        }
        if (alive && closed)
            deleteLater();
    }

    void emitWakeUp() { Q_EMIT wakeUpPosted(QPrivateSignal()); }

    const std::shared_ptr<Shared> m_shared;
};

void HandOff::Shared::post(std::unique_ptr<Posted> answer)
{
    // Dropped after the lock is let go, on this thread.
    std::unique_ptr<Posted> dropped;
    const std::lock_guard lock(mutex);
    if (!relay || closed) {
        dropped = std::move(answer);
        return;
    }
    waiting.push_back(std::move(answer));
    wakeUp();
}

void HandOff::Shared::close()
{
    const std::lock_guard lock(mutex);
    closed = true;
    if (relay)
        wakeUp();
}

void HandOff::Shared::wakeUp()
{
    if (!std::exchange(wakeUpPending, true))
        relay->emitWakeUp();
}

// Shared by the copies of one hand-off: the last to go closes it.
struct HandOff::Line
{
    std::shared_ptr<Shared> shared;
    ~Line() { shared->close(); }
};

HandOff::HandOff(QObject* context) : m_line(new Line{std::make_shared<Shared>()})
{
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    new Relay(context, m_line->shared);
}

void HandOff::postPosted(std::unique_ptr<Posted> answer) const
{
    m_line->shared->post(std::move(answer));
}

#include "HandOff.moc"
