#pragma once

#include "KeyValueStore.h"
#include "domain/json/Json.h"

#include <QList>
#include <QString>

#include <array>

// The popover's background: one of six drawn designs or the user's own photo. A preference of this computer
// only; nothing of it reaches the backend.

enum class WallpaperChoice { zuvClassic, sweethearts, sillyKittens, daydream, bubblegum, starglow, photo };

template <> struct json::EnumTable<WallpaperChoice>
{
    static constexpr std::array<std::pair<WallpaperChoice, const char16_t*>, 7> values{{
        {WallpaperChoice::zuvClassic, u"zuvClassic"},
        {WallpaperChoice::sweethearts, u"sweethearts"},
        {WallpaperChoice::sillyKittens, u"sillyKittens"},
        {WallpaperChoice::daydream, u"daydream"},
        {WallpaperChoice::bubblegum, u"bubblegum"},
        {WallpaperChoice::starglow, u"starglow"},
        {WallpaperChoice::photo, u"photo"},
    }};
};

// Every choice, in the order of the settings grid.
inline constexpr std::array<WallpaperChoice, 7> allWallpaperChoices{
    WallpaperChoice::zuvClassic, WallpaperChoice::sweethearts, WallpaperChoice::sillyKittens,
    WallpaperChoice::daydream,   WallpaperChoice::bubblegum,   WallpaperChoice::starglow,
    WallpaperChoice::photo};

inline constexpr WallpaperChoice defaultWallpaperChoice = WallpaperChoice::zuvClassic;

// An opaque sRGB colour, components in 0...1.
struct WallpaperColor
{
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const WallpaperColor&) const = default;
};

// The title under the choice's tile ("Zuv Classic", ..., "Your Photo").
QString wallpaperChoiceTitle(WallpaperChoice choice);

// The two gradient stops of a drawn design; empty for the classic design and the photo, which draw with the
// caller's own colours.
QList<WallpaperColor> wallpaperChoiceColors(WallpaperChoice choice);

// The rules of the stored choice that need no file. The photo file itself is handled by the media layer's
// part of this namespace (media/images/WallpaperPreferenceStore.h).
namespace WallpaperPreferenceStore {

inline constexpr char16_t selectionKey[] = u"wallpaperChoice-v1";

// The stored choice, or the default when nothing is stored or the text names no choice (one a later version
// wrote, for instance).
WallpaperChoice loadSelection(const KeyValueStore& store);

// What the popover shows for a stored choice: a photo choice without a usable photo shows the default design.
WallpaperChoice shownSelection(WallpaperChoice stored, bool hasUsablePhoto);

} // namespace WallpaperPreferenceStore
