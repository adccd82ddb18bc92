// The sticker-pet style's looks of the shared families: its gumballs, the coral capsule with its cream cap,
// the celebration with heart confetti, and the turning sticker crank with its dotted wind ring.
#include "scenes/pet/ZuvballStickerPetPalette.h"
#include "scenes/pet/ZuvballStickerPetScene.h"

#include "domain/machine/ZuvballStagePose.h"
#include "kit/Gradients.h"
#include "kit/Shapes.h"

#include <QPainterPath>

namespace {

namespace Paint = zuvball_pet::Paint;

const QString lookName = QStringLiteral("pet");

// Gives the capsule look a plain function for its artwork. The look it paints with is the one the
// reach is measured from in zuvballPetCapsuleLook, so the two have to stay paired.
void paintCapsuleArtwork(QPainter& painter, double diameter)
{
    paintZuvballCapsule3D(painter, zuvballPetCapsule3DLook(), diameter);
}

// The whole wheel, upright with its knob straight above the centre: it turns as one, shadows included.
void paintWheel(QPainter& painter)
{
    const double w = zuvball_crank::wheel;
    const double r = zuvball_crank::radius;
    // The shadow goes down first, shifted by (2, 3), so that the rim painted next covers all of it
    // but the lower right edge.
    zuvballPaintBlurred(painter, zuvballFrame({2, 3}, {w, w}), 3, [&](QPainter& p) {
        p.fillPath(zuvballCircle({2, 3}, w), zuvballOpacity(Qt::black, 0.28));
    });
    const QRectF rim = zuvballFrame({0, 0}, {w, w});
    painter.fillPath(zuvballCircle({0, 0}, w),
                     zuvballLinear({Paint::sticker, Paint::cream, Paint::creamShade}, unit_point::top,
                                   unit_point::bottom, rim));
    QPainterPath outline;
    outline.addEllipse(rim);
    painter.strokePath(outline, zuvballStroke(zuvballOpacity(Paint::creamShade, 0.8), 1.2));
    // The face is 13 narrower than the wheel, which leaves a cream ring 6.5 wide around it.
    const double face = w - 13;
    painter.fillPath(zuvballCircle({0, 0}, face),
                     zuvballRadial({Paint::coralLight, Paint::coral, Paint::coralDeep}, {0.38, 0.30}, 2,
                                   0.6 * w, zuvballFrame({0, 0}, {face, face})));
    for (int i = 0; i < 6; ++i) {
        // Each mark is drawn above the centre and swung round by its own multiple of 60 degrees.
        // Without the save and restore the turns would add up to 0, 60, 180, 360 and so on, and
        // marks would land on one another.
        painter.save();
        painter.rotate(60 * i);
        painter.fillPath(capsulePath(zuvballFrame({0, -28.5}, {8, 3.4})),
                         zuvballOpacity(Paint::sticker, 0.9));
        painter.restore();
    }
    painter.save();
    // Moving before turning lets the gloss be drawn about the origin, so it tilts about its own
    // centre and its gradient tilts with it.
    painter.translate(-0.12 * w, -0.26 * w);
    painter.rotate(-26);
    const QSizeF gloss(0.5 * w, 0.22 * w);
    painter.fillPath(zuvballEllipse({0, 0}, gloss),
                     zuvballLinear({zuvballOpacity(Qt::white, 0.55), zuvballOpacity(Qt::white, 0)},
                                   unit_point::top, unit_point::bottom, zuvballFrame({0, 0}, gloss)));
    painter.restore();
    const QRectF heart = zuvballFrame({0, 1}, {24, 22});
    zuvballPaintShadowed(
        painter, heart, {{zuvballOpacity(Paint::coralDeep, 0.5), 1, {0, 1.2}}}, [&](QPainter& p) {
            p.fillPath(zuvballPetHeartShape(heart),
                       zuvballLinear({Qt::white, Paint::cream}, unit_point::top, unit_point::bottom, heart));
        });
    // Negative y is up. The factor 0.62 stands again as knobDistance in zuvballPetCrankLook, so
    // change both together or the stated distance no longer fits the painted knob.
    const QPointF knob(0, -0.62 * r);
    zuvballPaintBlurred(painter, zuvballFrame(knob + QPointF(1.5, 5), {15, 10}), 1.5, [&](QPainter& p) {
        p.fillPath(zuvballEllipse(knob + QPointF(1.5, 5), {15, 10}), zuvballOpacity(Qt::black, 0.28));
    });
    painter.fillPath(zuvballCircle(knob, 19),
                     zuvballRadial({Paint::butterLight, Paint::butter, Paint::butterDeep}, {0.35, 0.28}, 1,
                                   13, zuvballFrame(knob, {19, 19})));
    painter.fillPath(zuvballCircle(knob + QPointF(-3.5, -4), 5), zuvballOpacity(Qt::white, 0.9));
}

} // namespace

const ZuvballGumballLook& zuvballPetGumballLook()
{
    // Built at the first call and kept for the life of the program. Waiting until then keeps the
    // look from depending on the order in which translation units set up their globals, as it
    // copies colours defined in another one; the other looks here do the same.
    static const ZuvballGumballLook look = [] {
        ZuvballGumballLook l;
        l.name = lookName;
        l.geometry = {28, 118, zuvballHoppingBallLift(ZuvballMachineStyle::stickerPet), false};
        l.colors = Paint::ballColors;
        l.ball = {
            ZuvballBallEllipse{QRectF(0.12, 1 - 0.16, 0.76, 0.22), Qt::black, 0.16},
            ZuvballBallBody{{0.36, 0.3}, 0.05, 0.85},
            ZuvballBallEllipse{QRectF(0.16, 0.1, 0.46, 0.32), Qt::white, 0.5},
            ZuvballBallEllipse{QRectF(0.24, 0.16, 0.14, 0.14), Qt::white, 0.95},
        };
        l.mascot = {42, 0, {zuvballOpacity(Qt::white, 0.5), 7, {}}, {-26, -18}};
        return l;
    }();
    return look;
}

const ZuvballCapsule3DLook& zuvballPetCapsule3DLook()
{
    static const ZuvballCapsule3DLook look{{Paint::coralLight, Paint::coral, Paint::coralDeep},
                                           {Paint::sticker, Paint::creamShade},
                                           0.9,
                                           {zuvballOpacity(Qt::black, 0.3), 1.5, {0, 1.5}}};
    return look;
}

const ZuvballCapsuleLook& zuvballPetCapsuleLook()
{
    static const ZuvballCapsuleLook look{
        lookName,
        {205, 126, true},
        paintCapsuleArtwork,
        [](double diameter) { return zuvballCapsule3DReach(zuvballPetCapsule3DLook(), diameter); },
        {{Paint::sticker, Paint::creamShade}, {Paint::coralLight, Paint::coralDeep}}};
    return look;
}

const ZuvballCelebrationLook& zuvballPetCelebrationLook()
{
    static const ZuvballCelebrationLook look = [] {
        ZuvballCelebrationLook l;
        l.name = lookName;
        l.confettiColors = Paint::ballColors;
        l.confetti = {12, 60, 80, 4};
        l.heartShape = zuvballPetHeartShape;
        // A common sticker pops exactly like a rare one: one coral glow, no tint.
        l.emojiGlow = Paint::coral;
        l.emojiGlowOpacity = 0.7;
        l.badge = {{Paint::coralLight, Paint::coralDeep},
                   std::nullopt,
                   {zuvballOpacity(Qt::black, 0.4), 2, {0, 1.5}}};
        // Taken from the capsule's look, so the halves here keep the capsule's colours. The call
        // may build that look first, which is sound as long as the capsule's look never asks for
        // this one.
        l.halves = zuvballPetCapsuleLook().halves;
        return l;
    }();
    return look;
}

const ZuvballCrankLook& zuvballPetCrankLook()
{
    static const ZuvballCrankLook look = [] {
        ZuvballCrankLook l;
        l.name = lookName;
        l.knobDistance = 0.62;
        l.wheelTurns = true;
        // Since the wheel turns, paintWheel draws it in a single upright position and takes no
        // angle.
        l.wheel = paintWheel;
        l.reach = zuvball_crank::radius + 14;
        l.ring.name = lookName;
        l.ring.trackColor = zuvballOpacity(Paint::ink, 0.16);
        l.ring.trackWidth = 6;
        l.ring.dotSpacing = 10;
        l.ring.arcWidth = 6;
        l.ring.arcColors = {Paint::coral, Paint::coralLight};
        l.ring.calmGlow = {zuvballOpacity(Paint::coral, 0.5), 3};
        // Charging changes the strength of the glow, not its hue: the same coral goes from opacity
        // 0.5 and 3 to 0.95 and 6.
        l.ring.chargedGlow = {zuvballOpacity(Paint::coral, 0.95), 6};
        return l;
    }();
    return look;
}
