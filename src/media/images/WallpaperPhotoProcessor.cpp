/*
 * Makes a picked picture into bounded JPEG bytes, and turns such bytes back into a picture.
 * Preparing reads, decodes, flattens and encodes in that order, ending at the first failure.
 * Flattening comes before encoding because JPEG holds no transparency.
 */
#include "WallpaperPhotoProcessor.h"

#include "ImageFiles.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QPainter>

QString WallpaperPhotoTexts::describe(ImagePreparationError error)
{
    switch (error) {
    case ImagePreparationError::unreadable:
        return QStringLiteral("That file is not a supported picture.");
    case ImagePreparationError::tooLarge:
        return QStringLiteral("Choose a picture smaller than 25 MB.");
    case ImagePreparationError::encodingFailed:
        return QStringLiteral("Twinkell could not prepare that wallpaper.");
    }
    return {};
}

namespace WallpaperPhotoProcessor {

WallpaperPhotoResult prepare(const QString& filePath)
{
    const WallpaperPhotoResult read = ImageFiles::readPickedImage(filePath);
    if (!read)
        return read;
    const QImage picture =
        ImageFiles::decodeUpright(read.value(), maximumPixelSize, pickedDecodeAllocationLimitMiB);
    if (picture.isNull())
        return ImagePreparationError::unreadable;
    const QImage opaque = makeOpaque(picture);
    // Null here means the flattened copy could not be allocated, as the picture itself was checked
    // above.
    if (opaque.isNull())
        return ImagePreparationError::unreadable;
    return encodeJpeg(opaque);
}

QImage makeOpaque(const QImage& image)
{
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return {};
    // A new QImage holds uninitialised pixels, so the background goes in first; a fully
    // transparent pixel then keeps it.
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
        return ImagePreparationError::encodingFailed;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    // The size is known only after encoding; exactly byteLimit bytes still pass, one more fails.
    if (!writer.write(opaque) || jpeg.size() > byteLimit)
        return ImagePreparationError::encodingFailed;
    return jpeg;
}

std::optional<QImage> decode(const QByteArray& bytes)
{
    if (bytes.size() > maximumPhotoBytes)
        return std::nullopt;
    // Without a longest side the picture is not shrunk; 1600 x 1600 pixels at 4 bytes take about
    // 10 MB of the 128 MiB allowed.
    QImage image = ImageFiles::decodeUpright(bytes, std::nullopt, storedDecodeAllocationLimitMiB);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace WallpaperPhotoProcessor
