#pragma once

#include <QDateTime>
#include <QTimeZone>

// Where the model reads the time of day and the local time zone. Its waits come from a TimerFactory; tests
// hand in a clock and timers that move only when told, so a 2.2 s toast or a wait for midnight passes without
// sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current instant, in UTC.
    virtual QDateTime now() const = 0;
    // The zone whose calendar days the inbox shows; it follows the system's time-zone changes.
    virtual QTimeZone timeZone() const = 0;
};

// The system's clock and time zone.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }

    static SystemClock& shared();
};
