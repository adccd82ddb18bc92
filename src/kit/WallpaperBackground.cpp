/*
 * Builds the wallpaper as a stack of layers: backdrop, then gradient or photo, then motifs, then
 * veil. paintWallpaperBackground turns the inputs into a cache key, and on a miss
 * renderWallpaperBackground makes an image and has drawWallpaperBackground fill it. For decorated
 * designs that calls paintWallpaperPattern, which walks the lattice from wallpaperCells and either
 * runs drawMotif at the cell or places an image from MotifStamps. The cache is shared by the whole
 * process, so whatever changes the picture must also change the key. The widget at the end only
 * holds the inputs and repaints when they or the appearance change.
 */
#include "kit/WallpaperBackground.h"

#include "kit/Gradients.h"
#include "kit/ImageCache.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Opacities of the readability veil, top and bottom: the photo gets a stronger veil than a drawn design.
struct VeilOpacities
{
    qreal top;
    qreal bottom;
};
constexpr VeilOpacities darkPhotoVeil{0.56, 0.70};
constexpr VeilOpacities darkDesignVeil{0.46, 0.62};
constexpr VeilOpacities lightPhotoVeil{0.64, 0.76};
constexpr VeilOpacities lightDesignVeil{0.55, 0.67};

// Room for a few popover frames at two device pixels a point, and the settings' small tiles.
constexpr qint64 wallpaperCachePixels = 4 * 1024 * 1024;

// Replaces the alpha outright, unlike AdaptiveColor::withOpacity, which multiplies into the
// opacity already there.
QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// A 28 by 26 size around (0, 0) gives a rectangle whose top-left is (-14, -13).
QRectF centered(const QPointF& center, const QSizeF& size)
{
    return {center - QPointF(size.width() / 2, size.height() / 2), size};
}

QList<QColor> resolved(const QList<AdaptiveColor>& colors, ColorScheme scheme)
{
    QList<QColor> result;
    result.reserve(colors.size());
    for (const AdaptiveColor& color : colors)
        result.append(color.resolve(scheme));
    return result;
}

QList<QColor> choiceColors(WallpaperChoice choice)
{
    QList<QColor> result;
    for (const WallpaperColor& color : wallpaperChoiceColors(choice))
        result.append(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue)));
    return result;
}

// A photo choice with a null image counts as the default gradient. Drawing and the cache key both
// ask this function, so the key lists the default colours exactly when they are painted.
bool usesDefaultColors(const ZuvWallpaperBackground& background)
{
    return background.selection == WallpaperChoice::zuvClassic ||
           (background.selection == WallpaperChoice::photo && background.photoImage.isNull());
}

void fillDiagonalGradient(QPainter& painter, const QRectF& rect, const QList<QColor>& colors)
{
    // Without colours nothing is painted and the backdrop, if there is one, stays visible.
    if (colors.isEmpty())
        return;
    painter.fillRect(
        rect, linearGradient(evenStops(colors), unit_point::topLeading, unit_point::bottomTrailing, rect));
}

// Only the face and the eye spread follow the factor s; ear offsets, eye size and mouth are in
// fixed points. At 0.84 the face is 26.04 by 22.68, yet the ear tips still rise 6 above its top.
// Ears and head are separate fills of a translucent colour, so the fur is denser where they
// overlap.
void drawKitten(QPainter& painter, const QPointF& center, qreal s, ColorScheme scheme)
{
    using namespace wallpaper_pattern;
    const QRectF face = centered(center, kittenFace * s);
    QPainterPath ears;
    ears.moveTo(face.left() + 3, face.top() + 6);
    ears.lineTo(face.left() + 8, face.top() - 6);
    ears.lineTo(face.left() + 15, face.top() + 5);
    ears.closeSubpath();
    ears.moveTo(face.right() - 3, face.top() + 6);
    ears.lineTo(face.right() - 8, face.top() - 6);
    ears.lineTo(face.right() - 15, face.top() + 5);
    ears.closeSubpath();
    const QColor fur = kittenColor.resolve(scheme);
    painter.fillPath(ears, fur);
    QPainterPath head;
    head.addEllipse(face);
    painter.fillPath(head, fur);

    const QPointF middle = face.center();
    QPainterPath eyes;
    eyes.addEllipse(centered(middle + QPointF(-kittenEyeSpread * s, -kittenEyeLift), kittenEye));
    eyes.addEllipse(centered(middle + QPointF(kittenEyeSpread * s, -kittenEyeLift), kittenEye));
    painter.fillPath(eyes, kittenEyeColor.resolve(scheme));

    QPainterPath mouth;
    mouth.moveTo(middle + QPointF(-kittenMouthHalfWidth, kittenMouthDrop));
    // The control point lies 10 below the middle and the ends 5 below, so the curve's lowest point
    // is halfway between, at 7.5.
    mouth.quadTo(middle + QPointF(0, kittenMouthCurve),
                 middle + QPointF(kittenMouthHalfWidth, kittenMouthDrop));
    painter.strokePath(mouth, QPen(kittenMouthColor.resolve(scheme), kittenMouthWidth));
}

// Body and puffs are filled one after another with the same translucent colour, so overlaps build
// up: 0.74 over 0.74 covers about 0.93. Joining them into one path would flatten that look. The
// corner radius does not follow the factor.
void drawCloud(QPainter& painter, const QPointF& center, qreal s, ColorScheme scheme)
{
    using namespace wallpaper_pattern;
    const QColor color = cloudColor.resolve(scheme);
    painter.fillPath(continuousRoundedRect(centered(center, cloudBody * s), cloudCornerRadius), color);
    QPainterPath puffs;
    puffs.addEllipse(centered(center + cloudSmallPuffOffset * s, QSizeF(cloudSmallPuff, cloudSmallPuff) * s));
    painter.fillPath(puffs, color);
    QPainterPath largePuff;
    largePuff.addEllipse(
        centered(center + cloudLargePuffOffset * s, QSizeF(cloudLargePuff, cloudLargePuff) * s));
    painter.fillPath(largePuff, color);
}

// The stroke is centred on the circle's edge, so half its width lies outside the bounds: at factor
// 1.04 the ring reaches 16.12 + 1.5 = 17.62 from the centre. The glint keeps its size and its
// offset from the corner at every factor.
void drawBubble(QPainter& painter, const QPointF& center, qreal s, ColorScheme scheme)
{
    using namespace wallpaper_pattern;
    const QRectF bounds = centered(center, QSizeF(bubbleDiameter, bubbleDiameter) * s);
    QPainterPath ring;
    ring.addEllipse(bounds);
    painter.strokePath(ring, QPen(bubbleColor.resolve(scheme), bubbleLineWidth));
    QPainterPath glint;
    glint.addEllipse(QRectF(bounds.topLeft() + bubbleGlintOffset, QSizeF(bubbleGlint, bubbleGlint)));
    painter.fillPath(glint, bubbleGlintColor.resolve(scheme));
}

// Places everything relative to the cell's centre, which lets MotifStamps draw the same motif
// around (0, 0). A motif that grows must still fit the reach used there, or its stamp is cut off.
void drawMotif(QPainter& painter, WallpaperChoice choice, const WallpaperCell& cell, ColorScheme scheme)
{
    using namespace wallpaper_pattern;
    const qreal s = cell.scale;
    switch (choice) {
    case WallpaperChoice::sweethearts:
        painter.fillPath(wallpaperHeartPath(centered(cell.center, heartSize * s)),
                         heartColor.resolve(scheme));
        return;
    case WallpaperChoice::sillyKittens:
        drawKitten(painter, cell.center, s, scheme);
        return;
    case WallpaperChoice::daydream:
        drawCloud(painter, cell.center, s, scheme);
        return;
    case WallpaperChoice::bubblegum:
        drawBubble(painter, cell.center, s, scheme);
        return;
    case WallpaperChoice::starglow:
        // At factor 1 the outer radius is 15.5 and the inner one 0.21 * 31 = 6.51.
        painter.fillPath(
            starPath(cell.center, 5, starSide * s / 2, wallpaper_pattern::starInnerRadius * starSide * s),
            starColor.resolve(scheme));
        return;
    case WallpaperChoice::zuvClassic:
    case WallpaperChoice::photo:
        return;
    }
}

bool hasPattern(WallpaperChoice choice)
{
    return choice != WallpaperChoice::zuvClassic && choice != WallpaperChoice::photo;
}

// Whether the drawn picture covers every pixel fully, so it can be kept without an alpha channel.
bool isOpaque(const ZuvWallpaperBackground& background, ColorScheme scheme)
{
    // The backdrop is filled over the whole rectangle first, so an opaque one settles the question
    // whatever lies above it.
    if (background.backdrop && background.backdrop->resolve(scheme).alpha() == 255)
        return true;
    // choiceColors sets only red, green and blue, which leaves the alpha full, so the gradient
    // under the motifs has no translucent stops.
    if (hasPattern(background.selection))
        return true;
    if (background.selection == WallpaperChoice::photo && !background.photoImage.isNull())
        return !background.photoImage.hasAlphaChannel();
    // What remains is the default gradient. An empty list paints nothing, so it must not count as
    // opaque, although all_of would be true for it.
    const QList<QColor> colors = resolved(background.defaultColors, scheme);
    return !colors.isEmpty() &&
           std::all_of(colors.begin(), colors.end(), [](const QColor& c) { return c.alpha() == 255; });
}

// Every cell of a design shows one of three motifs (one per size factor), and in device pixels a cell's
// centre falls on one of very few sub-pixel positions. So each motif is drawn once per size and sub-pixel
// position into a small image and stamped into place: the same pixels as drawing it in place, as each stamp
// lies on the same device pixel grid, at a fraction of the cost of rasterizing every motif again.
class MotifStamps
{
public:
    struct Stamp
    {
        QImage image;
        QPoint offset; // of the image's top-left from the device pixel holding the motif's centre
    };

    MotifStamps(WallpaperChoice choice, qreal deviceScale, ColorScheme scheme)
        : m_choice(choice), m_deviceScale(deviceScale), m_scheme(scheme)
    {}

    // Looks the stamp up by a linear search, as the list stays short, and renders it on a miss.
    // The phase is the fraction of a device pixel: 0.2 becomes key 13, and 0.995 becomes 64, apart
    // from 0 because that motif sits a whole pixel further on. The returned reference holds only
    // until the next call, since adding a stamp may move the vector's elements.
    const Stamp& stamp(qreal scale, const QPointF& phase)
    {
        // The rasterizer works in 1/64 of a pixel, so positions that agree to that are the same to it.
        const Key key{scale, int(std::lround(phase.x() * subPixels)),
                      int(std::lround(phase.y() * subPixels))};
        for (const auto& [k, stamp] : m_stamps)
            if (k == key)
                return stamp;
        m_stamps.emplace_back(key, render(scale, phase));
        return m_stamps.back().second;
    }

private:
    static constexpr int subPixels = 64;
    // How far any motif reaches from its centre: half its largest side (a cloud, 38 at factor 1) plus the
    // kitten's ear tips, a stroke's half width and room for antialiasing, in points before the factor.
    static constexpr qreal reachPerScale = 21;
    static constexpr qreal reachExtra = 8;

    struct Key
    {
        // Compared exactly, which works because the factors come unchanged from sizeFactors.
        qreal scale;
        int phaseX;
        int phaseY;
        bool operator==(const Key&) const = default;
    };

    // The image is the pixel holding the centre plus the reach on each side. Factor 1.04 at device
    // scale 2 gives (21.84 + 8) * 2 = 59.68, so a reach of 60, an image of 121 by 121 and an
    // offset of -60.
    Stamp render(qreal scale, const QPointF& phase) const
    {
        const int reach = int(std::ceil((reachPerScale * scale + reachExtra) * m_deviceScale));
        QImage image(QSize(2 * reach + 1, 2 * reach + 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The translation comes before the scale because reach and phase are in device pixels,
        // while the motif is drawn in points.
        p.translate(QPointF(reach, reach) + phase);
        p.scale(m_deviceScale, m_deviceScale);
        drawMotif(p, m_choice, WallpaperCell{QPointF(), scale}, m_scheme);
        // Painting ends before the image is copied into the result, so the copy can share its
        // pixels.
        p.end();
        return {image, QPoint(-reach, -reach)};
    }

    WallpaperChoice m_choice;
    qreal m_deviceScale;
    ColorScheme m_scheme;
    std::vector<std::pair<Key, Stamp>> m_stamps;
};

} // namespace

// Row 1, column 1 has an even sum, so its centre is (76 + 34.2, 76), and 18 mod 3 picks factor
// 0.84. Row 0, column 1 stays at (76, 0) and takes 1.04. The absolute value keeps the index valid
// for the negative rows and columns of the border.
WallpaperCell wallpaperCell(int row, int column)
{
    using namespace wallpaper_pattern;
    const bool staggered = (row + column) % 2 == 0;
    const QPointF center(cell * column + (staggered ? staggerOffset : 0), cell * row);
    return {center, sizeFactors[size_t(std::abs(7 * row + 11 * column) % 3)]};
}

// A canvas of 360 by 500 counts 5 columns and 7 rows; with the border that is 8 * 10 = 80 cells,
// matching the reserved (rows + 3) * (columns + 3). Negative sizes count as zero, which still
// yields the 9 border cells.
std::vector<WallpaperCell> wallpaperCells(const QSizeF& size)
{
    using namespace wallpaper_pattern;
    const int columns = int(std::ceil(std::max(qreal(0), size.width()) / cell));
    const int rows = int(std::ceil(std::max(qreal(0), size.height()) / cell));
    std::vector<WallpaperCell> cells;
    cells.reserve(size_t((rows + 3) * (columns + 3)));
    for (int row = -1; row <= rows + 1; ++row)
        for (int column = -1; column <= columns + 1; ++column)
            cells.push_back(wallpaperCell(row, column));
    return cells;
}

// Runs from the bottom tip up the left side, over the left lobe to the notch 28 % of the height
// below the top, then mirrors that down the right. The lobe lift is in points and does not scale
// with the rectangle.
QPainterPath wallpaperHeartPath(const QRectF& r)
{
    const qreal w = r.width();
    const qreal h = r.height();
    const qreal midX = r.center().x();
    const qreal midY = r.center().y();
    const qreal lobe = wallpaper_pattern::heartLobeLift;
    QPainterPath path;
    path.moveTo(midX, r.bottom());
    path.cubicTo(midX - 0.18 * w, r.bottom() - 0.16 * h, r.left(), r.bottom() - 0.28 * h, r.left(),
                 midY - lobe);
    path.cubicTo(r.left(), r.top(), midX - 0.12 * w, r.top(), midX, r.top() + 0.28 * h);
    path.cubicTo(midX + 0.12 * w, r.top(), r.right(), r.top(), r.right(), midY - lobe);
    path.cubicTo(r.right(), r.bottom() - 0.28 * h, midX + 0.18 * w, r.bottom() - 0.16 * h, midX, r.bottom());
    path.closeSubpath();
    return path;
}

void paintWallpaperPattern(QPainter& painter, WallpaperChoice choice, const QSizeF& size,
                           PatternDrawing drawing)
{
    if (!hasPattern(choice) || size.isEmpty())
        return;
    // The motifs are white or gold in both looks.
    const ColorScheme scheme = ColorScheme::light;
    paintWithOpacity(painter, QRectF(QPointF(), size), wallpaper_pattern::opacity, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QTransform device = p.deviceTransform();
        // A stamp is rendered at one uniform scale, so rotation, shear, perspective, mirroring or
        // unequal scales fall back to direct drawing.
        const bool stampable =
            device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0;
        if (drawing == PatternDrawing::direct || !stampable) {
            for (const WallpaperCell& cell : wallpaperCells(size))
                drawMotif(p, choice, cell, scheme);
            return;
        }
        MotifStamps stamps(choice, device.m11(), scheme);
        p.save();
        // Draw in device pixels: undo whatever scale lies between the painter's coordinates and its device.
        const QTransform base = p.worldTransform().inverted() * device;
        // device equals the world transform followed by base, so a world transform of base's
        // inverse leaves one unit per device pixel. With a device pixel ratio of 2, base scales by
        // 2 and the world transform by 0.5.
        p.setWorldTransform(base.inverted());
        for (const WallpaperCell& cell : wallpaperCells(size)) {
            const QPointF at = device.map(cell.center);
            // Floor, not truncation, keeps the phase from 0 up to 1 for centres left of or above
            // the canvas: at scale 1, -41.8 splits into pixel -42 and phase 0.2. The stamp then
            // lands on whole pixels and is not resampled.
            const QPoint whole(int(std::floor(at.x())), int(std::floor(at.y())));
            const MotifStamps::Stamp& stamp = stamps.stamp(cell.scale, at - QPointF(whole));
            p.drawImage(whole + stamp.offset, stamp.image);
        }
        p.restore();
    });
}

// Only the selection counts, so a photo choice still waiting for its image already gets the
// photo's stronger veil. A photo in the dark look gets black from 0.56 at the top to 0.70 at the
// bottom.
std::optional<ReadabilityVeil> readabilityVeil(WallpaperChoice selection, bool addsReadabilityVeil,
                                               ColorScheme scheme)
{
    if (!addsReadabilityVeil || selection == WallpaperChoice::zuvClassic)
        return std::nullopt;
    const bool dark = scheme == ColorScheme::dark;
    const bool photo = selection == WallpaperChoice::photo;
    const VeilOpacities opacities =
        dark ? (photo ? darkPhotoVeil : darkDesignVeil) : (photo ? lightPhotoVeil : lightDesignVeil);
    const QColor base = readabilityVeilColor.resolve(scheme);
    return ReadabilityVeil{withAlpha(base, opacities.top), withAlpha(base, opacities.bottom)};
}

// The larger factor makes both sides reach the target: 400 by 300 into 200 by 200 takes 0.667 over
// 0.5, giving 266.7 by 200 with 33.3 cut off left and right. Empty sizes return early, before the
// division.
QRectF aspectFillRect(const QSizeF& imageSize, const QRectF& target)
{
    if (imageSize.isEmpty() || target.isEmpty())
        return target;
    const qreal factor = std::max(target.width() / imageSize.width(), target.height() / imageSize.height());
    return centered(target.center(), imageSize * factor);
}

QList<AdaptiveColor> popoverWallpaperColors()
{
    // The washes are translucent, so with these colours a picture is opaque only if its backdrop
    // is.
    return {ZuvColor::ground, ZuvColor::youWash.withOpacity(0.35), ZuvColor::themWash.withOpacity(0.25)};
}

// Asks for the veil whatever the selection; readabilityVeil drops it for the classic design. The
// values follow the field order of ZuvWallpaperBackground.
ZuvWallpaperBackground popoverWallpaper(WallpaperChoice selection, const QImage& photoImage)
{
    // The popover window's own surface is the ground, under the translucent washes.
    return {selection, photoImage, popoverWallpaperColors(), true, ZuvColor::ground};
}

void drawWallpaperBackground(QPainter& painter, const QRectF& rect, const ZuvWallpaperBackground& background,
                             ColorScheme scheme)
{
    if (rect.isEmpty())
        return;
    // Clip and render hints changed below are undone by the restore at the end. Intersecting keeps
    // any clip the caller has set.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    if (background.backdrop)
        painter.fillRect(rect, background.backdrop->resolve(scheme));

    if (usesDefaultColors(background)) {
        fillDiagonalGradient(painter, rect, resolved(background.defaultColors, scheme));
    } else if (background.selection == WallpaperChoice::photo) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(aspectFillRect(background.photoImage.deviceIndependentSize(), rect),
                          background.photoImage);
    } else {
        fillDiagonalGradient(painter, rect, choiceColors(background.selection));
        // The pattern is laid out from (0, 0), so the origin moves to the rectangle's corner and
        // back again; the veil below uses the rectangle in the original coordinates.
        painter.translate(rect.topLeft());
        paintWallpaperPattern(painter, background.selection, rect.size());
        painter.translate(-rect.topLeft());
    }

    if (const auto veil = readabilityVeil(background.selection, background.addsReadabilityVeil, scheme))
        painter.fillRect(rect, linearGradient({{0, veil->top}, {1, veil->bottom}}, unit_point::top,
                                              unit_point::bottom, rect));
    painter.restore();
}

// Sizes round up, so a width of 360.5 at scale 1.5 gives 541 pixels, and at least one pixel a side
// avoids a null image that could not be painted on.
QImage renderWallpaperBackground(const ZuvWallpaperBackground& background, const QSizeF& size, qreal scale,
                                 ColorScheme scheme)
{
    const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))),
                       std::max(1, int(std::ceil(size.height() * scale))));
    const bool opaque = isOpaque(background, scheme);
    QImage image(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, so it is filled before anything is blended onto it.
    image.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
    // Set before the painter is made, so that drawing uses logical coordinates.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    drawWallpaperBackground(painter, QRectF(QPointF(), size), background, scheme);
    return image;
}

ImageCache& wallpaperImageCache()
{
    static ImageCache cache(wallpaperCachePixels);
    return cache;
}

// The rectangle's position is left out of the key: the picture is rendered at the origin and
// placed at the end, so equal wallpapers in different places share one entry.
void paintWallpaperBackground(QPainter& painter, const QRectF& rect, const ZuvWallpaperBackground& background,
                              ColorScheme scheme)
{
    if (rect.isEmpty())
        return;
    const qreal scale = paintScale(painter);
    ImageCacheKey key("wallpaper");
    key.add(int(background.selection)).add(rect.size()).add(scale).add(int(scheme));
    key.add(background.addsReadabilityVeil);
    key.add(background.backdrop ? background.backdrop->resolve(scheme) : QColor(Qt::transparent));
    if (usesDefaultColors(background)) {
        // The count goes in first, so lists of different lengths give different keys.
        key.add(int(background.defaultColors.size()));
        for (const AdaptiveColor& color : background.defaultColors)
            key.add(color.resolve(scheme));
    } else if (background.selection == WallpaperChoice::photo) {
        // QImage's cache key changes when the pixels are modified and is shared by plain copies.
        // Its 64 bits go in as two halves so that none are lost.
        const qint64 photo = background.photoImage.cacheKey();
        key.add(int(photo >> 32)).add(int(photo & 0xFFFFFFFF));
    }
    const QImage image = wallpaperImageCache().image(
        key, [&] { return renderWallpaperBackground(background, rect.size(), scale, scheme); });
    painter.drawImage(rect.topLeft(), image);
}

ZuvWallpaperView::ZuvWallpaperView(const ZuvWallpaperBackground& background, QWidget* parent)
    : QWidget(parent), m_background(background)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Passing this as the context ends the connection with the widget. The new scheme is read when
    // the repaint happens.
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void ZuvWallpaperView::setBackground(const ZuvWallpaperBackground& background)
{
    // Photos that do not share their data are compared pixel by pixel here, which costs more than
    // a pointer check but spares a needless repaint.
    if (background == m_background)
        return;
    m_background = background;
    update();
}

void ZuvWallpaperView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintWallpaperBackground(painter, rect(), m_background, KitEnvironment::shared().colorScheme());
}
