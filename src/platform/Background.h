#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

// The one way a computation leaves the main thread: `work` runs as a task of Qt's pool (or of `pool`), and
// `done` receives its result on `context`'s thread, on a later turn of its event loop. Nothing is delivered once
// `context` is gone; the task itself still runs to its end, so it must own (capture by value) all it reads.
// Nobody waits for the task: its watcher belongs to `context` and goes when the answer has been delivered.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done, QThreadPool* pool = nullptr)
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->future().takeResult());
                     });
    watcher->setFuture(QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), std::move(work)));
}
