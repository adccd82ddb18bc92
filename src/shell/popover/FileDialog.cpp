/*
 * Asks for one file and turns the empty path of a cancelled dialog into nullopt.
 */
#include "shell/popover/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QString fileDialogStartFolder(const SectionContext::FileRequest& request)
{
    if (!request.startFolder.isEmpty())
        return request.startFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform can name a pictures folder that does not exist, so it is checked first; a
    // folder the request names is used unchecked.
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

std::optional<QString> runFileDialog(const SectionContext::FileRequest& request, QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, request.title, fileDialogStartFolder(request),
                                                      request.nameFilter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
