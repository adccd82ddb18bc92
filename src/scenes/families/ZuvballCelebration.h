#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneDrawing.h"
#include "scenes/families/ZuvballCapsule.h"
#include "scenes/families/ZuvballGumballs.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// The celebration family: when a pulled sticker arrives, seeded confetti bursts from the tray, the capsule
// that landed splits into two halves flying apart, the sticker's emoji pops up above the tray on a springy
// scale and a "NEW!" badge swings in under it for a first copy; each style adds its own burst (the neon
// starburst, the toy's rays and ring). Drawn over everything, only while a celebration is present and its
// phase has begun. A ZuvballCelebrationLook holds what differs per style.

namespace zuvball_celebration {
// Where the emoji pops and the confetti is launched.
inline constexpr QPointF center{150, 296};
inline constexpr double emojiSize = 46;
inline constexpr double badgeFontSize = 11;
inline constexpr double stackSpacing = 2;
// The confetti is gone from this phase on (its opacity is 1 - 1.2 p), and the halves from this one.
inline constexpr double confettiFade = 1.2;
inline constexpr double halvesUntil = 0.7;
// The badge shows (at once) after this phase.
inline constexpr double badgeFrom = 0.25;
} // namespace zuvball_celebration

// The pop curve: the spring 1 - e^(-6p) cos(10p) (overshooting to about 1.18 near p = 0.26, unclamped), or a
// straight min(2p, 1) under reduced motion.
double zuvballCelebrationPop(double phase, bool reduceMotion);

// The state a seed's 64-bit hash starts the confetti generator with: |h|, 1 for the most negative value, and
// 0xC0FFEE77 in place of 0.
quint64 zuvballConfettiState(qint64 hash);
// The hash of a celebration id (its 16 bytes), stable for the life of the process.
qint64 zuvballConfettiHash(const QUuid& id);

// One confetti piece at a phase, in design units: its centre, its turn (radians), its size, its colour pair's
// index and whether the style draws it as a heart.
struct ZuvballConfettiPiece
{
    QPointF center;
    double rotation = 0;
    double size = 0;
    int colorIndex = 0;
    bool heart = false;

    bool operator==(const ZuvballConfettiPiece&) const = default;
};

// How a style throws its confetti.
struct ZuvballConfettiLook
{
    int count = 12;
    double speedBase = 60;
    double speedSpan = 80;
    // Every this-many-th piece (from the first) is a heart; 0 for none.
    int heartEvery = 0;

    bool operator==(const ZuvballConfettiLook&) const = default;
};

// The scatter of one celebration at a phase: the same id gives the same pieces on every frame. Empty when the
// phase has not begun or under reduced motion; `opacity` receives max(0, 1 - 1.2 p).
std::vector<ZuvballConfettiPiece> zuvballConfetti(const ZuvballConfettiLook& look, const QUuid& id,
                                                  double phase, bool reduceMotion, double* opacity = nullptr);

// The capsule halves' flight at a phase and pop: turn about its centre (degrees), offset from the landing
// point and opacity.
struct ZuvballHalfFlight
{
    double rotation = 0;
    QPointF offset;
    double opacity = 1;

    bool operator==(const ZuvballHalfFlight&) const = default;
};
ZuvballHalfFlight zuvballHalfFlight(bool top, double phase, double pop);

// One frame of a celebration, as the style's own layers see it.
struct ZuvballCelebrationMoment
{
    double phase = 0;
    double pop = 0;
    bool rare = false;
    bool reduceMotion = false;
    // The style's tint for this sticker (see ZuvballCelebrationLook::tint), if it has one.
    std::optional<QColor> tint;
};

// The "NEW!" badge: a capsule in a vertical gradient, an optional white outline, a shadow.
struct ZuvballBadgeLook
{
    std::array<QColor, 2> fill;
    std::optional<QColor> outline;
    ZuvballShadow shadow;
};

struct ZuvballCelebrationLook
{
    // Names the look in the cached images' keys.
    QString name;
    ZuvballBallPalette confettiColors;
    ZuvballConfettiLook confetti;
    // The heart a heart piece is drawn as, in its rectangle.
    std::function<QPainterPath(const QRectF&)> heartShape;
    // The tint of a rare and of a common sticker; none for a style without one.
    std::optional<QColor> rareTint;
    std::optional<QColor> commonTint;
    // The glow of the popping emoji: a fixed colour, or the tint when absent; at this opacity, radius 10.
    std::optional<QColor> emojiGlow;
    double emojiGlowOpacity = 0.8;
    ZuvballBadgeLook badge;
    ZuvballCapsuleHalvesLook halves;
    // The style's burst over the confetti (the neon starburst, the toy rays and ring); may be empty.
    std::function<void(QPainter&, const ZuvballSceneState&, const ZuvballCelebrationMoment&)> burst;
};

// The moment of the current celebration: phase, pop, rarity, tint.
ZuvballCelebrationMoment zuvballCelebrationMoment(const ZuvballCelebrationLook& look,
                                                  const ZuvballSceneInputs& inputs);

// Whether the overlay shows: a celebration is present and its phase is above 0.
bool zuvballCelebrationShows(const ZuvballSceneInputs& inputs);

// The bounds a scene draws in, widened by how far the confetti falls and the capsule halves fly while a
// celebration shows.
QRectF zuvballCelebrationBounds(const QRectF& drawn, const ZuvballSceneInputs& inputs);

// Paints the overlay, bottom to top: confetti, the style's burst, the capsule halves (not under reduced
// motion, and only until p = 0.7), then the emoji with the badge under it at (150, 296). Nothing when it does
// not show.
void paintZuvballCelebration(QPainter& painter, const ZuvballCelebrationLook& look,
                             const ZuvballSceneState& state);
