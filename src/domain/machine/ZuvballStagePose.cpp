#include "machine/ZuvballStagePose.h"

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

bool zuvballMarqueeBulbLit(int index, const ZuvballSceneInputs& inputs)
{
    const bool flashing = inputs.pose.dispense && inputs.pose.dispense->marqueeFlash > 0;
    if (flashing || inputs.attract.steadyGlow)
        return true;
    if (inputs.celebration) {
        const int blink = static_cast<int>(std::floor(celebrationBlinks * inputs.pose.celebrationPhase));
        return (index + blink) % 2 == 0;
    }
    if (!inputs.attract.chaseStep)
        return false;
    return index == *inputs.attract.chaseStep % zuvballMarqueeBulbCount;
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
