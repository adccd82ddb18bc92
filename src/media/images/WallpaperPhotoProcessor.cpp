#include "WallpaperPhotoProcessor.h"

#include "ImageFiles.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QPainter>

QString errorDescription(WallpaperPhotoError error)
{
    switch (error) {
    case WallpaperPhotoError::unreadable:
        return QStringLiteral("That file is not a supported picture.");
    case WallpaperPhotoError::tooLarge:
        return QStringLiteral("Choose a picture smaller than 25 MB.");
    case WallpaperPhotoError::encodingFailed:
        return QStringLiteral("Twinkell could not prepare that wallpaper.");
    }
    return {};
}

namespace WallpaperPhotoProcessor {

WallpaperPhotoResult prepare(const QString& filePath)
{
    const ImageFiles::FileRead read = ImageFiles::readRegularFile(filePath, maximumFileBytes);
    if (const auto* failure = std::get_if<FileSystemError>(&read))
        return *failure;
    if (const auto* refusal = std::get_if<ImageFiles::FileRefusal>(&read))
        return *refusal == ImageFiles::FileRefusal::tooLarge ? WallpaperPhotoError::tooLarge
                                                             : WallpaperPhotoError::unreadable;

    const QImage picture = ImageFiles::decodeUpright(std::get<QByteArray>(read), maximumPixelSize,
                                                     pickedDecodeAllocationLimitMiB);
    if (picture.isNull())
        return WallpaperPhotoError::unreadable;
    const QImage opaque = makeOpaque(picture);
    if (opaque.isNull())
        return WallpaperPhotoError::unreadable;
    return encodeJpeg(opaque);
}

QImage makeOpaque(const QImage& image)
{
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return {};
    opaque.fill(
        QColor::fromRgbF(FlatteningBackground::red, FlatteningBackground::green, FlatteningBackground::blue));
    QPainter painter(&opaque);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return opaque;
}

WallpaperPhotoResult encodeJpeg(const QImage& opaque, qint64 byteLimit)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly))
        return WallpaperPhotoError::encodingFailed;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(opaque) || jpeg.size() > byteLimit)
        return WallpaperPhotoError::encodingFailed;
    return jpeg;
}

std::optional<QImage> decode(const QByteArray& bytes)
{
    if (bytes.size() > maximumPhotoBytes)
        return std::nullopt;
    QImage image = ImageFiles::decodeUpright(bytes, std::nullopt, storedDecodeAllocationLimitMiB);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace WallpaperPhotoProcessor
