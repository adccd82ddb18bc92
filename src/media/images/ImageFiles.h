#pragma once

#include "FileSystemError.h"
#include "ImageResult.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

// Reading picked and stored pictures safely, shared by the image processors and the wallpaper store.
namespace ImageFiles {

// Why a file was not read although the file system answered.
enum class FileRefusal {
    // A folder, a pipe, a device or a socket: nothing a picture could be read from (and a pipe or a device
    // could block the reader or never end).
    notRegularFile,
    // More bytes than the caller accepts.
    tooLarge,
};

using FileRead = std::variant<QByteArray, FileRefusal, FileSystemError>;

// The whole content of the regular file at `path`, at most `byteLimit` bytes. The file is opened once and
// checked again after opening, so it cannot be swapped for a pipe in between; an oversized file is refused
// before anything is read, and one that grows while being read after `byteLimit` + 1 bytes.
FileRead readRegularFile(const QString& path, qint64 byteLimit);

// The bytes of a picture the person picked (readRegularFile within maximumPickedImageBytes); what is no
// regular file is unreadable, and a larger file tooLarge.
using PickedRead = std::variant<QByteArray, ImagePreparationError, FileSystemError>;
PickedRead readPickedImage(const QString& path);

// The size with the same aspect ratio whose longer side is at most `longestSide` (never larger than `size`,
// never below one pixel).
QSize fittedSize(QSize size, int longestSide);

// The first picture in `bytes`, turned upright by its orientation tag, in sRGB, at most `longestSide` pixels
// on its longer side when that is given (decoded at the reduced size where the format allows), with none of
// the source's metadata. A null image when the bytes hold no supported picture, or when decoding would take
// more than `allocationLimitMiB` of memory, or the picture announces more pixels than any real photo has (a
// decompression bomb).
QImage decodeUpright(const QByteArray& bytes, std::optional<int> longestSide, int allocationLimitMiB);

} // namespace ImageFiles
