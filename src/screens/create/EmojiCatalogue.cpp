#include "screens/create/EmojiCatalogue.h"

#include "kit/Emoji.h"

#include <QFile>

namespace {

constexpr int maxCodePointsInLine = 16;

// The tone words and the rest of an emoji's qualifiers ("man: light skin tone, red hair").
struct SplitName
{
    QString base;      // the name without tone words: "man: red hair"
    QString qualifier; // the tone words: "light skin tone"
};

SplitName splitTones(const QString& name)
{
    const qsizetype colon = name.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return {name, {}};
    QStringList kept;
    QStringList tones;
    for (const QString& part : name.mid(colon + 2).split(QStringLiteral(", ")))
        (part.endsWith(QStringLiteral("skin tone")) ? tones : kept).append(part);
    if (tones.isEmpty())
        return {name, {}};
    const QString head = name.left(colon);
    return {kept.isEmpty() ? head : head + QStringLiteral(": ") + kept.join(QStringLiteral(", ")),
            tones.join(QStringLiteral(", "))};
}

std::optional<QString> emojiFromCodePoints(const QString& field)
{
    std::u32string scalars;
    for (const QString& hex : field.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = hex.toUInt(&ok, 16);
        if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            scalars.size() >= maxCodePointsInLine)
            return std::nullopt;
        scalars.push_back(char32_t(value));
    }
    if (scalars.empty())
        return std::nullopt;
    return QString::fromUcs4(scalars.data(), qsizetype(scalars.size()));
}

} // namespace

struct EmojiCatalogueBuilder
{
    static void index(EmojiCatalogue& catalogue)
    {
        for (int i = 0; i < int(catalogue.entries.size()); ++i) {
            const EmojiEntry& entry = catalogue.entries[size_t(i)];
            catalogue.m_byEmoji.insert(entry.emoji, i);
            catalogue.m_names.insert(entry.emoji, entry.name);
            for (const ToneVariant& tone : entry.tones) {
                catalogue.m_byEmoji.insert(tone.emoji, i);
                catalogue.m_names.insert(tone.emoji, entry.name + QStringLiteral(": ") + tone.qualifier);
            }
        }
    }
};

namespace skin_tones {

QString qualifier(SkinTone tone)
{
    switch (tone) {
    case SkinTone::none:
        return {};
    case SkinTone::light:
        return QStringLiteral("light skin tone");
    case SkinTone::mediumLight:
        return QStringLiteral("medium-light skin tone");
    case SkinTone::medium:
        return QStringLiteral("medium skin tone");
    case SkinTone::mediumDark:
        return QStringLiteral("medium-dark skin tone");
    case SkinTone::dark:
        return QStringLiteral("dark skin tone");
    }
    return {};
}

QString title(SkinTone tone)
{
    switch (tone) {
    case SkinTone::none:
        return QStringLiteral("Default");
    case SkinTone::light:
        return QStringLiteral("Light");
    case SkinTone::mediumLight:
        return QStringLiteral("Medium-light");
    case SkinTone::medium:
        return QStringLiteral("Medium");
    case SkinTone::mediumDark:
        return QStringLiteral("Medium-dark");
    case SkinTone::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

QString rawValue(SkinTone tone)
{
    switch (tone) {
    case SkinTone::none:
        return QStringLiteral("none");
    case SkinTone::light:
        return QStringLiteral("light");
    case SkinTone::mediumLight:
        return QStringLiteral("mediumLight");
    case SkinTone::medium:
        return QStringLiteral("medium");
    case SkinTone::mediumDark:
        return QStringLiteral("mediumDark");
    case SkinTone::dark:
        return QStringLiteral("dark");
    }
    return {};
}

SkinTone fromRawValue(const QString& raw)
{
    for (const SkinTone tone : all)
        if (rawValue(tone) == raw)
            return tone;
    return SkinTone::none;
}

QString swatch(SkinTone tone)
{
    static const QString hand = QStringLiteral("✋");
    static const char32_t modifiers[] = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF};
    if (tone == SkinTone::none)
        return hand;
    return hand + QString::fromUcs4(&modifiers[int(tone) - 1], 1);
}

} // namespace skin_tones

EmojiCatalogue EmojiCatalogue::parse(const QString& text)
{
    EmojiCatalogue catalogue;
    QHash<QString, int> byName; // base names of the current group's entries
    bool skipping = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"# group:")) {
            const QString name = line.mid(8).trimmed().toString();
            skipping = name == emoji_catalogue::componentGroup;
            if (!skipping)
                catalogue.groups.push_back({name, {}});
            byName.clear();
            continue;
        }
        if (skipping || line.isEmpty() || line.startsWith(u'#') || catalogue.groups.empty())
            continue;
        const qsizetype semicolon = line.indexOf(u';');
        const qsizetype hash = line.indexOf(u'#');
        if (semicolon < 0 || hash < semicolon)
            continue;
        if (line.mid(semicolon + 1, hash - semicolon - 1).trimmed() != u"fully-qualified")
            continue;
        const std::optional<QString> emoji = emojiFromCodePoints(line.left(semicolon).toString());
        if (!emoji)
            continue;
        // After the hash: the emoji, its version ("E1.0") and its name.
        const QStringList words = line.mid(hash + 1).toString().split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 3)
            continue;
        const QString name = words.mid(2).join(u' ');
        const SplitName split = splitTones(name);
        const int group = int(catalogue.groups.size()) - 1;
        if (!split.qualifier.isEmpty()) {
            // A toned form follows the emoji it tones in the file. Two-person forms name their people
            // ("kiss: person, person, light skin tone, dark skin tone") where the plain emoji is only "kiss".
            if (const auto base = byName.constFind(split.base); base != byName.cend()) {
                catalogue.entries[size_t(*base)].tones.push_back({split.qualifier, *emoji});
                continue;
            }
            const qsizetype colon = name.indexOf(QStringLiteral(": "));
            if (const auto head = byName.constFind(name.left(colon)); head != byName.cend()) {
                catalogue.entries[size_t(*head)].tones.push_back({name.mid(colon + 2), *emoji});
                continue;
            }
        }
        const int index = int(catalogue.entries.size());
        catalogue.entries.push_back({*emoji, name, group, {}});
        catalogue.groups.back().entries.append(index);
        byName.insert(name, index);
    }
    std::erase_if(catalogue.groups, [](const EmojiGroup& group) { return group.entries.isEmpty(); });
    for (int g = 0; g < int(catalogue.groups.size()); ++g)
        for (const int index : catalogue.groups[size_t(g)].entries)
            catalogue.entries[size_t(index)].group = g;
    EmojiCatalogueBuilder::index(catalogue);
    return catalogue;
}

std::optional<EmojiCatalogue> EmojiCatalogue::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    EmojiCatalogue catalogue = parse(QString::fromUtf8(file.readAll()));
    if (catalogue.entries.empty())
        return std::nullopt;
    return catalogue;
}

int EmojiCatalogue::indexOf(const QString& emoji) const
{
    return m_byEmoji.value(emoji, -1);
}

QString EmojiCatalogue::nameOf(const QString& emoji) const
{
    return m_names.value(emoji);
}

QString tonedEmoji(const EmojiEntry& entry, SkinTone tone)
{
    const QString qualifier = skin_tones::qualifier(tone);
    if (!qualifier.isEmpty())
        for (const ToneVariant& variant : entry.tones)
            if (variant.qualifier == qualifier)
                return variant.emoji;
    return entry.emoji;
}

QStringList searchWords(const QString& text)
{
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            current.append(c.toCaseFolded());
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool nameMatches(const QString& name, const QStringList& queryWords)
{
    const QStringList nameWords = searchWords(name);
    for (const QString& wanted : queryWords) {
        const bool found = std::any_of(nameWords.cbegin(), nameWords.cend(),
                                       [&wanted](const QString& word) { return word.startsWith(wanted); });
        if (!found)
            return false;
    }
    return true;
}

QList<int> searchEmoji(const EmojiCatalogue& catalogue, const QString& query)
{
    const QStringList words = searchWords(query);
    QList<int> found;
    if (words.isEmpty())
        return found;
    for (int i = 0; i < int(catalogue.entries.size()); ++i)
        if (nameMatches(catalogue.entries[size_t(i)].name, words))
            found.append(i);
    return found;
}

QStringList recentsAfterChoosing(const QStringList& recents, const QString& emoji)
{
    QStringList next{emoji};
    for (const QString& recent : recents)
        if (recent != emoji && next.size() < emoji_catalogue::maxRecents)
            next.append(recent);
    return next;
}

QString encodeRecents(const QStringList& recents)
{
    return recents.join(u'\n');
}

QStringList decodeRecents(const QString& stored)
{
    QStringList recents;
    for (const QString& line : stored.split(u'\n', Qt::SkipEmptyParts)) {
        // The file can be edited by hand: keep only what is safe to draw, one emoji a line.
        const QString emoji = sanitizedEmojiText(line, 1);
        if (!emoji.isEmpty() && !recents.contains(emoji) && recents.size() < emoji_catalogue::maxRecents)
            recents.append(emoji);
    }
    return recents;
}
