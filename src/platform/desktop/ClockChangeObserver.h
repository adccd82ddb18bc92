#pragma once

#include <QObject>

#include <chrono>
#include <optional>

#include <sys/types.h>
#include <time.h>

class QSocketNotifier;

// What one read of the clock timer means.
enum class ClockTimerRead {
    clockWasSet, // the wall clock was set (or the machine resumed): tell everyone, then arm again
    expired,     // the alarm itself went off: arm again, nothing happened to the clock
    nothing,     // nothing to read (spurious wake-up or interrupted read)
    failed,      // the timer is unusable: stop watching
};

// Classifies the result of read() on the timer descriptor (`error` is errno when `result` is -1).
ClockTimerRead classifyClockTimerRead(ssize_t result, int error);

// The one-shot absolute alarm `horizon` after `now`. Only an absolute alarm can be cancelled by a clock
// change.
itimerspec clockTimerArming(timespec now, std::chrono::milliseconds horizon);

// Notices when the wall clock is set (by the user, by NTP stepping it, or on resume from sleep) without
// polling: a timerfd on CLOCK_REALTIME armed with TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET fails its read
// with ECANCELED when the clock jumps. The alarm itself is far away and only re-arms the timer when reached.
//
// Setting the clock needs privileges and disturbs the whole machine, so tests exercise everything else: the
// classification of reads, the arming arithmetic, and the real descriptor expiring and re-arming.
class ClockChangeObserver : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // How far ahead the alarm is set; it is re-armed whenever it goes off.
        std::chrono::milliseconds horizon = std::chrono::hours(24);
    };

    explicit ClockChangeObserver(QObject* parent = nullptr);
    ClockChangeObserver(const Options& options, QObject* parent);
    ~ClockChangeObserver() override;

    bool isObserving() const { return m_fd >= 0; }
    // How many times the alarm has been armed again after going off or being cancelled.
    int rearmCount() const { return m_rearmCount; }
    // The time left until the armed alarm, read back from the kernel; none when not armed.
    std::optional<std::chrono::nanoseconds> timeUntilAlarm() const;

Q_SIGNALS:
    void clockChanged();

private:
    void onReadable();
    bool arm();
    void stop();

    Options m_options;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr; // child of this
    int m_rearmCount = 0;
};
