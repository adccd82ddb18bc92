#pragma once

#include "platform/BundleInfo.h"

#include <QJsonValue>
#include <QNetworkProxy>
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

// The largest REST body or room message the client takes in: a room's whole snapshot, which grows with its
// history. Twenty thousand messages (eleven a day for five years), each as long as a message can legitimately
// be, come to 18.7 MiB, under a third of it (see the test of this bound); only a broken or hostile server
// gets near it, and what it sends beyond is refused unread, like a failed transfer.
inline constexpr qint64 maxIncomingMessageBytes = 64 * 1024 * 1024;
// The largest room event other than a snapshot: one message, one definition, a sticker pull, a few moods. A
// legitimate one takes a few kilobytes; a larger one is refused before it is decoded, so nothing of it is
// kept.
inline constexpr qint64 maxEventBytes = 1024 * 1024;

// Whether `target` is on the origin of `origin`: the same scheme and host (compared without case) and port, a
// missing port counting as the scheme's default. Requests follow redirects only within their origin, so a
// token or a password never goes to another host.
bool isSameOrigin(const QUrl& origin, const QUrl& target);

// The proxy the desktop's settings name for `url` (http, https, ws or wss), through Qt's system
// configuration, which reads http_proxy, https_proxy and no_proxy: an HTTP proxy, or none. The REST client
// and the room socket both go through it.
QNetworkProxy desktopProxyFor(const QUrl& url);
