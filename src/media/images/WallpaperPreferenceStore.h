#pragma once

#include "WallpaperPhotoProcessor.h"
#include "domain/preferences/KeyValueStore.h"
#include "domain/preferences/WallpaperChoice.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// What the popover shows at start-up: the choice and, when one is stored and usable, the photo.
struct WallpaperState
{
    WallpaperChoice selection = defaultWallpaperChoice;
    // The stored photo file's bytes; present only when they hold at most 8 MiB and decode.
    std::optional<QByteArray> photoData;
    // The picture in `photoData`, present exactly when it is.
    std::optional<QImage> photoImage;

    bool operator==(const WallpaperState&) const = default;
};

// The wallpaper preference of this computer: the choice in the user's preferences, the photo in one JPEG file
// in the user's data folder. The two are kept apart (a photo stays on disk while a design is chosen, so the
// settings can offer it again), with one tie: the choice is stored as the photo only while a photo file is on
// disk, and a photo file is replaced only by a complete new one. So a failed save can never leave the
// wallpaper pointing at a photo that is not there, or at a half-written one.
namespace WallpaperPreferenceStore {

inline constexpr char16_t photoFolder[] = u"Twinkell/Wallpaper";
inline constexpr char16_t photoFileName[] = u"wallpaper-photo-v1.jpg";

// `dataFolder`/Twinkell/Wallpaper/wallpaper-photo-v1.jpg; the temporary folder stands in for an empty
// `dataFolder`. Creates nothing.
QString photoPathIn(const QString& dataFolder);

// The photo's place in the XDG data folder (~/.local/share unless XDG_DATA_HOME says otherwise), whatever the
// application is called.
QString defaultPhotoPath();

// The stored choice and photo. Never fails: an unknown or missing choice is the default design; a missing,
// unreadable, oversized or undecodable photo is no photo; a photo choice without a photo shows the default
// design (what is stored is left alone).
WallpaperState load(const KeyValueStore& store, const QString& photoPath);

// Stores the choice. The photo choice is stored only while a photo file (a regular file of at most 8 MiB) is
// at `photoPath`; otherwise nothing is stored and the answer is false.
bool saveSelection(WallpaperChoice choice, KeyValueStore& store, const QString& photoPath);

// Replaces the stored photo with `jpeg`, the bytes WallpaperPhotoProcessor::prepare made, and gives back
// their picture. Bytes over 8 MiB or that do not decode are refused as encodingFailed before anything is
// written; creating the folder or writing reports the file system's error. The file is written beside and
// moved into place, so on any failure the previous photo (or none) stays as it was.
ImageResult<QImage, WallpaperPhotoTexts> savePhoto(const QByteArray& jpeg, const QString& photoPath);

// Deletes the stored photo. No file is no error; a failed deletion is.
std::optional<FileSystemError> removePhoto(const QString& photoPath);

} // namespace WallpaperPreferenceStore
