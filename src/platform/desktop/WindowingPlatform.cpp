#include "WindowingPlatform.h"

#include <QtGlobal>

namespace WindowingPlatform {

std::optional<QByteArray> choose(const Session& session)
{
    if (!session.requestedPlatform.isEmpty() || session.waylandDisplay.isEmpty())
        return std::nullopt;
    if (!session.x11Display.isEmpty())
        return QByteArrayLiteral("xcb");
    return QByteArrayLiteral("wayland");
}

Session fromEnvironment()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY")};
}

} // namespace WindowingPlatform
