#include "WindowingPlatform.h"

#include <QtGlobal>

namespace WindowingPlatform {

std::optional<QByteArray> choose(const Session& session)
{
    if (!session.requestedPlatform.isEmpty() || session.waylandDisplay.isEmpty())
        return std::nullopt;
    // Qt takes the first platform of the list that comes up: an X display that cannot be reached (a stale
    // DISPLAY, an Xwayland that failed to start) leaves the Wayland one.
    if (!session.x11Display.isEmpty())
        return QByteArrayLiteral("xcb;wayland");
    return QByteArrayLiteral("wayland");
}

bool isXwaylandClient(const QString& platformName, const Session& session)
{
    return platformName == QLatin1String("xcb") && !session.waylandDisplay.isEmpty();
}

Session fromEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")};
}

} // namespace WindowingPlatform
