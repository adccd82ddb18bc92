#include "IndicatorMotion.h"

#include <algorithm>
#include <array>
#include <cmath>

double keyframeValue(std::span<const Keyframe> keyframes, double progress)
{
    if (keyframes.empty())
        return 0;
    if (progress <= keyframes.front().time)
        return keyframes.front().value;
    if (progress >= keyframes.back().time)
        return keyframes.back().value;

    std::size_t i = 0;
    while (i + 1 < keyframes.size() && keyframes[i + 1].time <= progress)
        ++i;
    const Keyframe& a = keyframes[i];
    const Keyframe& b = keyframes[i + 1];
    const double span = b.time - a.time;
    if (span <= 0)
        return b.value;

    // Tangents (value per unit of progress): the mean of the two neighbouring slopes, but flat at the ends,
    // at every turning point and next to a flat stretch, so the curve never overshoots a key (a heart that
    // should rest at scale 1 rests there, and the tray frame stays the same).
    auto slope = [&](std::size_t k) {
        return (keyframes[k + 1].value - keyframes[k].value) / (keyframes[k + 1].time - keyframes[k].time);
    };
    auto tangent = [&](std::size_t k) {
        if (k == 0 || k + 1 >= keyframes.size())
            return 0.0;
        const double before = slope(k - 1);
        const double after = slope(k);
        if (before * after <= 0)
            return 0.0;
        return (keyframes[k + 1].value - keyframes[k - 1].value) /
               (keyframes[k + 1].time - keyframes[k - 1].time);
    };
    const double u = (progress - a.time) / span;
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double h00 = 2 * u3 - 3 * u2 + 1;
    const double h10 = u3 - 2 * u2 + u;
    const double h01 = -2 * u3 + 3 * u2;
    const double h11 = u3 - u2;
    return h00 * a.value + h10 * span * tangent(i) + h01 * b.value + h11 * span * tangent(i + 1);
}

namespace IndicatorMotion {

namespace {

constexpr std::array<Keyframe, 4> breathing{
    {{0, 1}, {breathingPeakAt, breathingPeakScale}, {0.5, 1}, {1, 1}}};
constexpr std::array<Keyframe, 5> celebration{{{0, 1}, {0.22, 1.22}, {0.42, 0.96}, {0.68, 1.14}, {1, 1}}};
constexpr std::array<Keyframe, 3> sparkleOpacity{{{0, 0}, {0.35, 1}, {1, 0}}};
constexpr std::array<Keyframe, 3> sparkleScale{{{0, 0.35}, {0.45, 1.25}, {1, 0.8}}};
constexpr double sparkleRotationFrom = -0.25;
constexpr double sparkleRotationTo = 0.25;

} // namespace

double breathingScale(double t)
{
    const double cycle = std::fmod(std::max(0.0, t), breathingSeconds) / breathingSeconds;
    return keyframeValue(breathing, cycle);
}

double breathingRestLeft(double t)
{
    // The last key of a breath holds the scale at 1 from its halfway point to its end.
    constexpr double stillFrom = 0.5;
    const double cycle = std::fmod(std::max(0.0, t), breathingSeconds) / breathingSeconds;
    return cycle >= stillFrom ? (1.0 - cycle) * breathingSeconds : 0.0;
}

double celebrationScale(double t)
{
    return keyframeValue(celebration, std::clamp(t / celebrationSeconds, 0.0, 1.0));
}

SparklePose sparklePose(double t)
{
    if (t < 0 || t >= celebrationSeconds)
        return {};
    const double progress = t / celebrationSeconds;
    return {keyframeValue(sparkleOpacity, progress), keyframeValue(sparkleScale, progress),
            sparkleRotationFrom + (sparkleRotationTo - sparkleRotationFrom) * progress};
}

} // namespace IndicatorMotion

void IndicatorAnimation::apply(bool hasUnread, bool unreadIncreased, bool animationsEnabled, double now)
{
    advance(now);
    if (!hasUnread || !animationsEnabled) {
        m_phase = Phase::still;
        return;
    }
    if (unreadIncreased) {
        // A rise during a celebration starts it again from the beginning.
        m_phase = Phase::celebrating;
        m_startedAt = now;
        return;
    }
    if (m_phase == Phase::still) {
        m_phase = Phase::breathing;
        m_startedAt = now;
    }
}

void IndicatorAnimation::advance(double now)
{
    if (m_phase == Phase::celebrating && now - m_startedAt >= IndicatorMotion::celebrationSeconds) {
        m_phase = Phase::breathing;
        m_startedAt = now;
    }
}

IndicatorAnimation::Pose IndicatorAnimation::pose(double now) const
{
    switch (m_phase) {
    case Phase::still:
        break;
    case Phase::breathing:
        return {IndicatorMotion::breathingScale(now - m_startedAt), {}};
    case Phase::celebrating:
        return {IndicatorMotion::celebrationScale(now - m_startedAt),
                IndicatorMotion::sparklePose(now - m_startedAt)};
    }
    return {};
}
