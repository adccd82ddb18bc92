#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the popover opens and how tall it is. Where, first of what is known: by the icon (below it, or above
// it when the panel is at the bottom of the screen; see iconAnchor for how its place is learnt); else at the
// panel's edge, found where the screen's available area stops short of the whole screen;
// else in the screen's top-right corner. The pointer where it happens to be is never used: a popover that no
// click opened (the first launch, a notification, a second launch) would land anywhere.
//
// How tall: its full height where that fits in the room on its side of the icon; shorter on a small screen,
// at a large scale or under a large text (its section scrolls inside, the header and the tab bar stay), down
// to a floor below which it overlaps the icon rather than shrink. Always wholly inside the work area.
namespace PopoverPlacement {

inline constexpr QSize popoverSize{390, 570};
// The shortest the popover gets while there is room for it: the header and the tab bar with a section's worth
// of room between them.
inline constexpr int minimumHeight = 300;
// Space between the icon and the popover.
inline constexpr int gap = 6;
// Space kept from the screen's edges.
inline constexpr int margin = 8;

// The screen edge a panel takes room from: the available area stops short of the whole screen there. The top
// wins when panels take room at several edges (the tray sits in a top bar more often than in a dock).
std::optional<Qt::Edge> panelEdge(const QRect& available, const QRect& full);

// Whether the tray has told where its icon is: an empty place, or one at the origin as a tray reports before
// it has placed the icon, tells nothing.
bool tellsIconPlace(const std::optional<QRect>& trayIcon);

// Where the tray's icon is, to open the popover by, from what the last click on it told, in this order:
// - `hostClick`: where the click was, as a StatusNotifierItem host reports it with Activate (its screen's
//   coordinates, mapped to this application's); (0, 0) is what a host sends that does not tell;
// - `trayIcon`: the icon's geometry, as an XEmbed tray shows it (one that tellsIconPlace);
// - `pointer`: where the pointer was as the click came. On X the click leaves it on the icon; but a click in
//   a Wayland compositor's own panel never moves the pointer an X client sees, so it comes last.
// Nothing when none is known.
std::optional<QRect> iconAnchor(const std::optional<QPoint>& hostClick, const std::optional<QRect>& trayIcon,
                                const std::optional<QPoint>& pointer);

// A point reported by a tray host, in device pixels of the whole desktop, in this application's screen
// coordinates: each screen keeps its top-left corner and divides the rest by its device pixel ratio.
// `screens` are the screens' geometries with their ratios; a point on none stays as it is.
struct ScreenScale
{
    QRect geometry; // in this application's coordinates
    qreal devicePixelRatio = 1;
};
QPoint fromDevicePixels(QPoint point, const QList<ScreenScale>& screens);

// The popover's rectangle on the screen, by `anchor` (iconAnchor) when known, else by `trayPanel` (below).
QRect frameByAnchor(const std::optional<QRect>& anchor, const std::optional<QRect>& trayPanel,
                    const QRect& available, const QRect& full, QSize size = popoverSize);

// The popover's rectangle on the screen. `trayIcon`: the icon's geometry on the screen, when known (an empty
// one, or one at the origin as a tray reports before it has placed the icon, counts as unknown).
// `lastIconClick`: where the last click on the icon happened, when there was one. `available` and `full`: the
// screen's work area and whole geometry.
// `trayPanel`: the window of the panel that holds the tray, when one is known (a panel that reserves no room,
// so the work area does not tell where it is): the popover opens beside it when nothing nearer is known.
QRect frame(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& lastIconClick,
            const std::optional<QRect>& trayPanel, const QRect& available, const QRect& full,
            QSize size = popoverSize);

// The top-right corner of the work area (`available`), inside its margin: where a popover with no tray icon
// to open by goes, so that it is found in the same place each time.
QRect cornerFrame(const QRect& available, QSize size = popoverSize);

} // namespace PopoverPlacement
