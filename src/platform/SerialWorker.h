#pragma once

#include <QObject>
#include <QString>

#include "platform/HandOff.h"

#include <chrono>
#include <functional>
#include <memory>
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
    // event loop, through the hand-off every worker answers by (platform/HandOff.h): answers come in the
    // order their jobs ran. Nothing is delivered once `context` is gone, or when the worker went before
    // running it (then what waited for the answer on `context`'s side goes too).
    template <typename Work, typename Done> void run(QObject* context, Work work, Done done)
    {
        post([answer = HandOff(context), work = std::move(work), done = std::move(done)]() mutable {
            answer.answerWith(work, std::move(done));
        });
    }

    // Waits until every job posted so far has run, at most `timeout`; whether they have. For quit: the main
    // thread never waits on a worker while the application runs.
    bool waitUntilDone(std::chrono::milliseconds timeout);

    // Whether a thread runs now (or is about to end after its idle moment).
    bool hasThread() const;

    class Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
