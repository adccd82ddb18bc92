/*
 * Builds a creature as an ordered list of filled, coloured paths and fills them with a painter.
 * figureShapes is the main route: it picks the body top and colour, lays down appendages, body,
 * feet and glows, then appends what faceShapes builds from the mood. List order is paint order, so
 * a later shape covers an earlier one. Face coordinates are offsets from the body top, while
 * appendage coordinates are absolute in the body frame. Time matters only to the motion functions,
 * whose results CreaturePose::at gathers for the caller to pass on.
 */
#include "kit/creatures/CreatureDrawing.h"

#include "domain/records/PlayRecords.h"
#include "kit/Motion.h"
#include "kit/Shapes.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using creature_design::leftEyeX;
using creature_design::rightEyeX;

constexpr std::array<qreal, 2> eyeXs{leftEyeX, rightEyeX};
// Midway between the eyes, (28.4768 + 59.5232) / 2, and between the body's sides at 7.04 and
// 80.96.
constexpr qreal faceCentreX = 44;

// A shape built around its own origin, turned by `angle` degrees about it, then moved to `at`.
QPainterPath placed(const QPainterPath& shape, qreal angle, QPointF at)
{
    // Points pass through the last call first, so the shape turns about its own origin and then
    // moves. Swapped, the calls would swing it around the frame's origin.
    QTransform transform;
    transform.translate(at.x(), at.y());
    transform.rotate(angle);
    return transform.map(shape);
}

QPainterPath ellipse(const QRectF& rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

// Callers pass half the shorter side as the radius, such as 1.19 for the 2.38 tall sad brow, so
// change both together when resizing a bar.
QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    return continuousRoundedRect(rect, radius);
}

QColor ink(qreal opacity)
{
    QColor color = QColor::fromRgba(creature_design::faceInk);
    color.setAlphaF(float(opacity));
    return color;
}

QColor white(qreal opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QPainterPath halfDisc(QPointF center, QSizeF radii, qreal startAngle)
{
    // Qt's arcs turn counter-clockwise on screen for positive sweeps: the clockwise half from the start
    // angle.
    QPainterPath path;
    const QRectF circle(center.x() - radii.width(), center.y() - radii.height(), 2 * radii.width(),
                        2 * radii.height());
    // Angle 0 is the right end, from where the clockwise sweep runs through the bottom and gives a
    // bowl; 180 starts at the left end and runs over the top. Closing the subpath adds the flat
    // edge.
    path.arcMoveTo(circle, startAngle);
    path.arcTo(circle, startAngle, -180);
    path.closeSubpath();
    return path;
}

// Face geometry, offsets from the body top.
namespace face {
constexpr qreal eyeY = 28.44;
constexpr QSizeF eyeSize{8.5008, 10.20096};
constexpr QSizeF blinkBarSize{9.77592, 2};
constexpr qreal blinkBarRadius = 1;
constexpr qreal eyeOpacity = 0.88;
constexpr qreal smileY = 42.99;
constexpr QSizeF smileRadii{5.8545, 4.5534};
constexpr qreal smileOpacity = 0.78;
} // namespace face

CreatureShape standardEye(qreal x, qreal top, bool blinking)
{
    const QPointF centre(x, top + face::eyeY);
    if (blinking) {
        const QSizeF bar = face::blinkBarSize;
        return {roundedRect(QRectF(centre - QPointF(bar.width() / 2, bar.height() / 2), bar),
                            face::blinkBarRadius),
                ink(face::eyeOpacity)};
    }
    const QSizeF eye = face::eyeSize;
    return {ellipse(QRectF(centre - QPointF(eye.width() / 2, eye.height() / 2), eye)), ink(face::eyeOpacity)};
}

CreatureShape smallSmile(qreal top)
{
    return {CreatureDrawing::lowerHalfDisc({faceCentreX, top + face::smileY}, face::smileRadii),
            ink(face::smileOpacity)};
}

void addStandardEyes(std::vector<CreatureShape>& shapes, qreal top, bool blinking)
{
    for (const qreal x : eyeXs)
        shapes.push_back(standardEye(x, top, blinking));
}

// A pair of brows cut from one bar; only the left angle is stored, because the right brow takes
// its negative.
struct Brow
{
    QSizeF size;
    qreal radius;
    qreal opacity;
    qreal leftAngle;
    QPointF left; // y from the body top
    QPointF right;
};

constexpr Brow sadBrows{{14.45, 2.38}, 1.19, 0.70, -17, {20.4, 13.65}, {53.15, 13.65}};
constexpr Brow angryBrows{{15.3, 2.72}, 1.36, 0.85, 20, {20.4, 15.18}, {52.3, 15.18}};

void addBrows(std::vector<CreatureShape>& shapes, const Brow& brow, qreal top)
{
    // The bar starts at (0, 0), so left and right place its top-left corner, which is also the
    // pivot. At -17 degrees the far end of the left sad brow rises by 14.45 * sin 17, about 4.2.
    const QPainterPath bar = roundedRect(QRectF(QPointF(), brow.size), brow.radius);
    shapes.push_back({placed(bar, brow.leftAngle, brow.left + QPointF(0, top)), ink(brow.opacity)});
    shapes.push_back({placed(bar, -brow.leftAngle, brow.right + QPointF(0, top)), ink(brow.opacity)});
}

struct Star
{
    QPointF centre; // y from the body top
    qreal outer;
    qreal inner;
};

// These lie outside the body's sides at 7.04 and 80.96, so they stay visible although they take
// the body colour: the first ends at 0.4 + 4.4 = 4.8, the others begin at 85.8 and 83.2.
constexpr std::array<Star, 3> excitedSparkles{
    {{{0.4, 12.5}, 4.4, 1.6}, {{89.1, 19.5}, 3.3, 1.2}, {{85.6, 52.9}, 2.4, 0.9}}};

void addHappy(std::vector<CreatureShape>& shapes, qreal top)
{
    for (const qreal x : eyeXs)
        shapes.push_back({CreatureDrawing::upperHalfDisc({x, top + 29.2}, {6.63, 4.84}), ink(0.88)});
    shapes.push_back({CreatureDrawing::lowerHalfDisc({faceCentreX, top + 45.92}, {8.94, 7.48}), ink(0.78)});
}

void addExcited(std::vector<CreatureShape>& shapes, qreal top, const QColor& bodyColor)
{
    for (const qreal x : eyeXs)
        shapes.push_back({starPath({x, top + 28.74}, 4, 6.63, 2.39), ink(0.90)});
    shapes.push_back({ellipse(QRectF(37.17, top + 38.44, 13.66, 14.96)), ink(0.80)});
    for (const Star& sparkle : excitedSparkles)
        shapes.push_back(
            {starPath(sparkle.centre + QPointF(0, top), 4, sparkle.outer, sparkle.inner), bodyColor});
}

void addNervous(std::vector<CreatureShape>& shapes, qreal top, bool blinking)
{
    for (const qreal x : eyeXs) {
        if (blinking)
            shapes.push_back(standardEye(x, top, true));
        else
            shapes.push_back({ellipse(QRectF(x - 4.25, top + 23.34, 8.5, 13.26)), ink(0.88)});
    }
    shapes.push_back({roundedRect(QRectF(38.795, top + 41.69, 10.41, 2.44), 1.22), ink(0.72)});
    QColor drop = QColor::fromRgba(creature_design::sweatDrop);
    drop.setAlphaF(0.95f);
    shapes.push_back({ellipse(QRectF(74.61, top + 9.61, 7.48, 10.12)), drop});
}

void addChill(std::vector<CreatureShape>& shapes, qreal top)
{
    for (const qreal x : eyeXs)
        shapes.push_back({roundedRect(QRectF(x - 5.525, top + 27.925, 11.05, 2.21), 1.105), ink(0.85)});
    shapes.push_back(smallSmile(top));
    // A negative y lies above the body top. The second dash ends at 86.6 + 6.6 = 93.2, or 97.2 in
    // design space, past the width of 96.
    for (const QPointF dash : {QPointF(77.8, -9.78), QPointF(86.6, 0.82)})
        shapes.push_back({roundedRect(QRectF(dash + QPointF(0, top), QSizeF(6.6, 1.76)), 0.88), ink(0.35)});
}

} // namespace

// Swings between 1.014, a quarter period in at 0.75 s, and 0.986 at 2.25 s; at 0 and 1.5 s it is
// 1.
double creature_motion::breathFactor(double time)
{
    return 1 + breathAmplitude * std::sin(2 * std::numbers::pi * time / breathPeriod);
}

bool creature_motion::isBlinking(CreatureSpecies species, double time)
{
    // Adding the stagger moves a species ahead in the cycle: nib at time t is where bloop will be
    // at t + 0.7. The offsets run from 0 to 3.5, inside the 4.6 period, and their 0.7 steps exceed
    // the 0.13 window, so no two windows overlap.
    const double phase = cyclePhase(blinkStagger * creature_species::index(species) + time, blinkPeriod);
    return phase < blinkDuration;
}

CreaturePose CreaturePose::at(CreatureSpecies species, std::optional<double> time)
{
    if (!time)
        return {};
    return {creature_motion::breathFactor(*time), creature_motion::isBlinking(species, *time)};
}

qreal CreatureDrawing::bodyTop(CreatureSpecies species)
{
    switch (species) {
    case CreatureSpecies::nib:
        return creature_design::nibBodyTop;
    case CreatureSpecies::pip:
        return creature_design::pipBodyTop;
    default:
        return creature_design::defaultBodyTop;
    }
}

QColor CreatureDrawing::bodyColor(std::optional<MoodKind> mood)
{
    return mood ? ZuvColor::mood(*mood) : creature_design::neutralBody.color();
}

QPainterPath CreatureDrawing::bodyPath(qreal top)
{
    // The points below are written for the default top of 17.6, so only the difference is added:
    // pip's 23.76 shifts the outline down by 6.16.
    const qreal dy = top - creature_design::defaultBodyTop;
    const auto p = [dy](qreal x, qreal y) { return QPointF(x, y + dy); };
    QPainterPath path;
    path.moveTo(p(7.04, 51.6032));
    path.cubicTo(p(7.04, 32.8238), p(22.2638, 17.6), p(41.0432, 17.6));
    path.lineTo(p(44, 17.6));
    path.cubicTo(p(64.4125, 17.6), p(80.96, 34.4919), p(80.96, 54.9043));
    path.cubicTo(p(80.96, 72.0508), p(67.06, 86.24), p(49.9136, 86.24));
    path.lineTo(p(39.5648, 86.24));
    path.cubicTo(p(21.6018, 86.24), p(7.04, 71.6782), p(7.04, 53.7152));
    path.closeSubpath();
    return path;
}

std::vector<QPainterPath> CreatureDrawing::appendageShapes(CreatureSpecies species)
{
    switch (species) {
    case CreatureSpecies::bloop:
        return {};
    case CreatureSpecies::nib: {
        // The ear turns about its top-left corner, so -9 degrees lifts its other top corner by
        // 13.2 * sin 9 = 2.0649. The equal y offset brings that corner back to 0, the top of the
        // body frame.
        const QPainterPath ear = roundedRect(QRectF(0, 0, 13.2, 26.4), 6.6);
        return {placed(ear, -9, {17.3888, 2.0649}), placed(ear, 9, {58.784, 2.0649})};
    }
    case CreatureSpecies::sprout:
        return {roundedRect(QRectF(41.8, 3.8609, 4.4, 17.6), 2.2),
                placed(ellipse(QRectF(-9.24, -5.72, 18.48, 11.44)), 20, {52.4864, 6.2363})};
    case CreatureSpecies::pip:
        return {roundedRect(QRectF(42.68, 8.8, 3.08, 16.72), 1.54), ellipse(QRectF(37.84, 0, 12.32, 12.32))};
    case CreatureSpecies::cloudy:
        return {ellipse(QRectF(7.04, 8.8, 24.64, 24.64)), ellipse(QRectF(32.1728, 2.64, 28.16, 28.16)),
                ellipse(QRectF(57.3056, 9.68, 22.88, 22.88))};
    case CreatureSpecies::tuft: {
        const QPainterPath side = roundedRect(QRectF(0, 0, 5.28, 14.96), 2.64);
        return {placed(side, -20, {33.44, 5.28}), roundedRect(QRectF(41.36, 0.88, 5.28, 18.48), 2.64),
                placed(side, 20, {49.28, 5.28})};
    }
    }
    return {};
}

QPainterPath CreatureDrawing::lowerHalfDisc(QPointF center, QSizeF radii)
{
    return halfDisc(center, radii, 0);
}

QPainterPath CreatureDrawing::upperHalfDisc(QPointF center, QSizeF radii)
{
    return halfDisc(center, radii, 180);
}

std::vector<CreatureShape> CreatureDrawing::faceShapes(std::optional<MoodKind> mood, qreal top,
                                                       const QColor& bodyColor, bool blinking)
{
    std::vector<CreatureShape> shapes;
    if (!mood) {
        addStandardEyes(shapes, top, blinking);
        shapes.push_back(smallSmile(top));
        return shapes;
    }
    // happy, excited and chill ignore the blink flag. There is no default, so a mood without a
    // case would give an empty face.
    switch (*mood) {
    case MoodKind::happy:
        addHappy(shapes, top);
        break;
    case MoodKind::content:
        addStandardEyes(shapes, top, blinking);
        shapes.push_back(smallSmile(top));
        break;
    case MoodKind::excited:
        addExcited(shapes, top, bodyColor);
        break;
    case MoodKind::nervous:
        addNervous(shapes, top, blinking);
        break;
    case MoodKind::sad:
        addStandardEyes(shapes, top, blinking);
        addBrows(shapes, sadBrows, top);
        shapes.push_back({upperHalfDisc({faceCentreX, top + 48.19}, {6.5, 4.88}), ink(0.75)});
        break;
    case MoodKind::angry:
        addStandardEyes(shapes, top, blinking);
        addBrows(shapes, angryBrows, top);
        shapes.push_back({roundedRect(QRectF(37.17, top + 42.02, 13.66, 2.6), 1.3), ink(0.80)});
        break;
    case MoodKind::chill:
        addChill(shapes, top);
        break;
    }
    return shapes;
}

std::vector<CreatureShape> CreatureDrawing::figureShapes(CreatureSpecies species,
                                                         std::optional<MoodKind> mood, bool blinking)
{
    const qreal top = bodyTop(species);
    const QColor body = bodyColor(mood);
    std::vector<CreatureShape> shapes;
    // Appendages share the body's colour and merge with it where they overlap: pip's stem ends at
    // 8.8 + 16.72 = 25.52, past its body top of 23.76. A body top below such an end would leave a
    // gap.
    for (QPainterPath& appendage : appendageShapes(species))
        shapes.push_back({std::move(appendage), body});
    shapes.push_back({bodyPath(top), body});
    // The feet reach top + 70.576, about 1.9 below the body's lowest edge at top + 68.64; the rest
    // blends into the body.
    shapes.push_back({ellipse(QRectF(18.128, top + 61.776, 18.48, 8.8)), body});
    shapes.push_back({ellipse(QRectF(51.392, top + 61.776, 18.48, 8.8)), body});
    // White at part opacity lightens whatever mood colour lies beneath, so the glows must follow
    // the body. The face comes after them so they do not pale its ink.
    shapes.push_back(
        {ellipse(QRectF(18.8672, top + 6.864, 25.1328, 15.1008)), white(creature_design::highlightOpacity)});
    shapes.push_back(
        {ellipse(QRectF(13.6928, top + 35.69278, 12.5664, 7.53984)), white(creature_design::cheekOpacity)});
    shapes.push_back(
        {ellipse(QRectF(61.7408, top + 35.69278, 12.5664, 7.53984)), white(creature_design::cheekOpacity)});
    for (CreatureShape& shape : faceShapes(mood, top, body, blinking))
        shapes.push_back(std::move(shape));
    return shapes;
}

QTransform CreatureDrawing::bodyFrameTransform(qreal width, const CreaturePose& pose)
{
    // Qt composes the later calls first onto the points: body frame, then breathing, then the view's scale.
    const qreal scale = width / creature_design::width;
    const QPointF anchor = creature_motion::breathAnchor;
    QTransform transform;
    // At breath 1.014 a point 100 units above the anchor rises by 1.4 units. The anchor stays put:
    // body point (44, 88) becomes (48, 110) and, at width 48, lands on (24, 55) at any breath.
    transform.scale(scale, scale);
    transform.translate(anchor.x(), anchor.y());
    transform.scale(2 - pose.breath, pose.breath);
    transform.translate(-anchor.x(), -anchor.y());
    transform.translate(creature_design::bodyOrigin.x(), creature_design::bodyOrigin.y());
    return transform;
}

qreal CreatureDrawing::viewHeight(qreal width)
{
    return width * creature_design::height / creature_design::width;
}

void CreatureDrawing::fillShapes(QPainter& painter, const std::vector<CreatureShape>& shapes)
{
    painter.setPen(Qt::NoPen);
    for (const CreatureShape& shape : shapes) {
        // The shapes are const, so the rule is set on a copy. Winding fill also paints areas a
        // path covers twice in the same direction, which odd-even filling would leave empty.
        QPainterPath path = shape.path;
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, shape.color);
    }
}
