#pragma once

#include "domain/json/Decoded.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <compare>
#include <optional>

// The update feed: an RSS document whose items each carry one downloadable build in an <enclosure> with the
// attributes of the widely used appcast format (namespace below): the build's version, the version shown to
// people, the Ed25519 signature of the file and its length.

namespace appcast {
inline constexpr QStringView namespaceURI = u"http://www.andymatuschak.org/xml-namespaces/sparkle";
// Enclosures may name the system they are for; ours is this one.
inline constexpr QStringView operatingSystem = u"linux";
} // namespace appcast

struct AppcastItem
{
    QString version;              // compared with the running version
    QString displayVersion;       // shown to people; the version when the feed gives none
    QUrl url;                     // resolved against the feed's address
    QString edSignature;          // base64; empty when the feed gives none
    std::optional<qint64> length; // absent when the feed gives none, or 0

    bool operator==(const AppcastItem&) const = default;
};

struct Appcast
{
    QList<AppcastItem> items;

    bool operator==(const Appcast&) const = default;
};

// Reads the feed. A document that is not well-formed XML, whose root is not <rss>, or that has an enclosure
// with an unreadable length fails; items without an enclosure, a download address or a version are skipped,
// as are enclosures for another operating system. Relative download addresses are resolved against `feedURL`.
Decoded<Appcast> parseAppcast(const QByteArray& document, const QUrl& feedURL);

// Orders two version texts. Each is read as a run of numeric and text parts (separators ".", "-", "_" and "+"
// only split parts): numbers compare by value, text compares case-insensitively, a missing part counts as 0,
// and a text part ranks below a number or a missing part, so a pre-release sorts before its release: 1.2
// < 1.10, 1.2 == 1.2.0, 1.2b1 < 1.2 < 1.2.1.
std::strong_ordering compareVersions(QStringView left, QStringView right);

// The item with the highest version (the first of equals), if any.
std::optional<AppcastItem> newestItem(const Appcast& appcast);
