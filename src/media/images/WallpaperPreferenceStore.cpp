#include "WallpaperPreferenceStore.h"

#include "ImageFiles.h"
#include "domain/preferences/StoredEnum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace WallpaperPreferenceStore {

QString photoPathIn(const QString& dataFolder)
{
    const QString base = dataFolder.isEmpty() ? QDir::tempPath() : dataFolder;
    return base + QLatin1Char('/') + QString::fromUtf16(photoFolder) + QLatin1Char('/') +
           QString::fromUtf16(photoFileName);
}

QString defaultPhotoPath()
{
    return photoPathIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

WallpaperState load(const KeyValueStore& store, const QString& photoPath)
{
    WallpaperState state;
    const ImageFiles::FileRead read =
        ImageFiles::readRegularFile(photoPath, WallpaperPhotoProcessor::maximumPhotoBytes);
    if (const QByteArray* bytes = std::get_if<QByteArray>(&read)) {
        if (auto image = WallpaperPhotoProcessor::decode(*bytes)) {
            state.photoData = *bytes;
            state.photoImage = std::move(image);
        }
    }
    state.selection = shownSelection(loadSelection(store), /*hasUsablePhoto=*/state.photoData.has_value());
    return state;
}

bool saveSelection(WallpaperChoice choice, KeyValueStore& store, const QString& photoPath)
{
    if (choice == WallpaperChoice::photo) {
        const QFileInfo photo(photoPath);
        if (!photo.isFile() || photo.size() == 0 || photo.size() > WallpaperPhotoProcessor::maximumPhotoBytes)
            return false;
    }
    saveStoredEnum(store, QString::fromUtf16(selectionKey), choice);
    return true;
}

ImageResult<QImage, WallpaperPhotoTexts> savePhoto(const QByteArray& jpeg, const QString& photoPath)
{
    // decode() refuses more than the limit as well.
    std::optional<QImage> picture = WallpaperPhotoProcessor::decode(jpeg);
    if (!picture)
        return ImagePreparationError::encodingFailed;

    const QString folder = QFileInfo(photoPath).absolutePath();
    std::error_code folderError;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), folderError);
    if (folderError)
        return FileSystemError{FileSystemError::Step::createFolder, folder,
                               QString::fromStdString(folderError.message())};

    // QSaveFile writes a temporary file beside the photo, flushes it to disk and renames it over the old one
    // only when all of it was written.
    QSaveFile file(photoPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit())
        return FileSystemError{FileSystemError::Step::write, photoPath, file.errorString()};
    // The photo would best be left out of backups, but Linux has no per-file "exclude from backup" mark that
    // backup tools share, so nothing is set: it is a small derived picture, harmless to back up.
    return std::move(*picture);
}

std::optional<FileSystemError> removePhoto(const QString& photoPath)
{
    if (::unlink(QFile::encodeName(photoPath).constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    return FileSystemError::fromErrno(FileSystemError::Step::remove, photoPath);
}

} // namespace WallpaperPreferenceStore
