/*
 * Integrates the crank's angle and speed in fixed substeps and turns the motion into events. A
 * step banks the elapsed time, and each substep sums ratchet, detent, friction and grab forces,
 * moves the angle, then reports detents crossed and wind gained. Launching, nudging, holding and
 * halting change the state between steps. The furthest angle reached sets both the ratchet floor
 * and the wind, so rocking over old ground earns nothing. The rest check runs after the motion and
 * starts the clock that lets unspent wind expire.
 */
#include "domain/machine/ZuvballCrankPhysics.h"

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
    // Floor rather than truncation keeps the cells equally wide around zero: with a spacing of 30,
    // 5 gives 0 and -5 gives -1.
    return static_cast<int>(std::floor(angle / spacing));
}

} // namespace

ZuvballCrankPhysics::ZuvballCrankPhysics() : m_configuration(Configuration{}) {}

double ZuvballCrankPhysics::nearestDetentAngle(double angle) const
{
    return m_configuration.detentSpacing * std::round(angle / m_configuration.detentSpacing);
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::step(double time)
{
    Events events;
    const double dt = m_lastStepTime ? time - *m_lastStepTime : 0.0;
    m_lastStepTime = time;
    // The first call only records the time, and a time that repeats or runs backwards simulates
    // nothing.
    if (!(dt > 0))
        return events;

    const auto& c = m_configuration;
    if (dt > c.suspendGap) {
        // A stalled frame (sleep, a hidden window): jump to a detent rather than simulate the gap.
        if (m_windDegrees > 0 && !m_isGrabbed && dt >= c.windExpiry) {
            m_windDegrees = 0;
            events.push_back(WindExpired{});
        }
        stopAtDetent();
        updateRest(time, events);
        return events;
    }

    // Time short of a whole substep carries over to the next call. The cap limits one call to
    // about 60 substeps of 1/240 s with the default values.
    m_accumulator = std::min(c.suspendGap, m_accumulator + dt);
    while (m_accumulator >= c.substep) {
        m_accumulator -= c.substep;
        substep(c.substep, events);
    }
    updateRest(time, events);
    return events;
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::halt(double time)
{
    Events events;
    // Moving the time line forward keeps the next step from simulating the span before the halt.
    m_lastStepTime = time;
    m_isGrabbed = false;
    stopAtDetent();
    updateRest(time, events);
    return events;
}

void ZuvballCrankPhysics::stopAtDetent()
{
    m_angularVelocity = 0;
    m_accumulator = 0;
    const double nearest = nearestDetentAngle(m_angleDegrees);
    // With a furthest angle of 44 and 12 degrees of backlash the floor is 32, so a crank at 40 may
    // not drop to the detent at 30 and stays where it is.
    if (nearest >= ratchetFloor()) {
        m_angleDegrees = nearest;
        // The snap raises the furthest angle without going through accumulateWind, so the distance
        // it adds earns no wind.
        m_maxAngleReached = std::max(m_maxAngleReached, nearest);
    }
}

void ZuvballCrankPhysics::substep(double h, Events& events)
{
    const auto& c = m_configuration;
    const double nearest = nearestDetentAngle(m_angleDegrees);
    double detentScale = 1;
    if (m_camDwellRemaining > 0)
        detentScale = c.camDwellDetentScale;
    else if (m_isGrabbed)
        detentScale = c.grabDetentScale;
    // The torque is zero on a detent and pulls back towards it from either side: 7.5 degrees past
    // one, with a spacing of 30, the sine is -1 and the pull is the full peak torque backwards.
    const double detentTorque =
        c.detentPeakTorque * std::sin(-2 * std::numbers::pi * (m_angleDegrees - nearest) / c.detentSpacing) *
        detentScale;
    // This call also updates the contact flag and may report a knock, so it belongs exactly once
    // in each substep.
    const double torque = ratchetWallTorque(events) + detentTorque;

    const double w = m_angularVelocity;
    double acceleration = 0;
    if (!m_isGrabbed) {
        acceleration = torque - c.viscousFriction * w;
        if (std::abs(w) >= dryFrictionThreshold && std::abs(w) < slowBandUpper)
            acceleration -= slowBandDamping * w;
    } else {
        // Unless hold is called again the target speed dies out, leaving the spring to pull
        // towards a target that stands still.
        m_grabTargetVelocity *= std::exp(-h / grabVelocityDecay);
        acceleration = c.grabSpring * (m_grabTargetAngle - m_angleDegrees) +
                       c.grabDamping * (m_grabTargetVelocity - w) + torque - c.viscousFriction * w;
    }

    double next = 0;
    if (std::abs(w) > dryFrictionThreshold) {
        next = w + h * (acceleration - c.coulombFriction * signOf(w));
        const double withoutDryFriction = w + h * acceleration;
        // Dry friction may stop the crank but never push it backwards.
        if (next * w < 0 && !(withoutDryFriction * w < 0)) {
            // The angle stays put for this substep, and with no speed left the next one takes the
            // branch without dry friction.
            m_angularVelocity = 0;
            return;
        }
    } else {
        next = w + h * acceleration;
    }
    next = std::clamp(next, -c.maxAngularVelocity, c.maxAngularVelocity);
    m_angularVelocity = next;

    if (!m_isGrabbed && std::abs(next) < dryFrictionThreshold) {
        // Creep: a slow crank walks to the nearest detent it may reach, never behind the ratchet floor.
        const double target = std::max(nearest, ratchetFloor());
        if (std::abs(target - m_angleDegrees) > c.settleTolerance)
            m_angularVelocity = target > m_angleDegrees ? creepVelocity : -creepVelocity;
        else if (std::abs(next) < creepStopVelocity)
            m_angularVelocity = 0;
    }

    const double previous = m_angleDegrees;
    // Moving by the speed just computed, not the old one, helps keep the stiff ratchet spring from
    // gaining energy step by step.
    m_angleDegrees += m_angularVelocity * h;
    emitDetentCrossings(previous, m_angleDegrees, events);
    accumulateWind(events);
}

double ZuvballCrankPhysics::ratchetWallTorque(Events& events)
{
    const auto& c = m_configuration;
    const double floor = ratchetFloor();
    if (m_angleDegrees >= floor) {
        m_ratchetContact = false;
        return 0;
    }
    if (!m_ratchetContact) {
        // The flag is set even when the impact is too slow to be heard, so one contact reports at
        // most one knock, judged by the speed on entry.
        m_ratchetContact = true;
        if (std::abs(m_angularVelocity) > ratchetKnockVelocity)
            events.push_back(RatchetEngaged{std::abs(m_angularVelocity)});
    }
    // One degree below the floor at -100 degrees per second this gives 4000 + 14000 = 18000, so
    // damping does most of the braking on a fast fall.
    return (floor - m_angleDegrees) * c.ratchetStiffness - c.ratchetDamping * m_angularVelocity;
}

void ZuvballCrankPhysics::emitDetentCrossings(double from, double to, Events& events) const
{
    const double spacing = m_configuration.detentSpacing;
    const int i = detentIndexFor(from, spacing);
    const int j = detentIndexFor(to, spacing);
    // Both directions name the boundary passed: 29 to 61 reports 1 then 2, and 61 back to 29
    // reports 2 then 1.
    if (j > i) {
        for (int k = i + 1; k <= j; ++k)
            events.push_back(DetentCrossed{k, m_angularVelocity});
    } else {
        for (int k = i; k > j; --k)
            events.push_back(DetentCrossed{k, m_angularVelocity});
    }
}

void ZuvballCrankPhysics::accumulateWind(Events& events)
{
    // Only new ground counts: travel beyond the furthest angle ever reached.
    if (!(m_angleDegrees > m_maxAngleReached))
        return;
    const auto& c = m_configuration;
    const double gained = m_angleDegrees - m_maxAngleReached;
    m_maxAngleReached = m_angleDegrees;
    // The old dwell is spent before a new one is set below, so the travel that earns a dispense
    // does not use up its own dwell.
    if (m_camDwellRemaining > 0)
        m_camDwellRemaining = std::max(0.0, m_camDwellRemaining - gained);
    m_windDegrees += gained;
    bool earned = false;
    // The remainder carries over: 290 degrees of wind plus 20 gives one event and leaves 10. The
    // loop covers a gain worth several dispenses.
    while (m_windDegrees >= c.dispenseTravel - windSlack) {
        ++m_windCount;
        m_windDegrees -= c.dispenseTravel;
        events.push_back(DispenseReady{m_windCount});
        earned = true;
    }
    if (earned)
        m_camDwellRemaining = c.camDwellDegrees;
}

void ZuvballCrankPhysics::updateRest(double time, Events& events)
{
    const auto& c = m_configuration;
    if (m_isGrabbed || std::abs(m_angularVelocity) >= c.settleVelocity) {
        m_isAtRest = false;
        m_restStartTime.reset();
        return;
    }
    const double nearest = nearestDetentAngle(m_angleDegrees);
    const bool within = std::abs(m_angleDegrees - nearest) <= c.settleTolerance;
    // A crank that is slow but still creeping towards its target is not at rest yet, while one
    // that has stopped between detents is.
    if (!within && m_angularVelocity != 0)
        return;
    if (!m_isAtRest) {
        if (within) {
            m_angleDegrees = nearest;
            m_maxAngleReached = std::max(m_maxAngleReached, nearest);
        }
        m_angularVelocity = 0;
        m_accumulator = 0;
        m_isAtRest = true;
        m_restStartTime = time;
        events.push_back(Settled{static_cast<int>(std::round(nearest / c.detentSpacing))});
    } else if (m_restStartTime && m_windDegrees > 0 && time - *m_restStartTime >= c.windExpiry) {
        m_windDegrees = 0;
        events.push_back(WindExpired{});
    }
}

void ZuvballCrankPhysics::expireRestingWind(double time, Events& events)
{
    // Callers reset the rest clock right after this, so overdue wind has to go first or it would
    // count towards the next dispense.
    if (m_isAtRest && m_windDegrees > 0 && m_restStartTime &&
        time - *m_restStartTime >= m_configuration.windExpiry) {
        m_windDegrees = 0;
        events.push_back(WindExpired{});
    }
}

ZuvballCrankPhysics::Events ZuvballCrankPhysics::launch(double velocity, double time)
{
    Events events;
    expireRestingWind(time, events);
    // Restarting the time line leaves the time spent at rest out of the simulation; motion begins
    // with the first later step.
    m_lastStepTime = time;
    m_accumulator = 0;
    m_restStartTime.reset();
    // Starting from the furthest angle takes up the backlash, so forward travel counts as wind
    // from the first degree.
    m_angleDegrees = std::max(m_angleDegrees, m_maxAngleReached);
    m_isGrabbed = false;
    m_isAtRest = false;
    m_grabTargetVelocity = 0;
    const double accepted = std::isfinite(velocity) && velocity >= 0 ? velocity : 0.0;
    m_angularVelocity = std::min(accepted, m_configuration.maxAngularVelocity);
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
    m_lastStepTime = time;
    m_accumulator = 0;
    double angle = std::max(m_angleDegrees, m_maxAngleReached);
    // The angle is stored detent by detent because accumulateWind reads it. From zero wind, ten
    // detents of 30 degrees report the tenth crossing and then one dispense.
    for (int k = 0; k < detents; ++k) {
        const double previous = angle;
        angle += m_configuration.detentSpacing;
        emitDetentCrossings(previous, angle, events);
        m_angleDegrees = angle;
        accumulateWind(events);
    }
    m_angleDegrees = angle;
    m_angularVelocity = 0;
    // Marking the crank at rest here means updateRest reports no Settled event for a nudge, only a
    // later expiry of wind.
    m_isAtRest = true;
    m_restStartTime = time;
    return events;
}

void ZuvballCrankPhysics::hold(double targetAngle, double targetVelocity)
{
    m_isGrabbed = true;
    m_isAtRest = false;
    m_restStartTime.reset();
    m_grabTargetAngle = targetAngle;
    m_grabTargetVelocity = targetVelocity;
}
