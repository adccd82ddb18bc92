/*
 * Turns a failed file system step into one sentence for the user, keeping the system's own reason.
 */
#include "FileSystemError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

FileSystemError FileSystemError::fromErrno(Step step, const QString& path)
{
    // Call this before anything else that may change errno; strerror answers in the locale's
    // encoding, hence fromLocal8Bit.
    return {step, path, QString::fromLocal8Bit(std::strerror(errno))};
}

QString FileSystemError::description() const
{
    // Only the last part of the path is shown: /a/b.jpg becomes “b.jpg”.
    const QString name = QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
    QString what;
    switch (step) {
    case Step::read:
        what = QStringLiteral("Could not read ") + name;
        break;
    case Step::createFolder:
        what = QStringLiteral("Could not create the folder ") + name;
        break;
    case Step::write:
        what = QStringLiteral("Could not save ") + name;
        break;
    case Step::remove:
        what = QStringLiteral("Could not remove ") + name;
        break;
    }
    return what + QStringLiteral(": ") + reason + QLatin1Char('.');
}
