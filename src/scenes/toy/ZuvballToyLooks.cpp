// The toy style's looks of the shared families: its marbles over a resting heap, the prize capsule, the
// celebration with its tinted rays and ring, and the brass crank with its wind ring.
#include "scenes/toy/ZuvballToyPalette.h"
#include "scenes/toy/ZuvballToyRenderScene.h"

#include "domain/machine/ZuvballStagePose.h"
#include "kit/Gradients.h"
#include "kit/Shapes.h"

#include <QPainterPath>

#include <algorithm>

namespace {

namespace Paint = zuvball_toy::Paint;

// The gumball, capsule, celebration and crank looks all carry this one name, and the crank's ring
// repeats it.
const QString lookName = QStringLiteral("toy");

// The resting heap under the moving marbles: offset from the canvas centre, size and colour index.
struct HeapMarble
{
    double x;
    double y;
    double size;
    // Index into the gumball look's colours, which are Paint::ballColors; the heap uses 0 to 5.
    int color;
};
// The array order is the paint order, so a later marble overlaps an earlier one: the last, at (44,
// 76), covers part of the one at (50, 64). Marbles and glow must stay inside the rectangle
// paintUnderMarbles gives the sprite, x from -90 to 90 and y from 0 to 120; the outermost marble
// edge now is at 81.5 across.
constexpr std::array<HeapMarble, 9> heap{{
    {-70, 16, 23, 4},
    {70, 14, 23, 2},
    {-66, 48, 25, 0},
    {66, 46, 25, 3},
    {-50, 64, 26, 5},
    {50, 64, 26, 1},
    {-18, 72, 25, 2},
    {16, 74, 25, 4},
    {44, 76, 24, 0},
}};

// The globe's floor: a plum glow and the resting heap, each marble dimmed against the moving ones. It does
// not move with the stir, the jitter or the hop.
void paintFloor(QPainter& painter)
{
    // The glow spans y 65 to 111 and goes down first, so the lower marbles sit on top of it.
    const QRectF glow(-80, 65, 160, 46);
    painter.fillPath(zuvballEllipse(glow.center(), glow.size()),
                     zuvballLinear({zuvballColor(0.46, 0.24, 0.44), zuvballColor(0.2, 0.09, 0.2)},
                                   unit_point::top, unit_point::bottom, glow));
    for (const HeapMarble& marble : heap) {
        const QPointF center(marble.x, marble.y);
        // The ball painter takes the top-left corner and not the centre, hence the half-size
        // shift: the first marble, centred at (-70, 16) with size 23, starts at (-81.5, 4.5).
        paintZuvballBall(painter, zuvballToyGumballLook(), marble.color,
                         center - QPointF(marble.size / 2, marble.size / 2), marble.size);
        // The veil goes on before the next marble is painted. Veiling them all after the loop
        // would darken the overlaps twice.
        painter.fillPath(zuvballCircle(center, marble.size),
                         zuvballOpacity(zuvballColor(0.24, 0.1, 0.24), 0.16));
    }
}

// Hooked into the gumball look as underBalls. The last argument is left unnamed because the floor
// ignores it.
void paintUnderMarbles(QPainter& painter, const ZuvballSceneState& state, const QPointF& canvasCenter, double)
{
    painter.save();
    painter.translate(canvasCenter);
    // The key holds no inputs because paintFloor draws the same picture every time. Anything
    // variable added to paintFloor must also be added to this key, or an old image could be
    // reused.
    state.sprites.paint(painter, ImageCacheKey("toy-floor"), QRectF(-90, 0, 180, 120), state.deviceScale,
                        paintFloor);
    painter.restore();
}

void paintCapsuleArtwork(QPainter& painter, double diameter)
{
    zuvballToyPaintPrizeCapsule(painter, diameter);
}

// Draws the rays at full size and unturned around the origin; paintRaysAndRing adds the growth,
// the turn and the fade, so that none of them is baked into the sprite.
void paintRays(QPainter& painter, const QColor& tint)
{
    zuvballPaintShadowed(
        painter, QRectF(-40, -40, 80, 80), {{zuvballOpacity(tint, 0.7), 2, {}}}, [&](QPainter& p) {
            for (int i = 0; i < 8; ++i) {
                // Saving and restoring around each ray keeps the turns from adding up, so ray i
                // stands at exactly 45 × i degrees.
                p.save();
                p.rotate(45 * i);
                const bool even = i % 2 == 0;
                // Long and short rays alternate. Before its turn an even one runs from y = -46 to
                // -22 and an odd one from -36.5 to -21.5, so their inner ends nearly line up.
                const QRectF ray = zuvballFrame({0, even ? -34.0 : -29.0}, {5, even ? 24.0 : 15.0});
                p.fillPath(capsulePath(ray), zuvballOpacity(tint, 0.9));
                p.restore();
            }
        });
}

// The toy's burst: eight tinted rays turning slowly (still under reduced motion) that grow with the pop and
// fade from p = 0.55, and a tinted ring expanding and fading.
void paintRaysAndRing(QPainter& painter, const ZuvballSceneState& state,
                      const ZuvballCelebrationMoment& moment)
{
    // A moment without a tint falls back to the same colour as the look's commonTint.
    const QColor tint = moment.tint.value_or(Paint::coralLight);
    const double p = moment.phase;
    // Full until p = 0.55, then falling by 3 per unit of phase: 0.55 at p = 0.7 and nothing from
    // about p = 0.88, a little after the ring has gone.
    const double raysOpacity = p < 0.55 ? 1.0 : std::max(0.0, 1 - 3 * (p - 0.55));
    // QPainter::setOpacity replaces the current opacity, so the caller's value is kept here and
    // multiplied in; otherwise a fade applied from outside would be lost.
    const double base = painter.opacity();
    if (raysOpacity > 0) {
        painter.save();
        painter.translate(zuvball_celebration::center);
        // A pop of 0 gives 0.3 and a pop of 1 gives 1.1. The floor of 0.2 takes over once pop
        // falls below -0.125, so the scale can't reach zero or flip the rays.
        const double grow = std::max(0.2, 0.3 + 0.8 * moment.pop);
        painter.scale(grow, grow);
        painter.rotate(moment.reduceMotion ? 0 : 24 * p);
        painter.setOpacity(base * raysOpacity);
        ImageCacheKey key("toy-rays");
        // The tint is the only input painted into the sprite, so it belongs in the key. Scale,
        // turn and opacity live on the painter and need no new image as the phase advances.
        key.add(tint);
        state.sprites.paint(painter, key, QRectF(-52, -52, 104, 104), state.deviceScale,
                            [tint](QPainter& rays) { paintRays(rays, tint); });
        painter.restore();
    }
    // Starts at 0.8 and reaches zero at p = 0.8, after which the ring is skipped.
    const double ringOpacity = std::max(0.0, 0.8 - p);
    if (ringOpacity > 0) {
        painter.save();
        painter.translate(zuvball_celebration::center);
        // The 30-unit radius is drawn at 10.5 when p = 0 and would reach 46.5 by p = 0.8, where
        // the ring vanishes.
        const double grow = 0.35 + 1.5 * p;
        painter.scale(grow, grow);
        QPainterPath ring;
        ring.addEllipse(QRectF(-30, -30, 60, 60));
        painter.strokePath(ring, zuvballStroke(zuvballOpacity(tint, ringOpacity), 2.5));
        painter.restore();
    }
}

// Kept apart from paintWheel so that its offset down and to the right isn't part of the artwork
// that turns. Its edge lies 5 units outside the crank's radius before the blur.
void paintGroundShadow(QPainter& painter)
{
    const double r = zuvball_crank::radius;
    zuvballPaintBlurred(painter, zuvballFrame({1.5, 2.5}, {2 * r + 10, 2 * r + 10}), 4, [&](QPainter& p) {
        p.fillPath(zuvballCircle({1.5, 2.5}, 2 * r + 10), zuvballOpacity(Qt::black, 0.28));
    });
}

// The whole wheel, upright with its knob straight above the centre: it turns as one, its drop shadow too.
void paintWheel(QPainter& painter)
{
    const double w = zuvball_crank::wheel;
    const double r = zuvball_crank::radius;
    zuvballPaintBlurred(painter, zuvballFrame({2.5, 3.5}, {w, w}), 3, [&](QPainter& p) {
        p.fillPath(zuvballCircle({2.5, 3.5}, w), zuvballOpacity(Qt::black, 0.38));
    });
    const QRectF disc = zuvballFrame({0, 0}, {w, w});
    painter.fillPath(zuvballCircle({0, 0}, w), Paint::butterscotch(0, disc));
    QPainterPath outline;
    outline.addEllipse(disc);
    painter.strokePath(outline, zuvballStroke(zuvballOpacity(Paint::goldDeep, 0.8), 1.2));
    QPainterPath inner;
    inner.addEllipse(zuvballFrame({0, 0}, {w - 3, w - 3}));
    painter.strokePath(inner, zuvballStroke(zuvballOpacity(Paint::goldPale, 0.75), 1));
    // Leaves a butterscotch rim 10 units wide around the cream face.
    const double face = w - 20;
    const QRectF faceFrame = zuvballFrame({0, 0}, {face, face});
    painter.fillPath(zuvballCircle({0, 0}, face), zuvballRadial({Qt::white, Paint::cream, Paint::creamShade},
                                                                {0.38, 0.32}, 2, 0.6 * w, faceFrame));
    QPainterPath faceEdge;
    faceEdge.addEllipse(faceFrame);
    painter.strokePath(faceEdge, zuvballStroke(zuvballLinear({zuvballOpacity(Paint::goldDeep, 0.55),
                                                              zuvballOpacity(Paint::goldPale, 0.6)},
                                                             unit_point::top, unit_point::bottom, faceFrame),
                                               1.3));
    QPainterPath coralRing;
    // Sits 4 units inside the edge of the face.
    coralRing.addEllipse(zuvballFrame({0, 0}, {w - 28, w - 28}));
    painter.strokePath(coralRing, zuvballStroke(zuvballOpacity(Paint::coral, 0.45), 1.3));
    for (int i = 0; i < 2; ++i) {
        painter.save();
        // The two bars lie at 45 and 135 degrees, making an X whose four arms leave the knob's
        // upright line free. The heart is painted later and hides the crossing.
        painter.rotate(90 * i + 45);
        const QRectF bar = zuvballFrame({0, 0}, {0.7 * w, 9});
        const QPainterPath shape = capsulePath(bar);
        painter.fillPath(shape, Paint::goldBand(true, bar));
        painter.strokePath(shape, zuvballStroke(zuvballOpacity(Paint::goldDeep, 0.5), 0.8));
        painter.restore();
    }
    const QRectF heart = zuvballFrame({0, 0}, {25, 23});
    zuvballPaintShadowed(painter, heart, {{zuvballOpacity(Qt::black, 0.3), 1.4, {0, 1.2}}}, [&](QPainter& p) {
        p.fillPath(zuvballToyHeartShape(heart),
                   zuvballLinear({Paint::coralLight, Paint::coral, Paint::cherry}, unit_point::topLeading,
                                 unit_point::bottomTrailing, heart));
    });
    painter.save();
    painter.translate(-4.5, -5.5);
    painter.rotate(-24);
    painter.fillPath(zuvballEllipse({0, 0}, {6, 4}), zuvballOpacity(Qt::white, 0.75));
    painter.restore();
    // The 0.64 must match knobDistance in zuvballToyCrankLook, so change both together. The knob
    // is painted last and so lies over the face and its rings.
    const QPointF knob(0, -0.64 * r);
    zuvballPaintBlurred(painter, zuvballFrame(knob + QPointF(2, 4.5), {17, 12}), 2, [&](QPainter& p) {
        p.fillPath(zuvballEllipse(knob + QPointF(2, 4.5), {17, 12}), zuvballOpacity(Qt::black, 0.32));
    });
    const QRectF ball = zuvballFrame(knob, {21, 21});
    painter.fillPath(zuvballCircle(knob, 21),
                     zuvballRadial({Paint::blush, Paint::coral, Paint::cherry}, {0.35, 0.28}, 1, 14, ball));
    QPainterPath rim;
    rim.addEllipse(ball);
    painter.strokePath(rim, zuvballStroke(zuvballOpacity(Paint::raspberry, 0.5), 0.9));
    painter.fillPath(zuvballCircle(knob + QPointF(-3.4, -4), 5.5), zuvballOpacity(Qt::white, 0.9));
    painter.fillPath(zuvballCircle(knob + QPointF(1.5, -6.5), 2.6), zuvballOpacity(Qt::white, 0.45));
}

} // namespace

const ZuvballGumballLook& zuvballToyGumballLook()
{
    // Built once, on the first call, and then shared; the returned reference stays valid until
    // static objects are destroyed at exit.
    static const ZuvballGumballLook look = [] {
        ZuvballGumballLook l;
        l.name = lookName;
        l.geometry = {27.5, 115, zuvballHoppingBallLift(ZuvballMachineStyle::toyRender), true};
        l.colors = Paint::ballColors;
        // Rectangles are fractions of the marble's size, listed from back to front. The dark
        // ellipse comes before the body and spans 0.86 to 1.06 down, so it shows as a contact
        // shadow just below the marble.
        l.ball = {
            ZuvballBallEllipse{QRectF(0.12, 1 - 0.14, 0.76, 0.2), Qt::black, 0.2},
            ZuvballBallBody{{0.36, 0.3}, 0.04, 0.86},
            ZuvballBallEllipse{QRectF(0.22, 0.62, 0.56, 0.3), Qt::white, 0.55, ZuvballBallInk::light},
            ZuvballBallEllipse{QRectF(0.32, 0.7, 0.36, 0.17), Qt::white, 0.28},
            ZuvballBallEllipse{QRectF(0.16, 0.1, 0.44, 0.28), Qt::white, 0.42},
            ZuvballBallEllipse{QRectF(0.24, 0.15, 0.15, 0.15), Qt::white, 0.95},
            ZuvballBallEllipse{QRectF(0.44, 0.1, 0.07, 0.07), Qt::white, 0.7},
        };
        l.mascot = {42, -7, {zuvballOpacity(Qt::white, 0.55), 6, {}}, {-25, 30}};
        // Only the function is stored here. Its floor painter calls zuvballToyGumballLook again,
        // so it must not run until this initializer has finished.
        l.underBalls = paintUnderMarbles;
        return l;
    }();
    return look;
}

const ZuvballCapsuleLook& zuvballToyCapsuleLook()
{
    // The members are filled by position, so their order must follow the struct's declaration. The
    // closing colour pairs are the halves that the celebration look copies.
    static const ZuvballCapsuleLook look{
        lookName,
        {212, 119, false},
        paintCapsuleArtwork,
        zuvballToyPrizeCapsuleReach,
        {{Paint::coralLight, Paint::cherry}, {Paint::cream, Paint::creamShade}}};
    return look;
}

const ZuvballCelebrationLook& zuvballToyCelebrationLook()
{
    static const ZuvballCelebrationLook look = [] {
        ZuvballCelebrationLook l;
        l.name = lookName;
        l.confettiColors = Paint::ballColors;
        l.confetti = {14, 60, 90, 0};
        l.rareTint = Paint::goldLight;
        l.commonTint = Paint::coralLight;
        // The emoji glows gold whatever the rarity; the rays and the ring take the tint.
        l.emojiGlow = Paint::goldLight;
        l.emojiGlowOpacity = 0.8;
        l.badge = {{Paint::coral, Paint::raspberry},
                   zuvballOpacity(Qt::white, 0.85),
                   {zuvballOpacity(Qt::black, 0.4), 2, {0, 1.5}}};
        // Taken from the capsule look so that the flying halves keep the colours given there. The
        // capsule look must not call back into this function, as both are built on first use.
        l.halves = zuvballToyCapsuleLook().halves;
        l.burst = paintRaysAndRing;
        return l;
    }();
    return look;
}

const ZuvballCrankLook& zuvballToyCrankLook()
{
    static const ZuvballCrankLook look = [] {
        ZuvballCrankLook l;
        l.name = lookName;
        l.knobDistance = 0.64;
        // Goes with paintWheel, which draws the knob, spokes and drop shadow as one upright piece.
        l.wheelTurns = true;
        l.groundShadow = paintGroundShadow;
        l.wheel = paintWheel;
        // The margin has to hold what is drawn past the radius: the ground shadow alone reaches
        // 7.5 units beyond it at the bottom, before its blur.
        l.reach = zuvball_crank::radius + 20;
        l.ring.name = lookName;
        l.ring.trackColor = zuvballOpacity(Qt::black, 0.4);
        l.ring.trackWidth = 6;
        l.ring.hairline = zuvballOpacity(Qt::white, 0.13);
        l.ring.arcWidth = 5;
        l.ring.arcColors = {Paint::coral, Paint::goldLight};
        l.ring.calmGlow = {zuvballOpacity(Paint::coral, 0.55), 3};
        l.ring.chargedGlow = {zuvballOpacity(Paint::goldLight, 0.95), 6};
        return l;
    }();
    return look;
}
