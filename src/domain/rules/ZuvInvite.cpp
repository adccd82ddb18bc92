/*
 * Turns pasted text or a clicked link into an invite code, and builds the web link for one. code()
 * picks the part that may hold a code; normalizedCode() decides whether it is one, so a link and a
 * hand-typed code meet the same test.
 */
#include "ZuvInvite.h"

#include <QStringList>

namespace ZuvInvite {

std::optional<QString> normalizedCode(QStringView text)
{
    QString code;
    for (const QChar c : text.toString().toUpper())
        if (!c.isSpace() && c != u'-')
            code.append(c);
    // Counted after the separators are gone: "abcd-efgh" comes in as nine characters and passes as
    // ABCDEFGH.
    if (code.size() != 8)
        return std::nullopt;
    for (const QChar c : code)
        if (!alphabet.contains(c))
            return std::nullopt;
    return code;
}

namespace {

// The URL's path split like a file path: the leading "/" is the first component, empty segments are skipped.
QStringList pathComponents(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        components.append(part);
    return components;
}

} // namespace

std::optional<QString> code(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return normalizedCode(trimmed);

    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const QStringList components = pathComponents(url);
    const bool appLink = scheme == u"twinkell" && host == u"join";
    // The leading "/" is component 0, so /join/CODE has "join" at index 1.
    const bool webLink = (scheme == u"http" || scheme == u"https") && host == inviteHost &&
                         components.size() >= 2 && components.at(1).toLower() == u"join";
    if (!appLink && !webLink)
        return normalizedCode(trimmed);
    if (components.isEmpty())
        return normalizedCode(trimmed);
    // A link without a code ends in "join" or "/", which fails the length check and gives nothing.
    return normalizedCode(components.last());
}

QUrl shareURL(const QString& roomCode)
{
    return QUrl(QStringLiteral("https://") + inviteHost + QStringLiteral("/join/") + roomCode);
}

} // namespace ZuvInvite
