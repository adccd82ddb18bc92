#include "scenes/families/ZuvballCelebration.h"

#include "kit/Emoji.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"
#include "kit/ZuvType.h"

#include <QCryptographicHash>
#include <QMarginsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr quint64 lcgMultiplier = 6364136223846793005ULL;
constexpr quint64 lcgIncrement = 1442695040888963407ULL;
constexpr quint64 zeroSeedState = 0xC0FFEE77ULL;
// Seconds of flight per unit of phase, the damping of the vertical launch speed and the gravity.
constexpr double flightPerPhase = 0.9;
constexpr double verticalDamping = 0.6;
constexpr double gravity = 320;
constexpr double spinRate = 6;
// Piece sizes 3.5, 4.5 and 5.5.
constexpr double pieceBaseSize = 3.5;
// A strip is w by 0.7 w with 1-point corners; a heart 1.4 w by 1.3 w.
constexpr double stripHeight = 0.7;
constexpr double stripCornerPoints = 1;
constexpr QSizeF heartSize{1.4, 1.3};

constexpr double emojiGlowRadius = 10;
constexpr double badgePaddingX = 7;
constexpr double badgePaddingY = 2.5;
constexpr double badgeOutlineWidth = 1;

class Generator
{
public:
    explicit Generator(quint64 state) : m_state(state) {}
    double next()
    {
        m_state = m_state * lcgMultiplier + lcgIncrement;
        return double((m_state >> 40) & 255) / 255.0;
    }

private:
    quint64 m_state;
};

QFont badgeFont()
{
    return zuvFont(zuvball_celebration::badgeFontSize, FontWeight::black, FontDesign::rounded);
}

QString badgeText()
{
    return QStringLiteral("NEW!");
}

QSizeF badgeSize()
{
    return zuvballTextSize(badgeFont(), badgeText()) + QSizeF(2 * badgePaddingX, 2 * badgePaddingY);
}

void paintBadge(QPainter& painter, const ZuvballBadgeLook& look, const QSizeF& size)
{
    const QRectF frame(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    const QPainterPath capsule = capsulePath(frame);
    zuvballPaintShadowed(painter, frame, {look.shadow}, [&](QPainter& p) {
        p.fillPath(capsule,
                   zuvballLinear({look.fill[0], look.fill[1]}, unit_point::top, unit_point::bottom, frame));
        if (look.outline)
            p.strokePath(capsule, zuvballStroke(*look.outline, badgeOutlineWidth));
    });
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    drawWeightedText(painter, frame, Qt::AlignCenter, badgeText());
}

void paintConfetti(QPainter& painter, const ZuvballCelebrationLook& look, const ZuvballSceneState& state,
                   double phase)
{
    double opacity = 0;
    const auto pieces = zuvballConfetti(look.confetti, state.inputs.celebration->id, phase,
                                        state.inputs.reduceMotion, &opacity);
    if (pieces.empty() || opacity <= 0)
        return;
    const double corner = state.scale > 0 ? stripCornerPoints / state.scale : 0;
    for (const ZuvballConfettiPiece& piece : pieces) {
        const ZuvballBallColors& colors = zuvballBallColors(look.confettiColors, piece.colorIndex);
        const double w = piece.size;
        painter.save();
        painter.translate(piece.center);
        painter.rotate(piece.rotation * 180 / std::numbers::pi);
        painter.setOpacity(painter.opacity() * opacity);
        if (piece.heart && look.heartShape) {
            const QRectF rect(-heartSize.width() / 2 * w, -heartSize.height() / 2 * w, heartSize.width() * w,
                              heartSize.height() * w);
            painter.fillPath(look.heartShape(rect), colors.light);
        } else {
            const QRectF rect(-w / 2, -stripHeight / 2 * w, w, stripHeight * w);
            QLinearGradient shading(QPointF(-w / 2, 0), QPointF(w / 2, 0));
            shading.setStops({{0, colors.light}, {1, colors.dark}});
            painter.fillPath(continuousRoundedRect(rect, corner), shading);
        }
        painter.restore();
    }
}

void paintHalves(QPainter& painter, const ZuvballCelebrationLook& look,
                 const ZuvballCelebrationMoment& moment)
{
    if (moment.reduceMotion || moment.phase >= zuvball_celebration::halvesUntil)
        return;
    for (const bool top : {true, false}) {
        const ZuvballHalfFlight flight = zuvballHalfFlight(top, moment.phase, moment.pop);
        if (flight.opacity <= 0)
            continue;
        painter.save();
        painter.translate(zuvball_capsule::landing + flight.offset);
        painter.rotate(flight.rotation);
        painter.setOpacity(painter.opacity() * flight.opacity);
        paintZuvballCapsuleHalf(painter, look.halves, top);
        painter.restore();
    }
}

void paintEmojiAndBadge(QPainter& painter, const ZuvballCelebrationLook& look, const ZuvballSceneState& state,
                        const ZuvballCelebrationMoment& moment)
{
    const ZuvballCelebration& celebration = *state.inputs.celebration;
    const QSizeF emojiBox = zuvballEmojiSize(celebration.emoji, zuvball_celebration::emojiSize);
    const QSizeF badge = badgeSize();
    const double stackHeight =
        emojiBox.height() + (celebration.isNew ? zuvball_celebration::stackSpacing + badge.height() : 0);
    const double top = zuvball_celebration::center.y() - stackHeight / 2;
    const QPointF emojiCenter(zuvball_celebration::center.x(), top + emojiBox.height() / 2);

    const QColor glowColor = look.emojiGlow ? *look.emojiGlow : moment.tint.value_or(Qt::transparent);
    const ZuvballShadow glow{zuvballOpacity(glowColor, look.emojiGlowOpacity), emojiGlowRadius, {}};
    const double reach = zuvballShadowReach(glow);
    const QRectF glyphBox(-emojiBox.width() / 2, -emojiBox.height() / 2, emojiBox.width(), emojiBox.height());
    ImageCacheKey emojiKey("celebration-emoji");
    emojiKey.add(celebration.emoji).add(glow.color);
    const double emojiScale = std::max(0.3, 0.3 + 0.7 * moment.pop);
    painter.save();
    painter.translate(emojiCenter);
    painter.scale(emojiScale, emojiScale);
    state.sprites.paint(
        painter, emojiKey, glyphBox.adjusted(-reach, -reach, reach, reach), state.deviceScale,
        [&](QPainter& p) {
            zuvballPaintShadowed(p, glyphBox, {glow}, [&](QPainter& glyph) {
                // At the stage's pixels, then grown with the pop: the font engine places a colour glyph a
                // pixel higher or lower from one size to the next, so an emoji drawn at each size of the pop
                // would jump about.
                const QImage image =
                    renderEmoji(celebration.emoji, zuvball_celebration::emojiSize, state.deviceScale);
                glyph.drawImage(QRectF(glyphBox.topLeft(), QSizeF(image.size()) / image.devicePixelRatio()),
                                image);
            });
        });
    painter.restore();

    if (!celebration.isNew || moment.phase <= zuvball_celebration::badgeFrom)
        return;
    const QPointF badgeCenter(zuvball_celebration::center.x(), top + stackHeight - badge.height() / 2);
    const double badgeReach = zuvballShadowReach(look.badge.shadow) + badgeOutlineWidth;
    ImageCacheKey badgeKey("celebration-badge");
    badgeKey.add(look.name);
    painter.save();
    painter.translate(badgeCenter);
    painter.rotate(moment.reduceMotion ? 0 : 8 * moment.pop - 8);
    state.sprites.paint(painter, badgeKey,
                        QRectF(-badge.width() / 2, -badge.height() / 2, badge.width(), badge.height())
                            .adjusted(-badgeReach, -badgeReach, badgeReach, badgeReach),
                        state.deviceScale, [&](QPainter& p) { paintBadge(p, look.badge, badge); });
    painter.restore();
}

} // namespace

double zuvballCelebrationPop(double phase, bool reduceMotion)
{
    if (reduceMotion)
        return std::min(2 * phase, 1.0);
    return 1 - std::exp(-6 * phase) * std::cos(10 * phase);
}

quint64 zuvballConfettiState(qint64 hash)
{
    if (hash == std::numeric_limits<qint64>::min())
        return 1;
    const quint64 magnitude = quint64(hash < 0 ? -hash : hash);
    return magnitude == 0 ? zeroSeedState : magnitude;
}

qint64 zuvballConfettiHash(const QUuid& id)
{
    const QByteArray digest = QCryptographicHash::hash(id.toRfc4122(), QCryptographicHash::Sha1);
    quint64 folded = 0;
    for (int i = 0; i < 8; ++i)
        folded = (folded << 8) | quint8(digest[i]);
    return qint64(folded);
}

std::vector<ZuvballConfettiPiece> zuvballConfetti(const ZuvballConfettiLook& look, const QUuid& id,
                                                  double phase, bool reduceMotion, double* opacity)
{
    if (opacity)
        *opacity = std::max(0.0, 1 - zuvball_celebration::confettiFade * phase);
    std::vector<ZuvballConfettiPiece> pieces;
    if (phase <= 0 || reduceMotion)
        return pieces;
    Generator generator(zuvballConfettiState(zuvballConfettiHash(id)));
    const double t = flightPerPhase * phase;
    const QPointF launch = zuvball_celebration::center;
    for (int i = 0; i < look.count; ++i) {
        const double theta = generator.next() * std::numbers::pi - std::numbers::pi;
        const double v = look.speedBase + look.speedSpan * generator.next();
        ZuvballConfettiPiece piece;
        piece.center = QPointF(launch.x() + v * t * std::cos(theta),
                               launch.y() + verticalDamping * v * t * std::sin(theta) + gravity * t * t);
        piece.rotation = theta + spinRate * t;
        piece.size = pieceBaseSize + i % 3;
        piece.colorIndex = i % 6;
        piece.heart = look.heartEvery > 0 && i % look.heartEvery == 0;
        pieces.push_back(piece);
    }
    return pieces;
}

ZuvballHalfFlight zuvballHalfFlight(bool top, double phase, double pop)
{
    const double opacity = 1 - 1.4 * phase;
    if (top)
        return {-28 * pop, QPointF(-240 * phase, -(14 + 26 * phase)), opacity};
    return {12 * pop, QPointF(208 * phase, 10 * phase), opacity};
}

ZuvballCelebrationMoment zuvballCelebrationMoment(const ZuvballCelebrationLook& look,
                                                  const ZuvballSceneInputs& inputs)
{
    ZuvballCelebrationMoment moment;
    moment.phase = inputs.pose.celebrationPhase;
    moment.reduceMotion = inputs.reduceMotion;
    moment.pop = zuvballCelebrationPop(moment.phase, inputs.reduceMotion);
    moment.rare = inputs.celebration && inputs.celebration->isRare;
    moment.tint = moment.rare ? look.rareTint : look.commonTint;
    return moment;
}

bool zuvballCelebrationShows(const ZuvballSceneInputs& inputs)
{
    return inputs.celebration && inputs.pose.celebrationPhase > 0;
}

void paintZuvballCelebration(QPainter& painter, const ZuvballCelebrationLook& look,
                             const ZuvballSceneState& state)
{
    if (!zuvballCelebrationShows(state.inputs))
        return;
    const ZuvballCelebrationMoment moment = zuvballCelebrationMoment(look, state.inputs);
    paintConfetti(painter, look, state, moment.phase);
    if (look.burst)
        look.burst(painter, state, moment);
    paintHalves(painter, look, moment);
    paintEmojiAndBadge(painter, look, state, moment);
}

QRectF zuvballCelebrationBounds(const QRectF& drawn, const ZuvballSceneInputs& inputs)
{
    // Confetti falls up to 200 units below its launch point before it fades out; the halves fly 168 units to
    // the left and 146 to the right.
    constexpr QMarginsF reach{30, 0, 10, 110};
    return zuvballCelebrationShows(inputs) ? drawn.marginsAdded(reach) : drawn;
}
