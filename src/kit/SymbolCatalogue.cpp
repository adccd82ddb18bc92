/*
 * Turns an icon name and a stroke width into a SymbolShape, a stack of paths that are painted, cut
 * out or inlaid. buildSymbol looks the name up in the table from builders() and calls the drawing
 * function stored there. That function assembles paths from shared primitives, strokes and unites
 * them through Ink, and wraps the results as layers. Layer order matters, because a hole or inlay
 * erases what earlier layers have painted and leaves later ones alone. The state kept between
 * calls is the name table and the sorted name list, both filled on first use and then just read.
 */
#include "kit/SymbolCatalogue.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QTransform>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

// Every icon is drawn on a 24-unit grid with its ink inside about 2...22. `w` is the stroke width of the
// weight; line details scale with it, filled bodies keep their size.

namespace {

using Points = std::initializer_list<QPointF>;

// Qt flattens curves to lines for its path booleans, with a tolerance of about half a unit: coarse on a
// 24-unit grid. The icons' paths run their booleans and strokes magnified by this much, so the facets stay
// invisible.
constexpr qreal booleanMagnification = 10;

// A path whose booleans and simplification run at the magnified scale.
class Ink : public QPainterPath
{
public:
    Ink() = default;
    // Left implicit on purpose of use: QTransform::map and Qt's own path operations return a plain
    // QPainterPath, and this lets the results flow straight back into Ink.
    Ink(const QPainterPath& path) : QPainterPath(path) {}

    // Hides QPainterPath::united, which is not virtual, so the static type picks the version. The
    // lambda takes its operands as QPainterPath and therefore reaches Qt's operation; with Ink
    // parameters it would call this method again without end. The methods below work the same way.
    Ink united(const QPainterPath& other) const
    {
        return magnified([](const QPainterPath& a, const QPainterPath& b) { return a.united(b); }, other);
    }
    Ink subtracted(const QPainterPath& other) const
    {
        return magnified([](const QPainterPath& a, const QPainterPath& b) { return a.subtracted(b); }, other);
    }
    Ink intersected(const QPainterPath& other) const
    {
        return magnified([](const QPainterPath& a, const QPainterPath& b) { return a.intersected(b); },
                         other);
    }
    Ink simplified() const
    {
        // Simplifying needs one operand, so an empty path fills the second place and the lambda
        // ignores it.
        return magnified([](const QPainterPath& a, const QPainterPath&) { return a.simplified(); }, {});
    }

    static QTransform up() { return QTransform::fromScale(booleanMagnification, booleanMagnification); }
    static QTransform down()
    {
        return QTransform::fromScale(1 / booleanMagnification, 1 / booleanMagnification);
    }

private:
    template <typename Operation> Ink magnified(Operation operation, const QPainterPath& other) const
    {
        // Both operands must be magnified alike, or they would no longer line up. The result is
        // scaled back, so callers stay in grid units throughout.
        return down().map(operation(up().map(static_cast<const QPainterPath&>(*this)), up().map(other)));
    }
};
constexpr QPointF centre{12, 12};

// The area a round-capped, round-joined stroke along the path covers, in magnified units, as the stroker
// makes it: its parts may overlap.
QPainterPath magnifiedStroke(const Ink& path, qreal width)
{
    QPainterPathStroker stroker;
    // The path is mapped up before stroking, so the width has to grow by the same factor: 1.8 grid
    // units become 18.
    stroker.setWidth(width * booleanMagnification);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(Ink::up().map(path));
}

Ink strokeOf(const Ink& path, qreal width)
{
    // Overlaps are resolved while the path is still magnified. Scaling down first would let Qt
    // flatten the round caps and joins at the coarse grid scale.
    return Ink::down().map(magnifiedStroke(path, width).simplified());
}

Ink polyline(Points points)
{
    Ink path;
    bool first = true;
    for (const QPointF& point : points) {
        // The first point has to be a moveTo, since a lineTo on an empty path would draw a line
        // from (0, 0). An empty list yields an empty path.
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

Ink polygon(Points points)
{
    Ink path = polyline(points);
    path.closeSubpath();
    return path;
}

// A closed outline of cubic segments from a start point; each segment is (control 1, control 2, end).
Ink closedCubics(QPointF start, std::initializer_list<std::array<QPointF, 3>> segments)
{
    Ink path;
    path.moveTo(start);
    for (const auto& [c1, c2, end] : segments)
        path.cubicTo(c1, c2, end);
    path.closeSubpath();
    return path;
}

Ink circle(QPointF c, qreal r)
{
    Ink path;
    path.addEllipse(c, r, r);
    return path;
}

Ink ellipse(QPointF c, qreal rx, qreal ry)
{
    Ink path;
    path.addEllipse(c, rx, ry);
    return path;
}

Ink roundRect(const QRectF& rect, qreal radius)
{
    Ink path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The shape grown by `width` / 2 all round, with round joins: the shape united with its stroke. The union
// alone resolves the stroke's overlaps; simplifying the stroke first, or the union after, gives the same
// shape at three times the cost.
Ink grownBy(const Ink& body, qreal width)
{
    return body.united(Ink::down().map(magnifiedStroke(body, width)));
}

// A polygon with its corners rounded: the outline grown by `softness` / 2 with round joins.
Ink softPolygon(Points points, qreal softness)
{
    return grownBy(polygon(points), softness);
}

Ink strokedLine(QPointF a, QPointF b, qreal width)
{
    return strokeOf(polyline({a, b}), width);
}

Ink rotatedAbout(const Ink& path, QPointF pivot, qreal degrees)
{
    QTransform t;
    // QTransform applies the call made last to the points first. Read from the bottom, this moves
    // the pivot to the origin, rotates, and moves it back. With y pointing down, positive degrees
    // turn clockwise on screen. scaledAbout relies on the same order.
    t.translate(pivot.x(), pivot.y());
    t.rotate(degrees);
    t.translate(-pivot.x(), -pivot.y());
    return t.map(path);
}

Ink scaledAbout(const Ink& path, QPointF pivot, qreal factor)
{
    QTransform t;
    t.translate(pivot.x(), pivot.y());
    t.scale(factor, factor);
    t.translate(-pivot.x(), -pivot.y());
    return t.map(path);
}

// Shrinks a path about its centre so that a stroke of width w along it stays inside the original bounds.
Ink insetForStroke(const Ink& path, qreal w)
{
    const QRectF b = path.boundingRect();
    // The factor comes from the longer side, which ends up at its original length. The heart is
    // 19.2 wide, so with w = 1.8 the factor is 17.4 / 19.2 = 0.90625, and the 17.4 wide path gains
    // 0.9 of stroke on either side. The path must have a non-zero extent, as that is the divisor.
    const qreal factor = (std::max(b.width(), b.height()) - w) / std::max(b.width(), b.height());
    return scaledAbout(path, b.center(), factor);
}

// A four-pointed sparkle: points at distance r, sides drawn in towards the centre.
Ink sparkleStar(QPointF c, qreal r)
{
    constexpr qreal waist = 0.16; // how close to the centre the sides pass, per radius
    // k places the curves' control points, not the curves themselves. For r = 10, k is 1.6, and
    // the middle of a side lies 10 / 4 + 1.6 / 2 = 3.3 from the centre along each axis. The
    // softening below then pushes the tips out by 0.04 * r, to 10.4.
    const qreal k = r * waist;
    Ink path;
    path.moveTo(c + QPointF(0, -r));
    path.quadTo(c + QPointF(k, -k), c + QPointF(r, 0));
    path.quadTo(c + QPointF(k, k), c + QPointF(0, r));
    path.quadTo(c + QPointF(-k, k), c + QPointF(-r, 0));
    path.quadTo(c + QPointF(-k, -k), c + QPointF(0, -r));
    path.closeSubpath();
    // Soften the four tips a little.
    return grownBy(path, r * 0.08);
}

Ink heartPath()
{
    // Runs from the bottom tip up the left side, through the notch at (12, 6.3), and down the
    // right. The halves mirror each other about x = 12, so a change to a point at x needs the same
    // change at 24 - x.
    return closedCubics({12, 20.6}, {{{{9.2, 18.7}, {2.4, 14.3}, {2.4, 8.7}}},
                                     {{{2.4, 5.6}, {4.7, 3.4}, {7.5, 3.4}}},
                                     {{{9.5, 3.4}, {11.1, 4.6}, {12, 6.3}}},
                                     {{{12.9, 4.6}, {14.5, 3.4}, {16.5, 3.4}}},
                                     {{{19.3, 3.4}, {21.6, 5.6}, {21.6, 8.7}}},
                                     {{{21.6, 14.3}, {14.8, 18.7}, {12, 20.6}}}});
}

Ink gearBody()
{
    constexpr int teeth = 8;
    constexpr qreal bodyRadius = 7.7;
    constexpr qreal toothInner = 6;
    constexpr qreal toothOuter = 10.4;
    constexpr qreal toothWidth = 4.0;
    constexpr qreal toothRounding = 1.3;
    Ink gear = circle(centre, bodyRadius);
    for (int i = 0; i < teeth; ++i) {
        // Draws the tooth at twelve o'clock, from y = 1.6 to 6, and the loop turns it in steps of
        // 45 degrees. The disc's top is at y = 4.3, so the tooth's rounded inner corners disappear
        // inside the disc and only the outer ones show.
        const Ink tooth = roundRect(
            QRectF(centre.x() - toothWidth / 2, centre.y() - toothOuter, toothWidth, toothOuter - toothInner),
            toothRounding);
        gear = gear.united(rotatedAbout(tooth, centre, i * 360.0 / teeth));
    }
    return gear.simplified();
}

// A person: a head and rounded shoulders, standing on the bottom line `base`.
Ink personShape(QPointF head, qreal headRadius, qreal shoulderWidth, qreal shoulderTop, qreal base)
{
    const Ink headCircle = circle(head, headRadius);
    const qreal height = base - shoulderTop;
    // The rectangle is twice as tall as the visible shoulders, and `floor` cuts it off at `base`.
    // The lower rounded corners fall below the cut, leaving a flat bottom edge. `floor` reaches
    // one unit past the body at the sides and top, so it trims nothing there.
    const QRectF body(head.x() - shoulderWidth / 2, shoulderTop, shoulderWidth, height * 2);
    Ink shoulders;
    shoulders.addRoundedRect(body, shoulderWidth * 0.42, height * 0.95);
    Ink floor;
    floor.addRect(QRectF(body.left() - 1, shoulderTop - 1, body.width() + 2, base - shoulderTop + 1));
    return headCircle.united(shoulders.intersected(floor)).simplified();
}

// The lower part of a tray: a slab whose top edge dips in the middle.
Ink trayBase(qreal top)
{
    const Ink slab = roundRect(QRectF(2.5, top, 19, 20.6 - top), 2.4);
    // Starts 2 units above the slab, which keeps the dip's upper rounded corners clear of it, and
    // cuts 2.6 units deep. With `top` = 12.4 the dip's bottom is at y = 15.
    const Ink dip = roundRect(QRectF(8.2, top - 2, 7.6, 4.6), 1.6);
    return slab.subtracted(dip).simplified();
}

Ink plusSign(QPointF c, qreal arm, qreal w)
{
    // `arm` is measured from the centre to the end of the line, and the round cap adds w / 2. An
    // arm of 8 with w = 1.8 reaches 8.9.
    return strokedLine(c - QPointF(arm, 0), c + QPointF(arm, 0), w)
        .united(strokedLine(c - QPointF(0, arm), c + QPointF(0, arm), w))
        .simplified();
}

Ink clockHands(QPointF c, qreal scale, qreal w)
{
    // One polyline through c draws both hands, so they meet in a round join. `scale` shortens the
    // hands but leaves their thickness to w.
    return strokeOf(polyline({c + QPointF(0, -5.6 * scale), c, c + QPointF(3.7 * scale, 2.2 * scale)}), w);
}

Ink exclamation(QPointF c, qreal height, qreal w)
{
    const qreal barTop = c.y() - height / 2;
    const qreal barBottom = c.y() + height * 0.14;
    const Ink bar = strokedLine(QPointF(c.x(), barTop), QPointF(c.x(), barBottom), w);
    // The dot is a little wider than the bar, 1.24 * w against w. Its lower edge lands 0.07 * w
    // below c.y + height / 2, while the bar's round cap rises w / 2 above c.y - height / 2.
    const Ink dot = circle(QPointF(c.x(), c.y() + height / 2 - w * 0.55), w * 0.62);
    return bar.united(dot).simplified();
}

SymbolLayer fill(Ink area, SymbolRole role = SymbolRole::primary)
{
    // A fill paints over the layers before it. Its role picks the primary or secondary colour, and
    // secondary falls back to primary when the caller gives no second colour.
    return {std::move(area), role, SymbolLayerKind::fill};
}

SymbolLayer hole(Ink area)
{
    // Symbols::render erases this area to transparency without reading the role, so the primary
    // here is just a placeholder. Holes are also left out of SymbolShape::bounds().
    return {std::move(area), SymbolRole::primary, SymbolLayerKind::hole};
}

SymbolLayer inlay(Ink area, SymbolRole role = SymbolRole::primary)
{
    // Erases its area as a hole does, and is then painted in its role's colour if a secondary
    // colour is set. Without one it stays a cut-out.
    return {std::move(area), role, SymbolLayerKind::inlay};
}

// -- The icons
// ---------------------------------------------------------------------------------------------------

SymbolShape heart(qreal w)
{
    // The outline is shrunk before stroking so that its width matches that of heart.fill.
    return {{fill(strokeOf(insetForStroke(heartPath(), w), w))}};
}

SymbolShape heartFill(qreal)
{
    return {{fill(heartPath())}};
}

SymbolShape sparkle(qreal)
{
    return {{fill(sparkleStar(centre, 10))}};
}

SymbolShape sparkles(qreal)
{
    return {{fill(sparkleStar({10.2, 13.6}, 8.4)), fill(sparkleStar({18.8, 5.4}, 3.6)),
             fill(sparkleStar({19.3, 17.6}, 2.4))}};
}

SymbolShape gearshapeFill(qreal)
{
    return {{fill(gearBody()), hole(circle(centre, 3.3))}};
}

SymbolShape houseFill(qreal)
{
    const Ink body = softPolygon({{5.6, 20.4}, {5.6, 10.6}, {12, 5.1}, {18.4, 10.6}, {18.4, 20.4}}, 1.6);
    const Ink eaves = strokeOf(polyline({{2.8, 11.6}, {12, 3.4}, {21.2, 11.6}}), 2.2);
    // The door runs down to y = 22.6 while the softened body ends at 20.4 + 0.8 = 21.2. Its lower
    // rounded corners begin at 21.4, below the body, so the doorway is open at the bottom with
    // straight sides.
    const Ink door = roundRect(QRectF(9.9, 14.6, 4.2, 8), 1.2);
    return {{fill(body.united(eaves).simplified()), hole(door)}};
}

SymbolShape paperplaneFill(qreal)
{
    const Ink plane = softPolygon({{21, 3}, {3.2, 10.3}, {10.4, 13.6}, {13.7, 20.8}}, 1.6);
    const Ink crease = strokedLine({10.6, 13.4}, {17.2, 6.8}, 1.2);
    return {{fill(plane), hole(crease)}};
}

SymbolShape trayFill(qreal w)
{
    // The walls end at y = 13, inside the slab that starts at 12.4, so their round caps merge into
    // it.
    const Ink walls = strokeOf(polyline({{3.6, 13}, {5.9, 5.4}, {18.1, 5.4}, {20.4, 13}}), w);
    return {{fill(walls.united(trayBase(12.4)).simplified())}};
}

SymbolShape circleHexagongridFill(qreal)
{
    SymbolShape shape{{fill(circle(centre, 10))}};
    constexpr qreal cellRadius = 1.75;
    constexpr qreal ringDistance = 4.6;
    shape.layers.push_back(hole(circle(centre, cellRadius)));
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees puts one cell straight below the centre, at (12, 16.6) for i = 1,
        // and one straight above. Neighbours on the ring are as far apart as the ring is from the
        // centre, 4.6, which leaves 4.6 - 2 * 1.75 = 1.1 between cells.
        const qreal angle = (30 + 60 * i) * std::numbers::pi / 180;
        shape.layers.push_back(
            hole(circle(centre + QPointF(std::cos(angle), std::sin(angle)) * ringDistance, cellRadius)));
    }
    return shape;
}

SymbolShape chevronLeft(qreal w)
{
    return {{fill(strokeOf(polyline({{15.2, 4.6}, {8, 12}, {15.2, 19.4}}), w))}};
}

SymbolShape chevronRight(qreal w)
{
    // Mirrors chevronLeft about x = 12, so the two need to change together: each x here is 24
    // minus the one there.
    return {{fill(strokeOf(polyline({{8.8, 4.6}, {16, 12}, {8.8, 19.4}}), w))}};
}

SymbolShape checkmark(qreal w)
{
    return {{fill(strokeOf(polyline({{4.4, 12.9}, {9.5, 18.1}, {19.6, 5.9}}), w))}};
}

SymbolShape checkmarkCircleFill(qreal w)
{
    // In a single colour the tick is cut through the disc. With a secondary colour the disc takes
    // that colour and the tick is filled in the primary.
    return {{fill(circle(centre, 10), SymbolRole::secondary),
             inlay(strokeOf(polyline({{7.4, 12.3}, {10.7, 15.6}, {16.7, 8.6}}), w))}};
}

SymbolShape eyeFill(qreal)
{
    const Ink almond = closedCubics({1.6, 12}, {{{{4.2, 7}, {8, 4.8}, {12, 4.8}}},
                                                {{{16, 4.8}, {19.8, 7}, {22.4, 12}}},
                                                {{{19.8, 17}, {16, 19.2}, {12, 19.2}}},
                                                {{{8, 19.2}, {4.2, 17}, {1.6, 12}}}});
    // Cutting out a ring instead of a disc leaves the almond's middle, of radius 3.6, standing as
    // the pupil.
    const Ink ring = circle(centre, 5.2).subtracted(circle(centre, 3.6));
    return {{fill(almond), hole(ring)}};
}

SymbolShape arrowRight(qreal w)
{
    const Ink shaft = strokedLine({3.6, 12}, {19.6, 12}, w);
    const Ink head = strokeOf(polyline({{13.4, 5.6}, {19.8, 12}, {13.4, 18.4}}), w);
    return {{fill(shaft.united(head).simplified())}};
}

SymbolShape arrowClockwise(qreal w)
{
    constexpr qreal radius = 7.6;
    const QRectF ring(centre.x() - radius, 13.2 - radius, 2 * radius, 2 * radius);
    Ink arc;
    // Qt measures arc angles counter-clockwise from three o'clock. The arc starts at the top, runs
    // 290 degrees down the left side and ends 20 degrees above three o'clock, leaving the gap at
    // the upper right. Without arcMoveTo, arcTo would first draw a line from (0, 0).
    arc.arcMoveTo(ring, 90);
    arc.arcTo(ring, 90, 290);
    // The tip's y of 5.6 equals the ring's top, 13.2 - 7.6, so the head sits on the start of the
    // arc and points clockwise.
    const Ink head = strokeOf(polyline({{9.8, 2.6}, {13.2, 5.6}, {9.8, 8.6}}), w);
    return {{fill(strokeOf(arc, w).united(head).simplified())}};
}

Ink photoFrame(const QRectF& frame, qreal w)
{
    // The rectangle moves in by half the stroke, so the stroke's outer edge falls exactly on
    // `frame`.
    return strokeOf(roundRect(frame.adjusted(w / 2, w / 2, -w / 2, -w / 2), 3), w);
}

Ink photoScene(const QRectF& frame)
{
    const qreal unitX = frame.width() / 19;
    const qreal unitY = frame.height() / 15;
    // Scene coordinates are written for a 19 by 15 frame and stretched to the one given. The sun's
    // radius uses unitX alone, so it stays a circle when the two units differ.
    auto at = [&](qreal x, qreal y) { return QPointF(frame.left() + x * unitX, frame.top() + y * unitY); };
    const Ink sun = circle(at(5.6, 4.8), 1.8 * unitX);
    const Ink hills =
        softPolygon({at(2.6, 12.6), at(7.2, 7.8), at(10.2, 10.6), at(13.2, 6.8), at(16.4, 12.6)}, 1.2);
    return sun.united(hills).simplified();
}

SymbolShape photo(qreal w)
{
    const QRectF frame(2.5, 4.5, 19, 15);
    return {{fill(photoFrame(frame, w).united(photoScene(frame)).simplified())}};
}

SymbolShape photoOnRectangleAngled(qreal w)
{
    const QRectF front(2.4, 7.2, 16.4, 13.6);
    const Ink back = rotatedAbout(strokeOf(roundRect(QRectF(6.4, 3.4, 14.2, 12.2), 2.6), w), {13.5, 9.5}, 8);
    // The front frame's area grown by 1.4 is removed from the back one, which leaves a clear strip
    // between them and hides the back outline behind the front picture.
    const Ink frontArea = roundRect(front.adjusted(-1.4, -1.4, 1.4, 1.4), 4);
    return {{fill(back.subtracted(frontArea).simplified()),
             fill(photoFrame(front, w).united(photoScene(front)).simplified())}};
}

Ink personInCircle(QPointF c, qreal radius, qreal w)
{
    const Ink ring = strokeOf(circle(c, radius - w / 2), w);
    // The person is drawn 2 units past the ring's lower edge and trimmed to the middle of the
    // ring's stroke. The shoulders thus run into the ring with no sliver between them.
    const Ink inside = circle(c, radius - w / 2);
    const Ink person = personShape(c + QPointF(0, -radius * 0.26), radius * 0.37, radius * 1.3,
                                   c.y() + radius * 0.3, c.y() + radius + 2);
    return ring.united(person.intersected(inside)).simplified();
}

SymbolShape personCropCircle(qreal w)
{
    return {{fill(personInCircle(centre, 10, w))}};
}

SymbolShape personCropCircleBadgePlus(qreal w)
{
    const QPointF badge(18.4, 18.4);
    // Clears a disc around the badge before the plus is added. With w = 1.8 the plus reaches 3.2 +
    // 0.9 = 4.1, which leaves 1.5 free of the 5.6.
    const Ink person = personInCircle({10.6, 10.6}, 8.8, w).subtracted(circle(badge, 5.6));
    return {{fill(person.simplified()), fill(plusSign(badge, 3.2, w))}};
}

Ink twoPeople(qreal scale, QPointF offset, qreal gap)
{
    QTransform t;
    t.translate(offset.x(), offset.y());
    t.scale(scale, scale);
    const Ink front = personShape({9, 8.2}, 3.7, 13.2, 13.6, 20.6);
    const Ink back = personShape({16.8, 7.4}, 3.1, 10.2, 12.6, 18.6);
    // Half of a stroke lies outside the outline, so a width of gap * 2 keeps the back person `gap`
    // away from the front one. The gap is taken before the transform and shrinks with `scale`.
    const Ink spaced = back.subtracted(front.united(strokeOf(front, gap * 2)));
    return t.map(front.united(spaced).simplified());
}

SymbolShape person2Fill(qreal)
{
    return {{fill(twoPeople(1, {0, 0}, 1.1))}};
}

SymbolShape person2CircleFill(qreal)
{
    constexpr qreal inner = 0.62;
    // Points are scaled first and then shifted, so this offset brings (12.4, 13.2) of the unscaled
    // pair onto the centre of the disc.
    const Ink people = twoPeople(inner, centre - QPointF(12.4, 13.2) * inner, 1.0);
    return {{fill(circle(centre, 10)), hole(people)}};
}

SymbolShape linkBadgePlus(qreal w)
{
    const Ink capsule = roundRect(QRectF(-5.6, -3, 11.2, 6), 3);
    QTransform first;
    // The capsule is centred on the origin, so the rotation, which acts first, turns it in place
    // before the shift. The two centres lie about 7.35 apart along the capsules' shared long axis;
    // at 11.2 long, they overlap by about 3.85.
    first.translate(7.4, 12.6);
    first.rotate(-45);
    QTransform second;
    second.translate(12.6, 7.4);
    second.rotate(-45);
    const Ink links = strokeOf(first.map(capsule), w).united(strokeOf(second.map(capsule), w));
    const QPointF badge(18.6, 18.6);
    return {{fill(links.subtracted(circle(badge, 5.2)).simplified()), fill(plusSign(badge, 3, w))}};
}

SymbolShape docOnDoc(qreal w)
{
    const QRectF front(3.6, 6.8, 12.4, 15);
    const QRectF back(8, 2.2, 12.4, 15);
    const Ink frontOutline = strokeOf(roundRect(front, 2.6), w);
    const Ink backOutline = strokeOf(roundRect(back, 2.6), w);
    // The cover reaches 1.2 * w beyond the front page's outline and the front stroke takes up 0.5
    // * w of that, so the gap to the back page is 0.7 * w and scales with the weight.
    const Ink cover = roundRect(front.adjusted(-w * 1.2, -w * 1.2, w * 1.2, w * 1.2), 3.4);
    return {{fill(frontOutline.united(backOutline.subtracted(cover)).simplified())}};
}

SymbolShape lockFill(qreal w)
{
    Ink shackle;
    shackle.moveTo(7.7, 11);
    shackle.lineTo(7.7, 7.6);
    // Starts at the rectangle's left point, (7.7, 7.6), where the line above ended. The negative
    // sweep goes clockwise over the top to (16.3, 7.6). The legs run on to y = 11, below the
    // body's top at 10.4, so their ends are hidden.
    shackle.arcTo(QRectF(7.7, 3.3, 8.6, 8.6), 180, -180);
    shackle.lineTo(16.3, 11);
    const Ink body = roundRect(QRectF(4.8, 10.4, 14.4, 11.2), 2.6);
    return {{fill(strokeOf(shackle, w).united(body).simplified())}};
}

SymbolShape bellFill(qreal)
{
    const Ink dome = closedCubics({3.6, 17.6}, {{{{5.4, 15.6}, {5.9, 13.8}, {5.9, 10.8}}},
                                                {{{5.9, 7}, {8.6, 4.3}, {12, 4.3}}},
                                                {{{15.4, 4.3}, {18.1, 7}, {18.1, 10.8}}},
                                                {{{18.1, 13.8}, {18.6, 15.6}, {20.4, 17.6}}}});
    const Ink softened = dome.united(strokeOf(dome, 1.4));
    Ink clapper = circle({12, 19.2}, 2.4);
    Ink below;
    // Keeps the part of the clapper below y = 18.4, just under the dome's softened rim at 17.6 +
    // 0.7 = 18.3.
    below.addRect(QRectF(8, 18.4, 8, 4));
    const Ink nub = circle({12, 3.6}, 1.3);
    return {{fill(softened.united(clapper.intersected(below)).united(nub).simplified())}};
}

SymbolShape paintpaletteFill(qreal)
{
    // The bite's far side lies about 7.9 + 3.6 = 11.5 from the centre, beyond the disc's radius of
    // 10, so it opens the rim instead of leaving a closed hole.
    const Ink blob = circle(centre, 10).subtracted(circle({17.6, 17.6}, 3.6));
    SymbolShape shape{{fill(blob.simplified())}};
    for (const QPointF& dot : {QPointF(7.2, 11.2), QPointF(9.6, 6.8), QPointF(14.6, 6.4), QPointF(8.6, 16)})
        shape.layers.push_back(hole(circle(dot, 1.7)));
    return shape;
}

SymbolShape rectangleSplit2x1Fill(qreal)
{
    const Ink slab = roundRect(QRectF(2.4, 5, 19.2, 14), 3.2);
    // Taller than the slab by 2 units at each end, so the rounded ends stay outside and the cut
    // goes right through, leaving two halves 8.8 wide.
    const Ink gap = roundRect(QRectF(11.2, 3, 1.6, 18), 0.3);
    return {{fill(slab), hole(gap)}};
}

SymbolShape rectanglePortraitAndArrowRight(qreal w)
{
    const Ink door = strokeOf(roundRect(QRectF(3.6, 3, 11, 18), 2.8), w);
    Ink cut;
    // Opens the door's right side, at x = 14.6, for the arrow. The cut has to come before the
    // arrow is united, or it would remove part of the shaft as well.
    cut.addRect(QRectF(11.5, 8.4, 6, 7.2));
    const Ink shaft = strokedLine({9.4, 12}, {20.6, 12}, w);
    const Ink head = strokeOf(polyline({{17, 8.4}, {20.8, 12}, {17, 15.6}}), w);
    return {{fill(door.subtracted(cut).united(shaft).united(head).simplified())}};
}

SymbolShape trash(qreal w)
{
    const Ink lid = strokedLine({3.6, 6.2}, {20.4, 6.2}, w);
    Ink handle;
    handle.moveTo(8.8, 6);
    handle.lineTo(8.8, 4.6);
    handle.quadTo(8.8, 3, 10.4, 3);
    handle.lineTo(13.6, 3);
    handle.quadTo(15.2, 3, 15.2, 4.6);
    handle.lineTo(15.2, 6);
    Ink body;
    // The bin is left open at the top; its ends at y = 6.4 lie under the lid's stroke at 6.2.
    body.moveTo(5.6, 6.4);
    body.lineTo(6.6, 19.2);
    body.quadTo(6.8, 21, 8.6, 21);
    body.lineTo(15.4, 21);
    body.quadTo(17.2, 21, 17.4, 19.2);
    body.lineTo(18.4, 6.4);
    const Ink ribs =
        strokedLine({9.9, 10}, {10.2, 17.4}, w * 0.8).united(strokedLine({14.1, 10}, {13.8, 17.4}, w * 0.8));
    return {{fill(lid.united(strokeOf(handle, w)).united(strokeOf(body, w)).united(ribs).simplified())}};
}

SymbolShape clockFill(qreal w)
{
    return {{fill(circle(centre, 10)), hole(clockHands(centre, 1, w))}};
}

SymbolShape clockBadgeExclamationmarkFill(qreal w)
{
    const QPointF clock(10.4, 13.6);
    const QPointF badge(18.2, 5.8);
    const Ink face = circle(clock, 8.4).subtracted(circle(badge, 6.2));
    // The mark's hole must follow the badge's fill, as a hole erases just what is already painted.
    // The face was cleared to 6.2 around the badge, so a 1.4 wide ring separates the two.
    return {{fill(face.simplified()), hole(clockHands(clock, 0.84, w)), fill(circle(badge, 4.8)),
             hole(exclamation(badge, 6.2, 1.7))}};
}

SymbolShape exclamationmarkCircleFill(qreal w)
{
    return {{fill(circle(centre, 10)), hole(exclamation(centre, 11.2, w * 1.05))}};
}

SymbolShape trayAndArrowDownFill(qreal w)
{
    // The tray's walls stop at x = 7.8 and 16.2, leaving the middle open for the arrow.
    const Ink left = strokeOf(polyline({{3.6, 13.4}, {5.4, 8}, {7.8, 8}}), w);
    const Ink right = strokeOf(polyline({{20.4, 13.4}, {18.6, 8}, {16.2, 8}}), w);
    const Ink shaft = strokedLine({12, 2.4}, {12, 11.2}, w);
    const Ink head = strokeOf(polyline({{8.6, 8}, {12, 11.4}, {15.4, 8}}), w);
    return {{fill(trayBase(13).united(left).united(right).united(shaft).united(head).simplified())}};
}

SymbolShape squareGrid3x3Fill(qreal)
{
    constexpr qreal cell = 5.2;
    constexpr qreal gap = 1.3;
    // Centres the grid: three cells and two gaps make 18.2, so it runs from 2.9 to 21.1. The cells
    // never touch, so addPath is enough and no union is needed.
    constexpr qreal origin = 12 - (3 * cell + 2 * gap) / 2;
    Ink grid;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            grid.addPath(roundRect(
                QRectF(origin + column * (cell + gap), origin + row * (cell + gap), cell, cell), 1.3));
    return {{fill(grid)}};
}

SymbolShape plus(qreal w)
{
    return {{fill(plusSign(centre, 8, w))}};
}

SymbolShape faceSmiling(qreal w)
{
    const Ink ring = strokeOf(circle(centre, 10 - w / 2), w);
    const Ink eyes = ellipse({9, 9.8}, 1.2, 1.7).united(ellipse({15, 9.8}, 1.2, 1.7));
    Ink smile;
    smile.moveTo(7.9, 14.2);
    smile.cubicTo(9.2, 16.9, 14.8, 16.9, 16.1, 14.2);
    return {{fill(ring.united(eyes).united(strokeOf(smile, w)).simplified())}};
}

SymbolShape gift(qreal w)
{
    const Ink lid = strokeOf(roundRect(QRectF(3, 7.6, 18, 4.2), 1.4), w);
    const Ink box = strokeOf(
        polyline({{4.6, 11.8}, {4.6, 19.4}, {5.6, 20.8}, {18.4, 20.8}, {19.4, 19.4}, {19.4, 11.8}}), w);
    const Ink ribbon = strokedLine({12, 7.6}, {12, 20.8}, w);
    Ink bow;
    bow.moveTo(12, 7.4);
    bow.cubicTo(10.6, 4.4, 7.2, 2.6, 6.8, 5.1);
    // The left loop ends where it began, at (12, 7.4), so the right loop carries on from there
    // without a new moveTo.
    bow.cubicTo(6.5, 7, 9.6, 7.4, 12, 7.4);
    bow.cubicTo(13.4, 4.4, 16.8, 2.6, 17.2, 5.1);
    bow.cubicTo(17.5, 7, 14.4, 7.4, 12, 7.4);
    return {{fill(lid.united(box).united(ribbon).united(strokeOf(bow, w)).simplified())}};
}

SymbolShape xmark(qreal w)
{
    return {
        {fill(strokedLine({5.6, 5.6}, {18.4, 18.4}, w).united(strokedLine({18.4, 5.6}, {5.6, 18.4}, w)))}};
}

using Builder = SymbolShape (*)(qreal);

// Each drawing function is reached through its entry here, so a new icon needs one. The shared
// Builder signature is why drawings with a fixed look still take an unnamed width. The local
// static is initialised once even if several threads ask at the same time.
const QHash<QString, Builder>& builders()
{
    static const QHash<QString, Builder> table{
        {QStringLiteral("arrow.clockwise"), arrowClockwise},
        {QStringLiteral("arrow.right"), arrowRight},
        {QStringLiteral("bell.fill"), bellFill},
        {QStringLiteral("checkmark"), checkmark},
        {QStringLiteral("checkmark.circle.fill"), checkmarkCircleFill},
        {QStringLiteral("chevron.left"), chevronLeft},
        {QStringLiteral("chevron.right"), chevronRight},
        {QStringLiteral("circle.hexagongrid.fill"), circleHexagongridFill},
        {QStringLiteral("clock.badge.exclamationmark.fill"), clockBadgeExclamationmarkFill},
        {QStringLiteral("clock.fill"), clockFill},
        {QStringLiteral("doc.on.doc"), docOnDoc},
        {QStringLiteral("exclamationmark.circle.fill"), exclamationmarkCircleFill},
        {QStringLiteral("eye.fill"), eyeFill},
        {QStringLiteral("face.smiling"), faceSmiling},
        {QStringLiteral("gearshape.fill"), gearshapeFill},
        {QStringLiteral("gift"), gift},
        {QStringLiteral("heart"), heart},
        {QStringLiteral("heart.fill"), heartFill},
        {QStringLiteral("house.fill"), houseFill},
        {QStringLiteral("link.badge.plus"), linkBadgePlus},
        {QStringLiteral("lock.fill"), lockFill},
        {QStringLiteral("paintpalette.fill"), paintpaletteFill},
        {QStringLiteral("paperplane.fill"), paperplaneFill},
        {QStringLiteral("person.2.circle.fill"), person2CircleFill},
        {QStringLiteral("person.2.fill"), person2Fill},
        {QStringLiteral("person.crop.circle"), personCropCircle},
        {QStringLiteral("person.crop.circle.badge.plus"), personCropCircleBadgePlus},
        {QStringLiteral("photo"), photo},
        {QStringLiteral("photo.on.rectangle.angled"), photoOnRectangleAngled},
        {QStringLiteral("plus"), plus},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), rectanglePortraitAndArrowRight},
        {QStringLiteral("rectangle.split.2x1.fill"), rectangleSplit2x1Fill},
        {QStringLiteral("sparkle"), sparkle},
        {QStringLiteral("sparkles"), sparkles},
        {QStringLiteral("square.grid.3x3.fill"), squareGrid3x3Fill},
        {QStringLiteral("trash"), trash},
        {QStringLiteral("tray.and.arrow.down.fill"), trayAndArrowDownFill},
        {QStringLiteral("tray.fill"), trayFill},
        {QStringLiteral("xmark"), xmark},
    };
    return table;
}

} // namespace

// An unknown name gives a shape with no layers, which Symbols.cpp takes to mean that the symbol
// does not exist. Each call redraws the paths; keeping the results is left to the caller.
SymbolShape buildSymbol(const QString& name, qreal stroke)
{
    const auto found = builders().constFind(name);
    if (found == builders().constEnd())
        return {};
    return (*found)(stroke);
}

const QStringList& catalogueNames()
{
    static const QStringList names = [] {
        QStringList all = builders().keys();
        // QHash returns its keys in no particular order, while Symbols::contains does a binary
        // search on this list, so without the sort it would miss names.
        all.sort();
        return all;
    }();
    return names;
}
