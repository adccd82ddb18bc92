#include "machine/ZuvballCrankPhysics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Below this speed dry friction is off and the crank creeps to a detent instead.
constexpr double dryFrictionThreshold = 5;
// The slow band where extra damping keeps the crank from rocking around a detent.
constexpr double slowBandUpper = 80;
constexpr double slowBandDamping = 8;
constexpr double creepVelocity = 12;
constexpr double creepStopVelocity = 0.3;
// Hitting the ratchet wall faster than this is heard as a knock.
constexpr double ratchetKnockVelocity = 60;
// How fast the target velocity of a held crank decays, in seconds.
constexpr double grabVelocityDecay = 0.06;
// Rounding slack when wind reaches exactly one dispense travel.
constexpr double windSlack = 1e-9;

double signOf(double value)
{
    return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

int detentIndexFor(double angle, double spacing)
{
    return static_cast<int>(std::floor(angle / spacing));
}

} // namespace

ZuvballCrankPhysics::ZuvballCrankPhysics() : configuration_(Configuration{}) {}

double ZuvballCrankPhysics::nearestDetentAngle(double angle) const
{
    return configuration_.detentSpacing * std::round(angle / configuration_.detentSpacing);
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::step(double time)
{
    Events events;
    const double dt = lastStepTime_ ? time - *lastStepTime_ : 0.0;
    lastStepTime_ = time;
    if (!(dt > 0))
        return events;

    const auto& c = configuration_;
    if (dt > c.suspendGap) {
        // A stalled frame (sleep, a hidden window): jump to a detent rather than simulate the gap.
        if (windDegrees_ > 0 && !isGrabbed_ && dt >= c.windExpiry) {
            windDegrees_ = 0;
            events.push_back(WindExpired{});
        }
        stopAtDetent();
        updateRest(time, events);
        return events;
    }

    accumulator_ = std::min(c.suspendGap, accumulator_ + dt);
    while (accumulator_ >= c.substep) {
        accumulator_ -= c.substep;
        substep(c.substep, events);
    }
    updateRest(time, events);
    return events;
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::halt(double time)
{
    Events events;
    lastStepTime_ = time;
    isGrabbed_ = false;
    stopAtDetent();
    updateRest(time, events);
    return events;
}

void ZuvballCrankPhysics::stopAtDetent()
{
    angularVelocity_ = 0;
    accumulator_ = 0;
    const double nearest = nearestDetentAngle(angleDegrees_);
    if (nearest >= ratchetFloor()) {
        angleDegrees_ = nearest;
        maxAngleReached_ = std::max(maxAngleReached_, nearest);
    }
}

void ZuvballCrankPhysics::substep(double h, Events& events)
{
    const auto& c = configuration_;
    const double nearest = nearestDetentAngle(angleDegrees_);
    double detentScale = 1;
    if (camDwellRemaining_ > 0)
        detentScale = c.camDwellDetentScale;
    else if (isGrabbed_)
        detentScale = c.grabDetentScale;
    const double detentTorque =
        c.detentPeakTorque * std::sin(-2 * std::numbers::pi * (angleDegrees_ - nearest) / c.detentSpacing) *
        detentScale;
    const double torque = ratchetWallTorque(events) + detentTorque;

    const double w = angularVelocity_;
    double acceleration = 0;
    if (!isGrabbed_) {
        acceleration = torque - c.viscousFriction * w;
        if (std::abs(w) >= dryFrictionThreshold && std::abs(w) < slowBandUpper)
            acceleration -= slowBandDamping * w;
    } else {
        grabTargetVelocity_ *= std::exp(-h / grabVelocityDecay);
        acceleration = c.grabSpring * (grabTargetAngle_ - angleDegrees_) +
                       c.grabDamping * (grabTargetVelocity_ - w) + torque - c.viscousFriction * w;
    }

    double next = 0;
    if (std::abs(w) > dryFrictionThreshold) {
        next = w + h * (acceleration - c.coulombFriction * signOf(w));
        const double withoutDryFriction = w + h * acceleration;
        // Dry friction may stop the crank but never push it backwards.
        if (next * w < 0 && !(withoutDryFriction * w < 0)) {
            angularVelocity_ = 0;
            return;
        }
    } else {
        next = w + h * acceleration;
    }
    next = std::clamp(next, -c.maxAngularVelocity, c.maxAngularVelocity);
    angularVelocity_ = next;

    if (!isGrabbed_ && std::abs(next) < dryFrictionThreshold) {
        // Creep: a slow crank walks to the nearest detent it may reach, never behind the ratchet floor.
        const double target = std::max(nearest, ratchetFloor());
        if (std::abs(target - angleDegrees_) > c.settleTolerance)
            angularVelocity_ = target > angleDegrees_ ? creepVelocity : -creepVelocity;
        else if (std::abs(next) < creepStopVelocity)
            angularVelocity_ = 0;
    }

    const double previous = angleDegrees_;
    angleDegrees_ += angularVelocity_ * h;
    emitDetentCrossings(previous, angleDegrees_, events);
    accumulateWind(events);
}

double ZuvballCrankPhysics::ratchetWallTorque(Events& events)
{
    const auto& c = configuration_;
    const double floor = ratchetFloor();
    if (angleDegrees_ >= floor) {
        ratchetContact_ = false;
        return 0;
    }
    if (!ratchetContact_) {
        ratchetContact_ = true;
        if (std::abs(angularVelocity_) > ratchetKnockVelocity)
            events.push_back(RatchetEngaged{std::abs(angularVelocity_)});
    }
    return (floor - angleDegrees_) * c.ratchetStiffness - c.ratchetDamping * angularVelocity_;
}

void ZuvballCrankPhysics::emitDetentCrossings(double from, double to, Events& events) const
{
    const double spacing = configuration_.detentSpacing;
    const int i = detentIndexFor(from, spacing);
    const int j = detentIndexFor(to, spacing);
    if (j > i) {
        for (int k = i + 1; k <= j; ++k)
            events.push_back(DetentCrossed{k, angularVelocity_});
    } else {
        for (int k = i; k > j; --k)
            events.push_back(DetentCrossed{k, angularVelocity_});
    }
}

void ZuvballCrankPhysics::accumulateWind(Events& events)
{
    // Only new ground counts: travel beyond the furthest angle ever reached.
    if (!(angleDegrees_ > maxAngleReached_))
        return;
    const auto& c = configuration_;
    const double gained = angleDegrees_ - maxAngleReached_;
    maxAngleReached_ = angleDegrees_;
    if (camDwellRemaining_ > 0)
        camDwellRemaining_ = std::max(0.0, camDwellRemaining_ - gained);
    windDegrees_ += gained;
    bool earned = false;
    while (windDegrees_ >= c.dispenseTravel - windSlack) {
        ++windCount_;
        windDegrees_ -= c.dispenseTravel;
        events.push_back(DispenseReady{windCount_});
        earned = true;
    }
    if (earned)
        camDwellRemaining_ = c.camDwellDegrees;
}

void ZuvballCrankPhysics::updateRest(double time, Events& events)
{
    const auto& c = configuration_;
    if (isGrabbed_ || std::abs(angularVelocity_) >= c.settleVelocity) {
        isAtRest_ = false;
        restStartTime_.reset();
        return;
    }
    const double nearest = nearestDetentAngle(angleDegrees_);
    const bool within = std::abs(angleDegrees_ - nearest) <= c.settleTolerance;
    if (!within && angularVelocity_ != 0)
        return;
    if (!isAtRest_) {
        if (within) {
            angleDegrees_ = nearest;
            maxAngleReached_ = std::max(maxAngleReached_, nearest);
        }
        angularVelocity_ = 0;
        accumulator_ = 0;
        isAtRest_ = true;
        restStartTime_ = time;
        events.push_back(Settled{static_cast<int>(std::round(nearest / c.detentSpacing))});
    } else if (restStartTime_ && windDegrees_ > 0 && time - *restStartTime_ >= c.windExpiry) {
        windDegrees_ = 0;
        events.push_back(WindExpired{});
    }
}

void ZuvballCrankPhysics::expireRestingWind(double time, Events& events)
{
    if (isAtRest_ && windDegrees_ > 0 && restStartTime_ &&
        time - *restStartTime_ >= configuration_.windExpiry) {
        windDegrees_ = 0;
        events.push_back(WindExpired{});
    }
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::launch(double velocity, double time)
{
    Events events;
    expireRestingWind(time, events);
    lastStepTime_ = time;
    accumulator_ = 0;
    restStartTime_.reset();
    angleDegrees_ = std::max(angleDegrees_, maxAngleReached_);
    isGrabbed_ = false;
    isAtRest_ = false;
    grabTargetVelocity_ = 0;
    const double accepted = std::isfinite(velocity) && velocity >= 0 ? velocity : 0.0;
    angularVelocity_ = std::min(accepted, configuration_.maxAngularVelocity);
    const Events stepped = step(time);
    events.insert(events.end(), stepped.begin(), stepped.end());
    return events;
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::nudgeForward(int detents, double time)
{
    Events events;
    if (detents < 1)
        return events;
    expireRestingWind(time, events);
    lastStepTime_ = time;
    accumulator_ = 0;
    double angle = std::max(angleDegrees_, maxAngleReached_);
    for (int k = 0; k < detents; ++k) {
        const double previous = angle;
        angle += configuration_.detentSpacing;
        emitDetentCrossings(previous, angle, events);
        angleDegrees_ = angle;
        accumulateWind(events);
    }
    angleDegrees_ = angle;
    angularVelocity_ = 0;
    isAtRest_ = true;
    restStartTime_ = time;
    return events;
}

void ZuvballCrankPhysics::hold(double targetAngle, double targetVelocity)
{
    isGrabbed_ = true;
    isAtRest_ = false;
    restStartTime_.reset();
    grabTargetAngle_ = targetAngle;
    grabTargetVelocity_ = targetVelocity;
}
