#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// Whether a click outside the open popover closes it. While the emoji palette that our create screen opens is in use
// (it was opened less than 120 s ago and no emoji has been chosen for half a second), an outside click keeps the
// popover open, so choosing an emoji does not throw the user out of the editor.
namespace PopoverClickAwayPolicy {

inline constexpr qint64 paletteGraceSeconds = 120;
inline constexpr std::chrono::milliseconds paletteFinishDelay{500};

// `target`: what was clicked, when it can be told (windows of the desktop's own input-method helpers keep the
// popover open; on this desktop nothing names them, so the target is usually unknown).
bool shouldDismiss(const std::optional<QString>& target, const std::optional<QDateTime>& paletteOpenedAt,
                   const QDateTime& now);

} // namespace PopoverClickAwayPolicy
