#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the popover opens. Under the tray icon when the tray tells us where that is (or above it, when the panel is at
// the bottom of the screen), else by the pointer, else in the screen's top-right corner; always fully on the screen.
namespace PopoverPlacement {

inline constexpr QSize popoverSize{390, 570};
// Space between the icon and the popover.
inline constexpr int gap = 6;
// Space kept from the screen's edges.
inline constexpr int margin = 8;

// `trayIcon`: the icon's geometry on the screen, when known (an empty or zero-sized one counts as unknown).
// `pointer`: the pointer's position, when known. `screen`: the available geometry of the screen to use.
QPoint topLeft(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& pointer, const QRect& screen,
               QSize size = popoverSize);

} // namespace PopoverPlacement
