#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneDrawing.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <variant>
#include <vector>

// The gumball family: sixteen balls on the fixed slots of the globe, wobbling with the crank's speed on small
// Lissajous paths, one hopping on an attract hop, all jolting with the dispense's globe jitter, and the
// mascot emoji floating over them, pulsing with the crank. Every style draws it; what differs is told by a
// ZuvballGumballLook (sizes, the ball's artwork as layers, the mascot's styling, what the style paints under
// and over the balls). The globe of each style frames it: it passes the centre of its gumball canvas (the
// globe's centre) and clips to the globe's circle.

// A light and a dark tone of one hue: a ball's gradient, a confetti strip, a dark crown bead.
struct ZuvballBallColors
{
    QColor light;
    QColor dark;

    bool operator==(const ZuvballBallColors&) const = default;
};
// Six pairs, chosen by index modulo 6.
using ZuvballBallPalette = std::array<ZuvballBallColors, 6>;
const ZuvballBallColors& zuvballBallColors(const ZuvballBallPalette& palette, int index);

// The numbers of one style's heap.
struct ZuvballGumballGeometry
{
    // Ball diameter D, the vertical reference Y0 the slots are measured from, the hop height H (design
    // units).
    double diameter = 27;
    double verticalReference = 118;
    double hopHeight = 4;
    // Under reduced motion the balls stand still on their slots (no stir, no jitter, no hop).
    bool stillUnderReducedMotion = false;

    bool operator==(const ZuvballGumballGeometry&) const = default;
};

namespace zuvball_gumballs {
inline constexpr int count = 16;
// The wobble is full from this crank speed on (degrees per second).
inline constexpr double fullStirSpeed = 300;
// Neighbouring balls are this far out of step (radians); the vertical swing runs this much faster.
inline constexpr double phaseStep = 0.71;
inline constexpr double verticalRate = 1.17;
// The mascot grows by up to this fraction, at this crank speed and above.
inline constexpr double maxPulse = 0.1;
inline constexpr double pulseSpeed = 3000;
} // namespace zuvball_gumballs

struct ZuvballGumball
{
    QPointF center;
    int colorIndex = 0;

    bool operator==(const ZuvballGumball&) const = default;
};

// Where each of the sixteen balls is this frame, in design units, for a gumball canvas centred on
// `canvasCenter`, in slot order (a later ball paints over an earlier one).
std::vector<ZuvballGumball> zuvballGumballs(const ZuvballGumballGeometry& geometry,
                                            const QPointF& canvasCenter, const ZuvballSceneInputs& inputs);

// The wobble's amplitude factor, min(|speed| / 300, 1), and the mascot's pulse, 1 + min(|speed| / 3000, 0.1).
double zuvballGumballStir(double crankSpeed);
double zuvballMascotPulse(double crankSpeed);

// One layer of a ball's artwork. Rectangles and points are fractions of the ball's diameter d from the top
// left of its square; the colour is fixed or taken from the ball's pair.
enum class ZuvballBallInk { fixed, light };
struct ZuvballBallEllipse
{
    QRectF unit;
    QColor color;
    double opacity = 1;
    ZuvballBallInk ink = ZuvballBallInk::fixed;
};
// The body: the whole disc in a radial gradient from the pair's light to its dark tone.
struct ZuvballBallBody
{
    QPointF center{0.36, 0.3};
    double startRadius = 0.05;
    double endRadius = 0.85;
};
// A stroked arc about the ball's centre (degrees clockwise from +x), with round caps.
struct ZuvballBallArc
{
    double radius = 0.42;
    double fromDegrees = 38;
    double toDegrees = 142;
    double width = 0.075;
    QColor color;
    double opacity = 1;
};
using ZuvballBallLayer = std::variant<ZuvballBallEllipse, ZuvballBallBody, ZuvballBallArc>;

// The mascot emoji over the balls: a font size, an optional turn of the glyph, a glow, then an offset from
// the canvas centre; the pulse scales it about the canvas centre, so it also pushes the emoji further out.
struct ZuvballMascotLook
{
    double fontSize = 44;
    double rotationDegrees = 0;
    ZuvballShadow glow;
    QPointF offset;
};

// What a style paints into the gumball canvas besides the balls (the toy's floor and resting heap under them,
// the neon sparkles over them), in design units, given the canvas centre and its width.
using ZuvballCanvasPaint =
    std::function<void(QPainter&, const ZuvballSceneState&, const QPointF& canvasCenter, double canvasWidth)>;

struct ZuvballGumballLook
{
    // Names the look in the cached images' keys.
    QString name;
    ZuvballGumballGeometry geometry;
    ZuvballBallPalette colors;
    std::vector<ZuvballBallLayer> ball;
    ZuvballMascotLook mascot;
    // Either may be empty. `underBalls` may keep input-free parts in the sprites itself.
    ZuvballCanvasPaint underBalls;
    ZuvballCanvasPaint overBalls;
    // `overBalls` never paints past the globe's circle: it is drawn without the clip.
    bool overBallsStayInside = false;
};

// Paints one ball of the look into the square of diameter d whose top left is `origin` (design units).
void paintZuvballBall(QPainter& painter, const ZuvballGumballLook& look, int colorIndex,
                      const QPointF& origin, double diameter);

// Paints the gumball canvas: what lies under the balls, the sixteen balls, what lies over them, and the
// mascot when there is one, clipped to the circle of `canvasWidth` about `canvasCenter` (only what reaches
// past it is clipped). The balls and the mascot's glyph with its glow are kept as images per look, size and
// resolution and only placed each frame.
void paintZuvballGumballs(QPainter& painter, const ZuvballGumballLook& look, const ZuvballSceneState& state,
                          const QPointF& canvasCenter, double canvasWidth);

// Where the mascot (with its glow) lies this frame.
QRectF zuvballMascotBounds(const ZuvballMascotLook& look, const ZuvballSceneState& state,
                           const QString& emoji, const QPointF& canvasCenter);

// The mascot alone (without the clip), as paintZuvballGumballs draws it.
void paintZuvballMascot(QPainter& painter, const ZuvballMascotLook& look, const ZuvballSceneState& state,
                        const QString& emoji, const QPointF& canvasCenter);
