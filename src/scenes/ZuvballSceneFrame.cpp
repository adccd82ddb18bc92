/*
 * Turns a scene's inputs and the area offered to it into plain numbers and one matrix.
 * zuvballSceneFrame gathers the box, scale, tilt and squash, and transform() composes them, while
 * the arch light, globe drop and glint functions give positions and distances for the drawing.
 * Nothing is kept between calls. zuvballSceneInputsAtEntry belongs before the rest, because the
 * tilt, drop and glint arithmetic passes a NaN straight through.
 */
#include "scenes/ZuvballSceneFrame.h"

#include "kit/Emoji.h"
#include "kit/Transform3D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double finiteOr(double value, double rest)
{
    return std::isfinite(value) ? value : rest;
}

ZuvballDispenseChoreography::Pose finiteDispense(ZuvballDispenseChoreography::Pose pose)
{
    // A default-constructed pose supplies the fallbacks, so one bad field goes back to rest while
    // the others keep their values.
    const ZuvballDispenseChoreography::Pose rest;
    pose.cabinetSquash = finiteOr(pose.cabinetSquash, rest.cabinetSquash);
    pose.capsuleProgress = finiteOr(pose.capsuleProgress, rest.capsuleProgress);
    pose.capsuleSquash = finiteOr(pose.capsuleSquash, rest.capsuleSquash);
    pose.capsuleOpacity = finiteOr(pose.capsuleOpacity, rest.capsuleOpacity);
    pose.flapAngle = finiteOr(pose.flapAngle, rest.flapAngle);
    pose.trayBounce = finiteOr(pose.trayBounce, rest.trayBounce);
    pose.globeJitter = finiteOr(pose.globeJitter, rest.globeJitter);
    pose.marqueeFlash = finiteOr(pose.marqueeFlash, rest.marqueeFlash);
    pose.sparklePhase = finiteOr(pose.sparklePhase, rest.sparklePhase);
    return pose;
}

} // namespace

QRectF zuvballSceneBox(const QRectF& area)
{
    // A 600 x 400 area gives min(2, 1.053) = 1.053, so the box is about 315.8 x 400 with its left
    // edge 142.1 in. An empty area gives a box of zero size at its centre.
    const double scale = zuvballSceneScale(area.size());
    const QSizeF size(zuvball_canvas::width * scale, zuvball_canvas::height * scale);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

double zuvballSceneScale(const QSizeF& size)
{
    // Written as negated comparisons so that a NaN side also ends here; a test for <= 0 would let
    // it through.
    if (!(size.width() > 0) || !(size.height() > 0))
        return 0;
    return std::min(size.width() / zuvball_canvas::width, size.height() / zuvball_canvas::height);
}

double zuvballSceneTilt(double crankSpeed, bool reduceMotion)
{
    if (reduceMotion)
        return 0;
    // The sign of the speed is kept: -350 gives -0.5 degrees, while 2000 would give 2.86 and stops
    // at 2.2.
    return std::clamp(crankSpeed / zuvball_tilt::speedPerDegree, -zuvball_tilt::maxDegrees,
                      zuvball_tilt::maxDegrees);
}

double zuvballSceneSquash(const ZuvballStagePose& pose)
{
    return pose.dispense ? pose.dispense->cabinetSquash : 1.0;
}

QTransform ZuvballSceneFrame::transform() const
{
    // The pivot is in scaled units because the squash and the lean follow the scaling in the
    // product below.
    const double w = zuvball_canvas::width * scale;
    const double h = zuvball_canvas::height * scale;
    const QPointF bottom(w / 2, h);
    // QTransform puts each new step before the earlier ones, so a point is first moved to the
    // pivot, then squashed, then moved back. At scale 1 and squash 0.9 the base at y = 380 stays
    // put and the top edge comes down from 0 to 38.
    QTransform squashing;
    squashing.translate(bottom.x(), bottom.y());
    squashing.scale(1, squash);
    squashing.translate(-bottom.x(), -bottom.y());
    QTransform leaning;
    leaning.translate(bottom.x(), bottom.y());
    leaning.rotate(lean());
    leaning.translate(-bottom.x(), -bottom.y());
    // Without tilt the identity stands in, which keeps the matrix free of perspective.
    const QTransform turning =
        tilt == 0 ? QTransform()
                  : rotation3DTransform({tilt, {0, 1, 0}, unit_point::center, 0, zuvball_tilt::perspective},
                                        QSizeF(w, h));
    // The left factor acts first. The box offset has to come last, since the pivots above are
    // measured from the canvas's own corner.
    return QTransform::fromScale(scale, scale) * squashing * leaning * turning *
           QTransform::fromTranslate(box.left(), box.top());
}

ZuvballSceneFrame zuvballSceneFrame(const QRectF& area, const ZuvballSceneInputs& inputs)
{
    ZuvballSceneFrame frame;
    frame.box = zuvballSceneBox(area);
    frame.scale = zuvballSceneScale(area.size());
    frame.tilt = zuvballSceneTilt(inputs.pose.crankSpeed, inputs.reduceMotion);
    frame.squash = zuvballSceneSquash(inputs.pose);
    return frame;
}

ZuvballSceneInputs zuvballSceneInputsAtEntry(ZuvballSceneInputs inputs)
{
    const ZuvballStagePose rest;
    ZuvballStagePose& pose = inputs.pose;
    pose.crankAngle = finiteOr(pose.crankAngle, rest.crankAngle);
    pose.crankSpeed = finiteOr(pose.crankSpeed, rest.crankSpeed);
    pose.stirPhase = finiteOr(pose.stirPhase, rest.stirPhase);
    pose.windProgress = finiteOr(pose.windProgress, rest.windProgress);
    pose.windCharge = finiteOr(pose.windCharge, rest.windCharge);
    pose.celebrationPhase = finiteOr(pose.celebrationPhase, rest.celebrationPhase);
    if (pose.dispense)
        pose.dispense = finiteDispense(*pose.dispense);

    ZuvballAttractState& attract = inputs.attract;
    // The glint falls back to absent, not to 0, because 0 is already a place in its sweep, at the
    // left end.
    if (attract.glintProgress && !std::isfinite(*attract.glintProgress))
        attract.glintProgress.reset();
    attract.crankWiggle = finiteOr(attract.crankWiggle, 0);

    if (inputs.mascotEmoji)
        inputs.mascotEmoji = sanitizedEmojiText(*inputs.mascotEmoji);
    if (inputs.celebration)
        inputs.celebration->emoji = sanitizedEmojiText(inputs.celebration->emoji);
    return inputs;
}

QPointF zuvballArchLightCenter(int index)
{
    const int k = std::clamp(index, 0, zuvballMarqueeBulbCount - 1);
    // 140 * k divides evenly by 7, giving steps of exactly 20 degrees. As y grows downwards, these
    // angles lie above the centre: light 0 is at about (41, 114.3) and light 7 at (259, 114.3).
    const double t = (200 + double(140 * k) / 7) * std::numbers::pi / 180;
    return {150 + 116 * std::cos(t), 154 + 116 * std::sin(t)};
}

double zuvballGlobeDrop(const ZuvballStagePose& pose)
{
    return 2 * (pose.dispense ? pose.dispense->globeJitter : 0.0);
}

double zuvballGlintOffset(double glintProgress, double globeRadius)
{
    // With a radius of 80 the offset runs from -100 through 0 at half progress to 100.
    return 1.25 * globeRadius * (2 * glintProgress - 1);
}

std::vector<bool> zuvballMarqueeLights(const ZuvballSceneInputs& inputs)
{
    std::vector<bool> lit;
    // Entry i belongs to the light placed by zuvballArchLightCenter(i), so the order must stay.
    for (int i = 0; i < zuvballMarqueeBulbCount; ++i)
        lit.push_back(zuvballMarqueeBulbLit(i, inputs));
    return lit;
}
