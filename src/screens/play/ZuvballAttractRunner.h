#pragma once

#include "domain/machine/ZuvballAttractScheduler.h"
#include "domain/machine/ZuvballScheduler.h"
#include "domain/machine/ZuvballStagePose.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

// The machine's idle attract loop: every 12 to 18 s, while nobody touches the machine and its host shows it,
// one short beat (a marquee chase, a glint over the glass, a crank wiggle or a hopping gumball) chosen by the
// seeded schedule. Beats are timed on the machine's scheduler, so a manual clock drives them in tests.
//
// The state holds targets: `glintProgress` is 0 when a glint starts (the stage eases it to 1 over
// `glintSeconds`) and `crankWiggle` is the angle the crank springs to (`isWiggleAnimated` says whether the
// last change should spring or jump).
class ZuvballAttractRunner final : public QObject
{
    Q_OBJECT

public:
    static constexpr int chaseSteps = 16;
    static constexpr qint64 chaseStepMs = 80;
    static constexpr double glintSeconds = 0.7;
    static constexpr qint64 glintHoldMs = 799;
    static constexpr qint64 hopHoldMs = 280;
    static constexpr int hoppableBalls = 16;
    struct WiggleStep
    {
        double angle;
        qint64 holdMs;
    };
    static constexpr std::array<WiggleStep, 4> wiggleSteps{{{8, 160}, {-6, 160}, {3, 140}, {0, 200}}};

    explicit ZuvballAttractRunner(ZuvballScheduler& scheduler, QObject* parent = nullptr);

    // Read at every beat: a live machine or Low Power Mode skips the beat (it still counts).
    std::function<bool()> isLive;
    std::function<bool()> isLowPower;
    // Picks the hopping ball, 0 to 15; the system's random numbers unless a test sets its own.
    std::function<int()> pickBall;

    // What the loop depends on. A change of "host active", "reduce motion" or "capsules ready" restarts the
    // loop (clearing a running beat); the count itself is read by the next step.
    void configure(bool hostActive, bool reduceMotion, qint64 capsules);
    // The machine went live: a running chase or wiggle ends now, clearing what it set.
    void machineWentLive();

    const ZuvballAttractState& state() const { return m_state; }
    bool isWiggleAnimated() const { return m_wiggleAnimated; }
    const ZuvballAttractScheduler& schedule() const { return m_schedule; }
    // Whether the loop waits for its next beat or plays one.
    bool isRunning() const { return m_pending.isPending(); }
    // "true-false-true": host active, reduce motion, capsules ready.
    static QString taskKey(bool hostActive, bool reduceMotion, qint64 capsules);

Q_SIGNALS:
    void stateChanged();

private:
    void restart();
    void scheduleNextBeat();
    void perform(ZuvballAttractScheduler::Beat beat);
    void chaseStep(int step);
    void wiggleStep(size_t index);
    void endBeat();
    void setState(const ZuvballAttractState& state, bool wiggleAnimated = false);
    bool interrupted() const;

    ZuvballScheduler& m_scheduler;
    ZuvballAttractScheduler m_schedule;
    ZuvballAttractState m_state;
    bool m_wiggleAnimated = false;
    ZuvballTask m_pending;
    QString m_key;
    bool m_hostActive = false;
    bool m_reduceMotion = false;
    qint64 m_capsules = 0;
};
