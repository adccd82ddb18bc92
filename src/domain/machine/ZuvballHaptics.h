#pragma once

#include "domain/machine/ZuvballScheduler.h"

#include <optional>

// Haptic feedback for the crank: how a detent should feel at each speed, and a driver that turns detent
// crossings into rate-limited taps. Linux desktops have no haptic trackpad API, so the application's
// performer does nothing; the logic stays here so a platform that has one only needs a performer.

enum class ZuvballHapticPattern { generic, alignment, levelChange };
enum class ZuvballHapticTiming { now, drawCompleted };

class ZuvballHapticPerforming
{
public:
    virtual ~ZuvballHapticPerforming() = default;
    virtual void perform(ZuvballHapticPattern pattern, ZuvballHapticTiming timing) = 0;
};

// The performer of this platform: there is no haptic device to drive.
class ZuvballNoHapticPerformer final : public ZuvballHapticPerforming
{
public:
    void perform(ZuvballHapticPattern, ZuvballHapticTiming) override {}
    static ZuvballNoHapticPerformer& shared();
};

// The feel of the crank at low, middle and high speed, with hysteresis out of the top regime.
struct ZuvballHapticRegime
{
    enum class Regime { clicky, ratchet, purr };

    Regime regime = Regime::clicky;

    // Feeds one speed in degrees per second (sign ignored); stores and returns the new regime.
    Regime update(double speed);

    bool operator==(const ZuvballHapticRegime&) const = default;
};

// What the machine model needs of its haptic driver.
class ZuvballFeedbackDriving
{
public:
    virtual ~ZuvballFeedbackDriving() = default;
    // A detent passed at `speed` (also every wind-up tick and accessible-turn tick). Silent unless armed.
    virtual void detentTick(double speed) = 0;
    // One generic haptic now, each only while armed.
    virtual void ratchetKnock() = 0;
    virtual void dispenseAccent() = 0;
    virtual void rareStickerAccent() = 0;
    // The level-change haptic of a press on the crank, felt whether or not the driver is armed.
    virtual void pressAccent() = 0;
    virtual bool isDragging() const = 0;
    virtual void setDragging(bool dragging) = 0;
};

class ZuvballPointerFeedback final : public ZuvballFeedbackDriving
{
public:
    // Alignment taps come at most this often, however fast detents pass.
    static constexpr qint64 minimumTapSpacingMs = 30;

    ZuvballPointerFeedback(ZuvballHapticPerforming& performer, const ZuvballScheduler& clock)
        : m_performer(performer), m_clock(clock)
    {}

    void detentTick(double speed) override;
    void ratchetKnock() override { performIfArmed(ZuvballHapticPattern::generic); }
    void dispenseAccent() override { performIfArmed(ZuvballHapticPattern::generic); }
    void rareStickerAccent() override { performIfArmed(ZuvballHapticPattern::generic); }
    void pressAccent() override;
    bool isDragging() const override { return m_isDragging; }
    void setDragging(bool dragging) override { m_isDragging = dragging; }

    ZuvballHapticRegime regime() const { return m_regime; }

private:
    void performIfArmed(ZuvballHapticPattern pattern);

    ZuvballHapticPerforming& m_performer;
    const ZuvballScheduler& m_clock;
    ZuvballHapticRegime m_regime;
    // Clock time of the last alignment tap; absent before the first.
    std::optional<qint64> m_lastTickUptimeMs;
    bool m_isDragging = false;
};
