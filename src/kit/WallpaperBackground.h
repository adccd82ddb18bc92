#pragma once

#include "kit/ZuvColor.h"

#include "domain/preferences/WallpaperChoice.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QPainter;
class ImageCache;

// The popover's wallpaper: a soft gradient for the default design, a gradient under a lattice of drawn motifs
// for the five decorated designs, or the user's photo, with an optional veil that keeps text readable over
// it. Everything is a pure function of its inputs, so the drawn picture is cached by them and a popover frame
// only copies it.

namespace wallpaper_pattern {
// The lattice: one motif a cell, every other cell shifted sideways.
inline constexpr qreal cell = 76;
inline constexpr qreal staggerOffset = 34.2;
inline constexpr std::array<qreal, 3> sizeFactors{0.84, 0.94, 1.04};
// The whole pattern is laid over the gradient at this opacity, as one group.
inline constexpr qreal opacity = 0.6;

inline constexpr QSizeF heartSize{28, 26};
inline constexpr AdaptiveColor heartColor = SystemColor::white.withOpacity(0.72);
// The heart's side lobes meet the edge this far above the middle.
inline constexpr qreal heartLobeLift = 3;

inline constexpr QSizeF kittenFace{31, 27};
inline constexpr AdaptiveColor kittenColor = SystemColor::white.withOpacity(0.78);
inline constexpr QSizeF kittenEye{3.5, 4.5};
inline constexpr qreal kittenEyeSpread = 6; // times the size factor, each side of the middle
inline constexpr qreal kittenEyeLift = 2;
inline constexpr AdaptiveColor kittenEyeColor = SystemColor::black.withOpacity(0.62);
inline constexpr qreal kittenMouthHalfWidth = 4;
inline constexpr qreal kittenMouthDrop = 5;
inline constexpr qreal kittenMouthCurve = 10;
inline constexpr qreal kittenMouthWidth = 1.4;
inline constexpr AdaptiveColor kittenMouthColor = SystemColor::black.withOpacity(0.48);

inline constexpr QSizeF cloudBody{38, 17};
inline constexpr qreal cloudCornerRadius = 9;
inline constexpr qreal cloudSmallPuff = 20;
inline constexpr QPointF cloudSmallPuffOffset{-8, -6};
inline constexpr qreal cloudLargePuff = 25;
inline constexpr QPointF cloudLargePuffOffset{7, -9};
inline constexpr AdaptiveColor cloudColor = SystemColor::white.withOpacity(0.74);

inline constexpr qreal bubbleDiameter = 31;
inline constexpr qreal bubbleLineWidth = 3;
inline constexpr AdaptiveColor bubbleColor = SystemColor::white.withOpacity(0.68);
inline constexpr qreal bubbleGlint = 6;
inline constexpr QPointF bubbleGlintOffset{7, 6};
inline constexpr AdaptiveColor bubbleGlintColor = SystemColor::white.withOpacity(0.72);

inline constexpr qreal starSide = 31;
inline constexpr qreal starInnerRadius = 0.21; // per side; the points reach half the side
inline constexpr AdaptiveColor starColor = AdaptiveColor::fromUnit(1.0, 0.8, 0.32).withOpacity(0.86);
} // namespace wallpaper_pattern

// One motif of the lattice: where it sits and how much it is scaled.
struct WallpaperCell
{
    QPointF center;
    qreal scale = 1;

    bool operator==(const WallpaperCell&) const = default;
};

// The cell of a row and column: stagger on even row + column, size factor from |7 row + 11 column| mod 3.
WallpaperCell wallpaperCell(int row, int column);

// Every cell drawn on a canvas of this size, rows outer: rows and columns from −1 through their count + 1,
// so motifs cut by an edge still show their visible part.
std::vector<WallpaperCell> wallpaperCells(const QSizeF& size);

QPainterPath wallpaperHeartPath(const QRectF& rect);

// How the motifs are put down: each drawn in place, or drawn once per size and sub-pixel position and stamped
// (the same picture, much sooner; used whenever the painter only scales and moves).
enum class PatternDrawing { stamped, direct };

// Draws the choice's motifs over a canvas of `size` (nothing for the classic design and the photo), as one
// group at the pattern's opacity.
void paintWallpaperPattern(QPainter& painter, WallpaperChoice choice, const QSizeF& size,
                           PatternDrawing drawing = PatternDrawing::stamped);

// The readability veil: a top-to-bottom gradient of white (black in the dark look) between two opacities.
inline constexpr AdaptiveColor readabilityVeilColor = AdaptiveColor::rgb(0xFFFFFF, 0x000000);
struct ReadabilityVeil
{
    QColor top;
    QColor bottom;

    bool operator==(const ReadabilityVeil&) const = default;
};

// The veil over a choice when one is asked for; the classic design never has one.
std::optional<ReadabilityVeil> readabilityVeil(WallpaperChoice selection, bool addsReadabilityVeil,
                                               ColorScheme scheme);

// The rectangle an image of `imageSize` is drawn into to fill `target` with its aspect ratio kept, centred
// (what overflows is cut off by the clip).
QRectF aspectFillRect(const QSizeF& imageSize, const QRectF& target);

// Everything the wallpaper's picture depends on.
struct ZuvWallpaperBackground
{
    WallpaperChoice selection = defaultWallpaperChoice;
    // The decoded photo, drawn only when `selection` is the photo; null when there is none.
    QImage photoImage;
    // The gradient of the classic design, and of the photo choice while there is no photo.
    QList<AdaptiveColor> defaultColors;
    bool addsReadabilityVeil = false;
    // The window surface the wallpaper lies on, which shows through translucent default colours; absent
    // leaves those parts transparent.
    std::optional<AdaptiveColor> backdrop;

    bool operator==(const ZuvWallpaperBackground&) const = default;
};

// The popover's default colours: the ground, then a wash of each partner's colour.
QList<AdaptiveColor> popoverWallpaperColors();

// The popover's background for the model's choice and photo.
ZuvWallpaperBackground popoverWallpaper(WallpaperChoice selection, const QImage& photoImage);

// Draws the wallpaper into the rectangle afresh (gradient or photo, pattern, veil), clipped to it.
void drawWallpaperBackground(QPainter& painter, const QRectF& rect, const ZuvWallpaperBackground& background,
                             ColorScheme scheme);

// The wallpaper drawn into an image of a logical size at a device pixel ratio; opaque when nothing of it is
// translucent.
QImage renderWallpaperBackground(const ZuvWallpaperBackground& background, const QSizeF& size, qreal scale,
                                 ColorScheme scheme);

// The cache the wallpaper's pictures are kept in: a few popover frames and the settings' tiles.
ImageCache& wallpaperImageCache();

// Draws the wallpaper into the rectangle from the cache, rendering it first when its inputs, size or
// resolution changed.
void paintWallpaperBackground(QPainter& painter, const QRectF& rect, const ZuvWallpaperBackground& background,
                              ColorScheme scheme);

// A widget that shows a wallpaper over its whole rectangle in the current look (a settings tile, a
// preview). It takes no input.
class ZuvWallpaperView : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvWallpaperView(const ZuvWallpaperBackground& background, QWidget* parent = nullptr);

    const ZuvWallpaperBackground& background() const { return m_background; }
    void setBackground(const ZuvWallpaperBackground& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZuvWallpaperBackground m_background;
};
