#include "domain/machine/ZuvballStagePose.h"

#include <cmath>

namespace {

// Bulb pairs swap 14 times over the celebration's phase.
constexpr double celebrationBlinks = 14;

bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

bool ZuvballCelebration::operator==(const ZuvballCelebration& other) const
{
    return id == other.id && canonicallyEqual(emoji, other.emoji) && canonicallyEqual(title, other.title) &&
           isNew == other.isNew && isRare == other.isRare;
}

double zuvballMarqueeFlash(const ZuvballStagePose& pose)
{
    return pose.dispense ? pose.dispense->marqueeFlash : 0.0;
}

bool zuvballCelebrating(const ZuvballStagePose& pose)
{
    return pose.celebrationPhase > 0;
}

bool zuvballBulbLit(int index, double flash, bool celebrating, double celebrationPhase,
                    const ZuvballAttractState& attract)
{
    if (flash > 0 || attract.steadyGlow)
        return true;
    if (celebrating) {
        // The parity of the truncated blink count, worked out in floating point: a phase out of its range (or
        // not a number at all) must not reach a conversion to an integer.
        const double blinks = std::trunc(celebrationBlinks * celebrationPhase);
        if (!std::isfinite(blinks))
            return false;
        const bool oddBlink = std::fmod(std::abs(blinks), 2.0) == 1.0;
        const bool oddIndex = index % 2 != 0;
        return oddBlink == oddIndex;
    }
    if (!attract.chaseStep)
        return false;
    return index == *attract.chaseStep % zuvballMarqueeBulbCount;
}

bool zuvballMarqueeBulbLit(int index, const ZuvballSceneInputs& inputs)
{
    return zuvballBulbLit(index, zuvballMarqueeFlash(inputs.pose), zuvballCelebrating(inputs.pose),
                          inputs.pose.celebrationPhase, inputs.attract);
}

double zuvballHoppingBallLift(ZuvballMachineStyle style)
{
    switch (style) {
    case ZuvballMachineStyle::stickerPet:
        return 5;
    case ZuvballMachineStyle::toyRender:
        return 4.5;
    case ZuvballMachineStyle::neonJackpot:
        return 4;
    }
    return 5;
}

bool zuvballShowsWindRing(bool canDispense, const ZuvballStagePose& pose)
{
    return canDispense || pose.windProgress > 0;
}
