#pragma once

#include "platform/BundleInfo.h"

#include <QJsonValue>
#include <QStringList>
#include <QUrl>

#include <optional>

// Which server the application talks to before a session exists. Once signed in, every call uses the address
// stored with the session instead.
namespace BackendConfiguration {

// The built-in backend: scheme and host only.
const QUrl& productionURL();

// The address rule for a configured value: an https URL with a host, kept as it is (path included), or an
// http URL whose host is a loopback name ("localhost", "127.0.0.1", "::1"); anything else, or nothing, gives
// the production URL.
QUrl resolveServerURL(const QJsonValue& configured);

// The rule applied to the bundle's "TwinkellAPIURL"; read afresh on every call.
QUrl serverURL(const BundleInfo& bundle = BundleInfo::main());

} // namespace BackendConfiguration

// `base` with each of `segments` appended as one escaped path component, so a base with a path keeps it in
// front:
// ("https://h/base", {"api", "rooms"}) gives "https://h/base/api/rooms".
QUrl appendingPathComponents(const QUrl& base, const QStringList& segments);

// The room socket's capabilities, sent as the handshake's only query item.
inline constexpr QStringView socketCapabilities =
    u"daily-zuv-v1,sticker-collection-v1,sticker-display-v1,play-state-version-v1,mood-v1";

// <server>/api/rooms/<room code as given>/socket with "ws" for http and "wss" for https, and the capabilities
// as the whole query; nothing for another scheme or an unusable server URL.
std::optional<QUrl> roomSocketURL(const QUrl& serverURL, const QString& roomCode);
