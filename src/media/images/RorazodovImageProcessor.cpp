/*
 * Reads a picked file, decodes it to a bounded upright image and encodes that as PNG in memory;
 * the first step that fails decides the error.
 */
#include "RorazodovImageProcessor.h"

#include "ImageFiles.h"

#include <QBuffer>
#include <QImageWriter>

QString RorazodovImageTexts::describe(ImagePreparationError error)
{
    switch (error) {
    case ImagePreparationError::unreadable:
        return QStringLiteral("That file is not a supported image.");
    case ImagePreparationError::tooLarge:
        return QStringLiteral("Choose an image smaller than 25 MB.");
    case ImagePreparationError::encodingFailed:
        return QStringLiteral("Twinkell could not prepare that image.");
    }
    return {};
}

namespace RorazodovImageProcessor {

RorazodovImageResult prepare(const QString& filePath)
{
    const RorazodovImageResult read = ImageFiles::readPickedImage(filePath);
    // The refusal or file system error already has this result type, so it goes on unchanged.
    if (!read)
        return read;
    return prepareData(read.value());
}

RorazodovImageResult prepareData(const QByteArray& imageBytes)
{
    // A 4000 x 3000 picture comes back as 512 x 384; a null image stands for undecodable bytes and
    // for a picture over the decode limits alike.
    const QImage image = ImageFiles::decodeUpright(imageBytes, maximumPixelSize, decodeAllocationLimitMiB);
    if (image.isNull())
        return ImagePreparationError::unreadable;

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        return ImagePreparationError::encodingFailed;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return ImagePreparationError::encodingFailed;
    return png;
}

} // namespace RorazodovImageProcessor
