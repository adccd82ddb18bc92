// The neon style's looks of the shared families: its gumballs and sparkles, the capsule, the celebration with
// its starburst, and the crank with its pinwheel and wind ring.
#include "scenes/neon/ZuvballNeonJackpotScene.h"
#include "scenes/neon/ZuvballNeonPalette.h"

#include "domain/machine/ZuvballStagePose.h"
#include "kit/Gradients.h"
#include "kit/Shapes.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// Copied into the looks when they are first asked for. Another file's static initialiser must not
// ask for one, as it might run before this string is set.
const QString lookName = QStringLiteral("neon");

// A sparkle's notches, per its points' radius.
constexpr double sparkleNotch = 0.34;

// The six sparkles of the globe: offset from the gumball canvas's centre, star radius, twinkle phase.
struct SparkleRow
{
    // Offsets in design units, with y growing downwards, so a negative y lies above the centre.
    double x;
    double y;
    // The star's radius at zero intensity. It is also the size at which the star and halo pictures
    // are kept.
    double size;
    // In radians, added inside the sine in sparkles(), so that the stars do not twinkle in step.
    double phase;
};
// paintSparkles() looks up a sparkle's size here by its index in the array from sparkles(), so
// both must keep the same order. The six sizes all differ, which makes twelve kept pictures, a
// halo and a star for each.
constexpr std::array<SparkleRow, 6> sparkleRows{{
    {-38, -34, 5, 0},
    {30, -50, 6.5, 1.3},
    {52, 8, 4.5, 2.6},
    {-56, 14, 5.5, 3.9},
    {8, -14, 4, 5.2},
    {-16, -62, 6, 0.7},
}};

// Each sparkle is its halo and its star, kept as images at the sparkle's own size and drawn grown by the
// intensity at the sparkle's opacity (the halo at 0.3 of it).
void paintSparkles(QPainter& painter, const ZuvballSceneState& state, const QPointF& canvasCenter, double)
{
    const auto sparkles = zuvball_neon::sparkles(state.inputs, canvasCenter);
    // Read once before the loop and multiplied in, so an opacity already set by the caller still
    // counts. The restore at the end of a turn stops one sparkle's opacity from carrying over to
    // the next.
    const double base = painter.opacity();
    for (size_t i = 0; i < sparkles.size(); ++i) {
        const zuvball_neon::Sparkle& sparkle = sparkles[i];
        const double size = sparkleRows[i].size;
        painter.save();
        painter.translate(sparkle.center);
        // Equals 1 + 0.35 × intensity, so it runs from 1 to 1.35 as the intensity goes from 0 to
        // 1. The pictures are keyed by the resting size and need no redrawing as the star grows.
        painter.scale(sparkle.radius / size, sparkle.radius / size);
        painter.setOpacity(base * sparkle.opacity);
        ImageCacheKey halo("neon-sparkle-halo");
        halo.add(size);
        state.sprites.paint(
            painter, halo, zuvballFrame({0, 0}, {3 * size, 3 * size}), state.deviceScale,
            [size](QPainter& p) {
                // The diameter of 3 × size is the halo's 1.5 radii, and its 0.3 opacity multiplies
                // with the one set on the painter.
                p.fillPath(zuvballCircle({0, 0}, 3 * size), zuvballOpacity(Neon::bubblegum, 0.3));
            });
        ImageCacheKey star("neon-sparkle-star");
        star.add(size);
        state.sprites.paint(painter, star, zuvballFrame({0, 0}, {2 * size, 2 * size}), state.deviceScale,
                            [size](QPainter& p) {
                                // The star touches the edge of its 2 × size frame; a size of 5
                                // puts the points at 5 and the notches at 1.7.
                                p.fillPath(starPath({0, 0}, 4, size, sparkleNotch * size), Neon::cream);
                            });
        painter.restore();
    }
}

void paintStarburst(QPainter& painter, const ZuvballSceneState&, const ZuvballCelebrationMoment& moment)
{
    // Reduced motion leaves the rays out altogether instead of showing them still.
    if (moment.reduceMotion)
        return;
    // Falls from 0.95 to zero at a phase of about 0.83 and is 0.375 at 0.5. The clamp keeps it
    // from going negative, and the check below then skips the drawing for the rest of the
    // celebration.
    const double opacity = std::max(0.0, 0.95 - 1.15 * moment.phase);
    if (opacity <= 0)
        return;
    const double reach = moment.rare ? 34 : 26;
    // The rays lengthen from 10 to 16 units as pop goes from 0 to 1.
    const QSizeF ray(3, 10 + 6 * moment.pop);
    painter.save();
    painter.translate(zuvball_celebration::center);
    painter.setOpacity(painter.opacity() * opacity);
    for (int i = 0; i < 8; ++i) {
        painter.save();
        // The angle is absolute, so it needs the save and restore inside the loop; without them
        // the rotations would add up.
        painter.rotate(45 * i);
        // The ray is placed straight up and then carried round by the rotation. Its middle travels
        // from 0.4 to 1.0 of the reach: 10.4 to 26 units for a common prize, 13.6 to 34 for a rare
        // one.
        const QRectF frame = zuvballFrame(QPointF(0, -(0.4 + 0.6 * moment.pop) * reach), ray);
        // Even indices are the upright and level rays, which are gold; the diagonals are pink.
        painter.fillPath(capsulePath(frame), i % 2 == 0 ? Neon::gold : Neon::bubblegum);
        painter.restore();
    }
    painter.restore();
}

void paintCapsuleArtwork(QPainter& painter, double diameter)
{
    // Uses the same 3D look as the capsule in the porthole, so the one that falls matches the one
    // that waited.
    paintZuvballCapsule3D(painter, zuvballNeonCapsule3DLook(), diameter);
}

// The wheel under the pinwheel: glow, drop shadow, body.
void paintWheelUnder(QPainter& painter)
{
    const double w = zuvball_crank::wheel;
    // The blurred disc is 12 units wider than the wheel, so its pink still shows around the body
    // painted over it.
    zuvballPaintBlurred(painter, zuvballFrame({0, 0}, {w + 12, w + 12}), 8, [&](QPainter& p) {
        p.fillPath(zuvballCircle({0, 0}, w + 12), zuvballOpacity(Neon::hotPink, 0.4));
    });
    zuvballPaintBlurred(painter, zuvballFrame({2, 3}, {w, w}), 3, [&](QPainter& p) {
        p.fillPath(zuvballCircle({2, 3}, w), zuvballOpacity(Qt::black, 0.45));
    });
    const QRectF body = zuvballFrame({0, 0}, {w, w});
    painter.fillPath(zuvballCircle({0, 0}, w), zuvballLinear({Neon::violet, Neon::deepViolet},
                                                             unit_point::top, unit_point::bottom, body));
}

// The pinwheel's stops are hard sectors only (each colour between two stops of its own), so it is filled as
// those sectors: the same picture as the angular gradient, without an arc tangent per pixel. The disc takes
// the colour of the sectors after the first, and the first colour's sectors go over it, so no seam shows
// between neighbours.
void paintPinwheel(QPainter& painter, double theta)
{
    // Leaves 3.5 units of the wheel's body around the pinwheel. paintWheelOver() uses the same 7
    // for its gloss and inner line, so the two must change together.
    const double d = zuvball_crank::wheel - 7;
    const QRectF frame = zuvballFrame({0, 0}, {d, d});
    // Worked out on the first call and then reused, as it does not depend on theta.
    static const QList<ZuvballSector> sectors = zuvballHardSectors(Neon::pinwheelStops());
    // The code below reads the second sector, so a list with fewer than two must stop here.
    if (sectors.size() < 2)
        return;
    painter.fillPath(zuvballCircle({0, 0}, d), sectors[1].color);
    // Compares colours rather than positions, so a third colour in the stops would still be
    // painted. Sector limits are fractions of a turn: with theta at 10, a limit of 0.25 falls at
    // 110 - 10 = 100 degrees.
    for (const ZuvballSector& sector : sectors)
        if (sector.color != sectors[1].color)
            painter.fillPath(zuvballSectorPath(frame, theta + 360 * sector.from, theta + 360 * sector.to),
                             sector.color);
}

void paintHub(QPainter& painter)
{
    const QRectF jewel = zuvballFrame({0, 0}, {23, 23});
    zuvballPaintShadowed(
        painter, jewel, {{zuvballOpacity(Qt::black, 0.35), 1.5, {0, 1.2}}}, [&](QPainter& p) {
            p.fillPath(zuvballCircle({0, 0}, 23),
                       zuvballRadial({zuvballColor(1.0, 0.93, 0.62), Neon::gold, Neon::goldDeep},
                                     {0.36, 0.30}, 0, 14, jewel));
        });
    // Drawn outside the shadowed block, so the heart casts no shadow of its own on the jewel, and
    // lifted by half a unit.
    painter.fillPath(zuvballNeonHeartShape(zuvballFrame({0, -0.5}, {10, 9})),
                     zuvballOpacity(Qt::white, 0.92));
}

// Over the pinwheel: gloss, inner line, the glowing rim, the hub.
void paintWheelOver(QPainter& painter)
{
    const double w = zuvball_crank::wheel;
    const double face = w - 7;
    const QRectF faceFrame = zuvballFrame({0, 0}, {face, face});
    // Gloss and rim light belong to this layer and not to the pinwheel, so the light stays up and
    // to the left while the colours turn beneath it.
    painter.fillPath(zuvballCircle({0, 0}, face),
                     zuvballRadial({zuvballOpacity(Qt::white, 0.5), zuvballOpacity(Qt::white, 0)},
                                   {0.34, 0.28}, 0, 0.55 * w, faceFrame));
    QPainterPath inner;
    inner.addEllipse(faceFrame);
    painter.strokePath(inner, zuvballStroke(zuvballOpacity(Qt::black, 0.25), 1.2));
    // The 3-unit rim is centred on the wheel's edge and reaches 1.5 units inwards, so 2 units of
    // the body remain visible between it and the pinwheel.
    const QRectF rimFrame = zuvballFrame({0, 0}, {w, w});
    zuvballPaintShadowed(painter, rimFrame, {{zuvballOpacity(Neon::hotPink, 0.8), 4, {}}}, [&](QPainter& p) {
        QPainterPath rim;
        rim.addEllipse(rimFrame);
        p.strokePath(rim, zuvballStroke(zuvballLinear({Neon::bubblegum, Neon::magenta}, unit_point::top,
                                                      unit_point::bottom, rimFrame),
                                        3));
    });
    paintHub(painter);
}

void paintKnob(QPainter& painter)
{
    // The shadow lies to the lower right and reaches 10 units from the centre, within the crank
    // look's knobReach of 16.
    zuvballPaintBlurred(painter, zuvballFrame({2, 4}, {16, 12}), 2, [&](QPainter& p) {
        p.fillPath(zuvballEllipse({2, 4}, {16, 12}), zuvballOpacity(Qt::black, 0.35));
    });
    const QRectF ball = zuvballFrame({0, 0}, {19, 19});
    zuvballPaintShadowed(painter, ball, {{zuvballOpacity(Neon::aqua, 0.8), 3, {}}}, [&](QPainter& p) {
        p.fillPath(zuvballCircle({0, 0}, 19),
                   zuvballRadial({zuvballColor(0.82, 0.98, 1.0), Neon::aqua, Neon::aquaDeep}, {0.35, 0.28}, 1,
                                 13, ball));
        p.fillPath(zuvballCircle({-3, -3.5}, 4.5), zuvballOpacity(Qt::white, 0.9));
    });
}

} // namespace

const ZuvballGumballLook& zuvballNeonGumballLook()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The other looks below work the same way.
    static const ZuvballGumballLook look = [] {
        ZuvballGumballLook l;
        l.name = lookName;
        l.geometry = {27, 118, zuvballHoppingBallLift(ZuvballMachineStyle::neonJackpot), false};
        l.colors = Neon::ballColors;
        // The dark ellipse stands before the body and the highlights after it. In y it runs from
        // 0.84 to 1.06, a little past 1, so a strip of it lies beyond the ball's lower edge.
        l.ball = {
            ZuvballBallEllipse{QRectF(0.12, 1 - 0.16, 0.76, 0.22), Qt::black, 0.3},
            ZuvballBallBody{{0.36, 0.3}, 0.05, 0.85},
            ZuvballBallArc{0.42, 38, 142, 0.075, Neon::hotPink, 0.6},
            ZuvballBallEllipse{QRectF(0.16, 0.1, 0.45, 0.3), Qt::white, 0.42},
            ZuvballBallEllipse{QRectF(0.68, 0.22, 0.11, 0.11), Neon::aqua, 0.65},
            ZuvballBallEllipse{QRectF(0.24, 0.16, 0.14, 0.14), Qt::white, 0.95},
        };
        l.mascot = {44, 0, {zuvballOpacity(Neon::bubblegum, 0.8), 7, {}}, {-26, -18}};
        // The farthest sparkle is the one at (-16, -62): 64.0 units out plus a grown halo of 1.5 ×
        // 6 × 1.35 = 12.15 makes about 76.2, against a globe radius of 84. New rows, a stronger
        // growth or a larger halo need this sum done again before the flag below may stay true.
        l.overBalls = paintSparkles;
        // The sparkles grown to full intensity, halos included, reach about 76 units from the centre at most.
        l.overBallsStayInside = true;
        return l;
    }();
    return look;
}

const ZuvballCapsule3DLook& zuvballNeonCapsule3DLook()
{
    static const ZuvballCapsule3DLook look{{Neon::cream, zuvballColor(0.85, 0.77, 0.72)},
                                           {Neon::magenta, Neon::bubblegum},
                                           0.92,
                                           {zuvballOpacity(Neon::hotPink, 0.55), 2.5, {0, 1}}};
    return look;
}

const ZuvballCapsuleLook& zuvballNeonCapsuleLook()
{
    static const ZuvballCapsuleLook look{
        lookName,
        {205, 126, true},
        paintCapsuleArtwork,
        [](double diameter) { return zuvballCapsule3DReach(zuvballNeonCapsule3DLook(), diameter); },
        {{Neon::bubblegum, Neon::magenta}, {Neon::cream, zuvballColor(0.85, 0.78, 0.70)}}};
    return look;
}

const ZuvballCelebrationLook& zuvballNeonCelebrationLook()
{
    static const ZuvballCelebrationLook look = [] {
        ZuvballCelebrationLook l;
        l.name = lookName;
        l.confettiColors = Neon::ballColors;
        l.confetti = {12, 60, 80, 0};
        l.rareTint = Neon::gold;
        l.commonTint = Neon::hotPink;
        l.emojiGlowOpacity = 0.8;
        l.badge = {{Neon::coral, zuvballColor(0.80, 0.16, 0.32)},
                   std::nullopt,
                   {zuvballOpacity(Neon::coral, 0.7), 4, {}}};
        // Taken from the capsule look, so the halves that fly apart have the colours set there.
        // This builds that look if needed, so the capsule look must not ask for the celebration
        // look in turn, or the two static initialisers would wait on each other.
        l.halves = zuvballNeonCapsuleLook().halves;
        l.burst = paintStarburst;
        return l;
    }();
    return look;
}

const ZuvballCrankLook& zuvballNeonCrankLook()
{
    static const ZuvballCrankLook look = [] {
        ZuvballCrankLook l;
        l.name = lookName;
        l.knobDistance = 0.66;
        // The wheel's shading and gloss stay fixed to the light; the turning shows in the
        // pinwheel, which draws itself at the angle it is given.
        l.wheelTurns = false;
        l.wheel = paintWheelUnder;
        l.pattern = paintPinwheel;
        l.wheelOver = paintWheelOver;
        l.knob = paintKnob;
        l.reach = zuvball_crank::radius + 20;
        l.knobReach = 16;
        l.ring.name = lookName;
        l.ring.trackColor = zuvballOpacity(Qt::black, 0.45);
        l.ring.trackWidth = 6;
        l.ring.hairline = zuvballOpacity(Qt::white, 0.12);
        l.ring.arcWidth = 5;
        l.ring.arcColors = {Neon::gold, Neon::hotPink};
        l.ring.calmGlow = {zuvballOpacity(Neon::hotPink, 0.55), 3};
        l.ring.chargedGlow = {zuvballOpacity(Neon::hotPink, 0.95), 7};
        l.ring.leadDotFill = Neon::cream;
        l.ring.leadDotGlow = {zuvballOpacity(Neon::gold, 0.95), 5, {}};
        return l;
    }();
    return look;
}

namespace zuvball_neon {

double sparkleIntensity(const ZuvballSceneInputs& inputs)
{
    // The absolute value makes winding backwards sparkle too, and speeds above 420 count as 420. A
    // speed of 210 gives 0.5 and so adds 0.4 to the sum.
    const double speed = std::min(std::abs(inputs.pose.crankSpeed) / 420, 1.0);
    const std::optional<double> g = inputs.attract.glintProgress;
    // Half a sine wave: nothing at either end of the sweep and 0.7 in the middle, so the sparkles
    // swell and fade with the band.
    const double glint = g && *g > 0 ? 0.7 * std::sin(std::numbers::pi * *g) : 0.0;
    const double reveal = inputs.pose.dispense ? 1.2 * inputs.pose.dispense->sparklePhase : 0.0;
    // The sources add up and the sum is capped. Half crank speed with a glint at its middle would
    // give 0.4 + 0.7 = 1.1 and is held at 1. sparkles() counts on this limit for its largest
    // radius and opacity.
    return std::min(0.8 * speed + reveal + glint + 0.5 * inputs.pose.celebrationPhase, 1.0);
}

std::array<Sparkle, 6> sparkles(const ZuvballSceneInputs& inputs, const QPointF& canvasCenter)
{
    const double intensity = sparkleIntensity(inputs);
    const double g = inputs.attract.glintProgress.value_or(0);
    // One unit of stirPhase carries the twinkle through 1.6 full waves, so stirring the balls also
    // makes the stars flicker.
    const double base = 2 * std::numbers::pi * inputs.pose.stirPhase * 1.6;
    std::array<Sparkle, 6> result;
    for (size_t i = 0; i < sparkleRows.size(); ++i) {
        const SparkleRow& row = sparkleRows[i];
        // Without a glint g is 0, and the stars hold still unless the stir phase moves.
        const double twinkle = std::sin(6 * g + base + row.phase);
        // The sine is brought from -1...1 to 0...1 before use. At zero intensity the stars rest at
        // an opacity of 0.28 with no twinkle; at full intensity they swing between 0.28 and 0.93
        // and are 1.35 times their size, so a size of 5 becomes 6.75.
        result[i] = {canvasCenter + QPointF(row.x, row.y), (1 + 0.35 * intensity) * row.size,
                     0.65 * intensity * (0.5 * twinkle + 0.5) + 0.28};
    }
    return result;
}

} // namespace zuvball_neon
