#pragma once

#include "kit/Shadow.h"
#include "kit/ZuvColor.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// How a zuvmotion is pictured: its artwork (the emoji, or the uploaded picture once loaded) and the shaded
// ball around it. The painters here draw from plain values, so a screen can paint many balls in one canvas;
// the widgets in RorazodovArtworkViews.h load the picture through the model and call them.

// What an artwork shows, first match wins: the decoded picture; a spinner while a picture loads; the photo
// symbol once loading ended without a picture; the emoji when there is no picture to load.
enum class ArtworkContent { picture, spinner, photoSymbol, emoji };

ArtworkContent artworkContent(bool hasImage, bool finishedLoading, bool hasPicture);

// Everything an artwork's drawing depends on.
struct RorazodovArtworkFace
{
    QString emoji;
    bool hasImage = false;        // the zuvmotion carries an uploaded picture
    bool finishedLoading = false; // the picture's load has ended, with or without bytes
    QImage picture;               // the decoded picture; null until loaded or when it did not decode

    bool operator==(const RorazodovArtworkFace&) const = default;

    ArtworkContent content() const { return artworkContent(hasImage, finishedLoading, !picture.isNull()); }
};

namespace artwork_metrics {
// The emoji's font size per point of the artwork's side.
inline constexpr qreal emojiPerSide = 0.54;
// How many times a text too wide for the square is measured again at a smaller size.
inline constexpr int emojiFitAttempts = 4;
// The photo symbol takes the surrounding text's size: the body text of the desktop.
inline constexpr qreal photoSymbolSize = 13;
inline constexpr AdaptiveColor photoSymbolColor = ZuvColor::inkSecondary;
inline constexpr AdaptiveColor spinnerColor = SystemColor::secondary;
} // namespace artwork_metrics

// The emoji an artwork draws, from whatever text came with the zuvmotion: its first character, without
// control, line-break or bidi formatting characters (the work is bounded however long the text). A
// zuvmotion's emoji is one character, so a well-formed one is drawn unchanged.
QString artworkEmoji(const QString& emoji);

// The font size of an artwork's emoji (as artworkEmoji gives it) in a square of `side`: `emojiPerSide` of it,
// or less when the character would not fit the square (a sequence the font draws as several glyphs).
qreal artworkEmojiSize(const QString& drawnEmoji, qreal side);

// Draws the artwork centred in the square: the picture scaled to fit, the spinner at the small control size
// (its spokes placed for `time` seconds), the photo symbol or the emoji.
void paintRorazodovArtwork(QPainter& painter, const QRectF& square, const RorazodovArtworkFace& face,
                           ColorScheme scheme, double time = 0);

namespace ball_metrics {
// All lengths per point of the ball's diameter.
inline constexpr qreal gradientCenterX = 0.35;
inline constexpr qreal gradientCenterY = 0.3;
inline constexpr qreal gradientStartRadius = 0.05;
inline constexpr qreal gradientEndRadius = 0.62;
inline constexpr AdaptiveColor gradientInner = ZuvColor::cardRaised;
inline constexpr AdaptiveColor gradientOuter = ZuvColor::card;
inline constexpr qreal sealFillOpacity = 0.16;
inline constexpr qreal heartSize = 0.32;
inline constexpr qreal heartOpacity = 0.85;
inline constexpr qreal artworkSide = 0.62;
inline constexpr qreal highlightWidth = 0.34;
inline constexpr qreal highlightHeight = 0.2;
inline constexpr qreal highlightOffsetX = -0.16;
inline constexpr qreal highlightOffsetY = -0.28;
inline constexpr AdaptiveColor highlightColor = SystemColor::white.withOpacity(0.38);
inline constexpr qreal ringWidth = 0.045;
inline constexpr qreal minimumRingWidth = 1.5; // points
inline constexpr AdaptiveColor shadowColor = SystemColor::black.withOpacity(0.1);
inline constexpr qreal shadowRadius = 0.08;
inline constexpr qreal shadowOffsetY = 0.05;
} // namespace ball_metrics

// Where each layer of a ball of a given frame lies.
struct RorazodovBallGeometry
{
    QRectF frame;        // the ball's circle
    qreal ringWidth = 0; // centred on the circle's edge, so half of it lies outside the frame
    QRectF artwork;      // the open ball's artwork square
    qreal heartPointSize = 0;
    QRectF highlight; // the ellipse of the gloss
    ShadowStyle shadow;

    bool operator==(const RorazodovBallGeometry&) const = default;

    // How far the ball's drawing reaches beyond its frame on each side (ring and shadow).
    QMarginsF bleed() const;
};

RorazodovBallGeometry rorazodovBallGeometry(const QRectF& frame);

// The ball's look besides its artwork.
struct RorazodovBallLook
{
    QColor ring;
    bool sealed = true;

    bool operator==(const RorazodovBallLook&) const = default;
};

// Draws the ball in its frame: shadow, shaded body, the heart seal or the artwork, the gloss and the ring.
void paintRorazodovBall(QPainter& painter, const QRectF& frame, const RorazodovBallLook& look,
                        const RorazodovArtworkFace& inside, ColorScheme scheme, double time = 0);
