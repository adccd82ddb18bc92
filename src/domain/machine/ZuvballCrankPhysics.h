#pragma once

#include <optional>
#include <variant>
#include <vector>

// The gumball machine's crank as a simulated body: spring detents every 30 degrees, viscous and dry friction,
// a ratchet that lets it fall back only a little behind the furthest angle it reached, and a wind counter
// that turns forward travel into one dispense per 300 degrees. A plain value with no clock of its own:
// callers pass absolute times in seconds on one monotonic time line and get back what happened, in order.
// Units: degrees, degrees per second, degrees per second squared (unit inertia), seconds.
class ZuvballCrankPhysics
{
public:
    struct Configuration
    {
        double detentSpacing = 30;
        double detentPeakTorque = 220;
        double viscousFriction = 1.6;
        // Dry friction, applied above 5 deg/s.
        double coulombFriction = 60;
        double maxAngularVelocity = 2160;
        double grabSpring = 900;
        double grabDamping = 60;
        double grabDetentScale = 0.35;
        double ratchetStiffness = 4000;
        double ratchetDamping = 140;
        double backlashDegrees = 12;
        double dispenseTravel = 300;
        double camDwellDegrees = 60;
        double camDwellDetentScale = 0.25;
        double settleVelocity = 8;
        double settleTolerance = 0.75;
        // Seconds at rest (or of a frame gap) after which wind not yet spent is lost.
        double windExpiry = 2.5;
        double substep = 1.0 / 240.0;
        // Kept for completeness; stepping bounds the simulated time with `suspendGap` instead.
        double maxStepDelta = 0.05;
        // A frame gap longer than this is not simulated.
        double suspendGap = 0.25;

        bool operator==(const Configuration&) const = default;
    };

    struct DetentCrossed
    {
        int detentIndex = 0;
        double angularVelocity = 0;
        bool operator==(const DetentCrossed&) const = default;
    };
    struct RatchetEngaged
    {
        double impactVelocity = 0;
        bool operator==(const RatchetEngaged&) const = default;
    };
    struct DispenseReady
    {
        int windCount = 0;
        bool operator==(const DispenseReady&) const = default;
    };
    struct Settled
    {
        int detentIndex = 0;
        bool operator==(const Settled&) const = default;
    };
    struct WindExpired
    {
        bool operator==(const WindExpired&) const = default;
    };
    using Event = std::variant<DetentCrossed, RatchetEngaged, DispenseReady, Settled, WindExpired>;
    using Events = std::vector<Event>;

    // At rest at angle 0, with the machine's configuration unless told otherwise.
    ZuvballCrankPhysics();
    explicit ZuvballCrankPhysics(const Configuration& configuration) : m_configuration(configuration) {}

    // Advances the simulation to `time`.
    Events step(double time);
    // Lets go of the crank spinning forward at `velocity` (a negative or non-finite velocity counts as 0).
    Events launch(double velocity, double time);
    // Advances whole detents without dynamics and leaves the crank at rest (reduced motion, accessibility).
    Events nudgeForward(int detents, double time);
    // Stops the crank at `time` as a stalled frame does, without simulating anything: no speed left, resting
    // on the nearest detent the ratchet allows (or where it is), let go if held. The wind is kept.
    Events halt(double time);
    // Holds the crank: a spring pulls it towards `targetAngle` moving at `targetVelocity`, which decays.
    // While held the crank neither settles nor loses wind; `launch` lets go.
    void hold(double targetAngle, double targetVelocity);

    const Configuration& configuration() const { return m_configuration; }
    double angleDegrees() const { return m_angleDegrees; }
    double angularVelocity() const { return m_angularVelocity; }
    double maxAngleReached() const { return m_maxAngleReached; }
    double windDegrees() const { return m_windDegrees; }
    int windCount() const { return m_windCount; }
    bool isGrabbed() const { return m_isGrabbed; }
    bool isAtRest() const { return m_isAtRest; }
    double grabTargetAngle() const { return m_grabTargetAngle; }
    double grabTargetVelocity() const { return m_grabTargetVelocity; }
    double camDwellRemaining() const { return m_camDwellRemaining; }
    bool ratchetContact() const { return m_ratchetContact; }
    std::optional<double> lastStepTime() const { return m_lastStepTime; }
    double accumulator() const { return m_accumulator; }
    std::optional<double> restStartTime() const { return m_restStartTime; }

    // Fraction of the way to the next dispense, as a caller shows it (not clamped).
    double windProgress() const { return m_windDegrees / m_configuration.dispenseTravel; }
    double nearestDetentAngle(double angle) const;
    double ratchetFloor() const { return m_maxAngleReached - m_configuration.backlashDegrees; }

    bool operator==(const ZuvballCrankPhysics&) const = default;

private:
    void substep(double h, Events& events);
    void updateRest(double time, Events& events);
    void stopAtDetent();
    void emitDetentCrossings(double from, double to, Events& events) const;
    double ratchetWallTorque(Events& events);
    void accumulateWind(Events& events);
    // Drops pending wind when the crank has rested longer than the expiry (before a launch or a nudge).
    void expireRestingWind(double time, Events& events);

    Configuration m_configuration;
    double m_angleDegrees = 0;
    double m_angularVelocity = 0;
    double m_maxAngleReached = 0;
    double m_windDegrees = 0;
    int m_windCount = 0;
    bool m_isGrabbed = false;
    bool m_isAtRest = true;
    double m_grabTargetAngle = 0;
    double m_grabTargetVelocity = 0;
    double m_camDwellRemaining = 0;
    bool m_ratchetContact = false;
    std::optional<double> m_lastStepTime;
    double m_accumulator = 0;
    std::optional<double> m_restStartTime;
};
