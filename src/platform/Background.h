#pragma once

#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include "platform/HandOff.h"

#include <chrono>
#include <utility>

namespace background {

// One computation as a task of a pool: it runs `work`, and hands its result to `done` through `answer`. The
// pool deletes it once it has run. Its start is marked for the thread sanitizer (platform/HandOff.h), since
// Qt hands it to the pool thread under locks the sanitizer cannot see.
template <typename Work, typename Done> class Task final : public QRunnable
{
public:
    Task(Work work, Done done, HandOff answer)
        : m_work(std::move(work)), m_done(std::move(done)), m_answer(std::move(answer))
    {}

    void start(QThreadPool* pool)
    {
        hand_off::handedOver(this);
        pool->start(this);
    }

    void run() override
    {
        hand_off::takenOver(this);
        m_answer.answerWith(m_work, std::move(m_done));
    }

private:
    Work m_work;
    Done m_done;
    HandOff m_answer;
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
// `done` receives its result on `context`'s thread, on a later turn of its event loop, through the hand-off
// every worker answers by (platform/HandOff.h). Nothing is delivered once `context` is gone; the task itself
// still runs to its end, so it must own (capture by value) all it reads. Nobody waits for the task.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done, QThreadPool* pool = nullptr)
{
    auto* task = new background::Task<Work, Done>(std::move(work), std::move(done), HandOff(context));
    task->start(pool ? pool : QThreadPool::globalInstance());
}
