/*
 * Paints one machine style from a scene state, back to front: the still body, then pouch, counter,
 * face, dome, crown, window and crank, with the falling capsule and the celebration on top. Small
 * functions in zuvball_pet turn inputs into sizes, offsets and opacities, and the painters in the
 * unnamed namespace draw from those. Groups that look the same from frame to frame go through
 * keep, which hands them to the state's image cache, while moving parts are placed by the
 * painter's transform or drawn directly. The lights' order in lightTargets has to match the
 * numbers used by paintCrown.
 */
#include "scenes/pet/ZuvballStickerPetScene.h"

#include "scenes/families/ZuvballCounter.h"
#include "scenes/pet/ZuvballStickerPetPalette.h"

#include "kit/Gradients.h"
#include "kit/Shapes.h"
#include "kit/Transform3D.h"
#include "kit/ZuvType.h"

#include <QMarginsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace zuvball_pet;
namespace Paint = zuvball_pet::Paint;

// Cached-image bounds of the input-free groups, in design units (each with room for its glows and blurs).
constexpr QRectF backBounds{-10, -10, 320, 400};
constexpr QRectF crownBounds{16, 8, 268, 140};
constexpr double domeReach = 90;
// The reaches are half the side of a square picture about the origin, as around builds it: 14
// gives a picture 28 by 28.
constexpr double beadReach = 14;
constexpr double charmReach = 20;
constexpr double windowReach = 40;
constexpr QSizeF mouthSize{42, 24};
constexpr QSizeF pocketSize{100, 22};
constexpr QSizeF flapSize{38, 22};
constexpr QPointF pouchHeart{183, 328};
constexpr double orbDiameter = 9;
constexpr double tagSpacing = 3;
constexpr double counterFontSize = 12.5;

QPainterPath roundedRect(const QPointF& center, const QSizeF& size, double radius)
{
    return continuousRoundedRect(zuvballFrame(center, size), radius);
}

QRectF around(const QPointF& center, double reach)
{
    return QRectF(center.x() - reach, center.y() - reach, 2 * reach, 2 * reach);
}

// Paints a group through the image cache. The key has to carry every input that changes the
// drawing, because a picture stored under it can be shown again without running draw. Position,
// scale and opacity can stay out of the key when the caller sets them on the painter. Bounds are
// in the painter's current coordinates and must enclose glows and blurs too.
void keep(QPainter& painter, const ZuvballSceneState& state, const ImageCacheKey& key, const QRectF& bounds,
          const ZuvballDraw& draw)
{
    state.sprites.paint(painter, key, bounds, state.deviceScale, draw);
}

// A dashed stroke: dash and gap in design units (the pen counts them in line widths).
QPen dashedStroke(const QColor& color, double width, double dash, double gap)
{
    QPen pen = zuvballStroke(color, width);
    // Dividing by the width turns units into line widths: a dash of 4 and a gap of 3.2 at width
    // 1.6 become 2.5 and 2. The width must not be zero.
    pen.setDashPattern({dash / width, gap / width});
    return pen;
}

// --- Body ---

void paintGroundShadow(QPainter& painter)
{
    const QPointF at(150, 362);
    // Two ellipses share one centre: a wide, soft one and a narrower, sharper one that darkens the
    // middle. The wide one ends at y 374 before its blur, within the lower edge of backBounds at
    // 390.
    zuvballPaintBlurred(painter, zuvballFrame(at, {216, 24}), 6, [&](QPainter& p) {
        p.fillPath(zuvballEllipse(at, {216, 24}), zuvballOpacity(Qt::black, 0.35));
    });
    zuvballPaintBlurred(painter, zuvballFrame(at, {156, 14}), 2.5, [&](QPainter& p) {
        p.fillPath(zuvballEllipse(at, {156, 14}), zuvballOpacity(Qt::black, 0.28));
    });
}

// The white die-cut outline behind the whole pet: dome disc, body, crank disc and the two feet filled as one
// (winding fill, so where the pieces overlap nothing is punched out), the crown's arch stroked 30 wide with
// round ends, the top knob; its coral and white shadows fall on the combined outline.
void paintStickerBase(QPainter& painter)
{
    QPainterPath silhouette;
    silhouette.setFillRule(Qt::WindingFill);
    silhouette.addEllipse(QRectF(59, 27, 182, 182));
    // Each piece is larger than the part it backs. This one shares its centre (150, 272) with the
    // body shell, 224 by 148 against 208 by 132, so 8 units of sticker show on every side.
    // Resizing a part means resizing its piece here.
    silhouette.addPath(continuousRoundedRect(QRectF(38, 198, 224, 148), 50));
    silhouette.addEllipse(QRectF(161, 207, 114, 114));
    silhouette.addPath(continuousRoundedRect(QRectF(72, 330, 56, 30), 15));
    silhouette.addPath(continuousRoundedRect(QRectF(172, 330, 56, 30), 15));
    // The arc runs 3 degrees past each end of the crown's own arch, which spans 200 to 340, so the
    // sticker also shows beyond the arch's ends.
    const QPainterPath arch = zuvballScreenArc(beadCircleCenter, beadCircleRadius, 197, 343);
    const QRectF outline(20, 18, 260, 345);
    zuvballPaintShadowed(
        painter, outline,
        {{zuvballOpacity(Paint::coral, 0.35), 10, {0, 2}}, {zuvballOpacity(Qt::white, 0.25), 16, {}}},
        [&](QPainter& p) {
            p.fillPath(silhouette, Paint::sticker);
            p.strokePath(arch, zuvballStroke(Paint::sticker, 30, Qt::RoundCap));
            p.fillPath(zuvballCircle({150, 33}, 24), Paint::sticker);
        });
}

void paintFoot(QPainter& painter, double x)
{
    // The foot's top edge is at y 334 and the body's lower edge at 338. The feet are painted
    // before the body, which therefore hides their top 4 units and makes them look tucked under
    // it.
    const QRectF foot = zuvballFrame({x, 344}, {46, 20});
    painter.fillPath(capsulePath(foot), zuvballLinear({Paint::mintLight, Paint::mint, Paint::mintDeep},
                                                      unit_point::top, unit_point::bottom, foot));
    painter.fillPath(zuvballEllipse({x, 340}, {22, 5}), zuvballOpacity(Qt::white, 0.45));
}

void paintBodyShell(QPainter& painter)
{
    const QRectF body = zuvballFrame({150, 272}, {208, 132});
    const QPainterPath shape = continuousRoundedRect(body, 44);
    painter.fillPath(shape,
                     zuvballLinearStops({{0, Paint::pinkLight}, {0.5, Paint::pink}, {1, Paint::pinkDeep}},
                                        unit_point::top, unit_point::bottom, body));
    // Shades the sides over the vertical gradient: white fades out within the first quarter, the
    // middle stays clear, and the pink shadow builds up from 0.72 to the trailing edge.
    const QGradientStops sheen{{0, zuvballOpacity(Qt::white, 0.35)},
                               {0.25, zuvballOpacity(Qt::white, 0)},
                               {0.72, QColor(Qt::transparent)},
                               {1, zuvballOpacity(Paint::pinkShadow, 0.45)}};
    painter.fillPath(shape, zuvballLinearStops(sheen, unit_point::leading, unit_point::trailing, body));
    // A soft shade across the top of the body, centred just below the collar's band. It has to
    // come before the collar, which is painted over its upper part.
    zuvballPaintBlurred(painter, zuvballFrame({150, 212}, {140, 14}), 5, [](QPainter& p) {
        p.fillPath(zuvballEllipse({150, 212}, {140, 14}), zuvballOpacity(Qt::black, 0.16));
    });
}

void paintTummy(QPainter& painter)
{
    // The tummy spans y 212 to 336 and the body 206 to 338, so a pink border stays visible above
    // and below it.
    const QRectF tummy = zuvballFrame({150, 274}, {128, 124});
    const QPainterPath shape = continuousRoundedRect(tummy, 40);
    painter.fillPath(shape,
                     zuvballLinearStops({{0, Paint::sticker}, {0.6, Paint::cream}, {1, Paint::creamShade}},
                                        unit_point::top, unit_point::bottom, tummy));
    painter.strokePath(shape, zuvballStroke(zuvballOpacity(Paint::pinkDeep, 0.22), 1.4));
}

// An ellipse turned about its own centre, then moved: its gradient turns with it.
void fillTurnedEllipse(QPainter& painter, const QPointF& center, const QSizeF& size, double degrees,
                       const QList<QColor>& colors, UnitPoint start, UnitPoint end)
{
    painter.save();
    // The painter applies the later call first: the ellipse is turned about the origin and then
    // carried to its centre. Swapping the two lines would swing the centre itself around the
    // origin.
    painter.translate(center);
    painter.rotate(degrees);
    painter.fillPath(zuvballEllipse({0, 0}, size),
                     zuvballLinear(colors, start, end, zuvballFrame({0, 0}, size)));
    painter.restore();
}

void paintBow(QPainter& painter)
{
    const QPointF at(101, 198);
    // Both loops and the knot are painted in one shadowed group, so the shadow follows the whole
    // bow and no loop casts one on the other.
    zuvballPaintShadowed(
        painter, zuvballFrame(at, {36, 20}), {{zuvballOpacity(Qt::black, 0.25), 1.2, {0, 1}}},
        [&](QPainter& p) {
            fillTurnedEllipse(p, at + QPointF(-8.5, 0), {17, 12}, -22, {Paint::coralLight, Paint::coral},
                              unit_point::topLeading, unit_point::bottomTrailing);
            fillTurnedEllipse(p, at + QPointF(8.5, 0), {17, 12}, 22, {Paint::coral, Paint::coralDeep},
                              unit_point::topLeading, unit_point::bottomTrailing);
            // The loops tilt in opposite directions, and their inner ends meet about 3 units above
            // the centre. The knot has a radius of 4.25 and is painted last to cover that meeting
            // point.
            p.fillPath(zuvballCircle(at, 8.5),
                       zuvballRadial({Paint::coralLight, Paint::coralDeep}, {0.35, 0.3}, 0, 5,
                                     zuvballFrame(at, {8.5, 8.5})));
        });
}

void paintCollar(QPainter& painter)
{
    const QRectF band = zuvballFrame({150, 201}, {132, 16});
    painter.fillPath(capsulePath(band), zuvballLinear({Paint::sticker, Paint::cream, Paint::creamShade},
                                                      unit_point::top, unit_point::bottom, band));
    // The scallops' centres lie near the band's lower edge at y 209, so their lower halves hang
    // out below it, the middle one 2 units deeper than the others.
    for (const QPointF& scallop : {QPointF(118, 208), QPointF(150, 210), QPointF(182, 208)})
        painter.fillPath(zuvballCircle(scallop, 9),
                         zuvballLinear({Paint::cream, Paint::creamShade}, unit_point::top, unit_point::bottom,
                                       zuvballFrame(scallop, {9, 9})));
    paintBow(painter);
}

// --- Pouch ---

void paintPouchMouth(QPainter& painter)
{
    // The flap is centred on this same point when shut. The mouth is 42 by 24 and the flap 38 by
    // 22, so the mouth extends 2 units past it at the sides and 1 above and below.
    const QPointF at = pouchAnchor + QPointF(0, -2);
    const QRectF mouth = zuvballFrame(at, mouthSize);
    painter.fillPath(roundedRect(at, mouthSize, 8),
                     zuvballLinear({zuvballOpacity(Qt::black, 0.85), Paint::chamber}, unit_point::top,
                                   unit_point::bottom, mouth));
}

// The cream pocket with its stitched border, centred on the origin at its plain size, with its shadow.
void paintPocket(QPainter& painter)
{
    // Drawing about the origin lets paintPouch scale the pocket about its own centre, with its
    // stitches and shadow, and keep one stored picture for every size of the bounce.
    const QRectF pocket = zuvballFrame({0, 0}, pocketSize);
    zuvballPaintShadowed(painter, pocket, {{zuvballOpacity(Qt::black, 0.2), 1.5, {0, 1}}}, [&](QPainter& p) {
        p.fillPath(
            continuousRoundedRect(pocket, 12),
            zuvballLinear({Paint::cream, Paint::creamShade}, unit_point::top, unit_point::bottom, pocket));
        p.strokePath(continuousRoundedRect(pocket.adjusted(3.5, 3.5, -3.5, -3.5), 9),
                     dashedStroke(zuvballOpacity(Paint::coral, 0.55), 1.6, 4, 3.2));
    });
}

void paintPouchHeart(QPainter& painter)
{
    painter.save();
    painter.translate(pouchHeart);
    painter.rotate(12);
    painter.fillPath(zuvballPetHeartShape(zuvballFrame({0, 0}, {9, 8})), zuvballOpacity(Paint::coral, 0.75));
    painter.restore();
}

// The mint flap, hinged on its top edge and swung out of the picture by the flap angle.
void paintFlap(QPainter& painter, double flapAngle)
{
    const QPointF at = pouchAnchor + QPointF(0, -2);
    const QRectF flap(QPointF(0, 0), flapSize);
    // Qt applies the left factor first: the flap is turned in its own coordinates, with the origin
    // at its top left corner, and then moved into place. In the other order the hinge would no
    // longer lie on the flap's top edge.
    const QTransform hinge =
        rotation3DTransform({-flapAngle, {1, 0, 0}, unit_point::top, 0, 0.6}, flapSize) *
        QTransform::fromTranslate(at.x() - flapSize.width() / 2, at.y() - flapSize.height() / 2);
    zuvballPaintShadowed(
        painter, hinge.mapRect(flap), {{zuvballOpacity(Qt::black, 0.3), 1.5, {0, 1.5}}}, [&](QPainter& p) {
            // Passing true combines the hinge with the transform already set. Replacing it would
            // lose the scene's scale and position.
            p.setTransform(hinge, true);
            const QPainterPath shape = continuousRoundedRect(flap, 7);
            p.fillPath(shape, zuvballLinear({Paint::mintLight, Paint::mint, Paint::mintDeep}, unit_point::top,
                                            unit_point::bottom, flap));
            p.fillPath(shape, zuvballLinear({zuvballOpacity(Qt::white, 0.5), QColor(Qt::transparent)},
                                            unit_point::top, unit_point::center, flap));
        });
}

void paintPouch(QPainter& painter, const ZuvballSceneState& state)
{
    // Without a dispense the pouch is at rest: no bounce and a shut flap. The order matters, as
    // the flap has to come last to cover the mouth and the pocket's upper part where they overlap.
    const std::optional<ZuvballDispenseChoreography::Pose>& dispense = state.inputs.pose.dispense;
    keep(painter, state, ImageCacheKey("pet-pouch-mouth"), zuvballFrame(pouchAnchor, {60, 40}),
         paintPouchMouth);
    painter.save();
    painter.translate(pocketCenter);
    const double k = pocketScale(dispense ? dispense->trayBounce : 0);
    painter.scale(k, k);
    keep(painter, state, ImageCacheKey("pet-pocket"), zuvballFrame({0, 0}, pocketSize + QSizeF(12, 12)),
         paintPocket);
    painter.restore();
    // The heart is painted after the pocket's scale is undone, so it keeps its place and size
    // while the pocket bounces.
    keep(painter, state, ImageCacheKey("pet-pouch-heart"), around(pouchHeart, 8), paintPouchHeart);
    const double flapAngle = dispense ? dispense->flapAngle : 0;
    // The resting flap is stored, while a moving one is drawn directly: its angle can differ at
    // every frame, and storing each would fill the cache with pictures of little further use. Both
    // ways call paintFlap, so the flap does not change its look when it starts to move.
    if (flapAngle == 0)
        keep(painter, state, ImageCacheKey("pet-flap"),
             zuvballFrame(pouchAnchor + QPointF(0, -2), flapSize + QSizeF(12, 12)),
             [](QPainter& p) { paintFlap(p, 0); });
    else
        paintFlap(painter, flapAngle);
}

// --- Counter tag ---

void paintTag(QPainter& painter, bool hasCapsules)
{
    const QRectF tag = zuvballFrame({0, 0}, tagSize);
    // With capsules in stock the shadow becomes a wider coral glow; at zero it is a small dark
    // one, and the stitching fades to match.
    const ZuvballShadow shadow = hasCapsules ? ZuvballShadow{zuvballOpacity(Paint::coral, 0.45), 5, {0, 1}}
                                             : ZuvballShadow{zuvballOpacity(Qt::black, 0.25), 2, {0, 1}};
    zuvballPaintShadowed(painter, tag, {shadow}, [&](QPainter& p) {
        p.fillPath(continuousRoundedRect(tag, 8), Paint::sticker);
        p.strokePath(continuousRoundedRect(tag.adjusted(2.6, 2.6, -2.6, -2.6), 5.5),
                     dashedStroke(zuvballOpacity(Paint::coral, hasCapsules ? 0.8 : 0.35), 1.4, 3, 2.4));
    });
}

void paintMiniOrb(QPainter& painter, const QPointF& center, bool lit)
{
    const QList<QColor> colors = lit ? QList<QColor>{Paint::butterLight, Paint::butter, Paint::butterDeep}
                                     : QList<QColor>{zuvballGrey(0.72), zuvballGrey(0.45)};
    painter.fillPath(
        zuvballCircle(center, orbDiameter),
        zuvballRadial(colors, {0.35, 0.30}, 0, 5.5, zuvballFrame(center, {orbDiameter, orbDiameter})));
}

void paintCounterTag(QPainter& painter, const ZuvballSceneState& state)
{
    const bool hasCapsules = state.inputs.capsules > 0;
    // The font and both widths are measured from the same counterTo, which keeps the orb and the
    // count from overlapping. The lit look depends on inputs.capsules instead.
    const QFont font = zuvball_pet::counterFont(state.motion.counterTo);
    const double textWidth = zuvballCounterSize(font, state.motion.counterTo).width();
    const double rowWidth = zuvball_pet::counterRowWidth(font, state.motion.counterTo);
    painter.save();
    painter.translate(tagCenter);
    ImageCacheKey tagKey("pet-tag");
    // The orb stands left of the count, so where depends on the count's width.
    tagKey.add(hasCapsules).add(rowWidth);
    // Turned inside its picture, which is copied to the device's pixels as it is: a picture turned as it is
    // drawn would be resampled, softening the dashes.
    keep(painter, state, tagKey, around({0, 0}, 34), [hasCapsules, rowWidth](QPainter& p) {
        p.rotate(tagTurn);
        paintTag(p, hasCapsules);
        // The orb and the count are centred as one row. With a count 20 wide the row is 32: the
        // orb's centre is at -11.5 and it ends at -7, and the count is centred at 6 and starts at
        // -4, leaving the gap of 3.
        paintMiniOrb(p, {-rowWidth / 2 + orbDiameter / 2, 0}, hasCapsules);
    });
    painter.rotate(tagTurn);
    // Turned, the count is drawn afresh at the device's pixels.
    const ZuvballCounterStyle style{font, hasCapsules ? Paint::coralDeep : zuvballOpacity(Paint::ink, 0.45),
                                    std::nullopt};
    paintZuvballCounter(painter, style, state, QPointF(rowWidth / 2 - textWidth / 2, 0));
    painter.restore();
}

// --- Face ---

void paintEye(QPainter& painter, double x, const Face& f)
{
    // The eye's width stays at 23 while its height shrinks with the energy. The highlights are
    // placed by catchShift, so they draw in towards the centre as the eye closes and do not slip
    // over its edge.
    const QPointF at(x, f.eyeCenterY);
    const QRectF eye = zuvballFrame(at, f.eye);
    painter.fillPath(zuvballEllipse(at, f.eye),
                     zuvballRadial({Paint::chamberSoft, Paint::ink}, {0.42, 0.3}, 0, 18, eye));
    painter.fillPath(zuvballEllipse(at + QPointF(0, -6 * f.catchShift), {14, 6}),
                     zuvballOpacity(Qt::white, 0.18));
    // At full energy both catch lights have opacity 0 and are skipped; the faint sheen above
    // remains.
    if (f.largeCatchOpacity > 0)
        painter.fillPath(zuvballCircle(at + QPointF(-4.5, -5 * f.catchShift), 8),
                         zuvballOpacity(Qt::white, f.largeCatchOpacity));
    if (f.smallCatchOpacity > 0)
        painter.fillPath(zuvballCircle(at + QPointF(4.5, 3.5 * f.catchShift), 3.4),
                         zuvballOpacity(Qt::white, f.smallCatchOpacity));
}

void paintBlushDab(QPainter& painter)
{
    zuvballPaintBlurred(painter, zuvballFrame({0, 0}, {13, 7}), 0.8, [](QPainter& p) {
        // Painted in full coral, since paintFace sets the opacity and the scale on the painter.
        p.fillPath(zuvballEllipse({0, 0}, {13, 7}), Paint::coral);
    });
}

void paintMouth(QPainter& painter, const Face& f)
{
    if (f.smileOpacity > 0) {
        const QRectF smile = zuvballFrame(mouthCenter, {19, 8});
        painter.save();
        // Multiplying keeps an opacity set by the caller; setting the smile's value alone would
        // discard it.
        painter.setOpacity(painter.opacity() * f.smileOpacity);
        painter.strokePath(zuvballPetSmileArc(smile), zuvballStroke(Paint::ink, 3.2, Qt::RoundCap));
        painter.restore();
    }
    // A closed mouth has a default, invalid size, so this return has to come before the ellipses
    // are built.
    if (!f.mouthOpen)
        return;
    // The inside and the tongue clipped to the mouth's ellipse, as two pieces that do not overlap, so the
    // mouth fades in as one.
    const QPainterPath mouth = zuvballEllipse(mouthCenter, f.mouth);
    // At its widest the mouth is 22 by 16. The tongue is then about 14.5 by 9.6 and centred 5.1
    // below the middle, so it would stick out almost 2 units at the bottom without the
    // intersection.
    const QPainterPath tongue = zuvballEllipse(mouthCenter + QPointF(0, 0.32 * f.mouth.height()),
                                               {0.66 * f.mouth.width(), 0.6 * f.mouth.height()})
                                    .intersected(mouth);
    painter.save();
    painter.setOpacity(painter.opacity() * f.mouthOpacity);
    painter.fillPath(mouth.subtracted(tongue), Paint::ink);
    painter.fillPath(tongue, Paint::coral);
    painter.restore();
}

void paintFace(QPainter& painter, const ZuvballSceneState& state)
{
    // One energy value sets every feature, so eyes, cheeks and mouth change expression together.
    const Face f = face(happyEnergy(state.inputs));
    paintEye(painter, leftEyeX, f);
    paintEye(painter, rightEyeX, f);
    for (const double x : {leftBlushX, rightBlushX}) {
        painter.save();
        painter.translate(x, blushY);
        painter.scale(f.blushScale, f.blushScale);
        painter.setOpacity(painter.opacity() * f.blushOpacity);
        // Scale and opacity are on the painter and not in the key, so one stored dab serves both
        // cheeks at every energy.
        keep(painter, state, ImageCacheKey("pet-blush"), around({0, 0}, 12), paintBlushDab);
        painter.restore();
    }
    paintMouth(painter, f);
}

// --- Dome ---

void paintGlassBall(QPainter& painter)
{
    const double d = 2 * domeRadius;
    const QGradientStops stops{{0, zuvballColor(1.0, 0.96, 0.90)},
                               {0.62, zuvballColor(0.96, 0.83, 0.85)},
                               {1, zuvballColor(0.72, 0.55, 0.74)}};
    painter.fillPath(zuvballCircle({0, 0}, d), zuvballRadialStops(stops, {0.38, 0.30}, 0, 2.05 * domeRadius,
                                                                  zuvballFrame({0, 0}, {d, d})));
}

// The glass over the dome, without the glint, with its pink floor reflection.
void paintGlass(QPainter& painter)
{
    zuvballPaintGlass(painter, domeRadius, {0.28, 0.75, zuvballOpacity(Paint::pinkLight, 0.22)});
}

void paintDome(QPainter& painter, const ZuvballSceneState& state)
{
    // The drop moves the centre that ball, gumballs, glass and glint share, so they sink together.
    // The stored pictures do not depend on it.
    const QPointF center = domeCenter + QPointF(0, domeDrop(state.inputs.pose));
    painter.save();
    painter.translate(center);
    keep(painter, state, ImageCacheKey("pet-glass-ball"), around({0, 0}, domeReach), paintGlassBall);
    painter.restore();
    // The gumballs are given the centre in scene coordinates, so the translation has to be undone
    // before this call and set again for the glass. They lie between the ball and the glass.
    paintZuvballGumballs(painter, zuvballPetGumballLook(), state, center, 2 * domeRadius);
    painter.save();
    painter.translate(center);
    keep(painter, state, ImageCacheKey("pet-glass"), around({0, 0}, domeReach), paintGlass);
    // The glint is drawn over the glass while a progress value is present. It moves with that
    // value and so is not stored.
    if (state.inputs.attract.glintProgress)
        zuvballPaintGlint(painter, 2 * domeRadius, glintOffset(*state.inputs.attract.glintProgress), 46, 22,
                          0.45);
    painter.restore();
}

// --- Crown ---

void paintCrownArch(QPainter& painter)
{
    const QRectF frame = zuvballFrame({150, 88}, {232, 132});
    // The arc's centre is (150, 154) and its radius 116. With half the stroke's 17 its top is at y
    // 29.5, inside crownBounds, which starts at 8.
    painter.strokePath(zuvballPetMarqueeArc(frame),
                       zuvballStroke(zuvballLinear({Paint::sticker, Paint::creamShade}, unit_point::top,
                                                   unit_point::bottom, frame),
                                     17, Qt::RoundCap));
}

void paintBead(QPainter& painter, int index, bool lit, bool softly)
{
    const double d = beadDiameter;
    const QRectF frame = zuvballFrame({0, 0}, {d, d});
    const ZuvballBallColors& pair = zuvballBallColors(Paint::ballColors, index);
    const ZuvballShadow shadow =
        lit ? ZuvballShadow{zuvballOpacity(Paint::butter, 0.95), softly ? 3.5 : 6.0, {}}
            : ZuvballShadow{zuvballOpacity(Qt::black, 0.1), 1, {0, 0.8}};
    zuvballPaintShadowed(painter, frame, {shadow}, [&](QPainter& p) {
        const QList<QColor> body =
            lit ? QList<QColor>{zuvballColor(1.0, 0.97, 0.85), Paint::butter, Paint::butterDeep}
                : QList<QColor>{pair.light, pair.dark};
        p.fillPath(zuvballCircle({0, 0}, d), zuvballRadial(body, {0.35, 0.30}, 0, 0.8 * d, frame));
        p.fillPath(zuvballCircle({-1.6, -2}, 3.2), zuvballOpacity(Qt::white, lit ? 0.95 : 0.75));
    });
}

void paintCharm(QPainter& painter, bool lit)
{
    const QRectF heart = zuvballFrame({0, 0}, {19, 17});
    // The charm's lit and unlit pictures differ in their glow alone.
    const ZuvballShadow shadow{zuvballOpacity(Paint::coral, lit ? 0.95 : 0.4), lit ? 7.0 : 2.5, {}};
    zuvballPaintShadowed(painter, heart, {shadow}, [&](QPainter& p) {
        p.fillPath(zuvballPetHeartShape(heart), zuvballLinear({Paint::coralLight, Paint::coralDeep},
                                                              unit_point::top, unit_point::bottom, heart));
        p.fillPath(zuvballCircle({-3.5, -3}, 4), zuvballOpacity(Qt::white, 0.75));
    });
}

void paintCrown(QPainter& painter, const ZuvballSceneState& state)
{
    keep(painter, state, ImageCacheKey("pet-crown-arch"), crownBounds, paintCrownArch);
    const ZuvballSceneInputs& inputs = state.inputs;
    // The beads glow softly when the steady glow is the sole reason for their light; a flash or a
    // celebration brings back the full glow.
    const bool softly = inputs.attract.steadyGlow && zuvballMarqueeFlash(inputs.pose) == 0 &&
                        !zuvballCelebrating(inputs.pose);
    for (int i = 0; i < zuvballMarqueeBulbCount; ++i)
        zuvballPaintFadingLight(painter, state, i, beadCenter(i), [&](QPainter& p, bool lit) {
            ImageCacheKey key("pet-bead");
            // The palette has six pairs, so bead 6 shares its picture with bead 0. Softness
            // changes nothing on an unlit bead, and adding lit && softly avoids storing that one
            // twice.
            key.add(i % 6).add(lit).add(lit && softly);
            keep(p, state, key, around({0, 0}, beadReach),
                 [i, lit, softly](QPainter& bead) { paintBead(bead, i, lit, softly); });
        });
    // The charm is the light after the beads.
    zuvballPaintFadingLight(painter, state, zuvballMarqueeBulbCount, charmCenter, [&](QPainter& p, bool lit) {
        ImageCacheKey key("pet-charm");
        key.add(lit);
        keep(p, state, key, around({0, 0}, charmReach), [lit](QPainter& charm) { paintCharm(charm, lit); });
    });
}

// --- Cheek window ---

void paintWindowBack(QPainter& painter)
{
    const double d = 2 * windowRadius;
    // The chamber's edge lies 2 units inside the window's radius and the rim's inner edge 3.75
    // inside. The rim therefore overlaps the chamber by 1.75, and no gap shows between them.
    const double chamber = d - 4;
    painter.fillPath(zuvballCircle({0, 0}, chamber),
                     zuvballRadial({Paint::chamberSoft, Paint::chamber}, {0.42, 0.35}, 2, 0.85 * d,
                                   zuvballFrame({0, 0}, {chamber, chamber})));
    const QRectF ledge = zuvballFrame({0, 0.72 * windowRadius}, {14, 5});
    painter.fillPath(capsulePath(ledge), zuvballLinear({Paint::cream, Paint::creamShade}, unit_point::top,
                                                       unit_point::bottom, ledge));
}

void paintWindowFront(QPainter& painter)
{
    const double d = 2 * windowRadius;
    painter.save();
    painter.translate(-0.12 * d, -0.2 * d);
    painter.rotate(-28);
    const QSizeF sheen(0.55 * d, 0.3 * d);
    painter.fillPath(zuvballEllipse({0, 0}, sheen),
                     zuvballLinear({zuvballOpacity(Qt::white, 0.3), QColor(Qt::transparent)},
                                   unit_point::topLeading, unit_point::bottomTrailing,
                                   zuvballFrame({0, 0}, sheen)));
    painter.restore();
    const QRectF rimFrame = zuvballFrame({0, 0}, {d + 1, d + 1});
    zuvballPaintShadowed(
        painter, rimFrame.adjusted(-5, -5, 5, 5), {{zuvballOpacity(Qt::black, 0.25), 2, {0, 1.5}}},
        [&](QPainter& p) {
            QPainterPath rim;
            rim.addEllipse(rimFrame);
            p.strokePath(rim, zuvballStroke(
                                  zuvballLinear({zuvballColor(1.0, 0.80, 0.84), Paint::pink, Paint::pinkDeep},
                                                unit_point::top, unit_point::bottom, rimFrame),
                                  8.5));
        });
    painter.save();
    // This offset is about 1.02 radii from the centre, which puts the highlight on the rim itself,
    // at its upper left.
    painter.translate(-0.74 * windowRadius, -0.7 * windowRadius);
    painter.rotate(-38);
    painter.fillPath(zuvballEllipse({0, 0}, {12, 4.5}), zuvballOpacity(Qt::white, 0.55));
    painter.restore();
}

void paintCheekWindow(QPainter& painter, const ZuvballSceneState& state)
{
    painter.save();
    painter.translate(windowCenter);
    keep(painter, state, ImageCacheKey("pet-window-back"), around({0, 0}, windowReach), paintWindowBack);
    // The capsule comes between the back and the front, so the rim and the sheen lie over it. With
    // none left, a dashed ring of the same diameter takes its place at the centre.
    if (state.inputs.capsules >= 1) {
        paintZuvballCapsule3DAt(painter, zuvballPetCapsule3DLook(), state,
                                windowCapsuleOffset(state.inputs.pose.windProgress), windowCapsule);
    } else {
        QPainterPath empty;
        empty.addEllipse(zuvballFrame({0, 0}, {windowCapsule, windowCapsule}));
        painter.strokePath(empty, dashedStroke(zuvballOpacity(Paint::cream, 0.35), 1.6, 3.5, 3));
    }
    keep(painter, state, ImageCacheKey("pet-window-front"), around({0, 0}, windowReach), paintWindowFront);
    painter.restore();
}

// --- Reveal sparkles ---

void paintRevealSparkles(QPainter& painter, double phase)
{
    for (const SparkleMark& mark : revealSparkles(phase)) {
        if (mark.opacity <= 0)
            continue;
        painter.save();
        painter.translate(mark.center);
        painter.rotate(mark.tilt);
        painter.scale(mark.scale, mark.scale);
        // The opacity is capped at 1 before it is multiplied in, so a phase above 1 cannot make a
        // sparkle stronger than the painter's own opacity allows.
        painter.setOpacity(painter.opacity() * std::min(mark.opacity, 1.0));
        const double thin = 0.28 * mark.size;
        QPainterPath plus;
        // The two bars cross in the middle. Under the default odd-even rule that overlap would be
        // a hole; the winding rule fills it.
        plus.setFillRule(Qt::WindingFill);
        plus.addPath(capsulePath(zuvballFrame({0, 0}, {mark.size, thin})));
        plus.addPath(capsulePath(zuvballFrame({0, 0}, {thin, mark.size})));
        painter.fillPath(plus, mark.color);
        painter.restore();
    }
}

} // namespace

namespace zuvball_pet {

// Gives the mood from 0 to 1. A celebration with a phase above 0 sets it to 1 outright; otherwise
// it follows the crank's speed in either direction, so 260 or -260 gives 0.5 and anything from 520
// up gives 1.
double happyEnergy(const ZuvballSceneInputs& inputs)
{
    if (inputs.celebration && inputs.pose.celebrationPhase > 0)
        return 1;
    return std::min(std::abs(inputs.pose.crankSpeed) / 520, 1.0);
}

// Blends every facial feature from one energy value, clamped first so that sizes and opacities
// stay in range. At 0 the eyes are 27 high with a closed smile; at 1 they narrow to 9, and the
// mouth is fully open.
Face face(double happy)
{
    const double h = std::clamp(happy, 0.0, 1.0);
    Face f;
    f.eye = QSizeF(23, 27 - 18 * h);
    f.eyeCenterY = 227 - 2.5 * h;
    f.catchShift = 1 - h;
    f.largeCatchOpacity = 0.95 * (1 - h);
    f.smallCatchOpacity = 0.7 * (1 - h);
    f.blushOpacity = 0.3 + 0.15 * h;
    f.blushScale = 1 + 0.35 * h;
    // The mouth waits until the energy passes 0.3 and then uses the rest of the range. An energy
    // of 0.65 gives 0.5: the smile is down to 0.2, and the mouth is 17.5 by 12 at opacity 0.8.
    const double m = std::max((h - 0.3) / 0.7, 0.0);
    f.openness = m;
    f.smileOpacity = 1 - std::min(1.6 * m, 1.0);
    // The small threshold keeps the mouth shut until the energy is above 0.335, so no barely
    // visible mouth is drawn.
    f.mouthOpen = m > 0.05;
    f.mouth = f.mouthOpen ? QSizeF(13 + 9 * m, 8 + 8 * m) : QSizeF();
    f.mouthOpacity = f.mouthOpen ? std::min(1.6 * m, 1.0) : 0;
    return f;
}

QPointF beadCenter(int index)
{
    return zuvballArchLightCenter(index);
}

bool charmLit(const ZuvballSceneInputs& inputs)
{
    // Any one of the three is enough: a marquee flash, the steady glow or a celebration.
    return zuvballMarqueeFlash(inputs.pose) > 0 || inputs.attract.steadyGlow ||
           zuvballCelebrating(inputs.pose);
}

double domeDrop(const ZuvballStagePose& pose)
{
    return zuvballGlobeDrop(pose);
}

QPointF windowCapsuleOffset(double windProgress)
{
    // With y pointing down, -90 degrees is the top and growing angles run clockwise. A full wind
    // ends at 72 degrees, to the lower right: about 0.16 of the window's radius across and 0.49
    // down.
    const double theta = (-90 + 162 * windProgress) * std::numbers::pi / 180;
    const double orbit = 0.52 * windowRadius;
    return {orbit * std::cos(theta), orbit * std::sin(theta)};
}

double pocketScale(double trayBounce)
{
    // A bounce of 1 enlarges the pocket by 5 percent; a negative one would shrink it.
    return 1 + 0.05 * trayBounce;
}

double glintOffset(double glintProgress)
{
    return zuvballGlintOffset(glintProgress, domeRadius);
}

// The width of orb, gap and count together. The font has to be the one the count is drawn with, or
// the row will not be centred.
double counterRowWidth(const QFont& font, qint64 count)
{
    return orbDiameter + tagSpacing + zuvballCounterSize(font, count).width();
}

QFont counterFont(qint64 count)
{
    const QFont font = zuvFont(counterFontSize, FontWeight::black, FontDesign::rounded);
    // The orb and the gap are taken off first, so the whole row fits, not just the digits. If the
    // room were 24 and the count 30 wide, the size would go from 12.5 to 10; a count that fits is
    // never enlarged.
    const double room = tagContentWidth - orbDiameter - tagSpacing;
    const double width = zuvballCounterSize(font, count).width();
    // The glyphs are not hinted: the width shrinks exactly with the size.
    return width > room ? resizedFont(font, counterFontSize * room / width) : font;
}

std::array<SparkleMark, 3> revealSparkles(double sparklePhase)
{
    // The sparkles start at half size and grow as they appear: a phase of 0.4 gives scale 0.7 and
    // opacity 0.4.
    const double scale = 0.5 + 0.5 * sparklePhase;
    return {{
        {{130, 300}, 9, Paint::butter, -14, scale, sparklePhase},
        {{150, 285}, 11, Paint::coral, 8, scale, sparklePhase},
        {{169, 300}, 8, Paint::butterLight, 20, scale, sparklePhase},
    }};
}

} // namespace zuvball_pet

QRectF ZuvballStickerPetScene::drawnBounds(const ZuvballSceneInputs& inputs) const
{
    // The ground shadow's blur reaches a few units below the canvas, the sticker's white shadow a little
    // above it.
    constexpr QMarginsF outline{0, 8, 0, 12};
    return zuvballCelebrationBounds(
        QRectF(0, 0, zuvball_canvas::width, zuvball_canvas::height).marginsAdded(outline), inputs);
}

std::vector<bool> ZuvballStickerPetScene::lightTargets(const ZuvballSceneInputs& inputs) const
{
    std::vector<bool> lit = zuvballMarqueeLights(inputs);
    // The charm goes in last because paintCrown draws it under the number that follows the beads.
    // Another order would tie the lights to the wrong states.
    lit.push_back(charmLit(inputs));
    return lit;
}

void ZuvballStickerPetScene::paint(QPainter& painter, const ZuvballSceneState& state) const
{
    const std::optional<ZuvballDispenseChoreography::Pose>& dispense = state.inputs.pose.dispense;

    // Nothing in this group reads the state, so seven drawing steps become one stored picture. A
    // part that starts to depend on an input has to leave it or add that input to the key.
    keep(painter, state, ImageCacheKey("pet-back"), backBounds, [](QPainter& p) {
        paintGroundShadow(p);
        paintStickerBase(p);
        paintFoot(p, 100);
        paintFoot(p, 200);
        paintBodyShell(p);
        paintTummy(p);
        paintCollar(p);
    });
    paintPouch(painter, state);
    paintCounterTag(painter, state);
    paintFace(painter, state);

    // The dome comes after the collar and the face, so it covers what it overlaps, also when it
    // drops; the crown then lies over the dome.
    paintDome(painter, state);
    paintCrown(painter, state);
    paintCheekWindow(painter, state);
    paintZuvballCrank(painter, zuvballPetCrankLook(), state);

    // The falling capsule is painted after the pouch and the crank, so it passes in front of them.
    // The sparkles follow it once their phase is above 0.
    if (dispense) {
        paintZuvballFallingCapsule(painter, zuvballPetCapsuleLook(), state, *dispense);
        if (dispense->sparklePhase > 0)
            paintRevealSparkles(painter, dispense->sparklePhase);
    }
    // The celebration is called on every paint and comes last, so whatever it draws lies over the
    // whole machine.
    paintZuvballCelebration(painter, zuvballPetCelebrationLook(), state);
}
