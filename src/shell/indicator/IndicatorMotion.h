#pragma once

#include <QList>

#include <optional>
#include <span>

// The tray heart's two animations as pure functions of time: a slow breathing while unread zuvmotions wait,
// and a short pop with a sparkle when the unread count rises.

struct Keyframe
{
    double time; // 0...1 of the animation's duration
    double value;
};

// The value at `progress` (0...1) of keyframes joined by smooth cubic segments that pass through every key
// without overshooting it, so the motion has no corners at the keys.
double keyframeValue(std::span<const Keyframe> keyframes, double progress);

namespace IndicatorMotion {

inline constexpr double breathingSeconds = 4.0;
inline constexpr double celebrationSeconds = 0.8;
// The breathing heart's largest scale, and the share of a breath at which it reaches it.
inline constexpr double breathingPeakScale = 1.055;
inline constexpr double breathingPeakAt = 0.24;

// Heart scale while breathing, `t` seconds after breathing started (repeats for ever).
double breathingScale(double t);
// Seconds from `t` until the breathing heart moves again: 0 while it moves; in the still second half of a
// breath, the time left until the next breath begins.
double breathingRestLeft(double t);
// Heart scale during the celebration, `t` seconds after it started.
double celebrationScale(double t);

struct SparklePose
{
    double opacity = 0;
    double scale = 1;
    double rotation = 0; // radians
    bool operator==(const SparklePose&) const = default;
};
// The sparkle during the celebration; at rest (transparent) outside it.
SparklePose sparklePose(double t);

} // namespace IndicatorMotion

// Which animation runs, and since when. Pure: every decision takes the time it happens at.
class IndicatorAnimation
{
public:
    enum class Phase { still, breathing, celebrating };

    struct Pose
    {
        double heartScale = 1;
        IndicatorMotion::SparklePose sparkle;
        bool operator==(const Pose&) const = default;
    };

    Phase phase() const { return m_phase; }

    // A new state was pushed at `now`: celebrate on a rise of the unread count, otherwise breathe while
    // unread zuvmotions wait (a running celebration goes on and hands over to breathing itself), and stop
    // otherwise.
    void apply(bool hasUnread, bool unreadIncreased, bool animationsEnabled, double now);

    // Moves the phase on when a celebration has run its course.
    void advance(double now);

    Pose pose(double now) const;
    bool isAnimating() const { return m_phase != Phase::still; }
    // When the running animation started.
    double startedAt() const { return m_startedAt; }

private:
    Phase m_phase = Phase::still;
    double m_startedAt = 0;
};
