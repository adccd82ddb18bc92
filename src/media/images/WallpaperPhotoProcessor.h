#pragma once

#include "ImageResult.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Why a picked photo cannot become (or a stored one cannot stay) the popover's wallpaper, as the person is
// told (encodingFailed: the JPEG could not be written, came out over 8 MiB, or bytes given to the store are
// no usable photo).
struct WallpaperPhotoTexts
{
    static QString describe(ImagePreparationError error);
};

using WallpaperPhotoResult = ImageResult<QByteArray, WallpaperPhotoTexts>;

// Turns a picked picture into the wallpaper photo that is stored: shrunk, upright, flattened onto an opaque
// dark background and re-encoded as a bounded JPEG with none of the source's metadata, so the stored file is
// small and always decodes. Stateless; `prepare` is meant to run off the main thread.
namespace WallpaperPhotoProcessor {

// Longest side of the prepared picture.
inline constexpr int maximumPixelSize = 1600;
// JPEG quality (0.82 on a 0...1 scale).
inline constexpr int jpegQuality = 82;
// 8 MiB: the most a prepared photo, and any stored photo that is decoded, may hold.
inline constexpr qint64 maximumPhotoBytes = 8 * 1024 * 1024;
// Memory one decode of a picked picture may take (see RorazodovImageProcessor); a stored photo, at most
// 1600 pixels a side, needs a fraction of its own smaller limit.
inline constexpr int pickedDecodeAllocationLimitMiB = 256;
inline constexpr int storedDecodeAllocationLimitMiB = 128;

// What transparent parts of a picture end up over: a near-black plum (about #130B13).
struct FlatteningBackground
{
    static constexpr double red = 0.075;
    static constexpr double green = 0.045;
    static constexpr double blue = 0.075;
};

// The JPEG for the picture in the file at `filePath`. unreadable for what is not a regular file or not a
// picture, tooLarge for a file over 25 MiB (refused before it is read), encodingFailed when the JPEG cannot
// be made within 8 MiB; a failing file system call comes back as that error.
WallpaperPhotoResult prepare(const QString& filePath);

// The picture flattened onto the background: opaque, same size.
QImage makeOpaque(const QImage& image);

// The JPEG of an opaque picture at the wallpaper quality, or encodingFailed when it would hold more than
// `byteLimit` bytes.
WallpaperPhotoResult encodeJpeg(const QImage& opaque, qint64 byteLimit = maximumPhotoBytes);

// The picture in stored photo bytes; nothing for more than 8 MiB or bytes that do not decode.
std::optional<QImage> decode(const QByteArray& bytes);

} // namespace WallpaperPhotoProcessor
