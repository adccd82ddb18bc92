/*
 * Runs posted jobs one at a time, in posting order, on a detached thread that exists only while
 * there is work or the idle time has not run out. A post starts the thread if there is none and
 * otherwise wakes it. Destroying the worker drops the queued jobs without waiting for a running
 * one. One mutex guards the queue, the counters and both flags.
 */
#include "SerialWorker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// What the worker and its thread share: the thread holds it while it runs, so the worker can go first.
class SerialWorker::Shared
{
public:
    Shared(QString name, std::chrono::milliseconds idleEnd)
        : m_name(name.left(15).toUtf8()), m_idleEnd(idleEnd)
    {}

    void post(std::function<void()> job, const std::shared_ptr<Shared>& self)
    {
        const std::lock_guard lock(m_mutex);
        if (m_abandoned)
            return;
        m_jobs.push_back(std::move(job));
        ++m_posted;
        if (m_hasThread) {
            m_wake.notify_all();
            return;
        }
        // Set before the lock goes, so a second post cannot start a second thread.
        m_hasThread = true;
        std::thread([self] { self->run(); }).detach();
    }

    void abandon()
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_jobs.clear();
        m_wake.notify_all();
    }

    bool waitUntilDone(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // Later posts do not extend the wait: with 3 posted, it ends at 3 finished even if a
        // fourth is queued.
        const quint64 target = m_posted;
        return m_done.wait_for(lock, timeout, [&] { return m_finished + dropped() >= target; });
    }

    bool hasThread() const
    {
        const std::lock_guard lock(m_mutex);
        return m_hasThread;
    }

private:
    // Jobs that will never run count as done for anyone waiting.
    quint64 dropped() const { return m_abandoned ? m_posted - m_finished : 0; }

    void run()
    {
        pthread_setname_np(pthread_self(), m_name.constData());
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_wake.wait_for(lock, m_idleEnd, [this] { return m_abandoned || !m_jobs.empty(); }) ||
                m_jobs.empty()) {
                // Cleared under the same lock that found the queue empty, so a concurrent post is
                // either seen by this thread or starts a new one.
                m_hasThread = false;
                m_done.notify_all();
                return;
            }
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Unlocked while the job runs, so others can post meanwhile and the job may post to
            // its own worker.
            lock.unlock();
            job();
            // What the job captured goes here, off the caller's thread and outside the lock.
            job = nullptr;
            lock.lock();
            ++m_finished;
            m_done.notify_all();
        }
    }

    const QByteArray m_name;
    const std::chrono::milliseconds m_idleEnd;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    quint64 m_posted = 0;
    quint64 m_finished = 0;
    bool m_hasThread = false;
    bool m_abandoned = false;
};

SerialWorker::SerialWorker(QString name, std::chrono::milliseconds idleEnd)
    : m_shared(std::make_shared<Shared>(std::move(name), idleEnd))
{}

SerialWorker::~SerialWorker()
{
    m_shared->abandon();
}

void SerialWorker::post(std::function<void()> job)
{
    m_shared->post(std::move(job), m_shared);
}

bool SerialWorker::waitUntilDone(std::chrono::milliseconds timeout)
{
    return m_shared->waitUntilDone(timeout);
}

bool SerialWorker::hasThread() const
{
    return m_shared->hasThread();
}
