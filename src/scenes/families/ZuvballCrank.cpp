#include "scenes/families/ZuvballCrank.h"

#include <cmath>
#include <numbers>

namespace {

QRectF around(double reach)
{
    return QRectF(-reach, -reach, 2 * reach, 2 * reach);
}

void paintCachedPart(QPainter& painter, const ZuvballSceneState& state, const QString& name, const char* part,
                     double reach, const ZuvballDraw& draw)
{
    if (!draw)
        return;
    ImageCacheKey key(part);
    key.add(name);
    state.sprites.paint(painter, key, around(reach), state.deviceScale, draw);
}

} // namespace

double zuvballCrankAngle(const ZuvballSceneInputs& inputs)
{
    return inputs.pose.crankAngle + inputs.attract.crankWiggle;
}

QPointF zuvballCrankKnobOffset(double theta, double distance)
{
    const double phi = (theta - 90) * std::numbers::pi / 180;
    return {distance * std::cos(phi), distance * std::sin(phi)};
}

void paintZuvballCrank(QPainter& painter, const ZuvballCrankLook& look, const ZuvballSceneState& state)
{
    const double theta = zuvballCrankAngle(state.inputs);
    painter.save();
    painter.translate(zuvball_crank::center);
    paintCachedPart(painter, state, look.name, "crank-ground", look.reach, look.groundShadow);
    if (state.inputs.showWindRing)
        paintZuvballWindRing(painter, look.ring, state, state.motion.windRing,
                             state.inputs.pose.windProgress);

    if (look.wheelTurns) {
        painter.save();
        painter.rotate(theta);
        paintCachedPart(painter, state, look.name, "crank-wheel", look.reach, look.wheel);
        painter.restore();
    } else {
        paintCachedPart(painter, state, look.name, "crank-wheel", look.reach, look.wheel);
        if (look.pattern) {
            painter.save();
            look.pattern(painter, theta);
            painter.restore();
        }
        paintCachedPart(painter, state, look.name, "crank-wheel-over", look.reach, look.wheelOver);
    }

    if (look.knob) {
        painter.save();
        painter.translate(zuvballCrankKnobOffset(theta, look.knobDistance * zuvball_crank::radius));
        paintCachedPart(painter, state, look.name, "crank-knob", look.knobReach, look.knob);
        painter.restore();
    }
    painter.restore();
}
