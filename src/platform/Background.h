#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include "platform/HandOff.h"

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace background {

// One computation as a task of a pool: it runs `work`, keeps the result in its promise, and is deleted by the
// pool once it has run. `handOff` marks both hand-offs (the task to the pool thread, the result back).
template <typename Work, typename Result>
class Task final : public QRunnable
{
public:
    Task(Work work, std::shared_ptr<char> handOff) : m_work(std::move(work)), m_handOff(std::move(handOff)) {}

    QFuture<Result> start(QThreadPool* pool)
    {
        m_promise.start();
        QFuture<Result> future = m_promise.future();
        hand_off::handedOver(this);
        pool->start(this);
        return future;
    }

    void run() override
    {
        hand_off::takenOver(this);
        try {
            if constexpr (std::is_void_v<Result>)
                m_work();
            else
                m_promise.addResult(m_work());
        } catch (...) {
            m_promise.setException(std::current_exception());
        }
        hand_off::handedOver(m_handOff.get());
        m_promise.finish();
    }

private:
    Work m_work;
    std::shared_ptr<char> m_handOff;
    QPromise<Result> m_promise;
};

} // namespace background

// The one way a computation leaves the main thread: `work` runs as a task of Qt's pool (or of `pool`), and
// `done` receives its result on `context`'s thread, on a later turn of its event loop. Nothing is delivered once
// `context` is gone; the task itself still runs to its end, so it must own (capture by value) all it reads.
// Nobody waits for the task: its watcher belongs to `context` and goes when the answer has been delivered.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done, QThreadPool* pool = nullptr)
{
    using Result = std::invoke_result_t<Work>;
    auto handOff = std::make_shared<char>();
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handOff, done = std::move(done)]() mutable {
                         hand_off::takenOver(handOff.get());
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->future().takeResult());
                     });
    auto* task = new background::Task<Work, Result>(std::move(work), std::move(handOff));
    watcher->setFuture(task->start(pool ? pool : QThreadPool::globalInstance()));
}
