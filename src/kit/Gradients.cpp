#include "kit/Gradients.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal fullTurn = 360;
// Two stops this close stand for a hard switch from one colour to the next.
constexpr qreal hardEdge = gradient_edge::separation;

qreal wrapDegrees(qreal degrees)
{
    const qreal wrapped = std::fmod(degrees, fullTurn);
    return wrapped < 0 ? wrapped + fullTurn : wrapped;
}

// The stretch an angular gradient runs over: a span over a full turn keeps its last turn; an empty or
// backwards span counts as a full turn.
struct AngularArc
{
    qreal start;
    qreal span;
};

AngularArc angularArc(qreal startDegrees, qreal endDegrees)
{
    const qreal span = endDegrees - startDegrees;
    if (span > fullTurn)
        return {endDegrees - fullTurn, fullTurn};
    if (span <= 0)
        return {startDegrees, fullTurn};
    return {startDegrees, span};
}

QColor mixPremultiplied(const QColor& a, const QColor& b, qreal t)
{
    const qreal aa = a.alphaF();
    const qreal ba = b.alphaF();
    const qreal alpha = aa + (ba - aa) * t;
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    auto channel = [&](qreal ac, qreal bc) { return (ac * aa + (bc * ba - ac * aa) * t) / alpha; };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                            float(channel(a.blueF(), b.blueF())), float(alpha));
}

} // namespace

QGradientStops evenStops(const QList<QColor>& colors)
{
    QGradientStops stops;
    if (colors.size() == 1)
        return {{0, colors.front()}, {1, colors.front()}};
    for (qsizetype i = 0; i < colors.size(); ++i)
        stops.append({qreal(i) / qreal(colors.size() - 1), colors[i]});
    return stops;
}

QGradientStops withHardEdges(const QGradientStops& stops)
{
    QGradientStops separated = stops;
    // Forwards: each stop lies strictly after the one before it.
    for (qsizetype i = 1; i < separated.size(); ++i)
        if (separated[i].first <= separated[i - 1].first)
            separated[i].first = separated[i - 1].first + hardEdge;
    // Backwards from the end: what was pushed past 1 comes back, each stop strictly before the next.
    if (!separated.isEmpty() && separated.back().first > 1)
        separated.back().first = 1;
    for (qsizetype i = separated.size() - 2; i >= 0; --i)
        if (separated[i].first >= separated[i + 1].first)
            separated[i].first = separated[i + 1].first - hardEdge;
    return separated;
}

QColor colorAt(const QGradientStops& stops, qreal location)
{
    if (stops.isEmpty())
        return QColor(0, 0, 0, 0);
    if (location <= stops.front().first)
        return stops.front().second;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (location <= stops[i].first) {
            const qreal span = stops[i].first - stops[i - 1].first;
            const qreal t = span > 0 ? (location - stops[i - 1].first) / span : 1.0;
            return mixPremultiplied(stops[i - 1].second, stops[i].second, t);
        }
    }
    return stops.back().second;
}

QLinearGradient linearGradient(const QGradientStops& stops, UnitPoint start, UnitPoint end,
                               const QRectF& rect)
{
    QLinearGradient gradient(start.in(rect), end.in(rect));
    gradient.setStops(withHardEdges(stops));
    return gradient;
}

QRadialGradient radialGradient(const QGradientStops& stops, UnitPoint center, qreal startRadius,
                               qreal endRadius, const QRectF& rect)
{
    const QPointF c = center.in(rect);
    QRadialGradient gradient(c, std::max(endRadius, startRadius + hardEdge), c,
                             std::max(startRadius, qreal(0)));
    gradient.setStops(withHardEdges(stops));
    return gradient;
}

ConicalForm conicalFromAngular(const QGradientStops& stops, qreal startDegrees, qreal endDegrees)
{
    const AngularArc arc = angularArc(startDegrees, endDegrees);
    startDegrees = arc.start;
    const qreal fraction = arc.span / fullTurn;

    // Stops along the clockwise turn from the start, as a fraction u of the full turn.
    QGradientStops turn;
    const QColor first = stops.isEmpty() ? QColor(0, 0, 0, 0) : stops.front().second;
    const QColor last = stops.isEmpty() ? QColor(0, 0, 0, 0) : stops.back().second;
    // Padding stops only where no stop lies already: a second stop at a location would make a hard edge.
    if (stops.isEmpty() || stops.front().first > 0)
        turn.append({0, first});
    for (const auto& [location, color] : stops)
        turn.append({std::clamp(location, qreal(0), qreal(1)) * fraction, color});
    if (stops.isEmpty() || stops.back().first < 1)
        turn.append({fraction, last});
    if (fraction < 1) {
        const qreal halfway = (fraction + 1) / 2;
        turn.append({halfway - hardEdge, last});
        turn.append({halfway, first});
        turn.append({1, first});
    }

    // Qt measures counter-clockwise from its own start angle: a clockwise fraction u sits at position 1 − u.
    // Reversed, the two stops of a hard edge keep their order along the rising position: the colour that
    // comes first counter-clockwise is the one clockwise after the edge.
    ConicalForm form;
    form.qtAngle = wrapDegrees(-startDegrees);
    for (auto it = turn.crbegin(); it != turn.crend(); ++it)
        form.stops.append({1 - it->first, it->second});
    form.stops = withHardEdges(form.stops);
    return form;
}

QColor angularColorAt(const QGradientStops& stops, qreal startDegrees, qreal endDegrees, qreal screenDegrees)
{
    const AngularArc arc = angularArc(startDegrees, endDegrees);
    const qreal span = arc.span;
    const qreal along = wrapDegrees(screenDegrees - arc.start);
    if (along <= span)
        return colorAt(stops, along / span);
    const qreal halfwayGap = span + (fullTurn - span) / 2;
    return along < halfwayGap ? colorAt(stops, 1) : colorAt(stops, 0);
}

QColor conicalColorAt(const ConicalForm& form, qreal screenDegrees)
{
    const qreal counterClockwise = -screenDegrees;
    return colorAt(form.stops, wrapDegrees(counterClockwise - form.qtAngle) / fullTurn);
}

QConicalGradient angularGradient(const QGradientStops& stops, UnitPoint center, qreal startDegrees,
                                 qreal endDegrees, const QRectF& rect)
{
    const ConicalForm form = conicalFromAngular(stops, startDegrees, endDegrees);
    QConicalGradient gradient(center.in(rect), form.qtAngle);
    gradient.setStops(form.stops);
    return gradient;
}

QGradientStops standardGradient(const QColor& color)
{
    auto towards = [&](const QColor& target, qreal amount) {
        return QColor::fromRgbF(float(color.redF() + (target.redF() - color.redF()) * amount),
                                float(color.greenF() + (target.greenF() - color.greenF()) * amount),
                                float(color.blueF() + (target.blueF() - color.blueF()) * amount),
                                color.alphaF());
    };
    return {{0, towards(Qt::white, colour_gradient::topLightening)},
            {1, towards(Qt::black, colour_gradient::bottomDarkening)}};
}
