#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whether a window manager looks after the application's windows. With one, a window that takes the focus and
// closes when it loses it lets a click elsewhere reach what it was aimed at; without one nothing moves the
// focus, so only a pointer grab tells that a click landed elsewhere.
namespace WindowManagerPresence {

// The pure rule. `platformName`: the windowing platform ("xcb", "wayland", "offscreen"...). `supportingWm`:
// on X, whether the root window names a live window manager (`_NET_SUPPORTING_WM_CHECK` pointing at a window
// that names itself). Off X there is a compositor, except on the platforms that show nothing.
bool decide(const QString& platformName, bool supportingWm);

// On the X display `display` (DISPLAY's syntax; the environment's when empty): whether the root window
// carries `_NET_SUPPORTING_WM_CHECK` pointing at a window that carries it too, as a running EWMH window
// manager keeps it. False when the display cannot be reached.
bool xDisplayHasWindowManager(const QByteArray& display = {});

// The answer for the application on `platformName`, asked afresh each time (a window manager can start or
// stop while the application runs), or the answer a test set.
bool isPresent(const QString& platformName);

// For tests: a fixed answer in place of the display's; nullopt asks the display again.
void setAnswerForTesting(std::optional<bool> answer);

} // namespace WindowManagerPresence
