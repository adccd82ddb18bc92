/*
 * Gives each wallpaper its label and colours, and decides which one is shown. The stored choice is
 * loaded first and then passed through `shownSelection`, which needs to know whether a photo can
 * be used.
 */
#include "WallpaperChoice.h"

#include "StoredEnum.h"

QString wallpaperChoiceTitle(WallpaperChoice choice)
{
    switch (choice) {
    case WallpaperChoice::zuvClassic:
        return QStringLiteral("Zuv Classic");
    case WallpaperChoice::sweethearts:
        return QStringLiteral("Sweethearts");
    case WallpaperChoice::sillyKittens:
        return QStringLiteral("Silly Kittens");
    case WallpaperChoice::daydream:
        return QStringLiteral("Daydream");
    case WallpaperChoice::bubblegum:
        return QStringLiteral("Bubblegum");
    case WallpaperChoice::starglow:
        return QStringLiteral("Starglow");
    case WallpaperChoice::photo:
        return QStringLiteral("Your Photo");
    }
    return {};
}

QList<WallpaperColor> wallpaperChoiceColors(WallpaperChoice choice)
{
    switch (choice) {
    case WallpaperChoice::zuvClassic:
    case WallpaperChoice::photo:
        // These two have no colour pair, so callers must check for an empty list before indexing.
        return {};
    case WallpaperChoice::sweethearts:
        return {{0.99, 0.63, 0.72}, {0.53, 0.18, 0.42}};
    case WallpaperChoice::sillyKittens:
        return {{0.98, 0.73, 0.50}, {0.50, 0.25, 0.48}};
    case WallpaperChoice::daydream:
        return {{0.46, 0.76, 0.94}, {0.55, 0.42, 0.76}};
    case WallpaperChoice::bubblegum:
        return {{0.98, 0.51, 0.72}, {0.32, 0.70, 0.78}};
    case WallpaperChoice::starglow:
        return {{0.08, 0.06, 0.20}, {0.31, 0.13, 0.46}};
    }
    return {};
}

namespace WallpaperPreferenceStore {

WallpaperChoice loadSelection(const KeyValueStore& store)
{
    // Missing or unknown text loads as the default, so the result is always one of the named
    // cases.
    return loadStoredEnum(store, QString::fromUtf16(selectionKey), defaultWallpaperChoice);
}

WallpaperChoice shownSelection(WallpaperChoice stored, bool hasUsablePhoto)
{
    // Replaces the choice only in the returned value. The store is not written, so the photo comes
    // back as soon as `hasUsablePhoto` is true again.
    if (stored == WallpaperChoice::photo && !hasUsablePhoto)
        return defaultWallpaperChoice;
    return stored;
}

} // namespace WallpaperPreferenceStore
