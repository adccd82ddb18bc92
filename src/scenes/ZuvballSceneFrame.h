#pragma once

#include "machine/ZuvballStagePose.h"

#include <QRectF>
#include <QSizeF>
#include <QTransform>

// The frame every machine scene wraps around its drawing: the 300 x 380 design canvas fitted into the space
// offered, squashed on a dispense and leant and turned with the crank's speed. Pure rules, no drawing.

namespace zuvball_canvas {
inline constexpr double width = 300;
inline constexpr double height = 380;
} // namespace zuvball_canvas

namespace zuvball_tilt {
// A crank at this many degrees per second tilts the machine by one degree...
inline constexpr double speedPerDegree = 700;
// ...up to this many degrees either way.
inline constexpr double maxDegrees = 2.2;
// The in-plane lean about the bottom centre is this fraction of the tilt; the turn about the vertical axis is
// the whole tilt, seen with this perspective.
inline constexpr double leanPerTilt = 0.4;
inline constexpr double perspective = 0.35;
} // namespace zuvball_tilt

// The largest 300 : 380 box that fits the area, centred in it.
QRectF zuvballSceneBox(const QRectF& area);

// Design units to points: min(w / 300, h / 380); 0 for an empty size.
double zuvballSceneScale(const QSizeF& size);

// Degrees of turn for a crank speed (none under reduced motion), saturating at ±2.2 from 1540 degrees per
// second on.
double zuvballSceneTilt(double crankSpeed, bool reduceMotion);

// The machine's vertical scale: the dispense pose's cabinet squash, 1 without a dispense pose.
double zuvballSceneSquash(const ZuvballStagePose& pose);

struct ZuvballSceneFrame
{
    // The fitted box in the area's coordinates and the scale of the design canvas in it.
    QRectF box;
    double scale = 0;
    double tilt = 0;
    double squash = 1;

    bool operator==(const ZuvballSceneFrame&) const = default;

    double lean() const { return zuvball_tilt::leanPerTilt * tilt; }
    // Neither squashed nor tilted: the canvas is only scaled and moved.
    bool isUpright() const { return tilt == 0 && squash == 1; }
    // Maps the design canvas into the area: scale, then the squash about the bottom centre, the lean about
    // the bottom centre and the turn about the vertical axis through the centre, in that order.
    QTransform transform() const;
};

ZuvballSceneFrame zuvballSceneFrame(const QRectF& area, const ZuvballSceneInputs& inputs);

// What a scene draws from, made safe where it enters the scene: a number that is not finite reads as its rest
// value (a missing glint for the glint), so no NaN reaches a transform or a conversion; the mascot's and the
// sticker's emoji (texts from the server) are cut to one short line of at most eight characters
// (sanitizedEmojiText of the kit).
ZuvballSceneInputs zuvballSceneInputsAtEntry(ZuvballSceneInputs inputs);
