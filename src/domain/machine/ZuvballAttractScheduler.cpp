/*
 * Picks the idle machine's next beat and the wait before it, both drawn from one seeded generator.
 * A step makes one, two or three draws depending on the branch it takes.
 */
#include "domain/machine/ZuvballAttractScheduler.h"

namespace {

constexpr double minimumWaitSeconds = 12;
constexpr double waitSpreadSeconds = 6;
constexpr int chaseEvery = 4;
constexpr double wiggleShare = 0.5;
constexpr double glintBelow = 0.4;
constexpr double chaseBelow = 0.7;
constexpr double nanosecondsPerSecond = 1e9;

ZuvballAttractScheduler::Beat choose(double u)
{
    if (u < glintBelow)
        return ZuvballAttractScheduler::Beat::glint;
    if (u < chaseBelow)
        return ZuvballAttractScheduler::Beat::chase;
    return ZuvballAttractScheduler::Beat::hop;
}

} // namespace

double ZuvballAttractScheduler::draw()
{
    // The top 53 bits fit a double exactly, so the result lies in [0, 1) and never reaches 1.
    state = zuvballLcgNext(state);
    return static_cast<double>(state >> 11) / 9007199254740992.0; // 2^53
}

ZuvballAttractScheduler::Step ZuvballAttractScheduler::step(int capsules)
{
    ++beatCount;
    Step result;
    result.waitNanoseconds =
        static_cast<qint64>((minimumWaitSeconds + waitSpreadSeconds * draw()) * nanosecondsPerSecond);
    if (beatCount % chaseEvery == 0) {
        result.beat = Beat::chase;
    } else if (capsules > 0) {
        // A wiggle uses one draw here and another beat two, so the capsule count also shifts the
        // later sequence.
        result.beat = draw() < wiggleShare ? Beat::wiggle : choose(draw());
    } else {
        result.beat = choose(draw());
    }
    return result;
}
