#pragma once

#include "domain/machine/ZuvballStagePose.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <vector>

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

// The eight lights every style hangs on the arch over its globe (marquee bulbs, crown beads, light string):
// on the circle of radius 116 about (150, 154), 20 degrees apart from 200 to 340 degrees, light i at
// 200 + 140 i / 7 degrees with i clamped to 0...7.
QPointF zuvballArchLightCenter(int index);

// The eight arch lights lit or not by the shared bulb rule (zuvballMarqueeBulbLit), in index order.
std::vector<bool> zuvballMarqueeLights(const ZuvballSceneInputs& inputs);

// The globe's drop on a dispense: 2 × the globe jitter (0 without a dispense pose).
double zuvballGlobeDrop(const ZuvballStagePose& pose);

// The attract glint band's sideways offset from a globe's centre at a glint progress: from 1.25 radii left at
// 0 to 1.25 radii right at 1.
double zuvballGlintOffset(double glintProgress, double globeRadius);

ZuvballSceneFrame zuvballSceneFrame(const QRectF& area, const ZuvballSceneInputs& inputs);

// What a scene draws from, made safe where it enters the scene: a number that is not finite reads as its rest
// value (a missing glint for the glint), so no NaN reaches a transform or a conversion; the mascot's and the
// sticker's emoji (texts from the server) are cut to one short line of at most eight characters
// (sanitizedEmojiText of the kit).
ZuvballSceneInputs zuvballSceneInputsAtEntry(ZuvballSceneInputs inputs);
