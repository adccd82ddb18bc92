#include "scenes/toy/ZuvballToyRenderScene.h"

#include "scenes/families/ZuvballCounter.h"
#include "scenes/toy/ZuvballToyPalette.h"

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

using namespace zuvball_toy;
namespace Paint = zuvball_toy::Paint;

constexpr QRectF canvas{0, 0, 300, 380};
// Cached-image bounds of the input-free groups, in design units (each with room for its glows and blurs).
constexpr QRectF bodyBounds{-10, 40, 320, 360};
constexpr QRectF collarBounds{40, 180, 220, 50};
constexpr QRectF cordBounds{30, 30, 240, 100};
constexpr double globeReach = 100;
constexpr double portholeReach = 42;
constexpr double bulbReach = 20;
constexpr QSizeF doorSize{38, 26};
constexpr QSizeF lipSize{104, 15};
// The halo is a soft glow across the whole canvas: brightened, kept at half a pixel per unit, for boosts in
// steps of 1/32.
constexpr double haloResolution = 0.5;
constexpr double haloSteps = 32;

QRectF around(const QPointF& center, double reach)
{
    return QRectF(center.x() - reach, center.y() - reach, 2 * reach, 2 * reach);
}

void keep(QPainter& painter, const ZuvballSceneState& state, const ImageCacheKey& key, const QRectF& bounds,
          const ZuvballDraw& draw)
{
    state.sprites.paint(painter, key, bounds, state.deviceScale, draw);
}

QPainterPath circleOutline(const QPointF& center, double diameter)
{
    QPainterPath path;
    path.addEllipse(zuvballFrame(center, {diameter, diameter}));
    return path;
}

// A shape turned about its own centre, then moved: its fill turns with it.
void fillTurned(QPainter& painter, const QPointF& center, double degrees, const QPainterPath& shapeAtOrigin,
                const QBrush& brush)
{
    painter.save();
    painter.translate(center);
    painter.rotate(degrees);
    painter.fillPath(shapeAtOrigin, brush);
    painter.restore();
}

void blurredFill(QPainter& painter, const QPainterPath& shape, const QBrush& brush, double radius)
{
    zuvballPaintBlurred(painter, shape.boundingRect(), radius,
                        [&](QPainter& p) { p.fillPath(shape, brush); });
}

// --- Backdrop ---

void paintHalo(QPainter& painter, double boost)
{
    const QGradientStops stops{{0, zuvballOpacity(Paint::coral, 0.4 + 0.18 * boost)},
                               {0.42, zuvballOpacity(Paint::coral, 0.18)},
                               {0.72, zuvballOpacity(zuvballColor(0.55, 0.36, 0.68), 0.1)},
                               {1, QColor(Qt::transparent)}};
    painter.fillRect(canvas, zuvballRadialStops(stops, {0.5, 0.42}, 4, 195, canvas));
}

void paintSpecks(QPainter& painter)
{
    blurredFill(painter, zuvballCircle({34, 84}, 7), zuvballOpacity(Paint::blush, 0.28), 1.4);
    blurredFill(painter, zuvballCircle({272, 58}, 5), zuvballOpacity(Paint::goldPale, 0.25), 1.1);
    blurredFill(painter, zuvballCircle({282, 196}, 4.5), zuvballOpacity(Paint::blush, 0.2), 1);
}

void paintGroundShadow(QPainter& painter)
{
    blurredFill(painter, zuvballEllipse({150, 362}, {250, 34}), zuvballOpacity(Paint::coral, 0.2), 9);
    blurredFill(painter, zuvballEllipse({150, 361}, {216, 24}), zuvballOpacity(Qt::black, 0.38), 6);
    blurredFill(painter, zuvballEllipse({150, 358}, {154, 13}), zuvballOpacity(Qt::black, 0.32), 2.4);
}

void paintFoot(QPainter& painter)
{
    const QRectF band = zuvballFrame({150, 347}, {152, 19});
    painter.fillPath(continuousRoundedRect(band, 10), Paint::goldBand(false, band));
    blurredFill(painter, continuousRoundedRect(zuvballFrame({150, 339.5}, {142, 2.4}), 8),
                zuvballOpacity(Paint::goldPale, 0.85), 0.7);
    blurredFill(painter, zuvballEllipse({150, 340}, {150, 7}), zuvballOpacity(Qt::black, 0.35), 2.5);
}

// --- Machine body ---

void paintCabinet(QPainter& painter)
{
    const QRectF body = zuvballFrame({150, 266}, {178, 148});
    const QPainterPath shell = continuousRoundedRect(body, 40);
    const QGradientStops cylinder{{0, Paint::raspberry},     {0.14, Paint::cherry}, {0.36, Paint::coral},
                                  {0.46, Paint::coralLight}, {0.6, Paint::coral},   {0.82, Paint::cherry},
                                  {1.0, Paint::raspberry}};
    painter.fillPath(shell, zuvballLinearStops(cylinder, unit_point::leading, unit_point::trailing, body));
    const QGradientStops shade{{0, QColor(Qt::transparent)},
                               {0.55, QColor(Qt::transparent)},
                               {1.0, zuvballOpacity(Paint::plumDeep, 0.35)}};
    painter.fillPath(shell, zuvballLinearStops(shade, unit_point::top, unit_point::bottom, body));

    const auto gloss = [&](const QPointF& center, const QPainterPath& shape, const QBrush& brush,
                           double blur) {
        painter.save();
        painter.translate(center);
        painter.rotate(-2.5);
        blurredFill(painter, shape, brush, blur);
        painter.restore();
    };
    const QRectF broad = zuvballFrame({0, 0}, {22, 118});
    gloss({88, 262}, continuousRoundedRect(broad, 16),
          zuvballLinear({zuvballOpacity(Qt::white, 0.55), zuvballOpacity(Qt::white, 0.03)}, unit_point::top,
                        unit_point::bottom, broad),
          3);
    gloss({74, 262}, capsulePath(zuvballFrame({0, 0}, {4.5, 92})), zuvballOpacity(Qt::white, 0.55), 1);
    blurredFill(painter, capsulePath(zuvballFrame({233, 264}, {4, 104})),
                zuvballOpacity(zuvballColor(0.70, 0.85, 1.0), 0.3), 1.6);
    blurredFill(painter, zuvballEllipse({150, 210}, {160, 20}), zuvballOpacity(Qt::black, 0.32), 5);
}

void paintChuteMouth(QPainter& painter)
{
    const QRectF mouth = zuvballFrame({150, 317}, {46, 36});
    const QPainterPath shape = continuousRoundedRect(mouth, 12);
    painter.fillPath(shape, zuvballLinear({zuvballOpacity(Qt::black, 0.9), Paint::plumDeep}, unit_point::top,
                                          unit_point::bottom, mouth));
    painter.strokePath(shape, zuvballStroke(zuvballLinear({zuvballOpacity(Qt::black, 0.65),
                                                           zuvballOpacity(Paint::goldLight, 0.55)},
                                                          unit_point::top, unit_point::bottom, mouth),
                                            1.6));
}

// The coral door in its own frame (origin top left): panel with sheen and gold edge, the heart slot with
// its rim, the brass pull.
void paintDoorPanel(QPainter& painter)
{
    const QRectF frame(QPointF(0, 0), doorSize);
    const QPainterPath panel = continuousRoundedRect(frame, 8);
    painter.fillPath(panel, zuvballLinear({Paint::coralLight, Paint::coral, Paint::cherry}, unit_point::top,
                                          unit_point::bottom, frame));
    painter.fillPath(panel, zuvballLinear({zuvballOpacity(Qt::white, 0.5), QColor(Qt::transparent)},
                                          unit_point::top, unit_point::center, frame));
    painter.strokePath(panel, zuvballStroke(zuvballOpacity(Paint::goldLight, 0.7), 1.2));
    const QPointF middle = frame.center();
    const QRectF slot = zuvballFrame(middle + QPointF(0, -2), {13, 12});
    const QPainterPath heart = zuvballToyHeartShape(slot);
    painter.fillPath(heart, zuvballLinear({Paint::plumDeep, zuvballOpacity(Qt::black, 0.85)}, unit_point::top,
                                          unit_point::bottom, slot));
    painter.strokePath(heart, zuvballStroke(zuvballOpacity(Paint::goldPale, 0.8), 0.9));
    const QPointF pull = middle + QPointF(0, 8.6);
    painter.fillPath(zuvballCircle(pull, 4.6),
                     zuvballRadial({Paint::goldPale, Paint::gold, Paint::goldDeep}, {0.35, 0.3}, 0, 3.2,
                                   zuvballFrame(pull, {4.6, 4.6})));
}

// The door hinged on its top edge, swung out of the picture by the flap angle, with its shadow.
void paintDoor(QPainter& painter, double flapAngle)
{
    const QTransform hinge = rotation3DTransform({-flapAngle, {1, 0, 0}, unit_point::top, 0, 0.6}, doorSize) *
                             QTransform::fromTranslate(doorCenter.x() - doorSize.width() / 2,
                                                       doorCenter.y() - doorSize.height() / 2);
    zuvballPaintShadowed(painter, hinge.mapRect(QRectF(QPointF(0, 0), doorSize)),
                         {{zuvballOpacity(Qt::black, 0.4), 1.5, {0, 1.5}}}, [&](QPainter& p) {
                             p.setTransform(hinge, true);
                             paintDoorPanel(p);
                         });
}

// The prize capsule filling a square of diameter d about the origin: cream shell, coral top half, brass
// seam, highlight.
void paintPrizeCapsule(QPainter& painter, double d)
{
    const QRectF frame = zuvballFrame({0, 0}, {d, d});
    painter.fillPath(zuvballCircle({0, 0}, d), zuvballRadial({Qt::white, Paint::cream, Paint::creamShade},
                                                             {0.36, 0.3}, 0, 0.8 * d, frame));
    QPainterPath top;
    top.moveTo(d / 2, 0);
    top.arcTo(frame, 0, 180);
    top.closeSubpath();
    painter.fillPath(top, zuvballLinear({Paint::coralLight, Paint::coral, Paint::cherry}, unit_point::top,
                                        unit_point::center, frame));
    const QRectF seam = zuvballFrame({0, 0}, {0.96 * d, 0.09 * d});
    painter.fillPath(capsulePath(seam), zuvballLinear({Paint::goldLight, Paint::goldDeep}, unit_point::top,
                                                      unit_point::bottom, seam));
    painter.fillPath(zuvballCircle({-0.18 * d, -0.24 * d}, 0.2 * d), zuvballOpacity(Qt::white, 0.9));
}

const ZuvballShadow prizeCapsuleShadow{zuvballOpacity(Qt::black, 0.35), 1.5, {0, 1.5}};

void paintShadowedPrizeCapsule(QPainter& painter, double d)
{
    zuvballPaintShadowed(painter, zuvballFrame({0, 0}, {d, d}), {prizeCapsuleShadow},
                         [d](QPainter& p) { paintPrizeCapsule(p, d); });
}

double prizeCapsuleReach(double d)
{
    return d / 2 + zuvballShadowReach(prizeCapsuleShadow) + 1;
}

void paintPortholeBack(QPainter& painter)
{
    const double d = 2 * portholeRadius;
    const QRectF window = zuvballFrame({0, 0}, {d, d});
    painter.fillPath(zuvballCircle({0, 0}, d),
                     zuvballRadial({zuvballColor(0.33, 0.15, 0.30), zuvballColor(0.11, 0.05, 0.13)},
                                   {0.4, 0.34}, 2, 0.92 * d, window));
    painter.strokePath(
        circleOutline({0, 0}, d),
        zuvballStroke(zuvballLinear({zuvballOpacity(Qt::black, 0.7), zuvballOpacity(Qt::white, 0.35)},
                                    unit_point::top, unit_point::bottom, window),
                      1.8));
    const QRectF rim = zuvballFrame({0, 0}, {d + 6, d + 6});
    zuvballPaintShadowed(
        painter, rim.adjusted(-3, -3, 3, 3), {{zuvballOpacity(Qt::black, 0.45), 2, {0, 1.6}}},
        [&](QPainter& p) {
            p.strokePath(circleOutline({0, 0}, d + 6), zuvballStroke(Paint::butterscotch(0, rim), 5.5));
        });
    painter.strokePath(circleOutline({0, 0}, d + 10.5),
                       zuvballStroke(zuvballOpacity(Paint::goldPale, 0.7), 1));
    const QRectF latch = zuvballFrame({0, 0.74 * portholeRadius}, {15, 5});
    painter.fillPath(capsulePath(latch), zuvballLinear({Paint::goldLight, Paint::goldDeep}, unit_point::top,
                                                       unit_point::bottom, latch));
}

void paintPortholeGlint(QPainter& painter)
{
    const double d = 2 * portholeRadius;
    const QSizeF size(0.6 * d, 0.32 * d);
    fillTurned(painter, {-0.13 * d, -0.22 * d}, -30, zuvballEllipse({0, 0}, size),
               zuvballLinear({zuvballOpacity(Qt::white, 0.35), QColor(Qt::transparent)},
                             unit_point::topLeading, unit_point::bottomTrailing, zuvballFrame({0, 0}, size)));
}

void paintPorthole(QPainter& painter, const ZuvballSceneState& state)
{
    painter.save();
    painter.translate(portholeCenter);
    keep(painter, state, ImageCacheKey("toy-porthole"), around({0, 0}, portholeReach), paintPortholeBack);
    if (state.inputs.capsules >= 1) {
        painter.save();
        painter.translate(portholeCapsuleOffset(state.inputs.pose.windProgress));
        const double reach = prizeCapsuleReach(portholeCapsule);
        keep(painter, state, ImageCacheKey("toy-porthole-capsule"), around({0, 0}, reach),
             [](QPainter& p) { paintShadowedPrizeCapsule(p, portholeCapsule); });
        painter.restore();
    } else {
        QPen dashed = zuvballStroke(zuvballOpacity(Qt::white, 0.25), 1.6);
        dashed.setDashPattern({3.5 / 1.6, 3 / 1.6});
        painter.strokePath(circleOutline({0, 0}, 16), dashed);
    }
    keep(painter, state, ImageCacheKey("toy-porthole-glint"), around({0, 0}, portholeReach),
         paintPortholeGlint);
    painter.restore();
}

// --- Dome ---

void paintGlobeBack(QPainter& painter)
{
    const double d = 2 * globeRadius;
    const QGradientStops stops{{0, zuvballColor(1.0, 0.97, 0.92)},
                               {0.55, zuvballColor(0.98, 0.88, 0.84)},
                               {0.82, zuvballColor(0.86, 0.70, 0.74)},
                               {1.0, zuvballColor(0.52, 0.38, 0.52)}};
    painter.fillPath(zuvballCircle({0, 0}, d),
                     zuvballRadialStops(stops, {0.36, 0.28}, 0, 1.02 * d, zuvballFrame({0, 0}, {d, d})));
}

// The glass over the globe, without the glint: a bright rim above, a cool reflected rim below, the outline,
// two window highlights, a pin-point sparkle and the coral light bounced up from the cabinet.
void paintGlass(QPainter& painter)
{
    const double r = globeRadius;
    const double d = 2 * r;
    const QRectF bright = zuvballFrame({0, 0}, {d - 2, d - 2});
    painter.strokePath(
        circleOutline({0, 0}, d - 2),
        zuvballStroke(zuvballLinear({zuvballOpacity(Qt::white, 0.95), zuvballOpacity(Qt::white, 0)},
                                    unit_point::topLeading, unit_point::center, bright),
                      2.8));
    const QRectF cool = zuvballFrame({0, 0}, {d - 3, d - 3});
    zuvballPaintBlurred(painter, cool.adjusted(-2, -2, 2, 2), 1, [&](QPainter& p) {
        p.strokePath(circleOutline({0, 0}, d - 3),
                     zuvballStroke(zuvballLinear({QColor(Qt::transparent),
                                                  zuvballOpacity(zuvballColor(0.62, 0.78, 1.0), 0.45)},
                                                 unit_point::topLeading, unit_point::bottomTrailing, cool),
                                   2.2));
    });
    painter.strokePath(circleOutline({0, 0}, d), zuvballStroke(zuvballOpacity(Qt::black, 0.28), 1.4));
    const auto highlight = [&](const QPointF& offset, const QSizeF& size, const QBrush& brush, double blur) {
        painter.save();
        painter.translate(offset);
        painter.rotate(-34);
        blurredFill(painter, zuvballEllipse({0, 0}, size), brush, blur);
        painter.restore();
    };
    highlight({-0.42 * r, -0.5 * r}, {66, 34},
              zuvballLinear({zuvballOpacity(Qt::white, 0.8), zuvballOpacity(Qt::white, 0.02)},
                            unit_point::topLeading, unit_point::bottomTrailing,
                            zuvballFrame({0, 0}, {66, 34})),
              1.2);
    highlight({-0.14 * r, -0.7 * r}, {22, 11}, zuvballOpacity(Qt::white, 0.4), 0.8);
    blurredFill(painter, zuvballCircle({0.3 * r, -0.58 * r}, 6.5), zuvballOpacity(Qt::white, 0.95), 0.4);
    blurredFill(painter, zuvballEllipse({0, 0.8 * r}, {0.68 * d, 22}), zuvballOpacity(Paint::coral, 0.2), 7);
}

void paintGlobe(QPainter& painter, const ZuvballSceneState& state)
{
    const QPointF center = globeCenter + QPointF(0, globeDrop(state.inputs.pose));
    painter.save();
    painter.translate(center);
    keep(painter, state, ImageCacheKey("toy-globe-back"), around({0, 0}, globeReach), paintGlobeBack);
    painter.restore();
    paintZuvballGumballs(painter, zuvballToyGumballLook(), state, center, marbleClipDiameter);
    painter.save();
    painter.translate(center);
    keep(painter, state, ImageCacheKey("toy-glass"), around({0, 0}, globeReach + 6), paintGlass);
    if (state.inputs.attract.glintProgress)
        zuvballPaintGlint(painter, 2 * globeRadius, glintOffset(*state.inputs.attract.glintProgress), 52, 22,
                          0.5);
    painter.restore();
}

void paintCollarCup(QPainter& painter)
{
    const auto arc = [](double radius, double from, double to) {
        return zuvballToyCradleArc(zuvballFrame(globeCenter, {2 * radius, 2 * radius}), from, to);
    };
    const QPainterPath contact = arc(88, 55, 125);
    zuvballPaintBlurred(painter, contact.boundingRect().adjusted(-4, -4, 4, 4), 2.5, [&](QPainter& p) {
        p.strokePath(contact, zuvballStroke(zuvballOpacity(Qt::black, 0.22), 7, Qt::RoundCap));
    });
    const QPainterPath band = arc(98, 52, 128);
    zuvballPaintShadowed(
        painter, band.boundingRect().adjusted(-11, -11, 11, 11),
        {{zuvballOpacity(Qt::black, 0.35), 2.5, {0, 2}}}, [&](QPainter& p) {
            p.strokePath(band, zuvballStroke(Paint::goldBand(true, zuvballFrame(globeCenter, {196, 196})), 21,
                                             Qt::RoundCap));
        });
    painter.strokePath(arc(89, 56, 124),
                       zuvballStroke(zuvballOpacity(Paint::goldPale, 0.9), 1.8, Qt::RoundCap));
}

void paintCounterPill(QPainter& painter)
{
    const QRectF rim = zuvballFrame({0, 0}, {40, 22});
    zuvballPaintShadowed(painter, rim, {{zuvballOpacity(Qt::black, 0.3), 1.5, {0, 1.5}}},
                         [&](QPainter& p) { p.fillPath(capsulePath(rim), Paint::goldBand(true, rim)); });
    const QRectF face = zuvballFrame({0, 0}, {32, 15});
    painter.fillPath(capsulePath(face), zuvballLinear({Paint::cream, Paint::creamShade}, unit_point::top,
                                                      unit_point::bottom, face));
}

void paintCapCounter(QPainter& painter, const ZuvballSceneState& state)
{
    painter.save();
    painter.translate(counterCenter);
    keep(painter, state, ImageCacheKey("toy-counter-pill"), around({0, 0}, 28), paintCounterPill);
    painter.restore();
    const bool lit = state.inputs.capsules > 0;
    ZuvballCounterStyle style{zuvFont(counterFontSize, FontWeight::black, FontDesign::rounded),
                              lit ? Paint::coral : zuvballColor(0.62, 0.52, 0.55), std::nullopt};
    if (lit)
        style.glow = ZuvballShadow{zuvballOpacity(Paint::coral, 0.5), 2, {}};
    paintZuvballCounter(painter, style, state, counterCenter);
}

void paintCord(QPainter& painter)
{
    QPainterPath cord;
    const auto points = cordPoints();
    cord.moveTo(points[0]);
    for (size_t k = 1; k < points.size(); ++k)
        cord.lineTo(points[k]);
    painter.strokePath(cord,
                       zuvballStroke(zuvballOpacity(zuvballColor(0.38, 0.2, 0.3), 0.9), 2.2, Qt::RoundCap));
    painter.strokePath(cord.translated(0, -0.8),
                       zuvballStroke(zuvballOpacity(Qt::white, 0.18), 0.8, Qt::RoundCap));
}

void paintBulb(QPainter& painter, bool lit)
{
    const double b = bulbDiameter;
    const QRectF glass = zuvballFrame({0, 0}, {b, b});
    const auto draw = [&](QPainter& p) {
        if (lit)
            blurredFill(p, zuvballCircle({0, 0}, 2.6 * b), zuvballOpacity(Paint::goldLight, 0.5), 3.5);
        p.fillPath(zuvballCircle({0, 0}, b + 3), Paint::goldDeep);
        const QList<QColor> colors =
            lit ? QList<QColor>{zuvballColor(1.0, 0.98, 0.86), Paint::goldLight, Paint::gold}
                : QList<QColor>{zuvballOpacity(Qt::white, 0.85), zuvballOpacity(Paint::blush, 0.55),
                                zuvballColor(0.72, 0.52, 0.55)};
        p.fillPath(zuvballCircle({0, 0}, b), zuvballRadial(colors, {0.35, 0.3}, 0, 0.85 * b, glass));
        p.fillPath(zuvballCircle({-1.7, -1.9}, 3), zuvballOpacity(Qt::white, lit ? 0.95 : 0.75));
    };
    if (lit)
        zuvballPaintShadowed(painter, zuvballFrame({0, 0}, {2.6 * b, 2.6 * b}),
                             {{zuvballOpacity(Paint::goldLight, 0.9), 6, {}}}, draw);
    else
        draw(painter);
}

// The eight bulbs, each fading between dark and lit.
void paintBulbs(QPainter& painter, const ZuvballSceneState& state)
{
    for (int i = 0; i < zuvballMarqueeBulbCount; ++i)
        zuvballPaintFadingLight(painter, state, i, bulbCenter(i), [&](QPainter& p, bool lit) {
            ImageCacheKey key("toy-bulb");
            key.add(lit);
            keep(p, state, key, around({0, 0}, bulbReach), [lit](QPainter& bulb) { paintBulb(bulb, lit); });
        });
}

// --- Tray ---

void paintLipRim(QPainter& painter)
{
    const QRectF rim = zuvballFrame({0, 0}, lipSize);
    painter.fillPath(capsulePath(rim), Paint::goldBand(true, rim));
    const QRectF gleam = zuvballFrame({0, -4}, {96, 5});
    painter.fillPath(capsulePath(gleam),
                     zuvballLinear({zuvballOpacity(Paint::goldPale, 0.9), QColor(Qt::transparent)},
                                   unit_point::top, unit_point::center, gleam));
}

void paintLipShadow(QPainter& painter)
{
    blurredFill(painter, zuvballEllipse({0, 8}, {96, 6}), zuvballOpacity(Qt::black, 0.3), 2);
}

void paintTrayLip(QPainter& painter, const ZuvballSceneState& state)
{
    const std::optional<ZuvballDispenseChoreography::Pose>& dispense = state.inputs.pose.dispense;
    const LipPose lip = lipPose(dispense ? dispense->trayBounce : 0);
    painter.save();
    painter.translate(lipCenter + QPointF(0, -lip.lift));
    painter.scale(lip.scale, lip.scale);
    keep(painter, state, ImageCacheKey("toy-lip"), zuvballFrame({0, 0}, lipSize + QSizeF(8, 8)), paintLipRim);
    painter.restore();
    painter.save();
    painter.translate(lipCenter);
    keep(painter, state, ImageCacheKey("toy-lip-shadow"), zuvballFrame({0, 8}, {110, 20}), paintLipShadow);
    painter.restore();
}

void paintSparkleBurst(QPainter& painter, const ZuvballSceneState& state, double phase)
{
    const double base = painter.opacity();
    for (const BurstSparkle& sparkle : sparkleBurst(phase)) {
        if (sparkle.pulse <= 0)
            continue;
        painter.save();
        painter.translate(sparkle.center);
        painter.scale(std::max(sparkle.pulse, 0.01), std::max(sparkle.pulse, 0.01));
        painter.setOpacity(base * std::min(sparkle.pulse, 1.0));
        ImageCacheKey key("toy-sparkle");
        key.add(sparkle.size);
        const double size = sparkle.size;
        keep(painter, state, key, around({0, 0}, size), [size](QPainter& p) {
            const QRectF frame = zuvballFrame({0, 0}, {size, size});
            zuvballPaintShadowed(
                p, frame, {{zuvballOpacity(Paint::goldLight, 0.8), 2, {}}},
                [&](QPainter& star) { star.fillPath(zuvballToySparkleShape(frame), Paint::goldPale); });
        });
        painter.restore();
    }
}

} // namespace

// Shared with the looks.
void zuvballToyPaintPrizeCapsule(QPainter& painter, double diameter)
{
    paintShadowedPrizeCapsule(painter, diameter);
}

double zuvballToyPrizeCapsuleReach(double diameter)
{
    return prizeCapsuleReach(diameter);
}

namespace zuvball_toy {

QPointF bulbCenter(int index)
{
    return zuvballArchLightCenter(index);
}

double haloBoost(const ZuvballStagePose& pose)
{
    return std::max(zuvballMarqueeFlash(pose), pose.celebrationPhase);
}

double globeDrop(const ZuvballStagePose& pose)
{
    return zuvballGlobeDrop(pose);
}

QPointF portholeCapsuleOffset(double windProgress)
{
    const double theta = (windProgress * 300 - 90) * std::numbers::pi / 180;
    const double orbit = 0.54 * portholeRadius;
    return {orbit * std::cos(theta), orbit * std::sin(theta)};
}

double glintOffset(double glintProgress)
{
    return zuvballGlintOffset(glintProgress, globeRadius);
}

LipPose lipPose(double bounce)
{
    return {1 + 0.05 * bounce, 1.6 * bounce};
}

std::array<BurstSparkle, 5> sparkleBurst(double sparklePhase)
{
    struct Row
    {
        double dx;
        double dy;
        double size;
    };
    constexpr std::array<Row, 5> rows{
        {{-40, -10, 10}, {36, -18, 8.5}, {-18, -38, 7}, {26, 4, 6.5}, {0, -52, 9}}};
    std::array<BurstSparkle, 5> result;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double u = 1.7 * sparklePhase - 0.13 * double(i);
        const double pulse = u < 1 ? std::sin(std::numbers::pi * std::max(u, 0.0)) : 0.0;
        result[i] = {QPointF(150 + rows[i].dx, 324 + rows[i].dy), rows[i].size, pulse};
    }
    return result;
}

std::array<QPointF, 41> cordPoints()
{
    std::array<QPointF, 41> points;
    for (size_t k = 0; k < points.size(); ++k) {
        const double phi = (195 + 150 * double(k) / 40) * std::numbers::pi / 180;
        points[k] = {bulbCircleCenter.x() + bulbCircleRadius * std::cos(phi),
                     bulbCircleCenter.y() + bulbCircleRadius * std::sin(phi)};
    }
    return points;
}

} // namespace zuvball_toy

QRectF ZuvballToyRenderScene::drawnBounds(const ZuvballSceneInputs& inputs) const
{
    // The ground shadow's coral glow reaches about 20 units below the canvas.
    constexpr QMarginsF outline{0, 0, 0, 22};
    return zuvballCelebrationBounds(canvas.marginsAdded(outline), inputs);
}

std::vector<bool> ZuvballToyRenderScene::lightTargets(const ZuvballSceneInputs& inputs) const
{
    return zuvballMarqueeLights(inputs);
}

void ZuvballToyRenderScene::paint(QPainter& painter, const ZuvballSceneState& state) const
{
    const ZuvballSceneInputs& inputs = state.inputs;
    const std::optional<ZuvballDispenseChoreography::Pose>& dispense = inputs.pose.dispense;

    // The halo, kept per step of its boost: at rest at full resolution (copied as it is), brightened at a
    // lower one (the brightening lasts a flash or a celebration).
    const double boost = std::round(haloBoost(inputs.pose) * haloSteps) / haloSteps;
    ImageCacheKey haloKey("toy-halo");
    haloKey.add(boost);
    state.sprites.paint(painter, haloKey, canvas, boost == 0 ? state.deviceScale : haloResolution,
                        [boost](QPainter& p) { paintHalo(p, boost); });
    keep(painter, state, ImageCacheKey("toy-body"), bodyBounds, [](QPainter& p) {
        paintSpecks(p);
        paintGroundShadow(p);
        paintFoot(p);
        paintCabinet(p);
        paintChuteMouth(p);
    });
    const double flapAngle = dispense ? dispense->flapAngle : 0;
    if (flapAngle == 0)
        keep(painter, state, ImageCacheKey("toy-door"), zuvballFrame(doorCenter, doorSize + QSizeF(12, 12)),
             [](QPainter& p) { paintDoor(p, 0); });
    else
        paintDoor(painter, flapAngle);
    paintPorthole(painter, state);

    paintGlobe(painter, state);
    keep(painter, state, ImageCacheKey("toy-collar"), collarBounds, paintCollarCup);
    paintCapCounter(painter, state);
    keep(painter, state, ImageCacheKey("toy-cord"), cordBounds, paintCord);
    paintBulbs(painter, state);

    if (dispense)
        paintZuvballFallingCapsule(painter, zuvballToyCapsuleLook(), state, *dispense);
    paintTrayLip(painter, state);
    if (dispense && dispense->sparklePhase > 0)
        paintSparkleBurst(painter, state, dispense->sparklePhase);
    paintZuvballCrank(painter, zuvballToyCrankLook(), state);
    paintZuvballCelebration(painter, zuvballToyCelebrationLook(), state);
}
