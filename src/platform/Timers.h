#pragma once

#include <QObject>

#include <chrono>
#include <functional>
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
    std::unique_ptr<ScheduledCall> schedule(std::chrono::milliseconds delay, QObject* context,
                                            std::function<void()> action) override;

    // The process's shared instance, for owners that were given no factory.
    static QtTimerFactory& shared();
};
