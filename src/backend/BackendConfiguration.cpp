/*
 * Chooses the server used before sign-in and derives URLs and proxies from an address. `serverURL`
 * passes the bundle's value through `resolveServerURL`, which falls back to the production address
 * instead of reporting an error. `roomSocketURL` joins its path with `appendingPathComponents`, as
 * the REST client does.
 */
#include "BackendConfiguration.h"

#include <QUrlQuery>

namespace {

bool isLoopbackHost(const QString& host)
{
    const QString lowered = host.toLower();
    return lowered == u"localhost" || lowered == u"127.0.0.1" || lowered == u"::1";
}

} // namespace

namespace BackendConfiguration {

const QUrl& productionURL()
{
    static const QUrl url(QStringLiteral("https://api.twinkell.app"));
    return url;
}

QUrl resolveServerURL(const QJsonValue& configured)
{
    if (!configured.isString())
        return productionURL();
    const QUrl url(configured.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return productionURL();
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return url;
    // Plain http is kept to this machine, so a configured address cannot send passwords across a
    // network unencrypted.
    if (scheme == u"http" && isLoopbackHost(url.host()))
        return url;
    return productionURL();
}

QUrl serverURL(const BundleInfo& bundle)
{
    return resolveServerURL(bundle.value(BundleInfo::apiURLKey));
}

} // namespace BackendConfiguration

QUrl appendingPathComponents(const QUrl& base, const QStringList& segments)
{
    QString path = base.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Escaping covers "/" too, so "a/b" becomes "a%2Fb" and stays one component.
    for (const QString& segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = base;
    // The path is already encoded; `DecodedMode` would escape every "%" again.
    url.setPath(path, QUrl::StrictMode);
    return url;
}

std::optional<QUrl> roomSocketURL(const QUrl& serverURL, const QString& roomCode)
{
    if (!serverURL.isValid() || serverURL.scheme().isEmpty())
        return std::nullopt;
    QUrl url = appendingPathComponents(
        serverURL, {QStringLiteral("api"), QStringLiteral("rooms"), roomCode, QStringLiteral("socket")});
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        url.setScheme(QStringLiteral("wss"));
    else if (scheme == u"http")
        url.setScheme(QStringLiteral("ws"));
    else
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("capabilities"), socketCapabilities.toString());
    // Replaces any query the server URL had.
    url.setQuery(query);
    return url;
}

bool isSameOrigin(const QUrl& origin, const QUrl& target)
{
    const auto defaultPort = [](const QString& scheme) {
        if (scheme == u"https" || scheme == u"wss")
            return 443;
        if (scheme == u"http" || scheme == u"ws")
            return 80;
        return -1;
    };
    const QString scheme = origin.scheme().toLower();
    if (!origin.isValid() || !target.isValid() || scheme.isEmpty() || target.scheme().toLower() != scheme)
        return false;
    if (origin.host().isEmpty() || origin.host().compare(target.host(), Qt::CaseInsensitive) != 0)
        return false;
    // A URL without a port matches one that names 443 under https. Other schemes get -1, so a
    // missing port matches only another missing one.
    return origin.port(defaultPort(scheme)) == target.port(defaultPort(scheme));
}

QNetworkProxy desktopProxyFor(const QUrl& url)
{
    // Asked as the web request it is: a secure socket follows https_proxy, a plain one http_proxy.
    QUrl asked = url;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"wss")
        asked.setScheme(QStringLiteral("https"));
    else if (scheme == u"ws")
        asked.setScheme(QStringLiteral("http"));
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(asked));
    // The first HTTP proxy wins, unless a "no proxy" entry comes before it; other kinds, such as
    // SOCKS, are skipped.
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy)
            return proxy;
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
    }
    // The type is spelled out because a default-constructed `QNetworkProxy` means the
    // application's proxy, not none.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}
