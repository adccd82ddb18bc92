#include "scenes/families/ZuvballCapsule.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// Fractions of the diameter.
constexpr double seamHeight = 0.045;
constexpr double seamOpacity = 0.22;
constexpr double highlightSize = 0.2;
constexpr QPointF highlightOffset{-0.18, -0.22};
constexpr double bodyGradientEnd = 0.8;
constexpr UnitPoint bodyGradientCenter{0.36, 0.30};

// Half of the disc of diameter d about the origin, closed along the diameter.
QPainterPath halfDisc(double d, bool upper)
{
    const QRectF frame(-d / 2, -d / 2, d, d);
    QPainterPath path;
    path.moveTo(d / 2, 0);
    // Counter-clockwise in Qt's sense is upwards on screen.
    path.arcTo(frame, 0, upper ? 180 : -180);
    path.closeSubpath();
    return path;
}

} // namespace

QPointF zuvballFallingCapsuleCenter(const ZuvballCapsulePath& path, double progress, bool reduceMotion)
{
    const bool wiggles = progress < 1 && (path.wiggleUnderReducedMotion || !reduceMotion);
    const double x = zuvball_capsule::landing.x() +
                     (wiggles ? zuvball_capsule::wiggleAmplitude *
                                    std::sin(2 * zuvball_capsule::wiggleTurns * std::numbers::pi * progress)
                              : 0.0);
    return {x, path.startY + path.dropY * progress};
}

void paintZuvballCapsule3D(QPainter& painter, const ZuvballCapsule3DLook& look, double d)
{
    const QRectF frame(-d / 2, -d / 2, d, d);
    zuvballPaintShadowed(painter, frame, {look.shadow}, [&](QPainter& p) {
        p.fillPath(zuvballCircle({0, 0}, d),
                   zuvballRadial(look.body, bodyGradientCenter, 0, bodyGradientEnd * d, frame));
        // The cap is the lower half turned over, its gradient with it: the second colour at the top, the mix
        // at the seam.
        p.fillPath(halfDisc(d, true),
                   zuvballLinear({look.cap[0], look.cap[1]}, unit_point::bottom, unit_point::top, frame));
        p.fillRect(QRectF(-d / 2, -seamHeight * d / 2, d, seamHeight * d),
                   zuvballOpacity(Qt::black, seamOpacity));
        p.fillPath(zuvballCircle(highlightOffset * d, highlightSize * d),
                   zuvballOpacity(Qt::white, look.highlightOpacity));
    });
}

double zuvballCapsule3DReach(const ZuvballCapsule3DLook& look, double diameter)
{
    return diameter / 2 + zuvballShadowReach(look.shadow);
}

void paintZuvballCapsule3DAt(QPainter& painter, const ZuvballCapsule3DLook& look,
                             const ZuvballSceneState& state, const QPointF& center, double diameter,
                             double opacity)
{
    if (opacity <= 0)
        return;
    const double reach = zuvballCapsule3DReach(look, diameter);
    ImageCacheKey key("capsule3d");
    key.add(look.body.value(0)).add(look.cap[0]).add(look.cap[1]).add(look.shadow.color).add(diameter);
    painter.save();
    painter.translate(center);
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    state.sprites.paint(painter, key, QRectF(-reach, -reach, 2 * reach, 2 * reach), state.deviceScale,
                        [&](QPainter& p) { paintZuvballCapsule3D(p, look, diameter); });
    painter.restore();
}

void paintZuvballCapsuleHalf(QPainter& painter, const ZuvballCapsuleHalvesLook& look, bool top)
{
    const double d = zuvball_capsule::diameter;
    const auto& colors = top ? look.top : look.bottom;
    painter.fillPath(halfDisc(d, top), zuvballLinear({colors[0], colors[1]}, unit_point::top,
                                                     unit_point::bottom, QRectF(-d / 2, -d / 2, d, d)));
}

void paintZuvballFallingCapsule(QPainter& painter, const ZuvballCapsuleLook& look,
                                const ZuvballSceneState& state, const ZuvballDispenseChoreography::Pose& pose)
{
    const double opacity = pose.capsuleVisible ? pose.capsuleOpacity : 0;
    if (opacity <= 0 || !look.artwork)
        return;
    const double d = zuvball_capsule::diameter;
    const QPointF center =
        zuvballFallingCapsuleCenter(look.path, pose.capsuleProgress, state.inputs.reduceMotion);
    const double reach = look.reach ? look.reach(d) : d / 2;
    ImageCacheKey key("falling-capsule");
    key.add(look.name);
    painter.save();
    painter.translate(center);
    // Squashed towards the bottom edge of its frame, which stays put.
    painter.translate(0, d / 2);
    painter.scale(1, pose.capsuleSquash);
    painter.translate(0, -d / 2);
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    state.sprites.paint(painter, key, QRectF(-reach, -reach, 2 * reach, 2 * reach), state.deviceScale,
                        [&](QPainter& p) { look.artwork(p, d); });
    painter.restore();
}
