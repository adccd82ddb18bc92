#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>

// Whether a window manager looks after the application's windows. With one, a window that takes the focus and
// closes when it loses it lets a click elsewhere reach what it was aimed at; without one nothing moves the
// focus, so only a pointer grab tells that a click landed elsewhere. And whether a compositing manager blends
// the windows, so that a translucent window's shadow shows as one.
namespace WindowManagerPresence {

// The pure rule. `platformName`: the windowing platform ("xcb", "wayland", "offscreen"...). `supportingWm`:
// on X, whether the root window names a live window manager (`_NET_SUPPORTING_WM_CHECK` pointing at a window
// that names itself; for a compositor, whether one holds the screen's selection). Off X there is a
// compositor, which manages and blends the windows, except on the platforms that show nothing.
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

// Whether a compositing manager draws the windows, so that a window's translucent pixels blend with what is
// behind it. On X: the screen's `_NET_WM_CM_S<n>` selection has an owner (on the display `display`, DISPLAY's
// syntax; the environment's when empty). False when the display cannot be reached.
bool xDisplayIsComposited(const QByteArray& display = {});

// The answer for the application on `platformName` (a Wayland compositor always composites; the platforms
// that show nothing never do), asked afresh each time, or the answer a test set.
bool isComposited(const QString& platformName);

// For tests: a fixed answer in place of the display's; nullopt asks the display again.
void setCompositedAnswerForTesting(std::optional<bool> answer);

// The one panel shown on the X display `display` (DISPLAY's syntax; the environment's when empty): a
// top-level window of the dock type. Its rectangle on the screen in the display's pixels; nothing when there
// is none, when there are several (which one holds the tray is not known), or when the display cannot be
// reached. A panel that reserves no room on the screen (trayer, say) is found by it, where the work area says
// nothing.
std::optional<QRect> xDockWindow(const QByteArray& display = {});

} // namespace WindowManagerPresence
