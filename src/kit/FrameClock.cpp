/*
 * Calls registered callbacks once per timer frame and builds numbers that move over time on top of
 * that. A frame reads the time once and hands it to each tick that may run; an animated value's
 * tick steps its state, then calls its change callback. Whether the timer should run is worked out
 * again after registrations, stops, shown owners and finished frames. The owner given to
 * setOnChange is read when a motion registers, so it has to be set before animateTo.
 */
#include "kit/FrameClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <vector>

namespace {

double steadySeconds()
{
    // Started by the first call, so times count from about zero, and clocks using this source
    // share one origin.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

FrameClock::FrameClock(QObject* parent) : QObject(parent), m_timeSource(steadySeconds)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(frameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::advance);
}

FrameClock::~FrameClock() = default;

FrameClock& FrameClock::shared()
{
    // Parented to the application object so it goes away with it, before statics are torn down.
    static QPointer<FrameClock> instance;
    if (!instance)
        instance = new FrameClock(QCoreApplication::instance());
    return *instance;
}

double FrameClock::now() const
{
    return m_timeSource();
}

int FrameClock::start(QObject* owner, Tick tick)
{
    // Ids count up from 1, which leaves 0 free for AnimatedValue to mean "not registered".
    const int id = m_nextId++;
    m_entries[id] = Entry{owner, owner != nullptr, std::move(tick)};
    // A hidden owner that is shown again must wake the clock.
    if (owner && owner->isWidgetType())
        owner->installEventFilter(this);
    updateTimer();
    return id;
}

void FrameClock::stop(int id)
{
    // An unknown or already dropped id erases nothing. During a frame the timer is left alone,
    // since advance() settles it once at the end.
    m_entries.erase(id);
    if (!m_inAdvance)
        updateTimer();
}

void FrameClock::setTimeSource(TimeSource source)
{
    m_timeSource = source ? std::move(source) : TimeSource(steadySeconds);
}

void FrameClock::setManual(bool manual)
{
    m_manual = manual;
    updateTimer();
}

void FrameClock::advance()
{
    const double time = now();
    // Ticks may add or remove entries, so the frame walks a snapshot of ids. One started by a tick
    // waits for the next frame.
    std::vector<int> ids;
    ids.reserve(m_entries.size());
    for (const auto& [id, entry] : m_entries)
        ids.push_back(id);
    m_inAdvance = true;
    for (int id : ids) {
        auto found = m_entries.find(id);
        if (found == m_entries.end())
            continue; // stopped by an earlier tick of this frame
        // hasOwner tells an owner that was destroyed from one never given; both leave the pointer
        // null.
        if (found->second.hasOwner && !found->second.owner) {
            m_entries.erase(found);
            continue;
        }
        if (!isVisible(found->second))
            continue;
        // Copy: the tick may stop itself or start others, which changes the map.
        const Tick tick = found->second.tick;
        // Erased by id, because the tick may have stopped itself and left `found` dangling.
        if (!tick(time))
            m_entries.erase(id);
    }
    m_inAdvance = false;
    updateTimer();
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        updateTimer();
    return QObject::eventFilter(watched, event);
}

bool FrameClock::isVisible(const Entry& entry) const
{
    if (!entry.hasOwner)
        return true;
    const auto* widget = qobject_cast<const QWidget*>(entry.owner.data());
    return !widget || widget->isVisible();
}

void FrameClock::updateTimer()
{
    bool wanted = false;
    for (const auto& [id, entry] : m_entries) {
        // The owner is tested separately because isVisible() answers true for a destroyed one,
        // which would keep the timer running.
        if ((!entry.hasOwner || entry.owner) && isVisible(entry)) {
            wanted = true;
            break;
        }
    }
    wanted = wanted && !m_manual;
    if (wanted == m_timer.isActive())
        return;
    if (wanted)
        m_timer.start();
    else
        m_timer.stop();
    Q_EMIT tickingChanged(wanted);
}

AnimatedValue::AnimatedValue(double value, FrameClock* clock)
    : m_clock(clock ? clock : &FrameClock::shared()), m_state{value, 0}, m_target(value)
{}

AnimatedValue::~AnimatedValue()
{
    // The registered tick captures `this`, so it must not outlive the value.
    stopClock();
}

void AnimatedValue::setOnChange(QObject* owner, std::function<void()> onChange)
{
    m_owner = owner;
    m_hasOwner = owner != nullptr;
    m_onChange = std::move(onChange);
}

void AnimatedValue::animateTo(double target, const Motion& motion)
{
    if (!m_clock) {
        setValue(target);
        return;
    }
    const double now = m_clock->now();
    // Bring a running motion up to this moment first, so the new one starts where the value really is.
    if (m_clockId != 0)
        step(now);
    m_target = target;
    m_motion = motion;
    m_lastTime = now;
    m_startTime = now;
    m_startValue = m_state.value;
    // A timed curve ignores velocity, so it is zeroed; a spring carries on with the one it had.
    if (std::holds_alternative<TimedMotion>(motion))
        m_state.velocity = 0;
    if (m_clockId == 0)
        m_clockId = m_clock->start(m_owner, [this](double time) { return tick(time); });
}

void AnimatedValue::setValue(double value)
{
    stopClock();
    m_state = {value, 0};
    m_target = value;
    notify();
}

bool AnimatedValue::step(double now)
{
    bool running = true;
    if (const auto* spring = std::get_if<SpringMotion>(&m_motion)) {
        m_state = springAdvance(m_state, m_target, *spring, now - m_lastTime);
        if (springSettled(m_state, m_target)) {
            m_state = {m_target, 0};
            running = false;
        }
    } else {
        const auto& timed = std::get<TimedMotion>(m_motion);
        // Measured from the start, so late frames add no drift: 0.05 s into 0.2 s gives 0.25. A
        // zero duration gives 1 and ends on the first tick.
        const double fraction = timed.duration > 0 ? (now - m_startTime) / timed.duration : 1.0;
        m_state.value = m_startValue + (m_target - m_startValue) * timingProgress(timed.curve, fraction);
        if (fraction >= 1) {
            m_state.value = m_target;
            running = false;
        }
    }
    m_lastTime = now;
    return running;
}

bool AnimatedValue::tick(double now)
{
    const bool running = step(now);
    // Cleared before notify(), so the callback sees the motion ended and may start another; that
    // gets a new id, and the false returned here drops only the old one.
    if (!running)
        m_clockId = 0;
    notify();
    return running;
}

void AnimatedValue::stopClock()
{
    if (m_clockId != 0 && m_clock)
        m_clock->stop(m_clockId);
    m_clockId = 0;
}

void AnimatedValue::notify()
{
    if (m_onChange && (!m_hasOwner || m_owner))
        m_onChange();
}
