#include "machine/ZuvballHaptics.h"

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
    if (!isDragging_)
        return;
    const auto old = regime_.regime;
    const auto updated = regime_.update(speed);
    if (updated == ZuvballHapticRegime::Regime::purr && old != ZuvballHapticRegime::Regime::purr) {
        performer_.perform(ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now);
        return;
    }
    const qint64 now = clock_.nowMs();
    if (lastTickUptimeMs_ && now - *lastTickUptimeMs_ < minimumTapSpacingMs)
        return;
    lastTickUptimeMs_ = now;
    performer_.perform(ZuvballHapticPattern::alignment, ZuvballHapticTiming::drawCompleted);
}

void ZuvballPointerFeedback::pressAccent()
{
    performer_.perform(ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now);
}

void ZuvballPointerFeedback::performIfArmed(ZuvballHapticPattern pattern)
{
    if (isDragging_)
        performer_.perform(pattern, ZuvballHapticTiming::now);
}
