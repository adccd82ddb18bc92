#pragma once

#include "ArtifactFolder.h"
#include "VirtualDesktop.h"

#include <QImage>
#include <QTest>

#include <optional>

// The application's own windows on a virtual desktop, told apart by size: the tray icon is small, the popover
// is not.
namespace TrayAppWindows {

inline const QString windowClass = QStringLiteral("twinkell");
inline constexpr int largestIconSide = 64;

inline std::optional<VirtualDesktop::Window> trayIcon(const VirtualDesktop& desktop)
{
    for (const VirtualDesktop::Window& window : desktop.visibleWindows(windowClass))
        if (window.geometry.width() <= largestIconSide && window.geometry.height() <= largestIconSide)
            return window;
    return std::nullopt;
}

inline std::optional<VirtualDesktop::Window> popover(const VirtualDesktop& desktop)
{
    for (const VirtualDesktop::Window& window : desktop.visibleWindows(windowClass))
        if (window.geometry.width() > largestIconSide)
            return window;
    return std::nullopt;
}

// The tray icon once it shows: a window manager starting unmaps the tray for a moment as it takes it in.
inline std::optional<VirtualDesktop::Window> shownTrayIcon(const VirtualDesktop& desktop,
                                                           int waitMilliseconds)
{
    std::optional<VirtualDesktop::Window> icon;
    if (!QTest::qWaitFor([&] { return (icon = trayIcon(desktop)).has_value(); }, waitMilliseconds))
        return std::nullopt;
    return icon;
}

inline std::optional<QRect> popoverGeometry(const VirtualDesktop& desktop)
{
    const std::optional<VirtualDesktop::Window> window = popover(desktop);
    return window ? std::optional<QRect>(window->geometry) : std::nullopt;
}

// Keeps a screenshot in the shell's artifact folder; false when it could not be written.
inline bool keepScreenshot(const QImage& image, const QString& name)
{
    return image.save(artifactFolder(QStringLiteral("shell")) + QLatin1Char('/') + name);
}

} // namespace TrayAppWindows
