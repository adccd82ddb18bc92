#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which of Qt's windowing platforms Twinkell runs on in the session it starts in.
//
// In a Wayland session with XWayland (DISPLAY set as well), it runs as an X client: there the popover places
// itself by the tray icon, reads the pointer, and closes on a click elsewhere as it does on any X desktop,
// and both trays reach it (a StatusNotifierItem host over D-Bus, an XEmbed tray under XWayland). A Wayland
// client can neither place its own window nor read the pointer. Only with no X display at all does it run
// natively on Wayland, where the compositor places the popover and the tray is a StatusNotifierItem host over
// D-Bus; and so does it when the X display cannot be reached. A platform the person asked for
// (QT_QPA_PLATFORM) is always kept.
namespace WindowingPlatform {

struct Session
{
    QByteArray requestedPlatform; // QT_QPA_PLATFORM
    QByteArray waylandDisplay;    // WAYLAND_DISPLAY
    QByteArray x11Display;        // DISPLAY

    bool operator==(const Session&) const = default;
};

// The platform to ask Qt for; nothing leaves Qt's own choice.
std::optional<QByteArray> choose(const Session& session);

// Whether the application, on the windowing platform `platformName` it runs on, is an X client of a Wayland
// compositor's Xwayland: the compositor then manages its X windows, and places a window it manages as it does
// its own (in the middle of the screen, or where it finds room), whatever position the window asks for.
bool isXwaylandClient(const QString& platformName, const Session& session);

// The session this process started in.
Session fromEnvironment();

} // namespace WindowingPlatform
