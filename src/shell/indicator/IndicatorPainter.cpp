#include "IndicatorPainter.h"

#include "kit/Symbols.h"
#include "kit/ZuvColor.h"

#include <QPainter>
#include <QPoint>
#include <QVarLengthArray>
#include <QtMath>

#include <cmath>

namespace IndicatorGeometry {

namespace {

// Offsets in points, measured as the drawing is described: x to the right, y upwards from the centre.
constexpr qreal heartSide = 15.5;
constexpr qreal heartShiftLeft = 0.8;
constexpr qreal auraHeartSide = 13.5;
constexpr qreal heartRaise = 0.5;
constexpr qreal sparkleSide = 7;
constexpr QPointF sparkleInset{1.5,
                               8.5}; // from the left edge, below the top edge (to the square's bottom-left)

constexpr qreal buddyDotSide = 6;
constexpr QPointF buddyDotOffset{3.1, 7.2}; // right of and below the centre, to the dot's bottom-left corner
constexpr QPointF crescentShift{2.1, 1.2};  // right and up
constexpr qreal outlineInset = 0.5;
constexpr qreal partnerHeartSide = 8.2;
constexpr QPointF partnerHeartOffset{2.2, 8.2};
constexpr qreal auraInset = 4.2;

constexpr qreal thinStroke = 1.2;
constexpr qreal thinStrokeContrast = 1.55;
constexpr qreal auraStroke = 1.4;
constexpr qreal auraStrokeContrast = 1.8;

} // namespace

QRectF heartRect(QSizeF bounds, MenuBarPresenceStyle style)
{
    const bool aura = style == MenuBarPresenceStyle::heartAura;
    const qreal side = aura ? auraHeartSide : heartSide;
    const qreal shift = aura ? 0 : heartShiftLeft;
    return QRectF(bounds.width() / 2 - side / 2 - shift, bounds.height() / 2 - side / 2 - heartRaise, side,
                  side);
}

QRectF sparkleRect()
{
    // The square's bottom edge lies 8.5 pt below the top edge.
    return QRectF(sparkleInset.x(), sparkleInset.y() - sparkleSide, sparkleSide, sparkleSide);
}

QPainterPath heartPath(const QRectF& rect)
{
    // Points as fractions of the width from the left and of the height from the bottom.
    auto at = [&rect](qreal fx, qreal fy) {
        return QPointF(rect.left() + fx * rect.width(), rect.bottom() - fy * rect.height());
    };
    QPainterPath path(at(0.5, 0.05));
    path.cubicTo(at(0.42, 0.16), at(0.05, 0.39), at(0.05, 0.63));
    path.cubicTo(at(0.05, 0.9), at(0.37, 1.0), at(0.5, 0.74));
    path.cubicTo(at(0.63, 1.0), at(0.95, 0.9), at(0.95, 0.63));
    path.cubicTo(at(0.95, 0.39), at(0.58, 0.16), at(0.5, 0.05));
    path.closeSubpath();
    return path;
}

Strokes strokes(bool increaseContrast)
{
    return increaseContrast ? Strokes{thinStrokeContrast, auraStrokeContrast}
                            : Strokes{thinStroke, auraStroke};
}

namespace {

// A square whose bottom-left corner lies `offset` right of and below the centre (y upwards), in top-left
// coordinates.
QRectF squareBelowCentre(QSizeF bounds, QPointF offset, qreal side)
{
    const QPointF centre(bounds.width() / 2, bounds.height() / 2);
    return QRectF(centre.x() + offset.x(), centre.y() + offset.y() - side, side, side);
}

QRectF buddyDot(QSizeF bounds)
{
    return squareBelowCentre(bounds, buddyDotOffset, buddyDotSide);
}
QPointF crescentOffset()
{
    return {crescentShift.x(), -crescentShift.y()};
}
QRectF partnerHeartRect(QSizeF bounds)
{
    return squareBelowCentre(bounds, partnerHeartOffset, partnerHeartSide);
}
QRectF auraRect(QSizeF bounds)
{
    const qreal diameter = std::min(bounds.width(), bounds.height()) - auraInset;
    return QRectF(bounds.width() / 2 - diameter / 2, bounds.height() / 2 - diameter / 2, diameter, diameter);
}
qreal inset()
{
    return outlineInset;
}

} // namespace
} // namespace IndicatorGeometry

namespace {

using namespace IndicatorGeometry;

const QList<qreal> dotDashes{1.2, 1.1};
const QList<qreal> auraDashes{2.0, 1.8};

QColor coral()
{
    return ZuvPalette::coral.color();
}
QColor mint()
{
    return ZuvPalette::mint.color();
}
QColor amber()
{
    return ZuvPalette::amber.color();
}

// The desktop's label colours: the neutral mark is the secondary label normally and the full label with more
// contrast.
QColor labelColor(ColorScheme scheme)
{
    return SystemColor::primary.resolve(scheme);
}
QColor neutralColor(const SystemAppearance& appearance)
{
    return appearance.increaseContrast ? SystemColor::primary.resolve(appearance.colorScheme)
                                       : SystemColor::secondary.resolve(appearance.colorScheme);
}

QPen strokePen(const QColor& color, qreal width, const QList<qreal>& dashes = {})
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (!dashes.isEmpty()) {
        // Qt's dash lengths are in units of the pen width; the drawing gives them in points.
        QList<qreal> pattern;
        for (qreal length : dashes)
            pattern << length / width;
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

void drawOrbitingBuddy(QPainter& p, QSizeF bounds, MenuBarAvailability availability,
                       const SystemAppearance& look)
{
    const Strokes widths = strokes(look.increaseContrast);
    const QRectF dot = buddyDot(bounds);
    const QRectF outline = dot.adjusted(inset(), inset(), -inset(), -inset());
    switch (availability) {
    case MenuBarAvailability::online:
        p.setPen(Qt::NoPen);
        p.setBrush(mint());
        p.drawEllipse(dot);
        break;
    case MenuBarAvailability::away: {
        QPainterPath crescent;
        crescent.setFillRule(Qt::OddEvenFill);
        crescent.addEllipse(dot);
        crescent.addEllipse(dot.translated(crescentOffset()));
        p.fillPath(crescent, amber());
        break;
    }
    case MenuBarAvailability::offline:
        p.setBrush(Qt::NoBrush);
        p.setPen(strokePen(neutralColor(look), widths.thin));
        p.drawEllipse(outline);
        break;
    case MenuBarAvailability::connecting:
        p.setBrush(Qt::NoBrush);
        p.setPen(strokePen(amber(), widths.thin, dotDashes));
        p.drawEllipse(outline);
        break;
    case MenuBarAvailability::unavailable:
        break;
    }
}

void drawPartnerHeart(QPainter& p, QSizeF bounds, MenuBarAvailability availability,
                      const SystemAppearance& look)
{
    const Strokes widths = strokes(look.increaseContrast);
    const QRectF rect = partnerHeartRect(bounds);
    const QPainterPath heart = heartPath(rect);
    switch (availability) {
    case MenuBarAvailability::online:
        p.fillPath(heart, mint());
        break;
    case MenuBarAvailability::away:
        p.save();
        p.setClipPath(heart);
        p.fillRect(QRectF(rect.left(), rect.top(), rect.width() / 2, rect.height()), amber());
        p.restore();
        p.strokePath(heart, strokePen(amber(), widths.thin));
        break;
    case MenuBarAvailability::offline:
        p.strokePath(heart, strokePen(neutralColor(look), widths.thin));
        break;
    case MenuBarAvailability::connecting:
        p.strokePath(heart, strokePen(amber(), widths.thin, dotDashes));
        break;
    case MenuBarAvailability::unavailable:
        break;
    }
}

void drawHeartAura(QPainter& p, QSizeF bounds, MenuBarAvailability availability, const SystemAppearance& look)
{
    const Strokes widths = strokes(look.increaseContrast);
    const QRectF circle = auraRect(bounds);
    p.setBrush(Qt::NoBrush);
    switch (availability) {
    case MenuBarAvailability::online:
        p.setPen(strokePen(mint(), widths.aura));
        p.drawEllipse(circle);
        break;
    case MenuBarAvailability::away: {
        QPainterPath half;
        half.arcMoveTo(circle, 90);
        half.arcTo(circle, 90, 180);
        p.strokePath(half, strokePen(amber(), widths.aura));
        break;
    }
    case MenuBarAvailability::offline:
        p.setPen(strokePen(neutralColor(look), widths.aura, auraDashes));
        p.drawEllipse(circle);
        break;
    case MenuBarAvailability::connecting:
        p.setPen(strokePen(amber(), widths.aura, auraDashes));
        p.drawEllipse(circle);
        break;
    case MenuBarAvailability::unavailable:
        break;
    }
}

// Draws a symbol scaled about its square's centre.
void drawSymbol(QPainter& p, const QRectF& square, const QString& name, qreal pointSize, FontWeight weight,
                const QColor& color, qreal scale, qreal rotation = 0, qreal opacity = 1)
{
    if (opacity <= 0)
        return;
    p.save();
    p.setOpacity(opacity);
    p.translate(square.center());
    p.rotate(rotation * 180.0 / M_PI);
    p.scale(scale, scale);
    // The symbol's box is a little larger than its ink; fit the box to the square.
    const qreal fit = square.width() / Symbols::boxSize(pointSize);
    p.scale(fit, fit);
    Symbols::paint(p, QPointF(0, 0), name, pointSize, weight, SymbolColors::monochrome(color));
    p.restore();
}

} // namespace

IndicatorFrame drawnLook(const IndicatorFrame& frame)
{
    IndicatorFrame look = frame;
    look.state.unreadCount = std::min<qint64>(frame.state.unreadCount, 1);
    look.state.statusDescription.clear();
    return look;
}

void paintIndicator(QPainter& painter, QSizeF bounds, const IndicatorFrame& frame)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const MenuBarIndicatorState& state = frame.state;
    const bool unread = state.unreadCount >= 1;

    // Heart below, presence above it, sparkle on top.
    const QRectF heart = heartRect(bounds, state.presenceStyle);
    drawSymbol(painter, heart, unread ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
               heartSymbolPointSize, FontWeight::semibold,
               unread ? coral() : labelColor(frame.appearance.colorScheme), frame.pose.heartScale);

    switch (state.presenceStyle) {
    case MenuBarPresenceStyle::orbitingBuddy:
        drawOrbitingBuddy(painter, bounds, state.availability, frame.appearance);
        break;
    case MenuBarPresenceStyle::twoHeartPair:
        drawPartnerHeart(painter, bounds, state.availability, frame.appearance);
        break;
    case MenuBarPresenceStyle::heartAura:
        drawHeartAura(painter, bounds, state.availability, frame.appearance);
        break;
    }

    const IndicatorMotion::SparklePose& sparkle = frame.pose.sparkle;
    drawSymbol(painter, sparkleRect(), QStringLiteral("sparkle"), sparkleRect().width(), FontWeight::bold,
               coral(), sparkle.scale, sparkle.rotation, sparkle.opacity);
}

namespace {

// A square image of `pixels` with the frame drawn on it at `ratio` pixels a point.
QImage paintedFrame(const IndicatorFrame& frame, int pixels, qreal ratio)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIndicator(painter, QSizeF(IndicatorGeometry::indicatorSide, IndicatorGeometry::indicatorSide),
                   frame);
    return image;
}

} // namespace

QImage renderIndicator(const IndicatorFrame& frame, qreal devicePixelRatio)
{
    return paintedFrame(frame, qCeil(IndicatorGeometry::indicatorSide * devicePixelRatio), devicePixelRatio);
}

namespace IndicatorContrast {

namespace {

qreal linear(int channel)
{
    const qreal c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

qreal relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

qreal contrastRatio(const QColor& a, const QColor& b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor edgeColor(const QColor& ink)
{
    return contrastRatio(ink, Qt::black) >= contrastRatio(ink, Qt::white) ? QColor(Qt::black)
                                                                          : QColor(Qt::white);
}

QImage withContrastEdge(const QImage& mark, qreal radius)
{
    const QImage source = mark.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_ARGB32);
    result.setDevicePixelRatio(mark.devicePixelRatio());
    // The neighbours within reach, in the order they are searched.
    const int reach = qCeil(radius);
    const qreal reachSquared = radius * radius + 0.5;
    QVarLengthArray<QPoint, 128> within;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx * dx + dy * dy <= reachSquared)
                within.append(QPoint(dx, dy));
    // The edge's colour depends on the ink alone, and a mark has few inks: each is worked out once.
    QRgb lastInk = 0;
    QColor lastEdge = edgeColor(QColor::fromRgb(lastInk));
    const int width = source.width();
    const int height = source.height();
    QVarLengthArray<const QRgb*, 128> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int y = 0; y < height; ++y) {
        const QRgb* row = rows[y];
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb own = row[x];
            // Opaque ink hides its edge.
            if (qAlpha(own) == 255) {
                out[x] = own;
                continue;
            }
            // The most opaque ink within reach (the first found, among equals) gives the edge its colour and
            // coverage.
            QRgb nearest = 0;
            for (const QPoint offset : within) {
                const int nx = x + offset.x();
                const int ny = y + offset.y();
                if (nx < 0 || nx >= width || ny < 0 || ny >= height)
                    continue;
                const QRgb neighbour = rows[ny][nx];
                if (qAlpha(neighbour) > qAlpha(nearest)) {
                    nearest = neighbour;
                    if (qAlpha(nearest) == 255)
                        break;
                }
            }
            const qreal ownAlpha = qAlpha(own) / 255.0;
            const qreal edgeAlpha = edgeOpacity * qAlpha(nearest) / 255.0;
            if ((nearest | 0xff000000) != (lastInk | 0xff000000)) {
                lastInk = nearest;
                lastEdge = edgeColor(QColor::fromRgb(nearest));
            }
            const QColor& edge = lastEdge;
            // The mark over its edge.
            const qreal alpha = ownAlpha + edgeAlpha * (1 - ownAlpha);
            if (alpha <= 0) {
                out[x] = 0;
                continue;
            }
            const auto blend = [&](int ink, int edgeInk) {
                return qBound(0, qRound((ink * ownAlpha + edgeInk * edgeAlpha * (1 - ownAlpha)) / alpha),
                              255);
            };
            out[x] = qRgba(blend(qRed(own), edge.red()), blend(qGreen(own), edge.green()),
                           blend(qBlue(own), edge.blue()), qRound(alpha * 255));
        }
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace IndicatorContrast

QImage renderTrayIcon(const IndicatorFrame& frame, int pixels)
{
    const qreal ratio = pixels / IndicatorGeometry::indicatorSide;
    const QImage mark = paintedFrame(frame, pixels, ratio);
    QImage image = IndicatorContrast::withContrastEdge(mark, IndicatorContrast::edgeWidth * ratio);
    image.setDevicePixelRatio(1);
    return image;
}
