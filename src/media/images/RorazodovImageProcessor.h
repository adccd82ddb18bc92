#pragma once

#include "ImageResult.h"

#include <QByteArray>
#include <QString>

// Why a picked picture cannot become a custom zuvmotion's image, as the person is told (encodingFailed: the
// small picture could not be written as PNG).
struct RorazodovImageTexts
{
    static QString describe(ImagePreparationError error);
};

using RorazodovImageResult = ImageResult<QByteArray, RorazodovImageTexts>;

// Turns a picture the user picked into the small upright PNG a custom zuvmotion uploads. Synchronous and
// stateless; safe on any thread.
namespace RorazodovImageProcessor {

// Longest side of the prepared picture; smaller pictures keep their size.
inline constexpr int maximumPixelSize = 512;
// Memory one decode may take. Far above any honest picture of 25 MiB decoded at 512 pixels; it refuses files
// that announce gigapixels to exhaust memory.
inline constexpr int decodeAllocationLimitMiB = 256;

// The PNG of the picture in the file at `filePath`: its first frame, upright, at most 512 pixels on its
// longer side, keeping transparency. Refuses what is not a regular file (unreadable) and files over the limit
// (tooLarge) before reading them; a failing file system call comes back as that error.
RorazodovImageResult prepare(const QString& filePath);

// The same for a picture already in memory; fails only as unreadable or encodingFailed.
RorazodovImageResult prepareData(const QByteArray& imageBytes);

} // namespace RorazodovImageProcessor
