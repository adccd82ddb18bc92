#include "scenes/families/ZuvballGumballs.h"

#include "domain/machine/ZuvballStageLayout.h"
#include "kit/Emoji.h"
#include "kit/Layer.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double slotCentreX = 150;
// The ball's artwork reaches a little past its square (the contact shadow below it).
constexpr double ballBleed = 0.1;

// Swing amplitudes: even balls wider sideways, every third ball higher; on a jitter even balls move down and
// odd balls up.
double sidewaysSwing(int i)
{
    return i % 2 == 0 ? 8 : 5;
}
double upwardSwing(int i)
{
    return i % 3 == 0 ? 7 : 4;
}
double jitterShift(int i)
{
    return i % 2 == 0 ? 2 : -1.5;
}

QRectF unitRect(const QRectF& unit, const QPointF& origin, double d)
{
    return QRectF(origin.x() + unit.x() * d, origin.y() + unit.y() * d, unit.width() * d, unit.height() * d);
}

struct LayerPainter
{
    QPainter& painter;
    const ZuvballBallColors& pair;
    QPointF origin;
    double d;

    void operator()(const ZuvballBallEllipse& layer) const
    {
        const QColor color = layer.ink == ZuvballBallInk::light ? pair.light : layer.color;
        QPainterPath path;
        path.addEllipse(unitRect(layer.unit, origin, d));
        painter.fillPath(path, zuvballOpacity(color, layer.opacity));
    }
    void operator()(const ZuvballBallBody& layer) const
    {
        const QRectF square(origin, QSizeF(d, d));
        QPainterPath path;
        path.addEllipse(square);
        const QGradientStops stops{{0, pair.light}, {1, pair.dark}};
        painter.fillPath(path, zuvballRadialStops(stops, UnitPoint{layer.center.x(), layer.center.y()},
                                                  layer.startRadius * d, layer.endRadius * d, square));
    }
    void operator()(const ZuvballBallArc& layer) const
    {
        const QPointF center = origin + QPointF(d / 2, d / 2);
        const double r = layer.radius * d;
        QPainterPath arc;
        const QRectF circle(center - QPointF(r, r), QSizeF(2 * r, 2 * r));
        // Qt turns counter-clockwise: a clockwise sweep on screen is a negative one.
        arc.arcMoveTo(circle, -layer.fromDegrees);
        arc.arcTo(circle, -layer.fromDegrees, -(layer.toDegrees - layer.fromDegrees));
        painter.strokePath(
            arc, zuvballStroke(zuvballOpacity(layer.color, layer.opacity), layer.width * d, Qt::RoundCap));
    }
};

QRectF emojiBox(const QString& emoji, double fontSize)
{
    const QSizeF size = zuvballEmojiSize(emoji, fontSize);
    return QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height());
}

} // namespace

const ZuvballBallColors& zuvballBallColors(const ZuvballBallPalette& palette, int index)
{
    const int n = int(palette.size());
    return palette[size_t(((index % n) + n) % n)];
}

double zuvballGumballStir(double crankSpeed)
{
    return std::min(std::abs(crankSpeed) / zuvball_gumballs::fullStirSpeed, 1.0);
}

double zuvballMascotPulse(double crankSpeed)
{
    return 1 + std::min(std::abs(crankSpeed) / zuvball_gumballs::pulseSpeed, zuvball_gumballs::maxPulse);
}

std::vector<ZuvballGumball> zuvballGumballs(const ZuvballGumballGeometry& geometry,
                                            const QPointF& canvasCenter, const ZuvballSceneInputs& inputs)
{
    const bool still = geometry.stillUnderReducedMotion && inputs.reduceMotion;
    const double stir = still ? 0 : zuvballGumballStir(inputs.pose.crankSpeed);
    const double jitter = still || !inputs.pose.dispense ? 0 : inputs.pose.dispense->globeJitter;
    const auto slots = ZuvballStageLayout::gumballSlots(zuvball_gumballs::count);
    std::vector<ZuvballGumball> balls;
    balls.reserve(slots.size());
    for (int i = 0; i < int(slots.size()); ++i) {
        const auto& slot = slots[size_t(i)];
        const double phase = 2 * std::numbers::pi * inputs.pose.stirPhase + zuvball_gumballs::phaseStep * i;
        const bool hops = !still && inputs.attract.hoppingBall == i;
        const double hop = hops ? -geometry.hopHeight : 0;
        const double x =
            canvasCenter.x() + (slot.x - slotCentreX) + stir * sidewaysSwing(i) * std::sin(phase);
        const double y = canvasCenter.y() + (slot.y - geometry.verticalReference) + hop +
                         stir * upwardSwing(i) * std::cos(zuvball_gumballs::verticalRate * phase) +
                         jitter * jitterShift(i);
        balls.push_back({QPointF(x, y), i});
    }
    return balls;
}

void paintZuvballBall(QPainter& painter, const ZuvballGumballLook& look, int colorIndex,
                      const QPointF& origin, double diameter)
{
    const LayerPainter paint{painter, zuvballBallColors(look.colors, colorIndex), origin, diameter};
    for (const ZuvballBallLayer& layer : look.ball)
        std::visit(paint, layer);
}

namespace {

// The mascot's glyph box turned, and with room for its glow, about its own centre.
QRectF mascotSpriteBounds(const ZuvballMascotLook& look, const QString& emoji)
{
    const QRectF turned = QTransform().rotate(look.rotationDegrees).mapRect(emojiBox(emoji, look.fontSize));
    const double reach = zuvballShadowReach(look.glow);
    return turned.adjusted(-reach, -reach, reach, reach);
}

} // namespace

QRectF zuvballMascotBounds(const ZuvballMascotLook& look, const ZuvballSceneState& state,
                           const QString& emoji, const QPointF& canvasCenter)
{
    const double pulse = zuvballMascotPulse(state.inputs.pose.crankSpeed);
    const QRectF bounds = mascotSpriteBounds(look, emoji);
    const QPointF center = canvasCenter + pulse * look.offset;
    return QRectF(center + bounds.topLeft() * pulse, bounds.size() * pulse);
}

void paintZuvballMascot(QPainter& painter, const ZuvballMascotLook& look, const ZuvballSceneState& state,
                        const QString& emoji, const QPointF& canvasCenter)
{
    const double pulse = zuvballMascotPulse(state.inputs.pose.crankSpeed);
    const QRectF box = emojiBox(emoji, look.fontSize);
    const QRectF turned = QTransform().rotate(look.rotationDegrees).mapRect(box);
    const QRectF bounds = mascotSpriteBounds(look, emoji);
    ImageCacheKey key("mascot");
    key.add(emoji).add(look.fontSize).add(look.rotationDegrees).add(look.glow.color).add(look.glow.radius);
    painter.save();
    painter.translate(canvasCenter + pulse * look.offset);
    painter.scale(pulse, pulse);
    state.sprites.paint(painter, key, bounds, state.deviceScale, [&](QPainter& p) {
        zuvballPaintShadowed(p, turned, {look.glow}, [&](QPainter& glyph) {
            glyph.rotate(look.rotationDegrees);
            // At the stage's pixels, then grown with the pulse (see the celebration's emoji).
            const QImage image = renderEmoji(emoji, look.fontSize, state.deviceScale);
            glyph.drawImage(QRectF(box.topLeft(), QSizeF(image.size()) / image.devicePixelRatio()), image);
        });
    });
    painter.restore();
}

namespace {

// Whether a rectangle lies wholly inside the circle (its farthest corner within the radius).
bool insideCircle(const QRectF& rect, const QPointF& center, double radius)
{
    const double dx = std::max(std::abs(rect.left() - center.x()), std::abs(rect.right() - center.x()));
    const double dy = std::max(std::abs(rect.top() - center.y()), std::abs(rect.bottom() - center.y()));
    return dx * dx + dy * dy <= radius * radius;
}

// Draws what lies in `bounds`, clipped to the circle only when it reaches past it: a clip makes every draw
// under it take the slow road.
void clippedWhereNeeded(QPainter& painter, const QRectF& bounds, const QPointF& center, double diameter,
                        const std::function<void()>& draw)
{
    if (insideCircle(bounds, center, diameter / 2)) {
        draw();
        return;
    }
    painter.save();
    painter.setClipPath(zuvballCircle(center, diameter), Qt::IntersectClip);
    draw();
    painter.restore();
}

} // namespace

void paintZuvballGumballs(QPainter& painter, const ZuvballGumballLook& look, const ZuvballSceneState& state,
                          const QPointF& canvasCenter, double canvasWidth)
{
    const QRectF canvas = zuvballFrame(canvasCenter, {canvasWidth, canvasWidth});
    if (look.underBalls)
        clippedWhereNeeded(painter, canvas, canvasCenter, canvasWidth,
                           [&] { look.underBalls(painter, state, canvasCenter, canvasWidth); });

    const double d = look.geometry.diameter;
    const QRectF ballBounds(-ballBleed * d, -ballBleed * d, (1 + 2 * ballBleed) * d, (1 + 2 * ballBleed) * d);
    for (const ZuvballGumball& ball : zuvballGumballs(look.geometry, canvasCenter, state.inputs)) {
        const int colorIndex = ((ball.colorIndex % 6) + 6) % 6;
        const QPointF origin = ball.center - QPointF(d / 2, d / 2);
        ImageCacheKey key("gumball");
        key.add(look.name).add(colorIndex).add(d);
        const auto paintBall = [&](QPainter& p) { paintZuvballBall(p, look, colorIndex, QPointF(0, 0), d); };
        painter.save();
        painter.translate(origin);
        if (insideCircle(ballBounds.translated(origin), canvasCenter, canvasWidth / 2))
            state.sprites.paint(painter, key, ballBounds, state.deviceScale, paintBall);
        else
            state.sprites.paintInCircle(painter, key, ballBounds, state.deviceScale, paintBall,
                                        canvasCenter - origin, canvasWidth);
        painter.restore();
    }

    if (look.overBalls && look.overBallsStayInside)
        look.overBalls(painter, state, canvasCenter, canvasWidth);
    else if (look.overBalls)
        clippedWhereNeeded(painter, canvas, canvasCenter, canvasWidth,
                           [&] { look.overBalls(painter, state, canvasCenter, canvasWidth); });
    if (state.inputs.mascotEmoji) {
        const QString& emoji = *state.inputs.mascotEmoji;
        clippedWhereNeeded(painter, zuvballMascotBounds(look.mascot, state, emoji, canvasCenter),
                           canvasCenter, canvasWidth,
                           [&] { paintZuvballMascot(painter, look.mascot, state, emoji, canvasCenter); });
    }
}
