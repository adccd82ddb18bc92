#include "scenes/families/ZuvballWindRing.h"

#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

namespace {

// The dotted track's dashes are this long in points (not design units): round caps make them dots.
constexpr double dotDashPoints = 0.01;
// Twelve o'clock, in Qt's counter-clockwise degrees.
constexpr double twelveOClock = 90;

QRectF ringFrame(double diameter);

QRectF ringFrame(double diameter)
{
    return QRectF(-diameter / 2, -diameter / 2, diameter, diameter);
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

void paintTrack(QPainter& painter, const ZuvballWindRingLook& look, double scale)
{
    const QRectF frame = ringFrame(zuvball_ring::diameter);
    QPainterPath circle;
    // From three o'clock, clockwise on screen, as the dash pattern starts.
    circle.arcMoveTo(frame, 0);
    circle.arcTo(frame, 0, -360);
    if (look.dotSpacing > 0) {
        QPen dots(look.trackColor, look.trackWidth, Qt::CustomDashLine, Qt::RoundCap);
        // Dash lengths are in pen widths; the dash is a fixed length in points.
        const double dash = dotDashPoints / std::max(scale, 1e-9);
        dots.setDashPattern({dash / look.trackWidth, (look.dotSpacing - dash) / look.trackWidth});
        painter.strokePath(circle, dots);
    } else {
        painter.strokePath(circle, zuvballStroke(look.trackColor, look.trackWidth));
    }
    if (look.hairline) {
        QPainterPath outer;
        outer.addEllipse(ringFrame(zuvball_ring::diameter + zuvball_ring::hairlineExtra));
        painter.strokePath(outer, zuvballStroke(*look.hairline, zuvball_ring::hairlineWidth));
    }
}

// The arc's colour runs from the first colour at nine o'clock to the second at three: it depends on the
// horizontal position alone.
QColor arcColorAt(const ZuvballWindRingLook& look, double screenDegrees)
{
    const double x = std::cos(screenDegrees * std::numbers::pi / 180);
    return colorAt({{0, look.arcColors[0]}, {1, look.arcColors[1]}}, (x + 1) / 2);
}

// The arc from twelve o'clock, clockwise by `sweep` degrees, with round caps: short pieces of one opaque
// colour each (a colour sampled from the gradient at the piece's middle), every piece reaching a little into
// the next so no seam shows. Drawn this way, the painter fills plain colours rather than a gradient along
// every edge.
void paintArc(QPainter& painter, const ZuvballWindRingLook& look, double sweep)
{
    constexpr double pieceDegrees = 4;
    constexpr double overlapDegrees = 0.5;
    const QRectF frame = ringFrame(zuvball_ring::diameter);
    const int pieces = std::max(1, int(std::ceil(sweep / pieceDegrees)));
    const double step = sweep / pieces;
    for (int i = 0; i < pieces; ++i) {
        const double from = -90 + i * step;
        const double to = std::min(from + step + (i + 1 < pieces ? overlapDegrees : 0.0), -90 + sweep);
        QPainterPath piece;
        piece.arcMoveTo(frame, -from);
        piece.arcTo(frame, -from, -(to - from));
        const bool end = i == 0 || i + 1 == pieces;
        const QColor color = arcColorAt(look, (from + to) / 2);
        painter.strokePath(piece, zuvballStroke(color, look.arcWidth, end ? Qt::RoundCap : Qt::FlatCap));
    }
}

} // namespace

std::optional<QPointF> zuvballWindLeadDot(double progress)
{
    if (!(progress > zuvball_ring::leadDotAbove))
        return std::nullopt;
    const double a = (progress * 360 - 90) * std::numbers::pi / 180;
    return QPointF(zuvball_ring::diameter / 2 * std::cos(a), zuvball_ring::diameter / 2 * std::sin(a));
}

ZuvballRingGlow zuvballWindRingGlow(const ZuvballWindRingLook& look, double glow)
{
    const double t = std::clamp(glow, 0.0, 1.0);
    return {mix(look.calmGlow.color, look.chargedGlow.color, t),
            look.calmGlow.radius + (look.chargedGlow.radius - look.calmGlow.radius) * t};
}

void paintZuvballWindRing(QPainter& painter, const ZuvballWindRingLook& look, const ZuvballSceneState& state,
                          const ZuvballWindRingShown& shown, double progress)
{
    const double reach = (zuvball_ring::diameter + zuvball_ring::hairlineExtra) / 2 + look.trackWidth;
    ImageCacheKey key("wind-ring-track");
    key.add(look.name).add(state.scale);
    state.sprites.paint(painter, key, QRectF(-reach, -reach, 2 * reach, 2 * reach), state.deviceScale,
                        [&](QPainter& p) { paintTrack(p, look, state.scale); });

    const QRectF frame = ringFrame(zuvball_ring::diameter);
    const double sweep = 360 * std::clamp(shown.arcEnd, 0.0, 1.0);
    QPainterPath arc;
    arc.arcMoveTo(frame, twelveOClock);
    arc.arcTo(frame, twelveOClock, -sweep);
    // The glow is the blurred outline of the stroke alone, drawn fresh: the arc changes every frame.
    QPainterPathStroker stroker(zuvballStroke(Qt::black, look.arcWidth, Qt::RoundCap));
    const ZuvballRingGlow glow = zuvballWindRingGlow(look, shown.glow);
    zuvballPaintGlow(painter, stroker.createStroke(arc), {glow.color, glow.radius, {}});
    paintArc(painter, look, sweep);

    if (!look.leadDotFill)
        return;
    const std::optional<QPointF> dot = zuvballWindLeadDot(progress);
    if (!dot)
        return;
    const double dotReach = zuvball_ring::leadDotDiameter / 2 + zuvballShadowReach(look.leadDotGlow);
    ImageCacheKey dotKey("wind-ring-dot");
    dotKey.add(look.name);
    painter.save();
    painter.translate(*dot);
    state.sprites.paint(
        painter, dotKey, QRectF(-dotReach, -dotReach, 2 * dotReach, 2 * dotReach), state.deviceScale,
        [&](QPainter& p) {
            const QRectF dotFrame = ringFrame(zuvball_ring::leadDotDiameter);
            zuvballPaintShadowed(p, dotFrame, {look.leadDotGlow}, [&](QPainter& fill) {
                fill.fillPath(zuvballCircle({0, 0}, zuvball_ring::leadDotDiameter), *look.leadDotFill);
            });
        });
    painter.restore();
}
