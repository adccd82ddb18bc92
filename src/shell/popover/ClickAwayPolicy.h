#pragma once

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <chrono>
#include <optional>

// Whether a click outside the open popover closes it. While the emoji palette that our create screen opens is
// in use (it was opened less than 120 s ago and no emoji has been chosen for half a second), an outside click
// keeps the popover open, so choosing an emoji does not throw the user out of the editor.
namespace PopoverClickAwayPolicy {

inline constexpr qint64 paletteGraceSeconds = 120;
inline constexpr std::chrono::milliseconds paletteFinishDelay{500};

// Beside a window manager the open popover closes as soon as the focus leaves it, also when the click that
// moved the focus was on the tray icon; that click then reaches the icon too, a moment later. A click on the
// icon this soon after such a close, with the pointer where it was then, is the one that closed it, and does
// not open it again. (A click elsewhere and then on the icon moved the pointer; a second click on the icon
// soon after arrives as a double click, which opens.)
inline constexpr std::chrono::milliseconds focusLossClickWindow{500};
struct FocusLoss
{
    QDateTime at;
    QPoint pointer; // on the screen
};
bool isTheClosingClick(const std::optional<FocusLoss>& closedByFocusLoss, const QDateTime& now,
                       QPoint pointer);

// `target`: what was clicked, when it can be told (windows of the desktop's own input-method helpers keep the
// popover open; on this desktop nothing names them, so the target is usually unknown).
bool shouldDismiss(const std::optional<QString>& target, const std::optional<QDateTime>& paletteOpenedAt,
                   const QDateTime& now);

} // namespace PopoverClickAwayPolicy
