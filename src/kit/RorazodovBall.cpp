/*
 * Draws artworks and shaded balls from plain values, and works out the sizes and positions of
 * their layers. The content is chosen from three flags, and the artwork painter draws the one that
 * was chosen. For a ball, lengths derived from its diameter become a geometry, whose layers are
 * painted from back to front, with the artwork painter called for an open one. The same geometry
 * gives the bleed that tells a caller how much room to leave around the frame. Shadows go through
 * a shared image cache, and the painters hold no other state between calls.
 */
#include "kit/RorazodovBall.h"

#include "kit/Blur.h"
#include "kit/CachedDrawing.h"
#include "kit/Emoji.h"
#include "kit/Gradients.h"
#include "kit/ImageCache.h"
#include "kit/Layer.h"
#include "kit/Spinner.h"
#include "kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QString heartSymbol = QStringLiteral("heart.fill");
const QString photoSymbol = QStringLiteral("photo");

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies the alpha the colour already has, so a see-through colour gets fainter still:
    // alpha 0.5 at opacity 0.16 becomes 0.08.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The picture scaled to fit the square, aspect ratio kept, centred.
QRectF fittedRect(const QSizeF& picture, const QRectF& square)
{
    // An empty size would make the factor below divide by zero.
    if (picture.isEmpty())
        return {};
    // The smaller ratio makes both sides fit. A 200 by 100 picture in a square of 50 gets
    // min(0.25, 0.5) = 0.25 and is drawn 50 by 25. A picture smaller than the square is enlarged
    // the same way.
    const qreal factor = std::min(square.width() / picture.width(), square.height() / picture.height());
    const QSizeF size = picture * factor;
    return {square.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

// The shadow of a circle, cached by its diameter, style and resolution (cachedDrawingScale, so a ball that
// grows or shrinks is blurred a few times, not once a frame) so a screen full of balls blurs once.
void paintCircleShadow(QPainter& painter, const QRectF& frame, const ShadowStyle& style, ColorScheme scheme)
{
    const QColor color = style.color.resolve(scheme);
    if (color.alpha() == 0 || frame.isEmpty())
        return;
    const qreal scale = cachedDrawingScale(painter);
    ImageCacheKey key("circle-shadow");
    // The resolved colour stands for the colour scheme in the key. The offset is not part of it,
    // since it is added only where the image is drawn, so shadows differing just in offset share
    // an image.
    key.add(frame.size()).add(style.radius).add(color).add(scale);
    const QImage image = sharedImageCache().image(key, [&] {
        QPainterPath circle;
        circle.addEllipse(QRectF(QPointF(), frame.size()));
        return renderShadowImage(circle, style, scheme, scale, nullptr);
    });
    // The blur reaches past the circle, so the image begins that far above and to the left of the
    // frame. The spread is in pixels and is divided by the scale: 12 pixels at scale 2 move the
    // origin by 6 units.
    const int spread = blurSpreadPixels(style.radius, scale);
    const QPointF origin(-spread / scale, -spread / scale);
    const QSizeF logicalSize = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(frame.topLeft() + origin + style.offset, logicalSize), image);
}

} // namespace

ArtworkContent artworkContent(bool hasImage, bool finishedLoading, bool hasPicture)
{
    // The order matters: each test relies on the ones before it having failed. A decoded picture
    // wins whatever the other flags say, and an image whose load has ended without one falls
    // through to the photo symbol.
    if (hasPicture)
        return ArtworkContent::picture;
    if (hasImage && !finishedLoading)
        return ArtworkContent::spinner;
    if (hasImage)
        return ArtworkContent::photoSymbol;
    return ArtworkContent::emoji;
}

QString artworkEmoji(const QString& emoji)
{
    return sanitizedEmojiText(emoji, 1);
}

qreal artworkEmojiSize(const QString& drawnEmoji, qreal side)
{
    qreal size = side * artwork_metrics::emojiPerSide;
    // The font comes in whole pixel sizes whose glyphs do not scale exactly: shrink until the text fits.
    for (int attempt = 0; attempt < artwork_metrics::emojiFitAttempts && size >= 1; ++attempt) {
        const QSizeF box = emojiSize(drawnEmoji, size);
        // An empty box has nothing to fit and would divide by zero below, so the size is kept as
        // it is.
        if (box.isEmpty() || (box.width() <= side && box.height() <= side))
            return size;
        // Rounding down makes each retry smaller by at least a little. With side 50 the first size
        // is 27; a box 60 wide gives 27 * 50 / 60 = 22.5, so 22 is measured next.
        size = std::floor(size * std::min(side / box.width(), side / box.height()));
    }
    // Reached when the attempts run out or the size falls below 1. The last reduced size has not
    // been measured, so the text may still be too large; paintRorazodovArtwork() clips it to the
    // square.
    return std::max<qreal>(size, 1);
}

void paintRorazodovArtwork(QPainter& painter, const QRectF& square, const RorazodovArtworkFace& face,
                           ColorScheme scheme, double time)
{
    using namespace artwork_metrics;
    switch (face.content()) {
    case ArtworkContent::picture: {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fittedRect(face.picture.deviceIndependentSize(), square), face.picture);
        painter.restore();
        return;
    }
    case ArtworkContent::spinner: {
        // The spinner keeps its own fixed diameter whatever the size of the square; only its
        // centre follows the square.
        const qreal side = spinner_metrics::smallDiameter;
        paintSpinner(painter, QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), time,
                     spinnerColor.resolve(scheme));
        return;
    }
    case ArtworkContent::photoSymbol:
        Symbols::paint(painter, square.center(), photoSymbol, photoSymbolSize, FontWeight::regular,
                       SymbolColors::monochrome(photoSymbolColor.resolve(scheme)));
        return;
    case ArtworkContent::emoji: {
        const QString emoji = artworkEmoji(face.emoji);
        // Whatever the font makes of the text, nothing of it leaves the square.
        painter.save();
        // Intersecting keeps a clip the caller has already set, where replacing it could let the
        // emoji draw outside that area. The restore below brings the caller's clip back.
        painter.setClipRect(square, Qt::IntersectClip);
        paintEmoji(painter, square.center(), emoji, artworkEmojiSize(emoji, square.width()));
        painter.restore();
        return;
    }
    }
}

QMarginsF RorazodovBallGeometry::bleed() const
{
    // The stroke is centred on the circle's edge, so only half its width lies outside. On each
    // side the larger of ring and shadow counts, not their sum, because they overlap.
    const qreal ring = ringWidth / 2;
    const QMarginsF shadowMargins = shadowBleed(shadow);
    return {std::max(ring, shadowMargins.left()), std::max(ring, shadowMargins.top()),
            std::max(ring, shadowMargins.right()), std::max(ring, shadowMargins.bottom())};
}

RorazodovBallGeometry rorazodovBallGeometry(const QRectF& frame)
{
    using namespace ball_metrics;
    // The width alone serves as the diameter, so the lengths fit the circle only when the frame is
    // square.
    const qreal size = frame.width();
    const QPointF center = frame.center();
    RorazodovBallGeometry geometry;
    geometry.frame = frame;
    // The minimum takes over below a diameter of about 33: a ball of 100 gets a ring of 4.5, while
    // one of 20 would get 0.9 and is given 1.5.
    geometry.ringWidth = std::max(size * ringWidth, minimumRingWidth);
    // For a ball of 100 the square's side is 62 and its diagonal about 88, so its corners stay
    // within the circle and clear of the ring's inner edge at 95.5 across.
    const qreal side = size * artworkSide;
    geometry.artwork = QRectF(center - QPointF(side / 2, side / 2), QSizeF(side, side));
    geometry.heartPointSize = size * heartSize;
    const QSizeF gloss(size * highlightWidth, size * highlightHeight);
    // The negative offsets put the gloss above and left of the centre. In a ball of 100 at the
    // origin its centre is (34, 22), and the 34 by 20 ellipse starts at (17, 12).
    const QPointF glossCenter = center + QPointF(size * highlightOffsetX, size * highlightOffsetY);
    geometry.highlight = QRectF(glossCenter - QPointF(gloss.width() / 2, gloss.height() / 2), gloss);
    geometry.shadow = ShadowStyle{shadowColor, size * shadowRadius, QPointF(0, size * shadowOffsetY)};
    return geometry;
}

void paintRorazodovBall(QPainter& painter, const QRectF& frame, const RorazodovBallLook& look,
                        const RorazodovArtworkFace& inside, ColorScheme scheme, double time)
{
    using namespace ball_metrics;
    if (frame.isEmpty())
        return;
    const RorazodovBallGeometry geometry = rorazodovBallGeometry(frame);
    const qreal size = frame.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow goes first so that the body covers the part of it lying under the ball.
    paintCircleShadow(painter, frame, geometry.shadow, scheme);

    QPainterPath circle;
    circle.addEllipse(frame);
    const QGradientStops body{{0, gradientInner.resolve(scheme)}, {1, gradientOuter.resolve(scheme)}};
    // The shading's centre lies above and left of the middle, on the same side as the gloss. In a
    // ball of 100 the colours run from radius 5 to radius 62 around it.
    painter.fillPath(circle, radialGradient(body, UnitPoint{gradientCenterX, gradientCenterY},
                                            size * gradientStartRadius, size * gradientEndRadius, frame));

    if (look.sealed) {
        // The seal is a faint tint of the ring's colour, so the body's shading still shows through
        // it.
        painter.fillPath(circle, withOpacity(look.ring, sealFillOpacity));
        Symbols::paint(painter, frame.center(), heartSymbol, geometry.heartPointSize, FontWeight::bold,
                       SymbolColors::monochrome(withOpacity(look.ring, heartOpacity)));
    } else {
        paintRorazodovArtwork(painter, geometry.artwork, inside, scheme, time);
    }

    // Painted after the heart or the artwork, so the gloss lies over either of them as it would on
    // a solid ball.
    QPainterPath gloss;
    gloss.addEllipse(geometry.highlight);
    painter.fillPath(gloss, highlightColor.resolve(scheme));

    // The ring comes last: its inner half covers the rim of the body and of the seal's tint, so no
    // layer shows over it.
    painter.strokePath(circle, QPen(look.ring, geometry.ringWidth));
    painter.restore();
}
