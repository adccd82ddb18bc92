#pragma once

#include "screens/send/LauncherRules.h"

#include "kit/Cards.h"
#include "kit/RorazodovBall.h"
#include "kit/Shadow.h"
#include "kit/TextFit.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"
#include "kit/creatures/CreatureView.h"

#include <QList>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class QPainter;
class ZuvCoupleModel;

// The send section's look: what each piece shows (content values read from the model), where it goes
// (pure layout), and the painters. The widgets in LauncherWidgets.h only call these.

namespace launcher_metrics {
// The section: header, receipt, tiles and dock one above the other.
inline constexpr qreal sectionSpacing = 12;
inline constexpr qreal bottomPadding = 8;
inline constexpr qreal headerSideInset = 18;
inline constexpr qreal receiptSideInset = 14;
inline constexpr qreal gridSideInset = 14;
inline constexpr qreal gridBottomPadding = 8;
inline constexpr qreal dockSideInset = 14;

// The header.
inline constexpr qreal headerTextSpacing = 2;
inline constexpr qreal headerCreatureSize = 40;
inline constexpr qreal headerCreatureSpacing = 2;
inline constexpr qreal absentPartnerOpacity = 0.35;

// The receipt strip.
inline constexpr qreal receiptHeight = 38;
inline constexpr qreal receiptPadding = 12;
inline constexpr qreal receiptSpacing = 9;
inline constexpr qreal receiptArtworkSize = 26;
inline constexpr qreal receiptCornerRadius = 12;

// The tiles' scroll bar.
inline constexpr qreal scrollBarWidth = 10;
inline constexpr qreal scrollThumbWidth = 4;
inline constexpr qreal scrollThumbActiveWidth = 6;
inline constexpr qreal scrollThumbOpacity = 0.6;

// The tiles.
inline constexpr qreal tileSpacing = 8;
inline constexpr qreal tileMinimumHeight = 62;
inline constexpr qreal tilePadding = 9;
inline constexpr qreal tileContentSpacing = 9;
inline constexpr qreal tileBallSize = 40;
inline constexpr qreal tileTextSpacing = 2;
inline constexpr qreal tileCornerRadius = 20;
inline constexpr int tileTextLines = 2;
// A phrase shrinks this far to keep its words whole before it is cut: far enough for the longest word of a
// phrase at the desktop's text size 1.5 ("reinforcements" in its column takes 0.68).
inline constexpr qreal tileTextMinimumScale = 0.5;
inline constexpr qreal loadedRingOpacity = 1.0;
inline constexpr qreal unloadedRingOpacity = 0.35;
inline constexpr qreal loadedStrokeOpacity = 0.5;
inline constexpr qreal recentTileOpacity = 0.45;
inline constexpr qreal tileStrokeWidth = 1;
inline constexpr qreal createIconLineWidth = 1.5;
inline constexpr qreal createIconDash = 4;
inline constexpr qreal createIconGap = 3;
inline constexpr qreal createFillOpacity = 0.6;
inline constexpr qreal createStrokeOpacity = 0.7;
inline constexpr qreal createStrokeWidth = 1.2;
inline constexpr qreal createStrokeDash = 5;
inline constexpr qreal createStrokeGap = 4;
inline constexpr qreal creditSpacing = 3;
inline constexpr int creationCost = 2;

// The dock.
inline constexpr qreal dockPadding = 10;
inline constexpr qreal dockSpacing = 12;
inline constexpr qreal dockCornerRadius = 20;
inline constexpr qreal trayHeight = 52;
inline constexpr qreal traySidePadding = 10;
inline constexpr qreal trayBallSpacing = 6;
inline constexpr qreal trayBallSize = 38;
inline constexpr qreal trayLineWidth = 1;
inline constexpr qreal dockHeight = trayHeight + 2 * dockPadding;
// What the knob keeps clear of the dock card's line at full pull.
inline constexpr qreal knobCardClearance = 1;
} // namespace launcher_metrics

namespace launcher_style {
inline constexpr ShadowStyle dockShadow{SystemColor::black.withOpacity(0.06), 10, {0, 4}};
inline const CardLook dockCard{launcher_metrics::dockCornerRadius, ZuvColor::card, ZuvColor::line,
                               launcher_metrics::tileStrokeWidth, dockShadow};
inline const CardLook receiptCard{launcher_metrics::receiptCornerRadius, ZuvColor::card, ZuvColor::line,
                                  launcher_metrics::tileStrokeWidth, ShadowStyle{SystemColor::clear, 0, {}}};
} // namespace launcher_style

// The fixed words of the section.
namespace launcher_text {
inline const QString title = QStringLiteral("How are you, zuv?");
inline const QString subtitle = QStringLiteral("Load a ball, pull the plunger.");
inline const QString trayHint = QStringLiteral("tap a zuvmotion to load it");
inline const QString createTitle = QStringLiteral("new zuvmotion");
inline const QString createAccessibleName = QStringLiteral("New zuvmotion, costs 2 credits");
inline const QString plungerName = QStringLiteral("Plunger");
inline const QString plungerHint = QStringLiteral("Press to launch the loaded zuvmotions");
} // namespace launcher_text

// Where the section's pieces go in a section of a size.
struct LauncherLayout
{
    QRectF header;
    std::optional<QRectF> receipt{};
    QRectF grid; // the scrolling tiles' viewport
    QRectF dock; // the dock's card
    QRectF flight;

    bool operator==(const LauncherLayout&) const = default;
};
LauncherLayout launcherLayout(const QSizeF& section, qreal headerHeight, bool hasReceipt);

// The header: greeting on the left, the partner's creature and name on the right.
struct LauncherHeaderContent
{
    CreatureLook partner;
    bool hasPartner = false;
    QString partnerName;

    bool operator==(const LauncherHeaderContent&) const = default;

    static LauncherHeaderContent of(const ZuvCoupleModel& model);
};

struct LauncherHeaderLayout
{
    QRectF title;
    QRectF subtitle;
    QRectF creature;
    QRectF name;

    bool operator==(const LauncherHeaderLayout&) const = default;
};
qreal launcherHeaderHeight();
LauncherHeaderLayout launcherHeaderLayout(const QRectF& header, const LauncherHeaderContent& content);
void paintLauncherHeader(QPainter& painter, const QRectF& header, const LauncherHeaderContent& content,
                         ColorScheme scheme);

// The receipt strip of the latest sent zuvmotion.
struct ReceiptContent
{
    QString text;
    QString line; // "Sent · 10:04" or "Read by Sam · 10:05"
    bool read = false;
    RorazodovArtworkFace artwork;

    bool operator==(const ReceiptContent&) const = default;

    static ReceiptContent of(const RorazodovMessage& message, const QString& partnerName,
                             const RorazodovArtworkFace& artwork, const QLocale& locale,
                             const QTimeZone& zone);
    // The strip is read as one: the phrase, then the receipt line.
    QString accessibleName() const;
};

struct ReceiptLayout
{
    QRectF artwork;
    QRectF text;
    QRectF line;

    bool operator==(const ReceiptLayout&) const = default;
};
ReceiptLayout receiptLayout(const QRectF& strip, const ReceiptContent& content);
void paintReceipt(QPainter& painter, const QRectF& strip, const ReceiptContent& content, ColorScheme scheme);

// One definition tile.
struct DefinitionTileFace
{
    QString text;
    std::optional<QString> creator{}; // the word after "by "
    bool loaded = false;
    bool recent = false; // sent a moment ago: dimmed and not clickable
    RorazodovArtworkFace artwork;

    bool operator==(const DefinitionTileFace&) const = default;
};

struct DefinitionTileLayout
{
    QRectF ball;
    FittedLines lines; // the phrase in at most two lines, at word boundaries, shrunk to keep words whole
    QRectF text;
    std::optional<QRectF> creator{};

    bool operator==(const DefinitionTileLayout&) const = default;
};
DefinitionTileLayout definitionTileLayout(const QRectF& tile, const DefinitionTileFace& face);
// The tile's height at a width: what its content needs, at least the minimum.
qreal definitionTileHeight(qreal width, const DefinitionTileFace& face);
void paintDefinitionTile(QPainter& painter, const QRectF& tile, const DefinitionTileFace& face,
                         ColorScheme scheme);

qreal createTileHeight(qreal width);
void paintCreateTile(QPainter& painter, const QRectF& tile, ColorScheme scheme);

// The tile grid: rows of two, each row as high as its tallest tile, the tiles at its top. The scroll bar,
// when the grid scrolls, stands over the grid's right margin, so the tiles keep the same edges (those of the
// receipt above them) whether or not the grid scrolls.
qreal tileWidth(qreal gridWidth);
// Each tile's rectangle, row by row, for the tiles' heights in the same order; the grid's height is the last
// row's bottom plus the bottom padding.
QList<QRectF> tileRects(qreal gridWidth, const QList<QList<qreal>>& rowHeights, qreal* gridHeight = nullptr);

// A ball in the tray as drawn at a moment: its circle in the tray's own coordinates (the tray at rest, its
// top left at the origin), and how far it has grown and faded in or out.
struct TrayBall
{
    QString id;
    RorazodovArtworkFace artwork;
    QRectF frame;
    qreal scale = 1;
    qreal opacity = 1;

    bool operator==(const TrayBall&) const = default;
};

struct DockContent
{
    int loadedCount = 0;
    QList<TrayBall> balls;

    bool operator==(const DockContent&) const = default;
};

struct DockLayout
{
    QRectF tray;            // at rest
    QRectF plungerFrame;    // at rest: its coil and knob sit at its right edge
    qreal plungerReach = 0; // how far the knob slides right at full pull (see plungerReach)

    bool operator==(const DockLayout&) const = default;
};
DockLayout dockLayout(const QRectF& dock);
// How far the knob may slide right at full pull from a resting frame in a dock card: the full reach, or less
// so the knob stays on the card, inside its rounded outline and clear of its line.
qreal plungerReach(const QRectF& dock, const QRectF& restingFrame);
// A tray ball's circle in a tray (the balls gather at its left end in load order).
QRectF trayBallFrame(const QRectF& tray, int slot);

// The card, the tray shifted for the pull, its hint or balls.
void paintDock(QPainter& painter, const QRectF& dock, const DockContent& content, const PlungerPose& pose,
               ColorScheme scheme);
// The coil and the knob for a pull, in the knob's loaded or empty colour.
void paintPlunger(QPainter& painter, const QRectF& restingFrame, const PlungerPose& pose, bool loaded,
                  ColorScheme scheme);

// A flying ball: drawn at its pose; the rectangle it touches, for repainting only what moved.
void paintFlyingBall(QPainter& painter, const FlightPose& pose, const RorazodovArtworkFace& artwork,
                     ColorScheme scheme);
QRectF flyingBallBounds(const FlightPose& pose);
