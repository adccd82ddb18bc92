#pragma once

#include "domain/machine/ZuvballStagePose.h"

#include <QString>

#include <limits>
#include <vector>

// The few animations a scene keeps between frames, besides what the pose brings every frame: each light's lit
// state fades linearly over 0.08 s; the wind ring eases out over 0.5 s when its progress leaves or returns to
// zero; a capsule counter rolls its digits on an animated change. Pure values: the view feeds them the time.

namespace zuvball_motion {
inline constexpr double lightFadeSeconds = 0.08;
inline constexpr double windEaseSeconds = 0.5;
inline constexpr double counterRollSeconds = 0.35;
} // namespace zuvball_motion

// One light's level between dark (0) and lit (1), moving linearly to its target.
struct ZuvballLightFade
{
    double from = 0;
    double to = 0;
    double start = -std::numeric_limits<double>::infinity();

    bool operator==(const ZuvballLightFade&) const = default;

    static ZuvballLightFade settled(bool lit);
    double level(double now) const;
    bool isSettled(double now) const;
    // Fades from wherever the light is now towards the new target; the same target changes nothing.
    ZuvballLightFade retargeted(bool lit, double now) const;
};

// The wind ring as drawn: the arc's end (a fraction of the circle) and its glow between calm (0) and charged
// (1).
struct ZuvballWindRingShown
{
    double arcEnd = 0;
    double glow = 0;

    bool operator==(const ZuvballWindRingShown&) const = default;
};

namespace zuvball_wind_ring {
// The arc never has zero length: a ring at rest carries a sliver (with its round cap, a dot).
inline constexpr double sliver = 0.001;
// Strictly above this the ring is charged and glows harder.
inline constexpr double chargedAbove = 0.75;
} // namespace zuvball_wind_ring

// The ring of a progress, without easing: the arc end max(p, 0.001) (a full circle at most) and the glow.
ZuvballWindRingShown zuvballWindRingTarget(double progress);

// The ring's eased display. Between frames whose progress changes from zero to non-zero or back, the ring
// moves from where it was shown to the new value with a 0.5 s ease-out laid over the pose (the pose keeps
// moving under it); any other change shows at once.
struct ZuvballWindRingEase
{
    ZuvballWindRingShown offset;
    double start = -std::numeric_limits<double>::infinity();

    bool operator==(const ZuvballWindRingEase&) const = default;

    ZuvballWindRingShown shown(double progress, double now) const;
    bool isSettled(double now) const;
    ZuvballWindRingEase retargeted(double previousProgress, double progress, double now) const;
};

// A counter's digits rolling from one count to another (always in the counting-up direction).
struct ZuvballCounterRoll
{
    qint64 from = 0;
    qint64 to = 0;
    double start = -std::numeric_limits<double>::infinity();

    bool operator==(const ZuvballCounterRoll&) const = default;

    static ZuvballCounterRoll settled(qint64 count);
    // 0 at the start of the roll, 1 once it is over (eased).
    double progress(double now) const;
    bool isSettled(double now) const;
    // An animated change rolls from the count shown now; any other change shows at once.
    ZuvballCounterRoll retargeted(qint64 count, bool animated, double now) const;
};

// One digit of a rolling counter: its place counted from the right, its character, how far it has moved
// vertically (in line heights: negative is up) and its opacity.
struct ZuvballCounterGlyph
{
    int place = 0;
    QChar character;
    double rise = 0;
    double opacity = 1;

    bool operator==(const ZuvballCounterGlyph&) const = default;
};

// What the counter shows at a progress of its roll: digits equal in both counts stand still; a changed digit
// moves up and fades out while its successor comes up from below and fades in. A minus sign is a digit like
// the others.
std::vector<ZuvballCounterGlyph> zuvballCounterGlyphs(qint64 from, qint64 to, double progress);

// Everything the implicit animations contribute to one frame.
struct ZuvballSceneMotion
{
    std::vector<double> lights;
    ZuvballWindRingShown windRing;
    qint64 counterFrom = 0;
    qint64 counterTo = 0;
    double counterProgress = 1;

    bool operator==(const ZuvballSceneMotion&) const = default;

    // The frame with every animation settled at these inputs.
    static ZuvballSceneMotion settled(const std::vector<bool>& lights, const ZuvballSceneInputs& inputs);
};

// The animation state of one scene: lights, ring and counter, moved by input changes and read at a time.
class ZuvballSceneAnimator
{
public:
    // Everything settled at these inputs.
    void reset(const std::vector<bool>& lights, const ZuvballSceneInputs& inputs);
    // The inputs changed at `now`; `animated` lets the counter roll.
    void retarget(const std::vector<bool>& lights, const ZuvballSceneInputs& previous,
                  const ZuvballSceneInputs& next, bool animated, double now);

    ZuvballSceneMotion at(const ZuvballSceneInputs& inputs, double now) const;
    bool isSettled(double now) const;

private:
    std::vector<ZuvballLightFade> m_lights;
    ZuvballWindRingEase m_windRing;
    ZuvballCounterRoll m_counter;
};
