#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QRunnable>
#include <QThreadPool>

#include "platform/HandOff.h"

#include <chrono>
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
    Task(Work work, std::shared_ptr<QPromise<Result>> promise, std::shared_ptr<char> handOff)
        : m_work(std::move(work)), m_promise(std::move(promise)), m_handOff(std::move(handOff))
    {}

    QFuture<Result> start(QThreadPool* pool)
    {
        m_promise->start();
        QFuture<Result> future = m_promise->future();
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
                m_promise->addResult(m_work());
        } catch (...) {
            m_promise->setException(std::current_exception());
        }
        hand_off::handedOver(m_handOff.get());
        m_promise->finish();
    }

private:
    Work m_work;
    std::shared_ptr<QPromise<Result>> m_promise;
    std::shared_ptr<char> m_handOff;
};

// For the application's end, before its object goes: a task may draw or measure text, and the fonts go with
// that object. The tasks of `pool` not started yet are dropped (their answers never come) and those running
// are waited for, at most `bound`. Whether none runs any more; the pool's threads have ended then too.
inline bool finishAtQuit(std::chrono::milliseconds bound, QThreadPool* pool = QThreadPool::globalInstance())
{
    pool->clear();
    return pool->waitForDone(int(bound.count()));
}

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
    // Whoever lets go of the promise's results last clears them: the pool thread, when the task is deleted after
    // the answer was taken and its watcher had gone. Qt counts those references under its own atomics, which the
    // thread sanitizer cannot see; held here too, the promise goes with this connection, after the watcher's
    // future, and the shared pointer's count orders its end after everything either thread did with it.
    auto promise = std::make_shared<QPromise<Result>>();
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handOff, promise, done = std::move(done)]() mutable {
                         hand_off::takenOver(handOff.get());
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->future().takeResult());
                     });
    auto* task = new background::Task<Work, Result>(std::move(work), std::move(promise), std::move(handOff));
    watcher->setFuture(task->start(pool ? pool : QThreadPool::globalInstance()));
}
