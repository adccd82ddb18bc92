/*
 * Supplies the colours, brushes, pens, paths and soft effects that scenes are drawn with, on top
 * of Qt and the kit's blur and shadow code. Shadowed and blurred drawing share one pattern: the
 * bounds are widened by the effect's reach, the drawing goes into a layer, and the result is put
 * on the painter. The glass is stacked from such blurred pieces, while the glow renders its shadow
 * image directly. Apart from the table of measured sizes, which a mutex guards, nothing is kept
 * between calls.
 */
#include "scenes/ZuvballSceneDrawing.h"

#include "kit/Blur.h"
#include "kit/Emoji.h"
#include "kit/Layer.h"
#include "kit/Shadow.h"
#include "kit/ZuvType.h"
#include "scenes/ZuvballSceneSprites.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// In multiples of the pen's width. Qt's own default of 2 would cut sharp corners shorter.
constexpr double miterLimit = 10;

// Adds the shadow of the image's own silhouette under it (the caller leaves room for it).
void addZuvballShadow(QImage& image, const ZuvballShadow& shadow)
{
    // The shadow is worked out in image pixels, so radius and offset are both scaled by the pixel
    // ratio. The offset lands on whole pixels: 1.2 at ratio 2 is 2.4, rounded to 2.
    const double scale = image.devicePixelRatio();
    addShadowUnder(image, shadow.radius * blur_model::sigmaPerRadius * scale, shadow.color,
                   QPoint(qRound(shadow.offset.x() * scale), qRound(shadow.offset.y() * scale)));
}

} // namespace

QColor zuvballColor(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

// Multiplies the alpha the colour already has instead of replacing it: 0.5 faded by 0.5 gives
// 0.25. The clamp keeps a factor outside 0 to 1 from producing an invalid alpha.
QColor zuvballOpacity(const QColor& color, double opacity)
{
    QColor faded = color;
    faded.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return faded;
}

QColor zuvballGrey(double white)
{
    return zuvballColor(white, white, white);
}

// One margin that serves all four sides, so the larger offset component counts in every direction:
// an offset of (3, -5) adds 5 to the blur's spread.
double zuvballShadowReach(const ZuvballShadow& shadow)
{
    return shadow.radius * blur_model::sigmaPerRadius * blur_model::spreadPerSigma +
           std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
}

void zuvballPaintShadowed(QPainter& painter, const QRectF& bounds,
                          std::initializer_list<ZuvballShadow> shadows, const ZuvballDraw& draw)
{
    // The reaches are added up, not compared, because each shadow is cast by the picture together
    // with the shadows already under it. Reaches of 6 and 10 need 16 units of room; with less, the
    // outer shadow would be cut off at the layer's edge.
    double reach = 0;
    for (const ZuvballShadow& shadow : shadows)
        reach += zuvballShadowReach(shadow);
    PaintLayer layer(painter, bounds.adjusted(-reach, -reach, reach, reach));
    draw(layer.painter());
    const QRectF covered = layer.bounds();
    QImage image = layer.take();
    for (const ZuvballShadow& shadow : shadows)
        addZuvballShadow(image, shadow);
    painter.drawImage(covered, image);
}

// Paints only the glow, never the shape itself. The offset is applied to the path before
// rendering, which is why the style's own offset stays empty.
void zuvballPaintGlow(QPainter& painter, const QPainterPath& shape, const ZuvballShadow& glow)
{
    if (glow.color.alpha() == 0 || shape.isEmpty())
        return;
    // The shape's shadow, as the kit makes every one (the blur rule works a wide glow out on fewer pixels).
    const double deviceScale = paintScale(painter);
    QPointF origin;
    QImage image = renderShadowImage(shape.translated(glow.offset),
                                     ShadowStyle{AdaptiveColor::fixed(glow.color), glow.radius, {}},
                                     ColorScheme::light, deviceScale, &origin);
    // Image pixels back to painter units: 200 pixels at a device scale of 2 cover 100 units.
    const QRectF target(origin, QSizeF(image.size()) / deviceScale);
    // Copied pixel for pixel onto the device where the painter allows.
    image.setDevicePixelRatio(1);
    // Both steps can decline, the first by giving no pixel and the second by returning false.
    // Either way the smooth, scaled drawing below takes over.
    if (const std::optional<QPoint> place = zuvballDevicePixel(painter, origin, deviceScale))
        if (zuvballCopyToDevice(painter, image, *place))
            return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// Here the drawing itself is softened, with no sharp copy on top. The layer is larger than the
// bounds by the blur's reach, so the soft edge is not cut off.
void zuvballPaintBlurred(QPainter& painter, const QRectF& bounds, double radius, const ZuvballDraw& draw)
{
    const double reach = radius * blur_model::sigmaPerRadius * blur_model::spreadPerSigma;
    PaintLayer layer(painter, bounds.adjusted(-reach, -reach, reach, reach));
    draw(layer.painter());
    layer.blur(radius);
    layer.composite();
}

namespace {

// Remembered measures, dropped all at once when they grow past this many (texts come and go with the
// celebrated stickers; the counter's and the badge's are few).
constexpr qsizetype rememberedMeasures = 256;

// Shared by every thread that draws a scene (a worker prepares one ahead of its first frame); the measuring
// itself is done outside the lock.
QSizeF remembered(const QString& key, const std::function<QSizeF()>& measure)
{
    static std::mutex mutex;
    static QHash<QString, QSizeF> measures;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = measures.constFind(key); found != measures.constEnd())
            return *found;
    }
    // Two threads that miss the same key may both measure it; the later insert merely replaces an
    // equal size.
    const QSizeF size = measure();
    const std::lock_guard lock(mutex);
    // The 257th size finds 256 entries, empties the table and becomes its first new one.
    if (measures.size() >= rememberedMeasures)
        measures.clear();
    measures.insert(key, size);
    return size;
}

} // namespace

QSizeF zuvballTextSize(const QFont& font, const QString& text)
{
    // The key names the asked size: a font's key has only the whole-pixel one.
    return remembered(font.key() + QChar(0) + QString::number(fontSize(font)) + QChar(0) + text, [&] {
        const TextMetrics metrics(font);
        return QSizeF(metrics.horizontalAdvance(text), metrics.height());
    });
}

QSizeF zuvballEmojiSize(const QString& emoji, double fontSize)
{
    // Text and emoji sizes share one table, so the separator here differs from the one in the text
    // keys.
    return remembered(QString::number(fontSize) + QChar(1) + emoji,
                      [&] { return emojiSize(emoji, fontSize); });
}

QPainterPath zuvballCircle(const QPointF& center, double diameter)
{
    return zuvballEllipse(center, QSizeF(diameter, diameter));
}

QPainterPath zuvballEllipse(const QPointF& center, const QSizeF& size)
{
    QPainterPath path;
    path.addEllipse(zuvballFrame(center, size));
    return path;
}

QRectF zuvballFrame(const QPointF& center, const QSizeF& size)
{
    return QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height());
}

QBrush zuvballLinear(const QList<QColor>& colors, UnitPoint start, UnitPoint end, const QRectF& frame)
{
    return zuvballLinearStops(evenStops(colors), start, end, frame);
}

QBrush zuvballLinearStops(const QGradientStops& stops, UnitPoint start, UnitPoint end, const QRectF& frame)
{
    return QBrush(linearGradient(stops, start, end, frame));
}

QBrush zuvballRadial(const QList<QColor>& colors, UnitPoint center, double startRadius, double endRadius,
                     const QRectF& frame)
{
    return zuvballRadialStops(evenStops(colors), center, startRadius, endRadius, frame);
}

QBrush zuvballRadialStops(const QGradientStops& stops, UnitPoint center, double startRadius, double endRadius,
                          const QRectF& frame)
{
    return QBrush(radialGradient(stops, center, startRadius, endRadius, frame));
}

QPen zuvballStroke(const QBrush& brush, double width, Qt::PenCapStyle cap)
{
    QPen pen(brush, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(miterLimit);
    return pen;
}

// Reads the stops in pairs, each pair being one sector's start and end in a single colour. Red at
// 0 and 0.25 followed by blue at 0.25 and 1 gives two sectors. An odd count, or a pair of two
// colours, gives an empty list, as the gradient then is not made of hard sectors.
QList<ZuvballSector> zuvballHardSectors(const QGradientStops& stops)
{
    QList<ZuvballSector> sectors;
    if (stops.size() % 2 != 0)
        return {};
    for (qsizetype i = 0; i + 1 < stops.size(); i += 2) {
        if (stops[i].second != stops[i + 1].second)
            return {};
        sectors.append({stops[i].first, stops[i + 1].first, stops[i].second});
    }
    return sectors;
}

// Degrees start at three o'clock and grow clockwise, so 0 to 90 is the lower right quarter.
// Starting at the centre makes arcTo add the first straight side, and closing the path adds the
// second.
QPainterPath zuvballSectorPath(const QRectF& frame, double fromDegrees, double toDegrees)
{
    QPainterPath path;
    path.moveTo(frame.center());
    // Qt turns counter-clockwise: clockwise on screen is a negative angle.
    path.arcTo(frame, -fromDegrees, -(toDegrees - fromDegrees));
    path.closeSubpath();
    return path;
}

// Expects the painter's origin at the circle's centre.
void zuvballPaintGlint(QPainter& painter, double diameter, double offsetX, double bandWidth, double degrees,
                       double peakOpacity)
{
    // Qt applies the last call first: the band is turned about its own centre, then moved
    // sideways.
    QTransform band;
    band.translate(offsetX, 0);
    band.rotate(degrees);
    const QRectF frame(-bandWidth / 2, -diameter / 2, bandWidth, diameter);
    QPainterPath bandPath;
    bandPath.addRect(frame);
    const QPainterPath visible = band.map(bandPath).intersected(zuvballCircle({0, 0}, diameter));
    if (visible.isEmpty())
        return;
    QBrush brush = zuvballLinear(
        {QColor(Qt::transparent), zuvballOpacity(Qt::white, peakOpacity), QColor(Qt::transparent)},
        unit_point::leading, unit_point::trailing, frame);
    // The gradient is laid out in the unturned band's frame, so it needs the same transform as the
    // path to stay bright along the band's middle.
    brush.setTransform(band);
    painter.fillPath(visible, brush);
}

// Draws around the painter's origin, so the caller moves it to the globe's centre first. Later
// pieces lie over earlier ones.
void zuvballPaintGlass(QPainter& painter, double radius, const ZuvballGlassLook& look)
{
    const double r = radius;
    const double d = 2 * r;
    // The line runs 1 unit inside the edge; at 2.6 wide it covers r - 2.3 to r + 0.3.
    const QRectF rimFrame = zuvballFrame({0, 0}, {d - 2, d - 2});
    QPainterPath rim;
    rim.addEllipse(rimFrame);
    painter.strokePath(
        rim, zuvballStroke(zuvballLinear({zuvballOpacity(Qt::white, 0.9), zuvballOpacity(Qt::white, 0)},
                                         unit_point::topLeading, unit_point::center, rimFrame),
                           2.6));
    // Half of the 3.5 wide stroke, 1.75, falls outside the circle, hence the 2 units added before
    // the blur's own margin.
    const QRectF shadeFrame = zuvballFrame({0, 0}, {d, d});
    zuvballPaintBlurred(painter, shadeFrame.adjusted(-2, -2, 2, 2), 1.5, [&](QPainter& p) {
        QPainterPath shade;
        shade.addEllipse(shadeFrame);
        p.strokePath(shade, zuvballStroke(zuvballLinear({QColor(Qt::transparent),
                                                         zuvballOpacity(Qt::black, look.rimShadeOpacity)},
                                                        unit_point::topLeading, unit_point::bottomTrailing,
                                                        shadeFrame),
                                          3.5));
    });
    // The highlight's place follows the radius but its size does not: at r = 100 its centre is
    // (-42, -50), still 58 by 30. The turn is undone before the dot and the floor are placed.
    painter.save();
    painter.translate(-0.42 * r, -0.5 * r);
    painter.rotate(-34);
    const QRectF window = zuvballFrame({0, 0}, {58, 30});
    zuvballPaintBlurred(painter, window, 1.2, [&](QPainter& p) {
        p.fillPath(
            zuvballEllipse({0, 0}, {58, 30}),
            zuvballLinear({zuvballOpacity(Qt::white, look.sheenOpacity), zuvballOpacity(Qt::white, 0.02)},
                          unit_point::topLeading, unit_point::bottomTrailing, window));
    });
    painter.restore();
    const QPointF dot(-0.16 * r, -0.68 * r);
    zuvballPaintBlurred(painter, zuvballFrame(dot, {7, 7}), 0.5, [&](QPainter& p) {
        p.fillPath(zuvballCircle(dot, 7), zuvballOpacity(Qt::white, 0.9));
    });
    const QPointF floor(0, 0.82 * r);
    zuvballPaintBlurred(painter, zuvballFrame(floor, {0.7 * d, 20}), 6, [&](QPainter& p) {
        p.fillPath(zuvballEllipse(floor, {0.7 * d, 20}), look.floor);
    });
}

// An open arc, without the sides a sector has: arcMoveTo starts the path on the circle itself.
// From -90 to 0 runs clockwise from the top to the right.
QPainterPath zuvballScreenArc(const QPointF& center, double radius, double fromDegrees, double toDegrees)
{
    const QRectF circle(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Qt's angles turn counter-clockwise, the screen's clockwise: each angle changes sign.
    path.arcMoveTo(circle, -fromDegrees);
    path.arcTo(circle, -fromDegrees, -(toDegrees - fromDegrees));
    return path;
}
