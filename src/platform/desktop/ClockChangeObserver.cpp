/*
 * Turns wake-ups of a timerfd into clockChanged(). The constructor opens the descriptor, arms it
 * and attaches a notifier; onReadable() then reads, classifies the result and arms again before it
 * emits. Any failure leads to stop(), after which m_fd is -1 and this object does not watch again.
 */
#include "platform/desktop/ClockChangeObserver.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {
constexpr long nanosecondsPerSecond = 1'000'000'000;
}

ClockTimerRead classifyClockTimerRead(ssize_t result, int error)
{
    // A successful timerfd read delivers exactly one 8-byte count of expirations.
    if (result == static_cast<ssize_t>(sizeof(std::uint64_t)))
        return ClockTimerRead::expired;
    if (result >= 0)
        return ClockTimerRead::nothing;
    switch (error) {
    case ECANCELED:
        return ClockTimerRead::clockWasSet;
    case EAGAIN:
    case EINTR:
        return ClockTimerRead::nothing;
    default:
        return ClockTimerRead::failed;
    }
}

itimerspec clockTimerArming(timespec now, std::chrono::milliseconds horizon)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(horizon);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(horizon - seconds);
    timespec alarm{};
    alarm.tv_sec = now.tv_sec + static_cast<time_t>(seconds.count());
    alarm.tv_nsec = now.tv_nsec + static_cast<long>(nanoseconds.count());
    // Both parts are below one second, so one carry is enough; the kernel rejects a larger
    // tv_nsec. With now at 10 s 600'000'000 ns and a horizon of 1500 ms, the sum 11 s
    // 1'100'000'000 ns becomes 12 s 100'000'000 ns.
    if (alarm.tv_nsec >= nanosecondsPerSecond) {
        alarm.tv_sec += 1;
        alarm.tv_nsec -= nanosecondsPerSecond;
    }
    itimerspec arming{};
    arming.it_value = alarm; // it_interval stays zero: one shot, re-armed by hand
    return arming;
}

ClockChangeObserver::ClockChangeObserver(QObject* parent) : ClockChangeObserver(Options{}, parent) {}

ClockChangeObserver::ClockChangeObserver(const Options& options, QObject* parent)
    : QObject(parent), m_options(options)
{
    // Non-blocking, so a wake-up with nothing to read returns EAGAIN instead of stalling the event
    // loop.
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    if (!arm()) {
        stop();
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockChangeObserver::onReadable);
}

ClockChangeObserver::~ClockChangeObserver()
{
    stop();
}

bool ClockChangeObserver::arm()
{
    // The alarm is absolute, so each arming starts from the clock as it reads now, after any jump.
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const itimerspec arming = clockTimerArming(now, m_options.horizon);
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &arming, nullptr) == 0;
}

void ClockChangeObserver::onReadable()
{
    std::uint64_t expirations = 0;
    const ssize_t result = read(m_fd, &expirations, sizeof expirations);
    const ClockTimerRead outcome = classifyClockTimerRead(result, result < 0 ? errno : 0);
    switch (outcome) {
    case ClockTimerRead::nothing:
        return;
    case ClockTimerRead::failed:
        stop();
        return;
    case ClockTimerRead::clockWasSet:
    case ClockTimerRead::expired:
        // A cancelled timer stays cancelled (every read fails again) until it is armed anew.
        if (!arm()) {
            stop();
            return;
        }
        ++m_rearmCount;
        break;
    }
    // Emitted last, with the timer already armed, so a further jump while the slots run is still
    // caught.
    if (outcome == ClockTimerRead::clockWasSet)
        Q_EMIT clockChanged();
}

std::optional<std::chrono::nanoseconds> ClockChangeObserver::timeUntilAlarm() const
{
    itimerspec current{};
    if (m_fd < 0 || timerfd_gettime(m_fd, &current) != 0)
        return std::nullopt;
    // The kernel reports the time left, not the absolute alarm; zero in both fields means
    // disarmed.
    if (current.it_value.tv_sec == 0 && current.it_value.tv_nsec == 0)
        return std::nullopt;
    return std::chrono::seconds(current.it_value.tv_sec) + std::chrono::nanoseconds(current.it_value.tv_nsec);
}

void ClockChangeObserver::stop()
{
    // The notifier goes quiet before its descriptor is closed. Resetting both members lets the
    // destructor call this again without effect.
    if (m_notifier) {
        // Possibly called from the notifier's own signal: disable it now, delete it once that has returned.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}
