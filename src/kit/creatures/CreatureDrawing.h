#pragma once

#include "kit/ZuvColor.h"
#include "kit/creatures/CreatureSpecies.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <optional>
#include <vector>

enum class MoodKind;
class QPainter;

// The vector art of a creature: every shape as a filled path in the body frame, pure functions of the
// species, the mood and whether it blinks, so a test can check the figure without drawing it.
//
// The creature lives in a design space 96 units wide and 114 tall, scaled uniformly to its view. The figure
// is given in the body frame, whose origin is the design-space point (4, 22), with y pointing down; a
// positive angle turns clockwise on screen.

namespace creature_design {
inline constexpr qreal width = 96;
inline constexpr qreal height = 114;
inline constexpr QPointF bodyOrigin{4, 22};

// Where the body starts at the top; the body and face move down with it, the appendages do not.
inline constexpr qreal defaultBodyTop = 17.6;
inline constexpr qreal nibBodyTop = 18.785;
inline constexpr qreal pipBodyTop = 23.76;

// The body colour when no mood is set.
inline constexpr AdaptiveColor neutralBody = AdaptiveColor::fromUnit(0.71, 0.66, 0.74);
// The colour of every face shape, each at its own opacity.
inline constexpr QRgb faceInk = 0xFF170D1C;
inline constexpr QRgb sweatDrop = 0xFF6BB8F2;
inline constexpr qreal highlightOpacity = 0.26;
inline constexpr qreal cheekOpacity = 0.34;

// The two eye centres, for every face; the left eye is drawn first.
inline constexpr qreal leftEyeX = 28.4768;
inline constexpr qreal rightEyeX = 59.5232;
} // namespace creature_design

// Breathing and blinking: pure functions of the time, so two redraws at the same moment are identical and
// nothing keeps a phase.
namespace creature_motion {
inline constexpr double breathPeriod = 3;        // seconds
inline constexpr double breathAmplitude = 0.014; // at most 1.4 % taller
// The point the breathing stretches about: the bottom centre of the feet at the default body top.
inline constexpr QPointF breathAnchor{48, 110};
inline constexpr double blinkPeriod = 4.6;
inline constexpr double blinkDuration = 0.13;
// Each species blinks this much later than the one before it, so two different creatures never blink
// together.
inline constexpr double blinkStagger = 0.7;
// Redraws of a breathing creature are capped at this rate.
inline constexpr double framesPerSecond = 30;

// The vertical stretch at a time; the horizontal scale is 2 minus it.
double breathFactor(double time);
bool isBlinking(CreatureSpecies species, double time);
} // namespace creature_motion

// How a creature stands at one moment.
struct CreaturePose
{
    qreal breath = 1; // vertical scale; the horizontal one is 2 − breath
    bool blinking = false;

    bool operator==(const CreaturePose&) const = default;

    // At rest without a time; breathing and blinking with one.
    static CreaturePose at(CreatureSpecies species, std::optional<double> time);
};

// One filled shape of the figure.
struct CreatureShape
{
    QPainterPath path; // in the body frame
    QColor color;

    bool operator==(const CreatureShape&) const = default;
};

namespace CreatureDrawing {

qreal bodyTop(CreatureSpecies species);
// The body colour: the mood's colour, or the neutral one without a mood.
QColor bodyColor(std::optional<MoodKind> mood);

// The closed body outline for a body top.
QPainterPath bodyPath(qreal top);
// The appendage shapes of a species, in drawing order (none for bloop).
std::vector<QPainterPath> appendageShapes(CreatureSpecies species);

// Face building blocks. A lower half-disc is a bowl (flat edge on top at cy, round side down to cy + size's
// height); an upper one a dome (flat edge at the bottom).
QPainterPath lowerHalfDisc(QPointF center, QSizeF radii);
QPainterPath upperHalfDisc(QPointF center, QSizeF radii);

// The face for a mood (or none), in drawing order: eyes left then right, brows, mouth, then the extras.
std::vector<CreatureShape> faceShapes(std::optional<MoodKind> mood, qreal bodyTop, const QColor& bodyColor,
                                      bool blinking);

// The whole figure in drawing order: appendage, body, feet, highlight, cheek glows, face.
std::vector<CreatureShape> figureShapes(CreatureSpecies species, std::optional<MoodKind> mood, bool blinking);

// From the body frame to a canvas `width` points wide, breathing as the pose says.
QTransform bodyFrameTransform(qreal width, const CreaturePose& pose);

// The height of a creature view `width` points wide.
qreal viewHeight(qreal width);

// Fills the figure's shapes under the painter's current transform (the body frame).
void fillShapes(QPainter& painter, const std::vector<CreatureShape>& shapes);

} // namespace CreatureDrawing
