#include "machine/ZuvballMachineModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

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
    return static_cast<qint64>(std::ceil(seconds * 1000));
}

} // namespace

ZuvballMachineModel::ZuvballMachineModel(ZuvballScheduler& scheduler, ZuvballSoundPlaying& sound,
                                         std::unique_ptr<ZuvballFeedbackDriving> feedback, QObject* parent)
    : QObject(parent), scheduler_(scheduler), sound_(sound), feedback_(std::move(feedback))
{
    if (!feedback_)
        feedback_ = std::make_unique<ZuvballPointerFeedback>(ZuvballNoHapticPerformer::shared(), scheduler_);
}

ZuvballMachineModel::~ZuvballMachineModel()
{
    expiryPoke_.cancel();
    accessibleRun_.cancel();
    dispenseNotice_.cancel();
}

bool ZuvballMachineModel::isQuiescent() const
{
    return physics_.isAtRest() && !windStart_ && (!dispenseStart_ || dispenseWaiting_) && !emptyGateStart_ &&
           !celebrationStart_ && !accessibleRunActive_;
}

double ZuvballMachineModel::chargeAt(double time) const
{
    if (!windStart_)
        return 0;
    return std::clamp((time - *windStart_) / fullHoldSeconds, 0.0, 1.0);
}

ZuvballStagePose ZuvballMachineModel::evaluate(double time)
{
    handle(physics_.step(time), time);

    if (lastFrameTime_ && *lastFrameTime_ < time) {
        // Capped per frame so a stalled frame does not jump the gumballs.
        stirPhase_ += std::min(time - *lastFrameTime_, maxStirStep) * std::abs(physics_.angularVelocity()) /
                      degreesPerTurn;
        if (stirPhase_ > stirWrap)
            stirPhase_ -= stirWrap;
    }
    lastFrameTime_ = time;

    const double charge = chargeAt(time);
    tickWind(time);

    std::optional<ZuvballDispenseChoreography::Pose> dispense;
    const double duration = reduceMotion_ ? ZuvballDispenseChoreography::reducedDuration
                                          : ZuvballDispenseChoreography::fullDuration;
    if (dispenseStart_) {
        const double elapsed = time - *dispenseStart_;
        if (elapsed <= duration + choreographyOverrun) {
            dispenseWaiting_ = false;
            dispense = ZuvballDispenseChoreography::pose(elapsed, reduceMotion_);
        } else if (!celebrationStart_) {
            // Hold the last frame, capsule in the tray, until the sticker arrives or we give up.
            auto held = ZuvballDispenseChoreography::pose(duration, reduceMotion_);
            held.capsuleProgress = 1;
            held.capsuleVisible = elapsed < waitingGivesUp;
            dispense = held;
            dispenseWaiting_ = true;
            if (elapsed >= waitingGivesUp) {
                dispenseStart_.reset();
                dispenseWaiting_ = false;
            }
        } else {
            dispenseWaiting_ = false;
        }
    }

    if (emptyGateStart_) {
        const double since = time - *emptyGateStart_;
        if (since < emptyGateLength) {
            ZuvballDispenseChoreography::Pose gate;
            if (reduceMotion_)
                gate.flapAngle = since < reducedGateLength ? reducedGateTilt : 0.0;
            else
                gate.flapAngle =
                    emptyGateWobble * std::sin(4 * std::numbers::pi * since) * (1 - since / emptyGateLength);
            dispense = gate;
        } else {
            emptyGateStart_.reset();
        }
    }

    double celebrationPhase = 0;
    if (celebrationStart_) {
        const double since = time - *celebrationStart_;
        if (since > celebrationEnd) {
            celebrationStart_.reset();
            celebration_.reset();
            dispenseStart_.reset();
        } else if (since >= 0) {
            celebrationPhase = std::min(since / celebrationRamp, 1.0);
        }
    }

    const ZuvballStagePose pose{
        .crankAngle = std::fmod(physics_.angleDegrees(), degreesPerTurn) - chargeLean * charge,
        .crankSpeed = physics_.angularVelocity(),
        .stirPhase = stirPhase_,
        .windProgress = std::clamp(physics_.windProgress(), 0.0, 1.0),
        .windCharge = charge,
        .dispense = dispense,
        .celebrationPhase = celebrationPhase,
    };

    if (isQuiescent()) {
        scheduler_.post(this, [this, pose] {
            if (!isQuiescent())
                return;
            setStaticPose(pose);
            if (onQuiesce)
                onQuiesce();
            sound_.quiet();
            scheduleExpiryPoke();
            if (dispenseWaiting_)
                scheduleWaitingCleanup();
        });
    }
    return pose;
}

void ZuvballMachineModel::handle(const ZuvballCrankPhysics::Events& events, double time)
{
    for (const auto& event : events) {
        std::visit(Overloaded{
                       [this](const ZuvballCrankPhysics::DetentCrossed& crossed) {
                           sound_.click(crossed.angularVelocity);
                           feedback_->detentTick(crossed.angularVelocity);
                       },
                       [this](const ZuvballCrankPhysics::RatchetEngaged&) {
                           sound_.pawlKnock();
                           if (feedback_->isDragging())
                               feedback_->ratchetKnock();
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
    if (canDispense_ && !dispenseLatched_) {
        dispenseStart_ = time;
        dispenseWaiting_ = false;
        dispenseLatched_ = true;
        emptyGateStart_.reset();
        sound_.dispense();
        if (feedback_->isDragging())
            feedback_->dispenseAccent();
        wake();
        dispenseNotice_ = scheduler_.post(this, [this] {
            if (onDispense)
                onDispense();
        });
    } else if (!dispenseStart_) {
        emptyGateStart_ = time;
        sound_.emptyClack();
        wake();
    }
}

void ZuvballMachineModel::tickWind(double time)
{
    if (reduceMotion_ || !windStart_)
        return;
    const double charge = chargeAt(time);
    if (lastWindTick_ && time - *lastWindTick_ < windTickInterval + windTickSlowdown * charge)
        return;
    lastWindTick_ = time;
    const double speed = windTickSpeed + windTickSpeedRise * charge;
    sound_.click(speed);
    feedback_->detentTick(speed);
}

void ZuvballMachineModel::beginWind(double time)
{
    if (windStart_)
        return;
    expiryPoke_.cancel();
    dispenseLatched_ = false;
    windStart_ = time;
    lastWindTick_.reset();
    feedback_->pressAccent();
    sound_.prepare();
    wake();
}

void ZuvballMachineModel::releaseWind(double time)
{
    const double held = windStart_ ? time - *windStart_ : 0.0;
    windStart_.reset();
    dispenseLatched_ = false;
    expiryPoke_.cancel();
    wake();
    sound_.prepare();
    if (!reduceMotion_) {
        const double charge = std::clamp(std::max(held, 0.0) / fullHoldSeconds, 0.0, 1.0);
        const double slack = 1 - charge;
        const double velocity = tapLaunchVelocity + fullHoldBoost * (1 - slack * slack);
        handle(physics_.launch(velocity, time), time);
    } else {
        handle(physics_.nudgeForward(reducedMotionDetents, time), time);
        setStaticPose(restPose());
    }
}

void ZuvballMachineModel::celebrate(const ZuvballCelebration& celebration, double time)
{
    celebration_ = celebration;
    double start = time;
    if (dispenseStart_)
        start = std::max(start, *dispenseStart_ + celebrationNotBefore);
    celebrationStart_ = start;
    dispenseWaiting_ = false;
    sound_.flourish(celebration.isRare);
    if (celebration.isRare && feedback_->isDragging())
        feedback_->rareStickerAccent();
    wake();
}

void ZuvballMachineModel::accessibleTurn(const std::function<void(const QString&)>& announcement)
{
    cancelAccessibleRun();
    dispenseLatched_ = false;
    accessibleRunActive_ = true;
    const bool couldDispense = canDispense_;
    accessibleRun_ = scheduler_.post(this, [this] {
        sound_.prepare();
        accessibleTick(0);
    });
    if (announcement)
        announcement(couldDispense ? tr("Turning the crank. A capsule is dispensing.")
                                   : tr("Turning the crank. Free spin, no capsules ready."));
}

void ZuvballMachineModel::accessibleTick(int tick)
{
    feedback_->detentTick(accessibleTickSpeed);
    sound_.click(accessibleTickSpeed);
    const int next = tick + 1;
    accessibleRun_ = scheduler_.schedule(this, accessibleTickSpacingMs, [this, next] {
        if (next < accessibleTicks)
            accessibleTick(next);
        else
            finishAccessibleTurn();
    });
}

void ZuvballMachineModel::finishAccessibleTurn()
{
    const double now = scheduler_.nowSeconds();
    for (const auto& event : physics_.nudgeForward(reducedMotionDetents, now))
        if (std::holds_alternative<ZuvballCrankPhysics::DispenseReady>(event))
            dispenseReady(now);
    setStaticPose(restPose());
    accessibleRunActive_ = false;
}

void ZuvballMachineModel::cancelAccessibleRun()
{
    if (!accessibleRun_.isPending())
        return;
    accessibleRun_.cancel();
    accessibleRunActive_ = false;
}

void ZuvballMachineModel::scheduleExpiryPoke()
{
    if (!(physics_.windDegrees() > 0))
        return;
    expiryPoke_.cancel();
    expiryPoke_ = scheduler_.schedule(this, expiryPokeDelayMs, [this] {
        if (windStart_)
            return;
        const auto events = physics_.step(scheduler_.nowSeconds());
        const bool expired = std::any_of(events.begin(), events.end(), [](const auto& event) {
            return std::holds_alternative<ZuvballCrankPhysics::WindExpired>(event);
        });
        if (expired)
            setStaticPose(restPose(), ZuvballPoseTransition{expiryEaseOutSeconds});
    });
}

void ZuvballMachineModel::scheduleWaitingCleanup()
{
    if (!dispenseStart_)
        return;
    const double deadline = *dispenseStart_ + waitingCleanupAfter;
    expiryPoke_.cancel();
    const double wait = std::max(deadline - scheduler_.nowSeconds(), minimumCleanupWait);
    expiryPoke_ = scheduler_.schedule(this, millisecondsFor(wait), [this] {
        if (!dispenseWaiting_)
            return;
        dispenseStart_.reset();
        dispenseWaiting_ = false;
        setStaticPose(restPose());
    });
}

void ZuvballMachineModel::teardown()
{
    expiryPoke_.cancel();
    cancelAccessibleRun();
    windStart_.reset();
    // The crank stops where it stands: speed left over would turn on, and dispense, at the next frames.
    physics_.halt(scheduler_.nowSeconds());
    if (dispenseNotice_.isPending()) {
        dispenseNotice_.cancel();
        dispenseStart_.reset();
        dispenseWaiting_ = false;
    }
    emptyGateStart_.reset();
    setStaticPose(restPose());
    feedback_->setDragging(false);
    sound_.quiet();
}

ZuvballStagePose ZuvballMachineModel::restPose() const
{
    ZuvballStagePose pose = staticPose_;
    pose.crankAngle = std::fmod(physics_.angleDegrees(), degreesPerTurn);
    pose.crankSpeed = 0;
    pose.windProgress = std::clamp(physics_.windProgress(), 0.0, 1.0);
    pose.dispense.reset();
    pose.celebrationPhase = 0;
    return pose;
}

void ZuvballMachineModel::setStaticPose(const ZuvballStagePose& pose, ZuvballPoseTransition transition)
{
    staticPose_ = pose;
    staticPoseTransition_ = transition;
    Q_EMIT staticPoseChanged();
}

void ZuvballMachineModel::wake()
{
    if (onWake)
        onWake();
}
