/*
 * Runs the idle loop as a chain of single scheduled calls: scheduleNextBeat waits, perform starts
 * a beat, the steps of a beat reschedule themselves, and endBeat returns to rest and begins the
 * next wait. The outstanding call is kept in m_pending, so cancelling it stops the chain wherever
 * it stands. restart chooses between the loop and a still state, and setState publishes changes
 * through stateChanged for the owner to draw.
 */
#include "screens/play/ZuvballAttractRunner.h"

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 nanosecondsPerMillisecond = 1'000'000;

ZuvballAttractState resting(bool steadyGlow = false)
{
    ZuvballAttractState state;
    state.steadyGlow = steadyGlow;
    return state;
}

} // namespace

ZuvballAttractRunner::ZuvballAttractRunner(ZuvballScheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
    pickBall = [] { return int(QRandomGenerator::global()->bounded(hoppableBalls)); };
}

QString ZuvballAttractRunner::taskKey(bool hostActive, bool reduceMotion, qint64 capsules)
{
    const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return text(hostActive) + QLatin1Char('-') + text(reduceMotion) + QLatin1Char('-') + text(capsules > 0);
}

void ZuvballAttractRunner::configure(bool hostActive, bool reduceMotion, qint64 capsules)
{
    // Stored before the key is compared: going from 5 capsules to 4 leaves the key alone, but the
    // next schedule step still has to see 4. The first call gets past the comparison because m_key
    // starts empty.
    m_hostActive = hostActive;
    m_reduceMotion = reduceMotion;
    m_capsules = capsules;
    const QString key = taskKey(hostActive, reduceMotion, capsules);
    if (key == m_key)
        return;
    m_key = key;
    restart();
}

void ZuvballAttractRunner::restart()
{
    m_pending.cancel();
    // This exit and the next leave nothing scheduled, so the loop starts again only through a
    // configure that changes the key.
    if (!m_hostActive) {
        setState({});
        return;
    }
    if (m_reduceMotion) {
        setState(resting(m_capsules > 0));
        return;
    }
    // A beat cut short by the restart clears what it set, as its own last step would.
    setState({});
    scheduleNextBeat();
}

void ZuvballAttractRunner::scheduleNextBeat()
{
    // The schedule takes an int, so a larger count is capped instead of wrapping, and a negative
    // one counts as 0.
    const qint64 capsules = std::clamp<qint64>(m_capsules, 0, std::numeric_limits<int>::max());
    const ZuvballAttractScheduler::Step step = m_schedule.step(int(capsules));
    // The division drops the fraction of a millisecond. The beat is fixed before the wait, but
    // whether to skip it is decided when the wait ends.
    m_pending = m_scheduler.schedule(this, step.waitNanoseconds / nanosecondsPerMillisecond, [this, step] {
        const bool skip = (isLive && isLive()) || (isLowPower && isLowPower());
        if (skip)
            scheduleNextBeat();
        else
            perform(step.beat);
    });
}

bool ZuvballAttractRunner::interrupted() const
{
    return isLive && isLive();
}

void ZuvballAttractRunner::perform(ZuvballAttractScheduler::Beat beat)
{
    switch (beat) {
    case ZuvballAttractScheduler::Beat::chase:
        chaseStep(0);
        return;
    case ZuvballAttractScheduler::Beat::glint: {
        ZuvballAttractState next = m_state;
        next.glintProgress = 0;
        setState(next);
        m_pending = m_scheduler.schedule(this, glintHoldMs, [this] { endBeat(); });
        return;
    }
    case ZuvballAttractScheduler::Beat::wiggle:
        wiggleStep(0);
        return;
    case ZuvballAttractScheduler::Beat::hop: {
        ZuvballAttractState next = m_state;
        // A replaced pickBall may return any number and an unset one counts as 0; the clamp keeps
        // the index within 0 to 15.
        next.hoppingBall = std::clamp(pickBall ? pickBall() : 0, 0, hoppableBalls - 1);
        setState(next);
        m_pending = m_scheduler.schedule(this, hopHoldMs, [this] { endBeat(); });
        return;
    }
    }
}

void ZuvballAttractRunner::chaseStep(int step)
{
    // Steps 0 to 15 last 80 ms each, 1280 ms in all, and step 16 ends the beat. The live check is
    // repeated at each step.
    if (step >= chaseSteps || interrupted()) {
        endBeat();
        return;
    }
    ZuvballAttractState next = m_state;
    next.chaseStep = step;
    setState(next);
    m_pending = m_scheduler.schedule(this, chaseStepMs, [this, step] { chaseStep(step + 1); });
}

void ZuvballAttractRunner::wiggleStep(size_t index)
{
    if (index >= wiggleSteps.size() || interrupted()) {
        endBeat();
        return;
    }
    ZuvballAttractState next = m_state;
    next.crankWiggle = wiggleSteps[index].angle;
    // The flag makes this change spring. The four steps hold for 160 + 160 + 140 + 200 = 660 ms,
    // and endBeat then sets rest without the flag.
    setState(next, true);
    m_pending =
        m_scheduler.schedule(this, wiggleSteps[index].holdMs, [this, index] { wiggleStep(index + 1); });
}

void ZuvballAttractRunner::machineWentLive()
{
    // A glint or a hop is left to finish its own hold.
    if (!m_state.chaseStep && m_state.crankWiggle == 0)
        return;
    // endBeat schedules another wait, so without this check a stopped loop would start up here.
    if (!m_pending.isPending())
        return;
    m_pending.cancel();
    endBeat();
}

void ZuvballAttractRunner::endBeat()
{
    // Every beat ends at rest, whatever cut it short.
    setState(resting(m_state.steadyGlow));
    scheduleNextBeat();
}

void ZuvballAttractRunner::setState(const ZuvballAttractState& state, bool wiggleAnimated)
{
    // Set before the signal, because a listener reads isWiggleAnimated while it handles
    // stateChanged.
    m_wiggleAnimated = wiggleAnimated;
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}
