#pragma once

#include "kit/Motion.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>

// The one clock every animation of the application runs on. It ticks on one precise timer, and only while at
// least one registered animation runs for something on screen: with nothing visible to move, the timer is
// stopped.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    // Returns whether the animation is still running; false unregisters it.
    using Tick = std::function<bool(double nowSeconds)>;
    // Monotonic time in seconds.
    using TimeSource = std::function<double()>;

    static constexpr int frameIntervalMs = 16;

    explicit FrameClock(QObject* parent = nullptr);
    ~FrameClock() override;

    // The clock the widgets use; created on first use, owned by the application object.
    static FrameClock& shared();

    double now() const;

    // Registers an animation that ticks while `owner` is visible (a widget) or always (any other object, or
    // none). It is dropped when it returns false, when stop() is called, or when the owner is destroyed.
    int start(QObject* owner, Tick tick);
    void stop(int id);
    bool isRegistered(int id) const { return m_entries.count(id) != 0; }

    int registeredCount() const { return int(m_entries.size()); }
    bool isTicking() const { return m_timer.isActive(); }

    // For tests: a time source of their own, and frames only when they call advance().
    void setTimeSource(TimeSource source);
    void setManual(bool manual);
    // Runs one frame now: every visible animation ticks once.
    void advance();

Q_SIGNALS:
    void tickingChanged(bool ticking);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry
    {
        QPointer<QObject> owner;
        bool hasOwner = false;
        Tick tick;
    };

    bool isVisible(const Entry& entry) const;
    void updateTimer();

    QTimer m_timer;
    TimeSource m_timeSource;
    bool m_manual = false;
    bool m_inAdvance = false;
    int m_nextId = 1;
    std::map<int, Entry> m_entries;
};

// A number that moves to its targets on the frame clock, by spring or by timed curve, and reports each step.
// A spring keeps its velocity when it is given a new target, so an interrupted motion bends instead of
// jumping. Owned by the widget or object that draws it.
class AnimatedValue
{
public:
    explicit AnimatedValue(double value = 0, FrameClock* clock = nullptr);
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    // Called after every step with the new value (typically the owner's update()).
    void setOnChange(QObject* owner, std::function<void()> onChange);

    double value() const { return m_state.value; }
    double velocity() const { return m_state.velocity; }
    double target() const { return m_target; }
    bool isRunning() const { return m_clockId != 0; }

    void animateTo(double target, const Motion& motion);
    void setValue(double value); // jumps, stopping any motion

private:
    bool step(double now); // advances the state to `now`; false once the motion has ended
    bool tick(double now);
    void stopClock();
    void notify();

    QPointer<FrameClock> m_clock;
    QPointer<QObject> m_owner;
    bool m_hasOwner = false;
    std::function<void()> m_onChange;
    SpringState m_state;
    double m_target = 0;
    Motion m_motion;
    double m_lastTime = 0;
    double m_startTime = 0;
    double m_startValue = 0;
    int m_clockId = 0;
};
