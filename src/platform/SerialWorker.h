#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>

#include "platform/HandOff.h"

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A thread of its own for a library that blocks (a keyring's synchronous calls, file writes and their sync):
// jobs run on it one at a time, in the order they were posted. The thread carries `name`, starts when a job
// is posted and ends once it has had nothing to do for `idleEnd`; the next job starts a fresh one.
//
// Nobody joins it. Destroying the worker drops the jobs not started yet, and a job still running (a call that
// hangs) ends on its thread, which then ends too: the thread owns what it runs on. Only waitUntilDone()
// waits, for quit, and within its bound.
class SerialWorker
{
public:
    static constexpr std::chrono::milliseconds defaultIdleEnd = std::chrono::seconds(2);

    explicit SerialWorker(QString name, std::chrono::milliseconds idleEnd = defaultIdleEnd);
    ~SerialWorker();

    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Runs `job` on the thread after every job posted before it.
    void post(std::function<void()> job);

    // Runs `work` on the thread, and hands its result to `done` on `context`'s thread on a later turn of its
    // event loop; nothing is delivered once `context` is gone, or when the worker went before running it.
    template <typename Work, typename Done> void run(QObject* context, Work work, Done done)
    {
        using Result = std::invoke_result_t<Work>;
        auto promise = std::make_shared<QPromise<Result>>();
        auto handOff = std::make_shared<char>();
        // Belongs to `context`, and goes once it has delivered.
        auto* watcher = new QFutureWatcher<Result>(context);
        // The answer's connection holds the promise too, as runInBackground's does (platform/Background.h): the
        // thread that clears its results last does so after all the other did with them, in an order the thread
        // sanitizer sees.
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, handOff, promise, done = std::move(done)]() mutable {
                             hand_off::takenOver(handOff.get());
                             watcher->deleteLater();
                             // A promise dropped unkept: the worker went with the job.
                             if (watcher->future().isCanceled())
                                 return;
                             if constexpr (std::is_void_v<Result>)
                                 done();
                             else
                                 done(watcher->future().takeResult());
                         });
        watcher->setFuture(promise->future());
        promise->start();
        const std::shared_ptr<Unkept<Result>> unkept(new Unkept<Result>{promise});
        post([promise, handOff, unkept, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
            hand_off::handedOver(handOff.get());
            promise->finish();
        });
    }

    // Waits until every job posted so far has run, at most `timeout`; whether they have. For quit: the main
    // thread never waits on a worker while the application runs.
    bool waitUntilDone(std::chrono::milliseconds timeout);

    // Whether a thread runs now (or is about to end after its idle moment).
    bool hasThread() const;

    class Shared;

private:
    // Goes with the last copy of a job: a promise the job never kept (the worker went before running it) ends
    // cancelled, so its watcher hears of it.
    template <typename Result> struct Unkept
    {
        std::shared_ptr<QPromise<Result>> promise;
        ~Unkept()
        {
            if (promise->future().isFinished())
                return;
            promise->future().cancel();
            promise->finish();
        }
    };

    std::shared_ptr<Shared> m_shared;
};
