#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

// The one seam for delays: code that waits (back-off, heartbeats, time-outs) asks a TimerFactory instead of
// making QTimers itself, so tests can hand in a manual clock and run minutes of waiting in a few
// milliseconds.

// One pending delayed call. Destroying the handle cancels the call; it is safe to do so from inside the call.
class ScheduledCall
{
public:
    virtual ~ScheduledCall() = default;
};

// QTimer counts its interval in an int of milliseconds, about 24.8 days: a longer delay runs as a chain of
// steps no longer than that, and a negative one as no delay at all.
struct TimerStep
{
    std::chrono::milliseconds interval{0};
    // What is left to wait once this step has run.
    std::chrono::milliseconds remaining{0};

    bool operator==(const TimerStep&) const = default;
};

inline constexpr std::chrono::milliseconds longestTimerStep{std::numeric_limits<int>::max()};

TimerStep firstTimerStep(std::chrono::milliseconds delay,
                         std::chrono::milliseconds longestStep = longestTimerStep);

class TimerFactory
{
public:
    virtual ~TimerFactory() = default;

    // Runs `action` once, `delay` from now, on `context`'s thread, unless the handle is destroyed first or
    // `context` is gone by then.
    [[nodiscard]] virtual std::unique_ptr<ScheduledCall>
    schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;
};

// Real time, on QTimer.
class QtTimerFactory final : public TimerFactory
{
public:
    // `longestStep` is only ever shortened by tests of the chaining.
    explicit QtTimerFactory(std::chrono::milliseconds longestStep = longestTimerStep)
        : m_longestStep(longestStep)
    {}

    std::unique_ptr<ScheduledCall> schedule(std::chrono::milliseconds delay, QObject* context,
                                            std::function<void()> action) override;

    // The process's shared instance, for owners that were given no factory.
    static QtTimerFactory& shared();

private:
    std::chrono::milliseconds m_longestStep;
};
