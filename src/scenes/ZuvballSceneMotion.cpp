/*
 * Smooths input changes over time for the lights, the wind ring and the counter. Each animation is
 * a small value holding its end points or offset and a start time, and retargeted() returns a new
 * value instead of changing the old one. ZuvballSceneAnimator is reset once, retargeted when
 * inputs change, and read with at() until isSettled() holds. Times passed in are seconds and must
 * come from one clock, and a start of minus infinity means long finished.
 */
#include "scenes/ZuvballSceneMotion.h"

#include "kit/Motion.h"

#include <algorithm>

namespace {

// Stays at 0 before the start and at 1 after the end. A start of minus infinity makes the
// difference infinite, which clamps to 1.
double fraction(double now, double start, double duration)
{
    return std::clamp((now - start) / duration, 0.0, 1.0);
}

} // namespace

ZuvballLightFade ZuvballLightFade::settled(bool lit)
{
    const double level = lit ? 1 : 0;
    return {level, level, -std::numeric_limits<double>::infinity()};
}

double ZuvballLightFade::level(double now) const
{
    return from + (to - from) * fraction(now, start, zuvball_motion::lightFadeSeconds);
}

bool ZuvballLightFade::isSettled(double now) const
{
    return from == to || now - start >= zuvball_motion::lightFadeSeconds;
}

ZuvballLightFade ZuvballLightFade::retargeted(bool lit, double now) const
{
    // Exact comparison works because targets are only ever 0 or 1. Returning the same value keeps
    // a running fade's start time, so repeated calls don't restart it.
    const double target = lit ? 1 : 0;
    if (target == to)
        return *this;
    // A light halfway up when switched off goes from 0.5 to 0, and takes the full 0.08 s for that
    // shorter way.
    return {level(now), target, now};
}

ZuvballWindRingShown zuvballWindRingTarget(double progress)
{
    // Progress 0 gives an arc of 0.001 and 1.2 gives a full circle. At exactly 0.75 the glow is
    // still 0.
    return {std::clamp(progress, zuvball_wind_ring::sliver, 1.0),
            progress > zuvball_wind_ring::chargedAbove ? 1.0 : 0.0};
}

ZuvballWindRingShown ZuvballWindRingEase::shown(double progress, double now) const
{
    // The target follows the current progress and only the leftover offset shrinks, so the ring
    // tracks a moving pose during the ease.
    const ZuvballWindRingShown target = zuvballWindRingTarget(progress);
    const double remaining =
        1 - timingProgress(TimingCurve::easeOut, fraction(now, start, zuvball_motion::windEaseSeconds));
    return {target.arcEnd + offset.arcEnd * remaining, target.glow + offset.glow * remaining};
}

bool ZuvballWindRingEase::isSettled(double now) const
{
    return offset == ZuvballWindRingShown{} || now - start >= zuvball_motion::windEaseSeconds;
}

ZuvballWindRingEase ZuvballWindRingEase::retargeted(double previousProgress, double progress,
                                                    double now) const
{
    // Zero to zero or non-zero to non-zero leaves a running ease untouched, with its start time.
    if ((previousProgress == 0) == (progress == 0))
        return *this;
    // Read with the previous progress, because that is what the ring was last showing. Going from
    // a settled 0.8 to 0 stores an arc offset of 0.8 - 0.001 = 0.799, so the first frame still
    // shows 0.8 and there is no jump.
    const ZuvballWindRingShown from = shown(previousProgress, now);
    const ZuvballWindRingShown to = zuvballWindRingTarget(progress);
    return {{from.arcEnd - to.arcEnd, from.glow - to.glow}, now};
}

ZuvballCounterRoll ZuvballCounterRoll::settled(qint64 count)
{
    return {count, count, -std::numeric_limits<double>::infinity()};
}

double ZuvballCounterRoll::progress(double now) const
{
    if (from == to)
        return 1;
    return timingProgress(TimingCurve::easeInOut, fraction(now, start, zuvball_motion::counterRollSeconds));
}

bool ZuvballCounterRoll::isSettled(double now) const
{
    return from == to || now - start >= zuvball_motion::counterRollSeconds;
}

ZuvballCounterRoll ZuvballCounterRoll::retargeted(qint64 count, bool animated, double now) const
{
    // The same count leaves a roll in progress running.
    if (count == to)
        return *this;
    if (!animated)
        return settled(count);
    // From the count that is mostly showing now.
    const qint64 shownCount = progress(now) < 0.5 ? from : to;
    // If 5 to 6 is at 0.3 when 7 arrives, the new roll starts at 5. If 5 comes back instead, both
    // ends are equal and the roll counts as settled at once.
    return {shownCount, count, now};
}

// Rolling 99 to 100 at 0.25 gives places 0 and 1 a 9 at rise -0.25 and opacity 0.75 plus a 0 at
// rise 0.75 and opacity 0.25, while place 2 has only the incoming 1.
std::vector<ZuvballCounterGlyph> zuvballCounterGlyphs(qint64 from, qint64 to, double progress)
{
    const QString oldText = QString::number(from);
    const QString newText = QString::number(to);
    const double p = std::clamp(progress, 0.0, 1.0);
    std::vector<ZuvballCounterGlyph> glyphs;
    const qsizetype places = std::max(oldText.size(), newText.size());
    for (qsizetype place = 0; place < places; ++place) {
        const bool hasOld = place < oldText.size();
        const bool hasNew = place < newText.size();
        // Indexing from the end lines up the units when the two texts differ in length.
        const QChar oldChar = hasOld ? oldText[oldText.size() - 1 - place] : QChar();
        const QChar newChar = hasNew ? newText[newText.size() - 1 - place] : QChar();
        if (hasOld && hasNew && oldChar == newChar) {
            glyphs.push_back({int(place), newChar, 0, 1});
            continue;
        }
        // Glyphs with zero opacity are left out, so at 0 only the old digits remain and at 1 only
        // the new ones.
        if (hasOld && p < 1)
            glyphs.push_back({int(place), oldChar, -p, 1 - p});
        if (hasNew && p > 0)
            glyphs.push_back({int(place), newChar, 1 - p, p});
    }
    return glyphs;
}

ZuvballSceneMotion ZuvballSceneMotion::settled(const std::vector<bool>& lights,
                                               const ZuvballSceneInputs& inputs)
{
    ZuvballSceneMotion motion;
    for (bool lit : lights)
        motion.lights.push_back(lit ? 1 : 0);
    motion.windRing = zuvballWindRingTarget(inputs.pose.windProgress);
    motion.counterFrom = inputs.capsules;
    motion.counterTo = inputs.capsules;
    motion.counterProgress = 1;
    return motion;
}

void ZuvballSceneAnimator::reset(const std::vector<bool>& lights, const ZuvballSceneInputs& inputs)
{
    m_lights.clear();
    for (bool lit : lights)
        m_lights.push_back(ZuvballLightFade::settled(lit));
    // A default ease has a zero offset, so the ring shows its target directly.
    m_windRing = {};
    m_counter = ZuvballCounterRoll::settled(inputs.capsules);
}

void ZuvballSceneAnimator::retarget(const std::vector<bool>& lights, const ZuvballSceneInputs& previous,
                                    const ZuvballSceneInputs& next, bool animated, double now)
{
    // Added lights begin dark and fade up if lit; surplus ones are dropped from the end. Fades are
    // matched by index, so callers must keep the lights in a stable order.
    m_lights.resize(lights.size());
    for (size_t i = 0; i < lights.size(); ++i)
        m_lights[i] = m_lights[i].retargeted(lights[i], now);
    m_windRing = m_windRing.retargeted(previous.pose.windProgress, next.pose.windProgress, now);
    m_counter = m_counter.retargeted(next.capsules, animated, now);
}

ZuvballSceneMotion ZuvballSceneAnimator::at(const ZuvballSceneInputs& inputs, double now) const
{
    ZuvballSceneMotion motion;
    for (const ZuvballLightFade& light : m_lights)
        motion.lights.push_back(light.level(now));
    motion.windRing = m_windRing.shown(inputs.pose.windProgress, now);
    // Once the roll is over both counts become the final one, so the result matches a frame in
    // which nothing rolled.
    const bool rolling = !m_counter.isSettled(now);
    motion.counterFrom = rolling ? m_counter.from : m_counter.to;
    motion.counterTo = m_counter.to;
    motion.counterProgress = rolling ? m_counter.progress(now) : 1.0;
    return motion;
}

bool ZuvballSceneAnimator::isSettled(double now) const
{
    // An empty list of lights counts as settled.
    return std::all_of(m_lights.begin(), m_lights.end(),
                       [now](const ZuvballLightFade& light) { return light.isSettled(now); }) &&
           m_windRing.isSettled(now) && m_counter.isSettled(now);
}
