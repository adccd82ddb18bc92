/*
 * Turns an update feed into a list of downloadable builds and ranks them by version. parseAppcast
 * streams through the XML once, gathers what each item says, and builds an AppcastItem when the
 * item's end tag arrives. newestItem then picks the highest entry with compareVersions, which
 * splits both texts into parts and lets the first unequal pair decide. The functions keep no state
 * between calls, and a syntax error anywhere in the document discards the items already read.
 */
#include "platform/updates/Appcast.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

// One run of digits or of other characters. The view points into the version text handed to
// versionParts, so a part must not outlive that text.
struct VersionPart
{
    enum class Kind { number, text };
    Kind kind;
    QStringView digitsOrText; // digits without leading zeros for numbers
};

bool isSeparator(QChar c)
{
    return c == u'.' || c == u'-' || c == u'_' || c == u'+';
}

// Cuts at separators and wherever digits meet other characters, so "1.2b1" gives 1, 2, "b", 1.
// Separators leave no part behind: "1..2" reads the same as "1.2", and an empty text gives an
// empty list.
QList<VersionPart> versionParts(QStringView version)
{
    QList<VersionPart> parts;
    qsizetype i = 0;
    while (i < version.size()) {
        if (isSeparator(version[i])) {
            ++i;
            continue;
        }
        const bool digit = version[i].isDigit();
        qsizetype end = i;
        while (end < version.size() && !isSeparator(version[end]) && version[end].isDigit() == digit)
            ++end;
        QStringView run = version.mid(i, end - i);
        if (digit) {
            // One digit is kept, so "007" becomes "7" and "000" becomes "0", which equals a
            // missing part. compareNumbers relies on this trimming.
            while (run.size() > 1 && run.front() == u'0')
                run = run.mid(1);
            parts.append({VersionPart::Kind::number, run});
        } else {
            parts.append({VersionPart::Kind::text, run});
        }
        i = end;
    }
    return parts;
}

// Numbers of any length, compared as digit strings without leading zeros.
std::strong_ordering compareNumbers(QStringView left, QStringView right)
{
    // With leading zeros gone, the longer number is the larger: "10" beats "9" by length alone. At
    // equal length, character order is numeric order. No conversion to an integer takes place, so
    // long build numbers cannot overflow.
    if (left.size() != right.size())
        return left.size() <=> right.size();
    const int order = left.compare(right);
    return order <=> 0;
}

// A part, or the absence of one, which counts as the number 0.
std::strong_ordering comparePart(const VersionPart* left, const VersionPart* right)
{
    static const VersionPart zero{VersionPart::Kind::number, u"0"};
    const VersionPart& a = left ? *left : zero;
    const VersionPart& b = right ? *right : zero;
    if (a.kind != b.kind)
        return a.kind == VersionPart::Kind::text ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.kind == VersionPart::Kind::number)
        return compareNumbers(a.digitsOrText, b.digitsOrText);
    return a.digitsOrText.compare(b.digitsOrText, Qt::CaseInsensitive) <=> 0;
}

QString attribute(const QXmlStreamAttributes& attributes, QStringView name)
{
    // An absent attribute comes back as an empty string, which parseAppcast takes as the cue to
    // try the item's child element instead.
    return attributes.value(appcast::namespaceURI.toString(), name.toString()).toString().trimmed();
}

bool isAppcastElement(const QXmlStreamReader& reader, QStringView name)
{
    return reader.namespaceUri() == appcast::namespaceURI && reader.name() == name;
}

// What has been seen of the item being read. It is judged only at the end tag, because the version
// elements may come before or after the enclosure.
struct ItemReading
{
    std::optional<QXmlStreamAttributes> enclosure;
    QString versionElement;
    QString shortVersionElement;
};

} // namespace

std::strong_ordering compareVersions(QStringView left, QStringView right)
{
    const QList<VersionPart> a = versionParts(left);
    const QList<VersionPart> b = versionParts(right);
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        const std::strong_ordering order =
            comparePart(i < a.size() ? &a[i] : nullptr, i < b.size() ? &b[i] : nullptr);
        if (order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

Decoded<Appcast> parseAppcast(const QByteArray& document, const QUrl& feedURL)
{
    QXmlStreamReader reader(document);
    if (!reader.readNextStartElement())
        return DecodeError{QString(), QStringLiteral("The update feed is empty or not XML")};
    if (reader.name() != u"rss")
        return DecodeError{QString(), QStringLiteral("The update feed is not an RSS document")};

    Appcast appcast;
    std::optional<ItemReading> item;
    // Counts each item from 0, including those skipped later, so an error path such as item[2]
    // gives the position in the feed.
    int itemIndex = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.name() == u"item" && reader.namespaceUri().isEmpty()) {
                item = ItemReading{};
                ++itemIndex;
            } else if (item && reader.name() == u"enclosure" && reader.namespaceUri().isEmpty()) {
                // The first enclosure wins; further ones in the same item are ignored.
                if (!item->enclosure)
                    item->enclosure = reader.attributes();
            } else if (item && isAppcastElement(reader, u"version")) {
                // readElementText leaves the reader on the element's end tag, so the loop carries
                // on with whatever follows it.
                item->versionElement = reader.readElementText().trimmed();
            } else if (item && isAppcastElement(reader, u"shortVersionString")) {
                item->shortVersionElement = reader.readElementText().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && item && reader.name() == u"item") {
            const ItemReading done = *std::exchange(item, std::nullopt);
            if (!done.enclosure)
                continue;
            const QXmlStreamAttributes& enclosure = *done.enclosure;
            const QString os = attribute(enclosure, u"os");
            // Checked before the length is parsed, so a bad length on another system's build skips
            // that item rather than failing the feed. An enclosure that names no system is
            // accepted.
            if (!os.isEmpty() && os.compare(appcast::operatingSystem, Qt::CaseInsensitive) != 0)
                continue;
            AppcastItem parsed;
            parsed.version = attribute(enclosure, u"version");
            if (parsed.version.isEmpty())
                parsed.version = done.versionElement;
            parsed.displayVersion = attribute(enclosure, u"shortVersionString");
            if (parsed.displayVersion.isEmpty())
                parsed.displayVersion = done.shortVersionElement;
            if (parsed.displayVersion.isEmpty())
                parsed.displayVersion = parsed.version;
            const QString urlText = enclosure.value(QStringLiteral("url")).toString().trimmed();
            parsed.url = feedURL.resolved(QUrl(urlText, QUrl::StrictMode));
            parsed.edSignature = attribute(enclosure, u"edSignature");
            const QString lengthText = enclosure.value(QStringLiteral("length")).toString().trimmed();
            if (!lengthText.isEmpty()) {
                bool ok = false;
                const qint64 length = lengthText.toLongLong(&ok);
                if (!ok || length < 0)
                    return DecodeError{QStringLiteral("item[%1].enclosure.length").arg(itemIndex),
                                       QStringLiteral("Not a byte count: ") + lengthText};
                // Feeds commonly write 0 when they do not know the size.
                if (length > 0)
                    parsed.length = length;
            }
            // The address text is tested as well as the URL, because an empty reference resolves
            // to the feed's own address, which would pass as valid.
            if (parsed.version.isEmpty() || urlText.isEmpty() || !parsed.url.isValid())
                continue;
            appcast.items.append(std::move(parsed));
        }
    }
    // The loop also ends on a parse error, so this check is what separates a complete feed from a
    // broken one.
    if (reader.hasError())
        return DecodeError{QStringLiteral("line %1").arg(reader.lineNumber()), reader.errorString()};
    return appcast;
}

std::optional<AppcastItem> newestItem(const Appcast& appcast)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : appcast.items) {
        // Strictly greater, so with 1.2 listed before 1.2.0 the entry 1.2 stays.
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}
