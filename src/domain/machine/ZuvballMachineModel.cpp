/*
 * Drives the crank physics from frame times and merges wind-up, dispense, empty gate and
 * celebration into one pose. Evaluating a frame steps the physics, turns its events into sounds,
 * haptics and a possible dispense, then builds the pose from the start times still set. Those
 * optional start times are the shared state: a set one marks an effect under way. Once nothing
 * moves, a posted task stores a static pose and reports quiescence, and timers finish what is
 * left. Times passed in must share the scheduler's time line, because the two are compared.
 */
#include "domain/machine/ZuvballMachineModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Merges several lambdas into one visitor. An event type without a handler fails to compile
// instead of being missed.
template <class... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};

// Frame timing.
constexpr double maxStirStep = 0.05;
constexpr double stirWrap = 1000;
constexpr double chargeLean = 34;
constexpr double degreesPerTurn = 360;

// Wind-up ticks: every 50 ms at the start of a press, every 210 ms at full charge, rising with the charge.
constexpr double windTickInterval = 0.05;
constexpr double windTickSlowdown = 0.16;
constexpr double windTickSpeed = 120;
constexpr double windTickSpeedRise = 260;

// Dispense timing, seconds after its start.
constexpr double choreographyOverrun = 0.2;
constexpr double waitingGivesUp = 6;
constexpr double waitingCleanupAfter = 6.1;
constexpr double minimumCleanupWait = 0.1;
// A celebration waits until the capsule has landed.
constexpr double celebrationNotBefore = 1.05;
constexpr double celebrationRamp = 1.5;
constexpr double celebrationEnd = 2.2;

// Empty gate: the flap wobbles, or under reduced motion tilts still.
constexpr double emptyGateLength = 0.45;
constexpr double emptyGateWobble = 16;
constexpr double reducedGateTilt = 10;
constexpr double reducedGateLength = 0.3;

// Wind left after a throw drains a little after the physics has let it expire.
constexpr qint64 expiryPokeDelayMs = 2700;
constexpr double expiryEaseOutSeconds = 0.6;

// Accessible turn.
constexpr int accessibleTicks = 5;
constexpr qint64 accessibleTickSpacingMs = 200;
constexpr double accessibleTickSpeed = 180;

qint64 millisecondsFor(double seconds)
{
    // Rounding up keeps a timer from being set shorter than the wait it stands for.
    return static_cast<qint64>(std::ceil(seconds * 1000));
}

} // namespace

ZuvballMachineModel::ZuvballMachineModel(ZuvballScheduler& scheduler, ZuvballSoundPlaying& sound,
                                         std::unique_ptr<ZuvballFeedbackDriving> feedback, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_sound(sound), m_feedback(std::move(feedback))
{
    // With this fallback in place the other methods use m_feedback without a null check.
    if (!m_feedback)
        m_feedback =
            std::make_unique<ZuvballPointerFeedback>(ZuvballNoHapticPerformer::shared(), m_scheduler);
}

ZuvballMachineModel::~ZuvballMachineModel()
{
    // These callbacks capture this, so they must not stay pending once the model is gone.
    m_expiryPoke.cancel();
    m_accessibleRun.cancel();
    m_dispenseNotice.cancel();
}

bool ZuvballMachineModel::isQuiescent() const
{
    // A dispense holding its last frame counts as still, so frames may stop while it waits and a
    // timer ends the wait instead.
    return m_physics.isAtRest() && !m_windStart && (!m_dispenseStart || m_dispenseWaiting) &&
           !m_emptyGateStart && !m_celebrationStart && !m_accessibleRunActive;
}

double ZuvballMachineModel::chargeAt(double time) const
{
    if (!m_windStart)
        return 0;
    return std::clamp((time - *m_windStart) / fullHoldSeconds, 0.0, 1.0);
}

ZuvballStagePose ZuvballMachineModel::evaluate(double time)
{
    // Physics comes first so that a dispense or empty gate it triggers already shows in this
    // frame's pose.
    handle(m_physics.step(time), time);

    // A frame time that repeats or runs backwards stirs nothing. At 360 degrees per second a 0.05
    // s frame adds 0.05 to the phase, and a longer frame adds no more.
    if (m_lastFrameTime && *m_lastFrameTime < time) {
        // Capped per frame so a stalled frame does not jump the gumballs.
        m_stirPhase += std::min(time - *m_lastFrameTime, maxStirStep) *
                       std::abs(m_physics.angularVelocity()) / degreesPerTurn;
        if (m_stirPhase > stirWrap)
            m_stirPhase -= stirWrap;
    }
    m_lastFrameTime = time;

    const double charge = chargeAt(time);
    tickWind(time);

    std::optional<ZuvballDispenseChoreography::Pose> dispense;
    const double duration = m_reduceMotion ? ZuvballDispenseChoreography::reducedDuration
                                           : ZuvballDispenseChoreography::fullDuration;
    if (m_dispenseStart) {
        const double elapsed = time - *m_dispenseStart;
        // The choreography may run 0.2 s past its nominal length, to 1.6 s in full or 0.7 s
        // reduced, before the held frame takes over.
        if (elapsed <= duration + choreographyOverrun) {
            m_dispenseWaiting = false;
            dispense = ZuvballDispenseChoreography::pose(elapsed, m_reduceMotion);
        } else if (!m_celebrationStart) {
            // Hold the last frame, capsule in the tray, until the sticker arrives or we give up.
            auto held = ZuvballDispenseChoreography::pose(duration, m_reduceMotion);
            held.capsuleProgress = 1;
            held.capsuleVisible = elapsed < waitingGivesUp;
            dispense = held;
            m_dispenseWaiting = true;
            if (elapsed >= waitingGivesUp) {
                // This last frame already hides the capsule, and from the next one on there is no
                // dispense pose at all.
                m_dispenseStart.reset();
                m_dispenseWaiting = false;
            }
        } else {
            // The celebration now decides when the dispense ends: its own end clears
            // m_dispenseStart, so the six-second limit no longer applies.
            m_dispenseWaiting = false;
        }
    }

    if (m_emptyGateStart) {
        const double since = time - *m_emptyGateStart;
        if (since < emptyGateLength) {
            // The wobble fades linearly: at 0.125 s the sine is 1 and the fade about 0.72, which
            // makes 11.6 of the 16 degrees. The gate replaces the whole dispense pose, and
            // dispenseReady keeps the two from being started together.
            ZuvballDispenseChoreography::Pose gate;
            if (m_reduceMotion)
                gate.flapAngle = since < reducedGateLength ? reducedGateTilt : 0.0;
            else
                gate.flapAngle =
                    emptyGateWobble * std::sin(4 * std::numbers::pi * since) * (1 - since / emptyGateLength);
            dispense = gate;
        } else {
            m_emptyGateStart.reset();
        }
    }

    double celebrationPhase = 0;
    if (m_celebrationStart) {
        const double since = time - *m_celebrationStart;
        // The value is negative while a celebration waits for its capsule to land, and the phase
        // then stays 0.
        if (since > celebrationEnd) {
            m_celebrationStart.reset();
            m_celebration.reset();
            m_dispenseStart.reset();
        } else if (since >= 0) {
            celebrationPhase = std::min(since / celebrationRamp, 1.0);
        }
    }

    // The lean is only drawn: at full charge the crank shows 34 degrees behind its physics angle,
    // which is left unchanged.
    const ZuvballStagePose pose{
        .crankAngle = std::fmod(m_physics.angleDegrees(), degreesPerTurn) - chargeLean * charge,
        .crankSpeed = m_physics.angularVelocity(),
        .stirPhase = m_stirPhase,
        .windProgress = std::clamp(m_physics.windProgress(), 0.0, 1.0),
        .windCharge = charge,
        .dispense = dispense,
        .celebrationPhase = celebrationPhase,
    };

    if (isQuiescent()) {
        // Posting keeps the signal and onQuiesce out of the evaluate call. The state is checked
        // again because a press or a celebration may come before the task runs.
        m_scheduler.post(this, [this, pose] {
            if (!isQuiescent())
                return;
            setStaticPose(pose);
            if (onQuiesce)
                onQuiesce();
            m_sound.quiet();
            // Both timers live in m_expiryPoke, so for a waiting dispense the cleanup is scheduled
            // second and replaces the wind timer.
            scheduleExpiryPoke();
            if (m_dispenseWaiting)
                scheduleWaitingCleanup();
        });
    }
    return pose;
}

void ZuvballMachineModel::handle(const ZuvballCrankPhysics::Events& events, double time)
{
    // List order is kept, so a detent clicks before the dispense that the same movement earns.
    // Settling and expiry are silent.
    for (const auto& event : events) {
        std::visit(Overloaded{
                       [this](const ZuvballCrankPhysics::DetentCrossed& crossed) {
                           m_sound.click(crossed.angularVelocity);
                           m_feedback->detentTick(crossed.angularVelocity);
                       },
                       [this](const ZuvballCrankPhysics::RatchetEngaged&) {
                           m_sound.pawlKnock();
                           if (m_feedback->isDragging())
                               m_feedback->ratchetKnock();
                       },
                       [this, time](const ZuvballCrankPhysics::DispenseReady&) { dispenseReady(time); },
                       [](const ZuvballCrankPhysics::Settled&) {},
                       [](const ZuvballCrankPhysics::WindExpired&) {},
                   },
                   event);
    }
}

void ZuvballMachineModel::dispenseReady(double time)
{
    // The latch allows one dispense per turn, however often a long spin fills the wind. Starting
    // or releasing a wind-up and an accessible turn clear it.
    if (m_canDispense && !m_dispenseLatched) {
        m_dispenseStart = time;
        m_dispenseWaiting = false;
        m_dispenseLatched = true;
        m_emptyGateStart.reset();
        m_sound.dispense();
        if (m_feedback->isDragging())
            m_feedback->dispenseAccent();
        wake();
        // Posting lets the current evaluation or release finish before onDispense runs, and the
        // kept handle lets teardown withdraw the notice.
        m_dispenseNotice = m_scheduler.post(this, [this] {
            if (onDispense)
                onDispense();
        });
    } else if (!m_dispenseStart) {
        // Further wind earned while a dispense is still set is passed over, so the gate does not
        // cut into its pose.
        m_emptyGateStart = time;
        m_sound.emptyClack();
        wake();
    }
}

void ZuvballMachineModel::tickWind(double time)
{
    if (m_reduceMotion || !m_windStart)
        return;
    const double charge = chargeAt(time);
    // The first tick comes at once because beginWind clears the last one. At half charge the gap
    // is 0.05 + 0.16 * 0.5 = 0.13 s and the tick speed 250.
    if (m_lastWindTick && time - *m_lastWindTick < windTickInterval + windTickSlowdown * charge)
        return;
    m_lastWindTick = time;
    const double speed = windTickSpeed + windTickSpeedRise * charge;
    m_sound.click(speed);
    m_feedback->detentTick(speed);
}

void ZuvballMachineModel::beginWind(double time)
{
    // A repeated press while winding is ignored, so the charge keeps counting from the first one.
    if (m_windStart)
        return;
    // The cancelled timer may have been the waiting cleanup; evaluate then ends an overdue wait
    // itself.
    m_expiryPoke.cancel();
    m_dispenseLatched = false;
    m_windStart = time;
    m_lastWindTick.reset();
    m_feedback->pressAccent();
    m_sound.prepare();
    wake();
}

void ZuvballMachineModel::releaseWind(double time)
{
    // A release without a press counts as held for 0 s and launches at the plain tap velocity.
    const double held = m_windStart ? time - *m_windStart : 0.0;
    m_windStart.reset();
    m_dispenseLatched = false;
    m_expiryPoke.cancel();
    wake();
    m_sound.prepare();
    if (!m_reduceMotion) {
        const double charge = std::clamp(std::max(held, 0.0) / fullHoldSeconds, 0.0, 1.0);
        // The boost rises fast and then flattens: half a charge gives 1 - 0.5 * 0.5 = 0.75 of it.
        const double slack = 1 - charge;
        const double velocity = tapLaunchVelocity + fullHoldBoost * (1 - slack * slack);
        handle(m_physics.launch(velocity, time), time);
    } else {
        handle(m_physics.nudgeForward(reducedMotionDetents, time), time);
        // The nudge is over within this call, so the new angle goes straight into the static pose.
        setStaticPose(restPose());
    }
}

void ZuvballMachineModel::celebrate(const ZuvballCelebration& celebration, double time)
{
    m_celebration = celebration;
    double start = time;
    // A sticker arriving 0.4 s into the dispense starts its celebration at 1.05 s; one arriving
    // later than that starts at once.
    if (m_dispenseStart)
        start = std::max(start, *m_dispenseStart + celebrationNotBefore);
    m_celebrationStart = start;
    m_dispenseWaiting = false;
    m_sound.flourish(celebration.isRare);
    if (celebration.isRare && m_feedback->isDragging())
        m_feedback->rareStickerAccent();
    wake();
}

void ZuvballMachineModel::accessibleTurn(const std::function<void(const QString&)>& announcement)
{
    // Dropping a pending run first keeps two runs from ticking side by side.
    cancelAccessibleRun();
    m_dispenseLatched = false;
    m_accessibleRunActive = true;
    // The announcement reflects the moment of the call, while dispenseReady decides on the capsule
    // only after the ticks.
    const bool couldDispense = m_canDispense;
    m_accessibleRun = m_scheduler.post(this, [this] {
        m_sound.prepare();
        accessibleTick(0);
    });
    if (announcement)
        announcement(couldDispense ? tr("Turning the crank. A capsule is dispensing.")
                                   : tr("Turning the crank. Free spin, no capsules ready."));
}

void ZuvballMachineModel::accessibleTick(int tick)
{
    m_feedback->detentTick(accessibleTickSpeed);
    m_sound.click(accessibleTickSpeed);
    const int next = tick + 1;
    // Five ticks sound 200 ms apart and the crank turns 200 ms after the last, about one second
    // after the first.
    m_accessibleRun = m_scheduler.schedule(this, accessibleTickSpacingMs, [this, next] {
        if (next < accessibleTicks)
            accessibleTick(next);
        else
            finishAccessibleTurn();
    });
}

void ZuvballMachineModel::finishAccessibleTurn()
{
    const double now = m_scheduler.nowSeconds();
    // Only the dispense is acted on; the detents crossed here stay silent because the ticks have
    // already been heard.
    for (const auto& event : m_physics.nudgeForward(reducedMotionDetents, now))
        if (std::holds_alternative<ZuvballCrankPhysics::DispenseReady>(event))
            dispenseReady(now);
    setStaticPose(restPose());
    m_accessibleRunActive = false;
}

void ZuvballMachineModel::cancelAccessibleRun()
{
    if (!m_accessibleRun.isPending())
        return;
    m_accessibleRun.cancel();
    m_accessibleRunActive = false;
}

void ZuvballMachineModel::scheduleExpiryPoke()
{
    if (!(m_physics.windDegrees() > 0))
        return;
    m_expiryPoke.cancel();
    m_expiryPoke = m_scheduler.schedule(this, expiryPokeDelayMs, [this] {
        if (m_windStart)
            return;
        // With no frames in between, this one step spans 2.7 s. The physics treats it as a stalled
        // frame, and as the span exceeds the default expiry of 2.5 s the wind is dropped.
        const auto events = m_physics.step(m_scheduler.nowSeconds());
        const bool expired = std::any_of(events.begin(), events.end(), [](const auto& event) {
            return std::holds_alternative<ZuvballCrankPhysics::WindExpired>(event);
        });
        if (expired)
            setStaticPose(restPose(), ZuvballPoseTransition{expiryEaseOutSeconds});
    });
}

void ZuvballMachineModel::scheduleWaitingCleanup()
{
    if (!m_dispenseStart)
        return;
    // The deadline lies 0.1 s after evaluate's own limit, so frames that are still running get to
    // end the wait first.
    const double deadline = *m_dispenseStart + waitingCleanupAfter;
    m_expiryPoke.cancel();
    const double wait = std::max(deadline - m_scheduler.nowSeconds(), minimumCleanupWait);
    m_expiryPoke = m_scheduler.schedule(this, millisecondsFor(wait), [this] {
        // A celebration or a later frame may already have ended the wait, and then the dispense
        // must be left alone.
        if (!m_dispenseWaiting)
            return;
        m_dispenseStart.reset();
        m_dispenseWaiting = false;
        setStaticPose(restPose());
    });
}

void ZuvballMachineModel::teardown()
{
    m_expiryPoke.cancel();
    cancelAccessibleRun();
    m_windStart.reset();
    // The crank stops where it stands: speed left over would turn on, and dispense, at the next frames.
    m_physics.halt(m_scheduler.nowSeconds());
    // A dispense that onDispense has not heard of yet is withdrawn together with its animation.
    // One already reported keeps its start time.
    if (m_dispenseNotice.isPending()) {
        m_dispenseNotice.cancel();
        m_dispenseStart.reset();
        m_dispenseWaiting = false;
    }
    m_emptyGateStart.reset();
    // This follows the halt because restPose reads the angle the crank was stopped at.
    setStaticPose(restPose());
    m_feedback->setDragging(false);
    m_sound.quiet();
}

ZuvballStagePose ZuvballMachineModel::restPose() const
{
    // Starting from the last static pose keeps its stir phase, so the gumballs do not jump when
    // the crank and effects are reset.
    ZuvballStagePose pose = m_staticPose;
    pose.crankAngle = std::fmod(m_physics.angleDegrees(), degreesPerTurn);
    pose.crankSpeed = 0;
    pose.windProgress = std::clamp(m_physics.windProgress(), 0.0, 1.0);
    pose.dispense.reset();
    pose.celebrationPhase = 0;
    return pose;
}

void ZuvballMachineModel::setStaticPose(const ZuvballStagePose& pose, ZuvballPoseTransition transition)
{
    m_staticPose = pose;
    // Pose and transition are both stored before the signal, so a slot that reads them gets a
    // matching pair.
    m_staticPoseTransition = transition;
    Q_EMIT staticPoseChanged();
}

void ZuvballMachineModel::wake()
{
    if (onWake)
        onWake();
}
