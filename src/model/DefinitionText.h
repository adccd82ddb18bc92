#pragma once

#include <QString>
#include <QStringList>

// The text rules of custom zuvmotions (and of the display name at sign-in). Lengths are counted in characters
// as a reader sees them (extended grapheme clusters), not in code units.
namespace DefinitionText {

inline constexpr qsizetype maxPhraseLength = 48;
inline constexpr qsizetype maxDisplayNameLength = 24;

// Newlines become spaces, control and format characters (Cc, Cf: tabs, zero-width joiners) go, runs of white
// space collapse to one space, and the ends are trimmed.
QString cleanPhrase(const QString& text);

// The text split into characters (extended grapheme clusters).
QStringList characters(const QString& text);

// How many characters `text` has; the same as characters(text).size(), without making the list.
qsizetype characterCount(const QString& text);

// The first `count` characters of `text`.
QString leftCharacters(const QString& text, qsizetype count);

// Exactly one character that shows as an emoji: one with emoji presentation, a single emoji code point
// outside ASCII (so "#", "*" and digits alone are refused), a sequence with an emoji code point in it (skin
// tones, joined sequences), a keycap, or a flag of two regional indicators. `text` is already trimmed.
bool isSingleEmoji(const QString& text);

// Phrases that differ only in letter case or compatibility forms (full-width letters) share this key.
QString duplicateKey(const QString& phrase);

} // namespace DefinitionText
