/*
 * Paints one machine scene in design units, back to front, from a ZuvballSceneState.
 * ZuvballNeonJackpotScene::paint() sets the order and calls the part painters above it. Parts that
 * look the same at any input go through keep(), which hands them to the state's sprites under a
 * name; parts that change add the change to their key, move a kept picture or are drawn afresh.
 * Many part painters draw about the origin, so their caller must place the painter first. The
 * zuvball_neon functions turn poses and progress values into the positions and scales used here.
 */
#include "scenes/neon/ZuvballNeonJackpotScene.h"

#include "scenes/families/ZuvballCounter.h"
#include "scenes/neon/ZuvballNeonPalette.h"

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

using namespace zuvball_neon;

// Cached-image bounds of the input-free groups, in design units (each with room for its glows and blurs).
constexpr QRectF backBounds{-10, 0, 320, 400};
// Holds both the collar (x 84 to 216, y 198.5 to 215.5) and the chute mouth, which ends at y 332
// plus half of its 1.4 outline. If either part moves, this rectangle has to follow.
constexpr QRectF chuteAndCollarBounds{78, 194, 144, 142};
constexpr QRectF marqueeBounds{10, 10, 280, 132};
constexpr double globeBodyReach = 85;
constexpr double glassReach = 90;
// The tube's stroke ends 89.7 units out (radius 88.5 plus half of 2.4); the remaining 24 or so are
// room for its glows.
constexpr double tubeReach = 114;
// The bulb's socket reaches 8.05 units down (radius 7.25 plus its 0.8 offset); the rest is room
// for the lit glow.
constexpr double bulbReach = 22;
constexpr double portholeReach = 40;
constexpr QSizeF counterPlate{52, 22};
constexpr double lampDiameter = 9;
constexpr double counterSpacing = 4;
constexpr double counterFontSize = 13;
constexpr QSizeF lipSize{112, 8};
constexpr QSizeF flapSize{34, 24};
constexpr QSizeF mouthSize{40, 28};
// The porthole capsule's diameter and its circle (0.55 R).
constexpr double portholeCapsule = 16;
// A fraction of portholeRadius: 0.55 × 30 gives 16.5, and the capsule's own radius of 8 brings its
// outer edge to 24.5, still inside the 30-unit window.
constexpr double portholeOrbit = 0.55;

QPainterPath roundedRect(const QPointF& center, const QSizeF& size, double radius)
{
    return continuousRoundedRect(zuvballFrame(center, size), radius);
}

QPainterPath capsule(const QPointF& center, const QSizeF& size)
{
    return capsulePath(zuvballFrame(center, size));
}

// Takes half a side, unlike the frames and circles here, which take full sizes: around({0, 0}, 9)
// is 18 units wide.
QRectF around(const QPointF& center, double reach)
{
    return QRectF(center.x() - reach, center.y() - reach, 2 * reach, 2 * reach);
}

// Paints a part through the sprite cache. The key holds nothing but the part's name, so draw must
// give the same picture whatever the inputs are, and two different pictures must not share a name.
// A part with variants builds its own key instead, as the counter lamp and the bulbs do. The
// bounds must enclose the whole drawing, glows included.
void keep(QPainter& painter, const ZuvballSceneState& state, const char* part, const QRectF& bounds,
          const ZuvballDraw& draw)
{
    state.sprites.paint(painter, ImageCacheKey(part), bounds, state.deviceScale, draw);
}

// Floor glow: a faint magenta glow behind the machine, a pink puddle under it and two shadows.
void paintGlowPuddle(QPainter& painter)
{
    // The gradient's end radius of 150 is half the circle's diameter of 300, so the magenta has
    // faded to nothing at the edge and no rim shows.
    const QRectF back = zuvballFrame({150, 150}, {300, 300});
    painter.fillPath(zuvballCircle({150, 150}, 300),
                     zuvballRadial({zuvballOpacity(Neon::magenta, 0.3), zuvballOpacity(Neon::magenta, 0)},
                                   unit_point::center, 0, 150, back));
    // The fade ends at 130, just inside the ellipse's half width of 134, so the pink is gone
    // before the left and right tips.
    const QRectF puddle = zuvballFrame({150, 352}, {268, 84});
    painter.fillPath(zuvballEllipse({150, 352}, {268, 84}),
                     zuvballRadial({zuvballOpacity(Neon::hotPink, 0.42), zuvballOpacity(Neon::hotPink, 0)},
                                   unit_point::center, 0, 130, puddle));
    // Of the two shadows, the wide one is blurred more and the narrow one less, so the floor is
    // darkest and crispest under the middle of the machine.
    zuvballPaintBlurred(painter, zuvballFrame({150, 361}, {216, 24}), 6, [](QPainter& p) {
        p.fillPath(zuvballEllipse({150, 361}, {216, 24}), zuvballOpacity(Qt::black, 0.38));
    });
    zuvballPaintBlurred(painter, zuvballFrame({150, 360}, {160, 15}), 2.5, [](QPainter& p) {
        p.fillPath(zuvballEllipse({150, 360}, {160, 15}), zuvballOpacity(Qt::black, 0.3));
    });
}

void paintPedestal(QPainter& painter)
{
    // Spans y 333 to 359. The cabinet body is painted later and ends at y 335, so it overlaps the
    // plinth's top by 2 units and no gap opens between them.
    const QRectF plinth = zuvballFrame({150, 346}, {176, 26});
    const QGradientStops plinthStops{{0, zuvballColor(0.15, 0.05, 0.19)},
                                     {0.18, zuvballColor(0.40, 0.17, 0.48)},
                                     {0.36, zuvballColor(0.55, 0.26, 0.64)},
                                     {0.72, zuvballColor(0.30, 0.12, 0.38)},
                                     {1, zuvballColor(0.11, 0.03, 0.14)}};
    painter.fillPath(continuousRoundedRect(plinth, 14),
                     zuvballLinearStops(plinthStops, unit_point::leading, unit_point::trailing, plinth));
    zuvballPaintBlurred(painter, zuvballFrame({150, 335}, {168, 2.5}), 0.8, [](QPainter& p) {
        p.fillPath(roundedRect({150, 335}, {168, 2.5}, 10), zuvballOpacity(Neon::bubblegum, 0.7));
    });
    const QRectF baseLine = zuvballFrame({150, 357}, {158, 2.5});
    // The line is blurred inside the shadowed drawing, so its soft form lies over a wider pink
    // glow. The bounds are 2 units larger than the line on each side to take in the blur's spread.
    zuvballPaintShadowed(
        painter, baseLine.adjusted(-2, -2, 2, 2), {{zuvballOpacity(Neon::hotPink, 0.9), 6, {}}},
        [&](QPainter& p) {
            zuvballPaintBlurred(p, baseLine, 1.2, [&](QPainter& line) {
                line.fillPath(capsule({150, 357}, {158, 2.5}), zuvballOpacity(Neon::hotPink, 0.9));
            });
        });
}

// The body shell: a lit-cylinder gradient, a vertical shade and the neon outline with its two glows.
void paintBodyShell(QPainter& painter)
{
    const QRectF body = zuvballFrame({150, 272}, {204, 126});
    const QPainterPath shape = continuousRoundedRect(body, 26);
    // Runs from left to right with dark ends and its lightest stop at 0.44, about x 138 on a body
    // from 48 to 252, so the cylinder seems lit from slightly left of the middle.
    const QGradientStops cylinder{
        {0, zuvballColor(0.30, 0.07, 0.34)},   {0.16, Neon::magenta}, {0.36, Neon::hotPink},
        {0.44, zuvballColor(1.0, 0.55, 0.74)}, {0.62, Neon::hotPink}, {0.84, Neon::magenta},
        {1, zuvballColor(0.28, 0.06, 0.32)}};
    painter.fillPath(shape, zuvballLinearStops(cylinder, unit_point::leading, unit_point::trailing, body));
    // White fades out by 0.3 and black starts from 0.62, both at zero opacity there, so the band
    // between, about y 247 to 287, keeps the cylinder's colours unchanged.
    const QGradientStops shade{{0, zuvballOpacity(Qt::white, 0.18)},
                               {0.3, zuvballOpacity(Qt::white, 0)},
                               {0.62, zuvballOpacity(Qt::black, 0)},
                               {1, zuvballOpacity(Qt::black, 0.25)}};
    painter.fillPath(shape, zuvballLinearStops(shade, unit_point::top, unit_point::bottom, body));
    // The 2-unit outline is centred on the shell's edge, so 1 unit of it lies outside; the bounds
    // grow by that much.
    zuvballPaintShadowed(
        painter, body.adjusted(-1, -1, 1, 1),
        {{zuvballOpacity(Neon::hotPink, 0.85), 4, {}}, {zuvballOpacity(Neon::magenta, 0.55), 10, {}}},
        [&](QPainter& p) {
            p.strokePath(shape, zuvballStroke(zuvballLinear({Neon::bubblegum, Neon::hotPink, Neon::violet},
                                                            unit_point::top, unit_point::bottom, body),
                                              2));
        });
}

void paintCabinetBack(QPainter& painter)
{
    // The shell comes first because the gloss and the collar's shadow lie on its surface.
    paintBodyShell(painter);
    // The gloss streak, leaning a little.
    const QRectF gloss(-12, -51, 24, 102);
    // Translating before rotating turns the streak about its own middle, since its rectangle is
    // centred on the origin. The other order would swing it about the scene's origin. A negative
    // angle turns it anticlockwise.
    painter.save();
    painter.translate(92, 268);
    painter.rotate(-3);
    zuvballPaintBlurred(painter, gloss, 3, [&](QPainter& p) {
        p.fillPath(continuousRoundedRect(gloss, 18),
                   zuvballLinear({zuvballOpacity(Qt::white, 0.5), zuvballOpacity(Qt::white, 0.04)},
                                 unit_point::top, unit_point::bottom, gloss));
    });
    painter.restore();
    // The shadow the collar casts on the top of the cabinet.
    zuvballPaintBlurred(painter, zuvballFrame({150, 218}, {180, 18}), 5, [](QPainter& p) {
        // This belongs to the fixed back picture, while the collar itself is painted later, over
        // the shadow's upper part.
        p.fillPath(zuvballEllipse({150, 218}, {180, 18}), zuvballOpacity(Qt::black, 0.32));
    });
}

void paintTrayWell(QPainter& painter)
{
    // Ends at y 332. The lip, resting from y 329 to 337, covers the well's lower edge.
    const QRectF well = zuvballFrame({150, 322}, {104, 20});
    painter.fillPath(continuousRoundedRect(well, 9),
                     zuvballLinear({zuvballOpacity(Qt::black, 0.88), zuvballColor(0.16, 0.06, 0.14)},
                                   unit_point::top, unit_point::bottom, well));
}

void paintLip(QPainter& painter)
{
    // Centred on the origin so that paint() can scale the lip about its own middle.
    const QRectF lip = zuvballFrame({0, 0}, lipSize);
    zuvballPaintShadowed(painter, lip, {{zuvballOpacity(Neon::hotPink, 0.8), 3, {}}}, [&](QPainter& p) {
        const QPainterPath shape = capsulePath(lip);
        p.fillPath(shape, zuvballLinear({Neon::bubblegum, Neon::hotPink, Neon::magenta}, unit_point::top,
                                        unit_point::bottom, lip));
        // The sheen fades out at half height, so the lower half keeps the plain pink gradient.
        p.fillPath(shape, zuvballLinear({zuvballOpacity(Qt::white, 0.6), QColor(Qt::transparent)},
                                        unit_point::top, unit_point::center, lip));
    });
}

void paintChuteMouth(QPainter& painter)
{
    const QRectF mouth = zuvballFrame(chuteCenter, mouthSize);
    const QPainterPath shape = continuousRoundedRect(mouth, 8);
    painter.fillPath(shape, zuvballLinear({zuvballOpacity(Qt::black, 0.92), zuvballColor(0.13, 0.05, 0.14)},
                                          unit_point::top, unit_point::bottom, mouth));
    // The rim goes from black at the top to pink at the bottom, which makes the mouth look sunk
    // in, with light catching its lower edge.
    painter.strokePath(shape, zuvballStroke(zuvballLinear({zuvballOpacity(Qt::black, 0.6),
                                                           zuvballOpacity(Neon::hotPink, 0.45)},
                                                          unit_point::top, unit_point::bottom, mouth),
                                            1.4));
}

void paintCollar(QPainter& painter)
{
    // Spans y 198.5 to 215.5, so it hides the join with the cabinet, whose top is at y 209.
    const QRectF band = zuvballFrame({150, 207}, {132, 17});
    const QGradientStops stops{{0, zuvballColor(0.26, 0.11, 0.34)},
                               {0.22, zuvballColor(0.88, 0.66, 0.98)},
                               {0.5, zuvballColor(0.56, 0.30, 0.70)},
                               {0.85, zuvballColor(0.20, 0.07, 0.28)},
                               {1, zuvballColor(0.42, 0.20, 0.54)}};
    painter.fillPath(capsulePath(band), zuvballLinearStops(stops, unit_point::top, unit_point::bottom, band));
    zuvballPaintBlurred(painter, zuvballFrame({150, 201.5}, {116, 2}), 0.6, [](QPainter& p) {
        p.fillPath(capsule({150, 201.5}, {116, 2}), zuvballOpacity(Qt::white, 0.75));
    });
}

// The gold flap, hinged on its top edge and turned by the flap angle.
void paintFlap(QPainter& painter, double flapAngle)
{
    // The flap's rectangle starts at the origin rather than being centred on it, because the hinge
    // transform is given the flap's size and turns about its top edge.
    const QRectF flap(QPointF(0, 0), flapSize);
    // Qt applies the left factor first: the flap turns in its own coordinates and is then moved so
    // that its middle, when closed, is at chuteCenter. At angle 0 its top left corner lands on
    // (133, 306).
    const QTransform hinge = rotation3DTransform({-flapAngle, {1, 0, 0}, unit_point::top, 0, 0.6}, flapSize) *
                             QTransform::fromTranslate(chuteCenter.x() - flapSize.width() / 2,
                                                       chuteCenter.y() - flapSize.height() / 2);
    // The shadow's bounds are needed in scene coordinates, outside the hinge, so the turned flap
    // is mapped to its enclosing rectangle.
    const QRectF turned = hinge.mapRect(flap);
    zuvballPaintShadowed(
        painter, turned, {{zuvballOpacity(Qt::black, 0.4), 1.5, {0, 1.5}}}, [&](QPainter& p) {
            // Passing true combines the hinge with the painter's current transform. Replacing it
            // would lose the scene's scale and position.
            p.setTransform(hinge, true);
            const QPainterPath shape = continuousRoundedRect(flap, 6);
            p.fillPath(shape, zuvballLinear(
                                  {zuvballColor(1.0, 0.93, 0.65), Neon::gold, zuvballColor(0.72, 0.42, 0.05)},
                                  unit_point::top, unit_point::bottom, flap));
            p.fillPath(shape, zuvballLinear({zuvballOpacity(Qt::white, 0.55), QColor(Qt::transparent)},
                                            unit_point::top, unit_point::center, flap));
            p.strokePath(shape, zuvballStroke(zuvballOpacity(zuvballColor(0.62, 0.36, 0.04), 0.7), 1));
        });
}

void paintCounterPlate(QPainter& painter)
{
    // The plate is 52 by 22, from x 124 to 176, so a lamp and count wider than 52 together would
    // run past its ends.
    const QRectF plate = zuvballFrame(counterCenter, counterPlate);
    const QPainterPath shape = capsulePath(plate);
    painter.fillPath(shape, zuvballLinear({zuvballColor(0.08, 0.03, 0.10), zuvballColor(0.20, 0.08, 0.24)},
                                          unit_point::top, unit_point::bottom, plate));
    painter.strokePath(shape, zuvballStroke(zuvballLinear({zuvballOpacity(Qt::black, 0.65),
                                                           zuvballOpacity(Neon::gold, 0.55)},
                                                          unit_point::top, unit_point::bottom, plate),
                                            1.6));
}

void paintMiniCapsule(QPainter& painter, bool lit)
{
    // Drawn about the origin, so one kept picture serves wherever the width of the count puts the
    // lamp.
    const QRectF lamp = zuvballFrame({0, 0}, {lampDiameter, lampDiameter});
    const QList<QColor> colors = lit ? QList<QColor>{Neon::bubblegum, Neon::magenta}
                                     : QList<QColor>{zuvballGrey(0.55), zuvballGrey(0.28)};
    // An unlit lamp takes the same path with a transparent glow, so its size and position match
    // the lit one.
    const QColor glow = lit ? zuvballOpacity(Neon::hotPink, 0.8) : QColor(Qt::transparent);
    zuvballPaintShadowed(painter, lamp, {{glow, 2, {}}}, [&](QPainter& p) {
        p.fillPath(zuvballCircle({0, 0}, lampDiameter), zuvballRadial(colors, {0.35, 0.3}, 0, 6, lamp));
    });
}

// The counter plate with its lamp and the count, the two centred side by side on the plate.
void paintCapsuleCounter(QPainter& painter, const ZuvballSceneState& state)
{
    // The plate is kept apart from the cabinet picture, and the lamp and count go over it because
    // they change with the inputs.
    keep(painter, state, "neon-counter-plate", around(counterCenter, 30), paintCounterPlate);
    const bool lit = state.inputs.capsules > 0;
    const QFont font = zuvFont(counterFontSize, FontWeight::black, FontDesign::rounded);
    // Measured from motion.counterTo, so the row's place depends on that value alone and not on
    // the figures drawn on the way to it.
    const double textWidth = zuvballCounterSize(font, state.motion.counterTo).width();
    const double rowWidth = lampDiameter + counterSpacing + textWidth;
    // Centres lamp, gap and text as one row. With a text width of 16 the row is 9 + 4 + 16 = 29
    // wide and starts at 135.5, which puts the lamp's centre at 140 and the text's centre at
    // 156.5.
    const double left = counterCenter.x() - rowWidth / 2;
    painter.save();
    painter.translate(left + lampDiameter / 2, counterCenter.y());
    ImageCacheKey lampKey("neon-counter-lamp");
    // The lit flag is part of the key because the two lamps are different pictures; without it the
    // first one kept would stand in for both.
    lampKey.add(lit);
    state.sprites.paint(painter, lampKey, around({0, 0}, 9), state.deviceScale,
                        [lit](QPainter& p) { paintMiniCapsule(p, lit); });
    painter.restore();
    // With no capsules left the count turns grey and the gold glow below is not set, matching the
    // unlit lamp.
    ZuvballCounterStyle style{font, lit ? Neon::gold : zuvballGrey(0.5), std::nullopt};
    if (lit)
        style.glow = ZuvballShadow{zuvballOpacity(Neon::gold, 0.9), 3, {}};
    paintZuvballCounter(painter, style, state,
                        QPointF(left + lampDiameter + counterSpacing + textWidth / 2, counterCenter.y()));
}

void paintGlobeBody(QPainter& painter)
{
    const double d = 2 * globeRadius;
    const QGradientStops stops{{0, zuvballColor(0.36, 0.16, 0.44)},
                               {0.66, zuvballColor(0.24, 0.10, 0.31)},
                               {1, zuvballColor(0.11, 0.04, 0.16)}};
    // The gradient's radius of 159.6 is larger than the globe. Its centre lies up and to the left,
    // and the farthest rim is about 119 units away, or 0.74 of the radius, so the body darkens
    // there without reaching the last stop in full.
    painter.fillPath(zuvballCircle({0, 0}, d), zuvballRadialStops(stops, {0.4, 0.32}, 0, 1.9 * globeRadius,
                                                                  zuvballFrame({0, 0}, {d, d})));
}

// The glass over the globe, without the glint, with its pink floor reflection.
void paintGlass(QPainter& painter)
{
    zuvballPaintGlass(painter, globeRadius, {0.35, 0.7, zuvballOpacity(Neon::hotPink, 0.2)});
}

// The glint: a soft diagonal band sweeping across the glass, kept inside the globe's circle.
void paintGlint(QPainter& painter, double glintProgress)
{
    // Drawn directly rather than kept, since the band's offset changes with the progress.
    zuvballPaintGlint(painter, 2 * globeRadius, glintOffset(glintProgress), 46, 22, 0.45);
}

void paintTube(QPainter& painter)
{
    // A diameter of 177 puts the ring's inner edge at 87.3, leaving a gap of about 3 units around
    // the 84-unit globe.
    const double d = 2 * globeRadius + 9;
    const QRectF frame = zuvballFrame({0, 0}, {d, d});
    zuvballPaintShadowed(
        painter, frame.adjusted(-2, -2, 2, 2),
        {{zuvballOpacity(Neon::aqua, 0.7), 5, {}}, {zuvballOpacity(Neon::hotPink, 0.4), 10, {}}},
        [&](QPainter& p) {
            QPainterPath tube;
            tube.addEllipse(frame);
            // The colour list begins and ends with aqua, so the sweep closes without a seam at its
            // starting angle.
            const QConicalGradient colors =
                angularGradient(evenStops({Neon::aqua, Neon::bubblegum, Neon::hotPink, Neon::aqua}),
                                unit_point::center, -90, 270, frame);
            p.strokePath(tube, zuvballStroke(QBrush(colors), 2.4));
        });
}

void paintGlobe(QPainter& painter, const ZuvballSceneState& state)
{
    // The drop is added to the centre once, so body, gumballs, glass, glint and tube move together
    // and their kept pictures need no redrawing.
    const QPointF center = globeCenter + QPointF(0, globeDrop(state.inputs.pose));
    painter.save();
    painter.translate(center);
    keep(painter, state, "neon-globe-body", around({0, 0}, globeBodyReach), paintGlobeBody);
    painter.restore();
    // The gumballs take the centre as an argument, so they are painted outside the translation;
    // inside it the offset would count twice. They must come after the body and before the glass.
    paintZuvballGumballs(painter, zuvballNeonGumballLook(), state, center, 2 * globeRadius);
    painter.save();
    painter.translate(center);
    keep(painter, state, "neon-glass", around({0, 0}, glassReach), paintGlass);
    // Tests that a progress is present, not that it is above zero, so a glint at progress 0 is
    // painted at the left end of its sweep.
    if (state.inputs.attract.glintProgress)
        paintGlint(painter, *state.inputs.attract.glintProgress);
    keep(painter, state, "neon-tube", around({0, 0}, tubeReach), paintTube);
    painter.restore();
}

void paintMarqueeArch(QPainter& painter)
{
    const QRectF bandFrame = zuvballFrame({150, 88}, {232, 132});
    painter.strokePath(
        zuvballNeonMarqueeArc(bandFrame),
        zuvballStroke(zuvballLinear({zuvballColor(0.36, 0.13, 0.42), zuvballColor(0.55, 0.22, 0.60),
                                     zuvballColor(0.22, 0.08, 0.28)},
                                    unit_point::top, unit_point::bottom, bandFrame),
                      16, Qt::RoundCap));
    // The band and the tube have frames with the same left and right edges, 34 and 266, but the
    // tube's is 16 units taller, so the two arcs follow different curves.
    const QRectF tubeFrame = zuvballFrame({150, 84}, {232, 148});
    const QPainterPath tube = zuvballNeonMarqueeArc(tubeFrame);
    // The bounds come from the path itself. A path's bounding rectangle leaves out the pen, so it
    // is grown by 2 to take in the 1 unit of stroke outside it.
    zuvballPaintShadowed(
        painter, tube.boundingRect().adjusted(-2, -2, 2, 2),
        {{zuvballOpacity(Neon::hotPink, 0.8), 4, {}}, {zuvballOpacity(Neon::magenta, 0.5), 9, {}}},
        [&](QPainter& p) {
            p.strokePath(tube, zuvballStroke(zuvballOpacity(Neon::hotPink, 0.9), 2, Qt::RoundCap));
        });
}

void paintBulb(QPainter& painter, int index, bool lit)
{
    // The index does nothing but choose the tint. paintBulbs() keys its pictures by the index
    // modulo 3, so tints must repeat every three bulbs; a longer cycle needs a different key.
    const Neon::BulbTint tint = Neon::bulbTint(index);
    const double d = bulbDiameter;
    const QColor glow = lit ? zuvballOpacity(tint.bright, 0.95) : QColor(Qt::transparent);
    zuvballPaintShadowed(
        painter, zuvballFrame({0, 0.8}, {d + 3.5, d + 3.5}), {{glow, lit ? 8.0 : 0.0, {}}}, [&](QPainter& p) {
            // The plum socket is 3.5 units wider than the glass and sits 0.8 lower, so it shows
            // 0.95 units above the glass and 2.55 below, like a bulb seated in a holder.
            p.fillPath(zuvballCircle({0, 0.8}, d + 3.5), Neon::plum);
            // The dark glass is translucent, so the socket's plum shows through and dulls the
            // tint.
            const QList<QColor> glass =
                lit ? QList<QColor>{Neon::cream, tint.bright, tint.deep}
                    : QList<QColor>{zuvballOpacity(tint.bright, 0.4), zuvballOpacity(tint.deep, 0.5)};
            p.fillPath(zuvballCircle({0, 0}, d),
                       zuvballRadial(glass, {0.35, 0.3}, 0, 0.85 * d, zuvballFrame({0, 0}, {d, d})));
            p.fillPath(zuvballCircle({-1.8, -2}, 3), zuvballOpacity(Qt::white, lit ? 0.95 : 0.4));
        });
}

// The eight bulbs, each fading between dark and lit: the dark bulb with the lit one over it at its level.
void paintBulbs(QPainter& painter, const ZuvballSceneState& state)
{
    for (int i = 0; i < zuvballMarqueeBulbCount; ++i)
        zuvballPaintFadingLight(painter, state, i, bulbCenter(i), [&](QPainter& p, bool lit) {
            // Three tints, each dark or lit, make six pictures for the eight bulbs: bulbs 0, 3 and
            // 6 share theirs. The fade level stays out of the key, since fading blends the two
            // pictures.
            ImageCacheKey key("neon-bulb");
            key.add(i % 3).add(lit);
            state.sprites.paint(p, key, around({0, 0}, bulbReach), state.deviceScale,
                                [i, lit](QPainter& bulb) { paintBulb(bulb, i, lit); });
        });
}

void paintPortholeBack(QPainter& painter)
{
    // Everything in the window that stays still is painted here, beneath the capsule. The glint
    // has a separate picture because it must go over the capsule.
    const double d = 2 * portholeRadius;
    const QRectF window = zuvballFrame({0, 0}, {d, d});
    painter.fillPath(zuvballCircle({0, 0}, d),
                     zuvballRadial({zuvballColor(0.24, 0.10, 0.30), zuvballColor(0.08, 0.03, 0.11)},
                                   {0.42, 0.35}, 2, 0.9 * d, window));
    QPainterPath edge;
    edge.addEllipse(window);
    painter.strokePath(edge, zuvballStroke(zuvballOpacity(Qt::black, 0.65), 2));
    // The neon ring's stroke covers radii 30.8 to 33.2, just overlapping the black edge, which
    // ends at 31, so no gap shows between them.
    const QRectF ringFrame = zuvballFrame({0, 0}, {d + 4, d + 4});
    zuvballPaintShadowed(
        painter, ringFrame.adjusted(-2, -2, 2, 2), {{zuvballOpacity(Neon::aqua, 0.8), 4, {}}},
        [&](QPainter& p) {
            QPainterPath ring;
            ring.addEllipse(ringFrame);
            p.strokePath(
                ring,
                zuvballStroke(QBrush(angularGradient(evenStops({Neon::aqua, Neon::bubblegum, Neon::aqua}),
                                                     unit_point::center, -40, 320, ringFrame)),
                              2.4));
        });
    // The slot spans y 19.7 to 24.7 below the window's centre. A capsule at the bottom of its
    // circle reaches 24.5, so it passes in front of the slot.
    const QPointF slot(0, 0.74 * portholeRadius);
    const QRectF slotFrame = zuvballFrame(slot, {15, 5});
    painter.fillPath(capsulePath(slotFrame),
                     zuvballLinear({zuvballColor(0.55, 0.35, 0.62), zuvballColor(0.10, 0.04, 0.13)},
                                   unit_point::top, unit_point::bottom, slotFrame));
}

void paintPortholeGlint(QPainter& painter)
{
    const double d = 2 * portholeRadius;
    painter.save();
    // Moves to the glint's middle, 8.4 units left and 13.2 up, before rotating, so that the
    // ellipse tilts in place.
    painter.translate(-0.14 * d, -0.22 * d);
    painter.rotate(-30);
    const QSizeF size(0.62 * d, 0.34 * d);
    painter.fillPath(zuvballEllipse({0, 0}, size),
                     zuvballLinear({zuvballOpacity(Qt::white, 0.32), QColor(Qt::transparent)},
                                   unit_point::topLeading, unit_point::bottomTrailing,
                                   zuvballFrame({0, 0}, size)));
    painter.restore();
}

void paintPorthole(QPainter& painter, const ZuvballSceneState& state)
{
    painter.save();
    painter.translate(portholeCenter);
    keep(painter, state, "neon-porthole", around({0, 0}, portholeReach), paintPortholeBack);
    // With no capsule left, a dashed outline of the same diameter marks the empty place. It sits
    // at the window's centre and does not follow the wind.
    if (state.inputs.capsules >= 1) {
        paintZuvballCapsule3DAt(painter, zuvballNeonCapsule3DLook(), state,
                                portholeCapsuleOffset(state.inputs.pose.windProgress), portholeCapsule);
    } else {
        QPen dashed = zuvballStroke(zuvballOpacity(Qt::white, 0.25), 1.6);
        // Qt measures dashes in pen widths, so dividing by the 1.6 pen gives dashes of 4 and gaps
        // of 3 design units. A new pen width must be changed in both lines.
        dashed.setDashPattern({4 / 1.6, 3 / 1.6});
        QPainterPath empty;
        empty.addEllipse(zuvballFrame({0, 0}, {portholeCapsule, portholeCapsule}));
        painter.strokePath(empty, dashed);
    }
    // Painted last, so the reflection lies over the capsule and the window reads as glass.
    keep(painter, state, "neon-porthole-glint", around({0, 0}, portholeReach), paintPortholeGlint);
    painter.restore();
}

} // namespace

namespace zuvball_neon {

QPointF bulbCenter(int index)
{
    return zuvballArchLightCenter(index);
}

double globeDrop(const ZuvballStagePose& pose)
{
    return zuvballGlobeDrop(pose);
}

double lipScale(double bounce)
{
    // A bounce of 0 gives exactly 1, which paint() relies on when it compares with ==. A bounce of
    // 1 gives 1.05 and widens the 112-unit lip to 117.6.
    return 1 + 0.05 * bounce;
}

QPointF portholeCapsuleOffset(double windProgress)
{
    // Subtracting 90 degrees starts the circle at the top, since y grows downwards. Progress 0
    // gives (0, -16.5), 0.3 gives (16.5, 0) at the right, and 1 gives about (-14.3, -8.3) at the
    // upper left.
    const double theta = (windProgress * 300 - 90) * std::numbers::pi / 180;
    const double orbit = portholeOrbit * portholeRadius;
    return {orbit * std::cos(theta), orbit * std::sin(theta)};
}

double glintOffset(double glintProgress)
{
    return zuvballGlintOffset(glintProgress, globeRadius);
}

} // namespace zuvball_neon

QRectF ZuvballNeonJackpotScene::drawnBounds(const ZuvballSceneInputs& inputs) const
{
    // The floor puddle reaches 14 units below the canvas.
    constexpr double floorBelow = 16;
    // The rectangle has to cover all that paint() draws, so floor art reaching further down needs
    // a larger floorBelow.
    return zuvballCelebrationBounds(QRectF(0, 0, zuvball_canvas::width, zuvball_canvas::height + floorBelow),
                                    inputs);
}

std::vector<bool> ZuvballNeonJackpotScene::lightTargets(const ZuvballSceneInputs& inputs) const
{
    // Gives the bulbs' on and off targets alone; the fade between them is drawn in paintBulbs().
    return zuvballMarqueeLights(inputs);
}

void ZuvballNeonJackpotScene::paint(QPainter& painter, const ZuvballSceneState& state) const
{
    const ZuvballSceneInputs& inputs = state.inputs;
    // Empty when nothing is being dispensed. The lip and flap then use 0, their resting pose, and
    // no falling capsule is drawn.
    const std::optional<ZuvballDispenseChoreography::Pose>& dispense = inputs.pose.dispense;

    // Floor glow, pedestal and cabinet with its tray well, then the counter and the tray's bouncing lip.
    keep(painter, state, "neon-back", backBounds, [](QPainter& p) {
        // These four share one picture, so their order here is their stacking order: the plinth
        // stands on the glow, and the body covers the plinth's top.
        paintGlowPuddle(p);
        paintPedestal(p);
        paintCabinetBack(p);
        paintTrayWell(p);
    });
    paintCapsuleCounter(painter, state);
    painter.save();
    painter.translate(lipCenter);
    // The lip's middle has been moved to the origin first, so it grows evenly in all directions
    // and stays in place.
    const double lip = lipScale(dispense ? dispense->trayBounce : 0);
    painter.scale(lip, lip);
    // Kept at rest; drawn afresh while it bounces, as a kept picture enlarged would soften its thin edges by
    // a device pixel's worth.
    if (lip == 1)
        keep(painter, state, "neon-lip", around({0, 0}, lipSize.width() / 2 + 6), paintLip);
    else
        paintLip(painter);
    painter.restore();

    // The chute's mouth and the collar (they do not overlap the flap, which swings in front of the mouth).
    keep(painter, state, "neon-chute-collar", chuteAndCollarBounds, [](QPainter& p) {
        // Comes before the flap, which is 34 by 24 against the mouth's 40 by 28, so a closed flap
        // leaves a dark margin of 3 units at the sides and 2 above and below.
        paintChuteMouth(p);
        paintCollar(p);
    });
    // The angle is not part of the kept picture's key, so the closed flap alone is kept and any
    // other angle is drawn afresh. Keeping a swinging flap under this name would freeze it at one
    // angle.
    const double flapAngle = dispense ? dispense->flapAngle : 0;
    if (flapAngle == 0)
        keep(painter, state, "neon-flap", zuvballFrame(chuteCenter, flapSize + QSizeF(12, 12)),
             [](QPainter& p) { paintFlap(p, 0); });
    else
        paintFlap(painter, flapAngle);

    // The globe comes after the collar because its lower edge, at y 202 when at rest, dips past
    // the collar's top at 198.5; it should look seated in front of the band.
    paintGlobe(painter, state);
    keep(painter, state, "neon-marquee", marqueeBounds, paintMarqueeArch);
    paintBulbs(painter, state);
    paintPorthole(painter, state);
    paintZuvballCrank(painter, zuvballNeonCrankLook(), state);
    // Comes after the cabinet, chute and crank, so the capsule falls in front of them, with the
    // celebration still to come on top.
    if (dispense)
        paintZuvballFallingCapsule(painter, zuvballNeonCapsuleLook(), state, *dispense);
    paintZuvballCelebration(painter, zuvballNeonCelebrationLook(), state);
}
