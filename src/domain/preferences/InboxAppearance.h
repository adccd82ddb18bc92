#pragma once

#include "KeyValueStore.h"
#include "domain/json/Json.h"

#include <QString>

#include <array>

// How the rows of the inbox and sent lists are tinted: five fixed schemes or two colours of the user's own.

enum class InboxColorScheme { zuvClassic, sunset, ocean, meadow, transparent, custom };

template <> struct json::EnumTable<InboxColorScheme>
{
    static constexpr std::array<std::pair<InboxColorScheme, const char16_t*>, 6> values{{
        {InboxColorScheme::zuvClassic, u"zuvClassic"},
        {InboxColorScheme::sunset, u"sunset"},
        {InboxColorScheme::ocean, u"ocean"},
        {InboxColorScheme::meadow, u"meadow"},
        {InboxColorScheme::transparent, u"transparent"},
        {InboxColorScheme::custom, u"custom"},
    }};
};

// Every scheme, in the order the settings picker lists them.
inline constexpr std::array<InboxColorScheme, 6> allInboxColorSchemes{
    InboxColorScheme::zuvClassic, InboxColorScheme::sunset,      InboxColorScheme::ocean,
    InboxColorScheme::meadow,     InboxColorScheme::transparent, InboxColorScheme::custom};

inline constexpr InboxColorScheme defaultInboxColorScheme = InboxColorScheme::zuvClassic;

// The label the settings picker shows ("Zuv Classic", "Sunset", ...).
QString inboxColorSchemeTitle(InboxColorScheme scheme);

// One component in 0...1: NaN and the infinities become 0, everything else is pinned to the range.
double clampedColorComponent(double value);

// An sRGB colour of the custom scheme. Decoding keeps the stored numbers as they are; `clamped` (and the
// palette loader, which uses it) brings them into range.
struct InboxCustomColor
{
    double red = 0;
    double green = 0;
    double blue = 0;

    static InboxCustomColor clamped(double red, double green, double blue);

    bool operator==(const InboxCustomColor&) const = default;
};

// One row tint: sRGB components and the tint's opacity, all in 0...1.
struct InboxPaletteBand
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 0;

    bool operator==(const InboxPaletteBand&) const = default;
};

// The custom scheme's two colours.
struct InboxCustomPalette
{
    InboxCustomColor first;
    InboxCustomColor second;

    // Coral and mint: what the custom scheme starts from and what a missing or broken stored palette gives.
    static InboxCustomPalette defaultPalette();

    InboxCustomPalette clamped() const;
    // Every component is a real number (JSON has no NaN or infinity, so only such a palette can be stored).
    bool isFinite() const;
    // The custom scheme's tints: `first` on even rows, `second` on odd ones.
    std::array<InboxPaletteBand, 2> bands() const;

    bool operator==(const InboxCustomPalette&) const = default;
};

TWINKELL_JSON_RECORD(InboxCustomColor)
TWINKELL_JSON_RECORD(InboxCustomPalette)

// Loading and saving the inbox colouring in the user's preferences. Nothing here fails visibly: a missing or
// broken value loads as the default.
namespace InboxAppearancePreferences {

inline constexpr char16_t colorSchemeKey[] = u"inboxColorScheme-v1";
inline constexpr char16_t customPaletteKey[] = u"inboxCustomPalette-v1";

// The scheme named by the stored text (exact case), else the default scheme.
InboxColorScheme loadColorScheme(const KeyValueStore& store);
void saveColorScheme(InboxColorScheme scheme, KeyValueStore& store);

// The stored palette with its components clamped, else the default palette.
InboxCustomPalette loadCustomPalette(const KeyValueStore& store);
// Stores the palette as JSON bytes. A palette with a non-finite component cannot be written as JSON: nothing
// is stored then and the previous value stays.
void saveCustomPalette(const InboxCustomPalette& palette, KeyValueStore& store);

} // namespace InboxAppearancePreferences
