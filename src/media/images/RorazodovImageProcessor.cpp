#include "RorazodovImageProcessor.h"

#include "ImageFiles.h"

#include <QBuffer>
#include <QImageWriter>

QString errorDescription(RorazodovImagePreparationError error)
{
    switch (error) {
    case RorazodovImagePreparationError::unreadable:
        return QStringLiteral("That file is not a supported image.");
    case RorazodovImagePreparationError::tooLarge:
        return QStringLiteral("Choose an image smaller than 25 MB.");
    case RorazodovImagePreparationError::encodingFailed:
        return QStringLiteral("Twinkell could not prepare that image.");
    }
    return {};
}

namespace RorazodovImageProcessor {

RorazodovImageResult prepare(const QString& filePath)
{
    const ImageFiles::FileRead read = ImageFiles::readRegularFile(filePath, maximumFileBytes);
    if (const auto* failure = std::get_if<FileSystemError>(&read))
        return *failure;
    if (const auto* refusal = std::get_if<ImageFiles::FileRefusal>(&read))
        return *refusal == ImageFiles::FileRefusal::tooLarge ? RorazodovImagePreparationError::tooLarge
                                                             : RorazodovImagePreparationError::unreadable;
    return prepareData(std::get<QByteArray>(read));
}

RorazodovImageResult prepareData(const QByteArray& imageBytes)
{
    const QImage image = ImageFiles::decodeUpright(imageBytes, maximumPixelSize, decodeAllocationLimitMiB);
    if (image.isNull())
        return RorazodovImagePreparationError::unreadable;

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        return RorazodovImagePreparationError::encodingFailed;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return RorazodovImagePreparationError::encodingFailed;
    return png;
}

} // namespace RorazodovImageProcessor
