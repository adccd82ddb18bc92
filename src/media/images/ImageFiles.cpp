#include "ImageFiles.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ImageFiles {

namespace {

// Closes a descriptor on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Pixels a decoded image takes at most: QImageReader's formats decode to 32 bits a pixel.
constexpr qint64 bytesPerDecodedPixel = 4;
constexpr qint64 bytesPerMiB = 1024 * 1024;
// The most pixels a picture may announce, whatever size it is decoded at. A format that decodes straight at a
// reduced size still reads every pixel's data, and a JPEG's smallest reduction (an eighth a side) of 65,535 x
// 65,535 pixels is still a quarter of a gigabyte, so a kilobyte that announces that much would pass the
// allocation limit and cost seconds. No photo under the picked file limit of 25 MB comes near 16,384 x 16,384
// pixels.
constexpr qint64 maximumAnnouncedPixels = qint64(16384) * 16384;

// The picture as plain 32-bit sRGB pixels: text chunks, comments, resolution and colour profile of the source
// stay behind.
QImage plainSrgbPixels(const QImage& image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage converted = image.convertToFormat(format);
    if (converted.colorSpace().isValid() && converted.colorSpace() != QColorSpace(QColorSpace::SRgb))
        converted.convertToColorSpace(QColorSpace::SRgb);
    QImage clean(converted.size(), format);
    if (clean.isNull())
        return {};
    const size_t rowBytes = size_t(converted.width()) * size_t(bytesPerDecodedPixel);
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(clean.scanLine(y), converted.constScanLine(y), rowBytes);
    return clean;
}

} // namespace

FileRead readRegularFile(const QString& path, qint64 byteLimit)
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat before;
    if (::stat(nativePath.constData(), &before) != 0)
        return FileSystemError::fromErrno(FileSystemError::Step::read, path);
    // Refused before opening: opening some devices already does something.
    if (!S_ISREG(before.st_mode))
        return FileRefusal::notRegularFile;
    if (before.st_size > byteLimit)
        return FileRefusal::tooLarge;

    // Non-blocking, so a pipe put in the file's place meanwhile cannot hang the open.
    const FileDescriptor fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return FileSystemError::fromErrno(FileSystemError::Step::read, path);
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0)
        return FileSystemError::fromErrno(FileSystemError::Step::read, path);
    if (!S_ISREG(opened.st_mode))
        return FileRefusal::notRegularFile;
    if (opened.st_size > byteLimit)
        return FileRefusal::tooLarge;

    QByteArray bytes(qsizetype(opened.st_size), Qt::Uninitialized);
    qint64 total = 0;
    // One byte past the limit tells a file that grew since fstat from one that is exactly at it.
    const qint64 wanted = byteLimit + 1;
    for (;;) {
        if (bytes.size() < total + 1)
            bytes.resize(qsizetype(std::min(wanted, std::max<qint64>(total * 2, total + 4096))));
        const ssize_t got = ::read(fd.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileSystemError::fromErrno(FileSystemError::Step::read, path);
        }
        if (got == 0)
            break;
        total += got;
        if (total > byteLimit)
            return FileRefusal::tooLarge;
    }
    bytes.truncate(qsizetype(total));
    return bytes;
}

QSize fittedSize(QSize size, int longestSide)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= longestSide)
        return size;
    const double scale = double(longestSide) / double(longer);
    return {std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))};
}

QImage decodeUpright(const QByteArray& bytes, std::optional<int> longestSide, int allocationLimitMiB)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // No format hint: the content decides, whatever the file was called.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMiB);

    const QSize stored = reader.size();
    const bool scalesWhileDecoding = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (stored.isValid()) {
        if (qint64(stored.width()) * stored.height() > maximumAnnouncedPixels)
            return {};
        // Not every format plugin honours the allocation limit; a header that announces more pixels than the
        // limit allows is refused before decoding, unless the format decodes straight at the reduced size.
        const QSize decoded =
            (longestSide && scalesWhileDecoding) ? fittedSize(stored, *longestSide) : stored;
        if (qint64(decoded.width()) * decoded.height() * bytesPerDecodedPixel >
            qint64(allocationLimitMiB) * bytesPerMiB)
            return {};
        // The size is set in the file's own orientation; the orientation tag is applied afterwards and keeps
        // the longer side.
        if (longestSide)
            reader.setScaledSize(fittedSize(stored, *longestSide));
    }

    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (longestSide) {
        const QSize fitted = fittedSize(image.size(), *longestSide);
        if (fitted != image.size())
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return plainSrgbPixels(image);
}

PickedRead readPickedImage(const QString& path)
{
    FileRead read = readRegularFile(path, maximumPickedImageBytes);
    if (auto* failure = std::get_if<FileSystemError>(&read))
        return std::move(*failure);
    if (const auto* refusal = std::get_if<FileRefusal>(&read))
        return *refusal == FileRefusal::tooLarge ? ImagePreparationError::tooLarge
                                                 : ImagePreparationError::unreadable;
    return std::get<QByteArray>(std::move(read));
}

} // namespace ImageFiles
