#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// Time and deferred work for the sticker machine. The machine model, the haptic driver and the audio console
// read "now" and arm their delayed steps (idle pause, second clack, expiry poke, accessible turn) through
// this seam, so the event loop drives them in the application and a manual clock drives them in tests.

// A handle on one pending step. Cancelling it keeps the step from running; a copy shares the same step.
class ZuvballTask
{
public:
    ZuvballTask() = default;

    void cancel();
    // Armed and not yet run nor cancelled.
    bool isPending() const;
    bool isCancelled() const;

private:
    friend class ZuvballScheduler;
    struct State
    {
        bool cancelled = false;
        bool ran = false;
    };
    explicit ZuvballTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

class ZuvballScheduler
{
public:
    virtual ~ZuvballScheduler() = default;

    // Monotonic milliseconds on this scheduler's own time line.
    virtual qint64 nowMs() const = 0;
    double nowSeconds() const { return static_cast<double>(nowMs()) / 1000.0; }

    // Runs `step` `delayMs` from now on the event loop's thread, unless cancelled or `context` is gone.
    ZuvballTask schedule(QObject* context, qint64 delayMs, std::function<void()> step);
    // Runs `step` on a later turn of the event loop, after the work of the current one.
    ZuvballTask post(QObject* context, std::function<void()> step)
    {
        return schedule(context, 0, std::move(step));
    }

protected:
    virtual void enqueue(QObject* context, qint64 delayMs, std::function<void()> run) = 0;
};

// The application's scheduler: Qt's event loop and a monotonic timer.
class ZuvballEventLoopScheduler final : public ZuvballScheduler
{
public:
    ZuvballEventLoopScheduler();

    qint64 nowMs() const override;

    // The one scheduler every machine part of this process shares, created on first use.
    static ZuvballEventLoopScheduler& shared();

protected:
    void enqueue(QObject* context, qint64 delayMs, std::function<void()> run) override;

private:
    QElapsedTimer m_clock;
};

// A clock that only moves when told: steps run in time order, each with the clock set to its due time.
class ZuvballManualScheduler final : public ZuvballScheduler
{
public:
    explicit ZuvballManualScheduler(qint64 startMs = 0) : m_nowMs(startMs) {}

    qint64 nowMs() const override { return m_nowMs; }

    // Runs every step due up to `targetMs` (including those armed meanwhile), then sets the clock there.
    void advanceTo(qint64 targetMs);
    void advanceBy(qint64 deltaMs) { advanceTo(m_nowMs + deltaMs); }
    // Runs the steps already due, such as posted ones, without moving the clock.
    void runDue() { advanceTo(m_nowMs); }
    // Steps armed and not yet run (cancelled ones included until their time comes).
    int queuedCount() const { return static_cast<int>(m_entries.size()); }

protected:
    void enqueue(QObject* context, qint64 delayMs, std::function<void()> run) override;

private:
    struct Entry
    {
        qint64 dueMs = 0;
        quint64 sequence = 0;
        QPointer<QObject> context;
        std::function<void()> run;
    };

    qint64 m_nowMs = 0;
    quint64 m_nextSequence = 0;
    std::vector<Entry> m_entries;
};
