#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the popover opens, first of what is known: under the tray icon when the tray tells where it is (above
// it when the panel is at the bottom of the screen); else by the last click on the icon (a StatusNotifierItem
// tray never tells the icon's place, but a click on it leaves the pointer there); else at the panel's edge,
// found where the screen's available area stops short of the whole screen; else in the screen's top-right
// corner. Always fully inside the available area. The pointer where it happens to be is never used: a popover
// that no click opened (the first launch, a notification, a second launch) would land anywhere.
namespace PopoverPlacement {

inline constexpr QSize popoverSize{390, 570};
// Space between the icon and the popover.
inline constexpr int gap = 6;
// Space kept from the screen's edges.
inline constexpr int margin = 8;

// The screen edge a panel takes room from: the available area stops short of the whole screen there. The top
// wins when panels take room at several edges (the tray sits in a top bar more often than in a dock).
std::optional<Qt::Edge> panelEdge(const QRect& available, const QRect& full);

// `trayIcon`: the icon's geometry on the screen, when known (an empty one, or one at the origin as a tray
// reports before it has placed the icon, counts as unknown). `lastIconClick`: where the last click on the
// icon happened, when there was one. `available` and `full`: the screen's available and whole geometry.
QPoint topLeft(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& lastIconClick,
               const QRect& available, const QRect& full, QSize size = popoverSize);

// The top-right corner of the work area (`available`), inside its margin: where a popover with no tray icon
// to open by goes, so that it is found in the same place each time.
QPoint workAreaCorner(const QRect& available, QSize size = popoverSize);

} // namespace PopoverPlacement
