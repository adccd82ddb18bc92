#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The emoji the picker offers, read from the Unicode emoji test file that Debian's unicode-data installs: the
// fully-qualified emoji in the file's groups and order, each with the skin-toned forms the file lists for it.
// Pure values and functions: the picker's widgets only read them.

namespace emoji_catalogue {
inline const QString installedPath = QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt");
// The file's group of skin-tone and hair swatches: parts of emoji, not emoji to send.
inline const QString componentGroup = QStringLiteral("Component");
inline constexpr int maxRecents = 24;
} // namespace emoji_catalogue

// The skin tones a person can choose for emoji that have toned forms, lightest first.
enum class SkinTone { none, light, mediumLight, medium, mediumDark, dark };

namespace skin_tones {
inline constexpr SkinTone all[] = {SkinTone::none,   SkinTone::light,      SkinTone::mediumLight,
                                   SkinTone::medium, SkinTone::mediumDark, SkinTone::dark};
// The tone's words in an emoji's name ("medium-light skin tone"); empty for none.
QString qualifier(SkinTone tone);
// What the tone is called for a person ("Default", "Medium-light").
QString title(SkinTone tone);
// The raw value kept in the user defaults, and back (unknown: none).
QString rawValue(SkinTone tone);
SkinTone fromRawValue(const QString& raw);
// The raised-hand swatch that shows the tone.
QString swatch(SkinTone tone);
} // namespace skin_tones

struct ToneVariant
{
    QString qualifier; // the name's tone words: "light skin tone", or "light skin tone, dark skin tone"
    QString emoji;

    bool operator==(const ToneVariant&) const = default;
};

struct EmojiEntry
{
    QString emoji;
    QString name;                   // as the file writes it: "waving hand", "flag: France"
    int group = 0;                  // index into the catalogue's groups
    std::vector<ToneVariant> tones; // in the file's order; empty when the emoji has no toned forms

    bool operator==(const EmojiEntry&) const = default;
};

struct EmojiGroup
{
    QString name;
    QList<int> entries; // indexes into the catalogue's entries, in the file's order

    bool operator==(const EmojiGroup&) const = default;
};

struct EmojiCatalogue
{
    std::vector<EmojiEntry> entries;
    std::vector<EmojiGroup> groups;

    bool operator==(const EmojiCatalogue&) const = default;

    // The catalogue of the file's text: fully-qualified lines only, the component group left out, toned forms
    // folded into the emoji they tone.
    static EmojiCatalogue parse(const QString& text);
    // The catalogue of a file; nothing when it cannot be read or holds no emoji.
    static std::optional<EmojiCatalogue> load(const QString& path = emoji_catalogue::installedPath);

    // The entry an emoji (or one of its toned forms) belongs to; -1 when none.
    int indexOf(const QString& emoji) const;
    // The name of an emoji as shown, or of its toned form ("waving hand: medium skin tone"); empty when the
    // catalogue does not know it.
    QString nameOf(const QString& emoji) const;

private:
    QHash<QString, int> m_byEmoji;
    QHash<QString, QString> m_names;
    friend struct EmojiCatalogueBuilder;
};

// The form of an entry for a chosen tone: its toned form for that tone alone, or the emoji itself when the
// file has none (an emoji without tones, or the default tone).
QString tonedEmoji(const EmojiEntry& entry, SkinTone tone);

// The entries whose names match every word of the query: each word starts a word of the name (split at
// anything but letters and digits), ignoring case. An empty query matches nothing.
QList<int> searchEmoji(const EmojiCatalogue& catalogue, const QString& query);
bool nameMatches(const QString& name, const QStringList& queryWords);
QStringList searchWords(const QString& text);

// Recently used emoji, newest first: the chosen one moves to the front, at most 24 are kept.
QStringList recentsAfterChoosing(const QStringList& recents, const QString& emoji);
// As kept in the user defaults: one emoji a line.
QString encodeRecents(const QStringList& recents);
QStringList decodeRecents(const QString& stored);
