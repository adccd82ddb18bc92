#pragma once

#include "domain/machine/ZuvballCrankPhysics.h"
#include "domain/machine/ZuvballHaptics.h"
#include "domain/machine/ZuvballScheduler.h"
#include "domain/machine/ZuvballSoundPlaying.h"
#include "domain/machine/ZuvballStagePose.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// How the stage should move to a newly published static pose: at once, or eased out over some seconds.
struct ZuvballPoseTransition
{
    double easeOutSeconds = 0;
    bool operator==(const ZuvballPoseTransition&) const = default;
};

// The gumball machine's brain. It turns a press, hold and release of the crank into a throw, steps the crank
// physics once per frame, plays the physics events as sound and haptics, lets through at most one dispense
// per gesture, times the dispense choreography, the empty-gate wobble and the sticker celebration, and yields
// one stage pose per frame. When nothing moves it publishes a static pose and tells its owner, who can then
// stop asking for frames.
//
// Times are seconds on the scheduler's clock (`ZuvballScheduler::nowSeconds()`); the owner passes frame times
// from that clock too. Main thread only. The stage owns the model; sound and scheduler outlive it.
class ZuvballMachineModel final : public QObject
{
    Q_OBJECT

public:
    // A launch at this speed is a tap; a full hold adds up to `fullHoldBoost`.
    static constexpr double tapLaunchVelocity = 760;
    static constexpr double fullHoldBoost = 1290;
    static constexpr double fullHoldSeconds = 0.9;
    // A release under reduced motion advances exactly one dispense worth of detents.
    static constexpr int reducedMotionDetents = 10;

    // `feedback` may be null: the model then drives a pointer-feedback driver on this platform's performer.
    ZuvballMachineModel(ZuvballScheduler& scheduler, ZuvballSoundPlaying& sound,
                        std::unique_ptr<ZuvballFeedbackDriving> feedback = {}, QObject* parent = nullptr);
    ~ZuvballMachineModel() override;

    // Set by the owner. `onWake` runs at once from the press, the release, a celebration and every dispense
    // or empty-gate start; `onDispense` and `onQuiesce` run on a later turn of the event loop, after the
    // frame.
    std::function<void()> onDispense;
    std::function<void()> onQuiesce;
    std::function<void()> onWake;

    bool canDispense() const { return m_canDispense; }
    void setCanDispense(bool canDispense) { m_canDispense = canDispense; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    // One frame.
    ZuvballStagePose evaluate(double time);
    // The crank was pressed; ignored while a press is in progress.
    void beginWind(double time);
    // The crank was let go over the machine: throw it with the charge of the hold.
    void releaseWind(double time);
    // The crank was let go elsewhere: the wind is dropped without a throw.
    void clearWindStart() { m_windStart.reset(); }
    // A pulled sticker arrived.
    void celebrate(const ZuvballCelebration& celebration, double time);
    // The accessibility action: five ticks 0.2 s apart, then one dispense worth of detents. `announcement`
    // receives the text to speak, before the turn starts.
    void accessibleTurn(const std::function<void(const QString&)>& announcement);
    // The stage goes away: pending steps are cancelled, the sound stops, and a dispense whose notice has not
    // reached the owner yet is dropped (nothing was pulled for it, so its capsule stays ready).
    void teardown();

    // The pose shown while the stage is not animating, and how to move to it.
    const ZuvballStagePose& staticPose() const { return m_staticPose; }
    ZuvballPoseTransition staticPoseTransition() const { return m_staticPoseTransition; }
    // The sticker being celebrated, kept until its celebration ends.
    const std::optional<ZuvballCelebration>& celebration() const { return m_celebration; }

    const ZuvballCrankPhysics& physics() const { return m_physics; }
    ZuvballFeedbackDriving& feedback() const { return *m_feedback; }
    double stirPhase() const { return m_stirPhase; }
    std::optional<double> dispenseStart() const { return m_dispenseStart; }
    bool isDispenseWaiting() const { return m_dispenseWaiting; }
    bool isDispenseLatched() const { return m_dispenseLatched; }
    std::optional<double> emptyGateStart() const { return m_emptyGateStart; }
    std::optional<double> celebrationStart() const { return m_celebrationStart; }
    std::optional<double> windStart() const { return m_windStart; }
    bool isAccessibleRunActive() const { return m_accessibleRunActive; }
    bool isQuiescent() const;

Q_SIGNALS:
    void staticPoseChanged();

private:
    void handle(const ZuvballCrankPhysics::Events& events, double time);
    void dispenseReady(double time);
    void tickWind(double time);
    double chargeAt(double time) const;
    void scheduleExpiryPoke();
    void scheduleWaitingCleanup();
    void accessibleTick(int tick);
    void finishAccessibleTurn();
    void cancelAccessibleRun();
    ZuvballStagePose restPose() const;
    void setStaticPose(const ZuvballStagePose& pose, ZuvballPoseTransition transition = {});
    void wake();

    ZuvballScheduler& m_scheduler;
    ZuvballSoundPlaying& m_sound;
    std::unique_ptr<ZuvballFeedbackDriving> m_feedback;

    ZuvballStagePose m_staticPose;
    ZuvballPoseTransition m_staticPoseTransition;
    bool m_canDispense = false;
    bool m_reduceMotion = false;
    ZuvballCrankPhysics m_physics;
    double m_stirPhase = 0;
    std::optional<double> m_lastFrameTime;
    std::optional<double> m_dispenseStart;
    bool m_dispenseWaiting = false;
    bool m_dispenseLatched = false;
    std::optional<double> m_emptyGateStart;
    // May lie in the future: a celebration waits for the capsule to land.
    std::optional<double> m_celebrationStart;
    std::optional<ZuvballCelebration> m_celebration;
    // Shared by the wind-expiry poke and the waiting cleanup: arming one replaces the other.
    ZuvballTask m_expiryPoke;
    // The pending step of the accessible turn; cancelling it ends the turn at once, so a replaced turn can
    // never clear the flag of the one that replaced it.
    ZuvballTask m_accessibleRun;
    // The posted `onDispense` of the dispense under way, until it has run.
    ZuvballTask m_dispenseNotice;
    bool m_accessibleRunActive = false;
    std::optional<double> m_windStart;
    // Absent right after a press: the first frame of a press ticks at once.
    std::optional<double> m_lastWindTick;
};
