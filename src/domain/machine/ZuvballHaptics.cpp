/*
 * Turns detent passes into haptic requests according to speed. A pass first updates the speed
 * regime, then asks for a level change on entering the top one or otherwise for a spaced alignment
 * tap. While dragging is off, only the press accent gets through.
 */
#include "domain/machine/ZuvballHaptics.h"

#include <cmath>

namespace {

constexpr double purrEntry = 540;
constexpr double purrExit = 450;
constexpr double ratchetEntry = 90;

} // namespace

ZuvballNoHapticPerformer& ZuvballNoHapticPerformer::shared()
{
    static ZuvballNoHapticPerformer performer;
    return performer;
}

ZuvballHapticRegime::Regime ZuvballHapticRegime::update(double speed)
{
    const double a = std::abs(speed);
    // Between 450 and 540 the past decides: speeding up to 500 stays in ratchet, slowing to 500
    // from purr stays in purr.
    const bool staysPurring = regime == Regime::purr && a >= purrExit;
    if (staysPurring || (regime != Regime::purr && a >= purrEntry))
        regime = Regime::purr;
    else if (a >= ratchetEntry)
        regime = Regime::ratchet;
    else
        regime = Regime::clicky;
    return regime;
}

void ZuvballPointerFeedback::detentTick(double speed)
{
    if (!m_isDragging)
        return;
    const auto old = m_regime.regime;
    const auto updated = m_regime.update(speed);
    if (updated == ZuvballHapticRegime::Regime::purr && old != ZuvballHapticRegime::Regime::purr) {
        // This haptic ignores the tap spacing and leaves the last tap time unchanged.
        m_performer.perform(ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now);
        return;
    }
    const qint64 now = m_clock.nowMs();
    if (m_lastTickUptimeMs && now - *m_lastTickUptimeMs < minimumTapSpacingMs)
        return;
    m_lastTickUptimeMs = now;
    m_performer.perform(ZuvballHapticPattern::alignment, ZuvballHapticTiming::drawCompleted);
}

void ZuvballPointerFeedback::pressAccent()
{
    m_performer.perform(ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now);
}

void ZuvballPointerFeedback::performIfArmed(ZuvballHapticPattern pattern)
{
    if (m_isDragging)
        m_performer.perform(pattern, ZuvballHapticTiming::now);
}
