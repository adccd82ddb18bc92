/*
 * Turns the state of the update service and its last result into one line of text, or into
 * nothing. A running check is looked at first, then the stored result, whose outcome picks the
 * wording. A finished update gets its text from the install advice, which goes by the file's name
 * and puts the path, quoted for a shell where needed, into a command. The functions keep nothing
 * between calls, so the same input gives the same line.
 */
#include "UpdateStatus.h"

#include <QFileInfo>

namespace {

// A path as it goes into a shell command: quoted when it holds anything a shell would read differently.
QString shellWord(const QString& path)
{
    static const QString plain = QStringLiteral("/._-+:@%,=");
    const bool quoted = std::any_of(path.begin(), path.end(),
                                    [](QChar c) { return !c.isLetterOrNumber() && !plain.contains(c); });
    if (!quoted)
        return path;
    QString escaped = path;
    // A single-quoted shell string can't hold a single quote, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

} // namespace

QString updateInstallAdvice(const QString& filePath)
{
    // Lower case is for the suffix tests alone; the command keeps the path's own case, which
    // matters on Linux.
    const QString name = QFileInfo(filePath).fileName().toLower();
    const QString path = shellWord(filePath);
    const QString restart = QStringLiteral(" Then quit Twinkell and start it again.");
    if (name.endsWith(QLatin1String(".deb")))
        return QStringLiteral("To install it, run: sudo apt install ") + path + u'.' + restart;
    if (name.endsWith(QLatin1String(".rpm")))
        return QStringLiteral("To install it, run: sudo dnf install ") + path + u'.' + restart;
    if (name.endsWith(QLatin1String(".appimage")))
        return QStringLiteral("To use it, run: chmod +x ") + path +
               QStringLiteral(" and start Twinkell from it.") + QStringLiteral(" Quit this Twinkell first.");
    if (name.endsWith(QLatin1String(".tar.gz")) || name.endsWith(QLatin1String(".tgz")) ||
        name.endsWith(QLatin1String(".tar.xz")) || name.endsWith(QLatin1String(".tar.zst")))
        return QStringLiteral("To install it, unpack it (tar -xf ") + path +
               QStringLiteral(") and follow its README.") + restart;
    return QStringLiteral("It is saved as ") + path +
           QStringLiteral("; install it the way your system installs software.") + restart;
}

std::optional<UpdateStatusLine> updateStatusLine(const UpdateStatusInput& input)
{
    // A running check is decided before any stored result, so an earlier result isn't shown
    // meanwhile.
    if (input.state == UpdateService::State::checking)
        return input.userCheck
                   ? std::optional(UpdateStatusLine{QStringLiteral("Checking for updates…"), false})
                   : std::nullopt;
    if (!input.lastResult)
        return std::nullopt;
    const UpdateCheckResult& result = *input.lastResult;
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::updateAvailable:
        // Ready whichever check found it: the person needs to hear of it once there.
        return UpdateStatusLine{QStringLiteral("Twinkell ") + result.version +
                                    QStringLiteral(" is downloaded and its signature checked. ") +
                                    updateInstallAdvice(result.filePath),
                                false};
    case UpdateCheckResult::Outcome::upToDate:
        // The result says for itself who started its check; input.userCheck counts only while one
        // is running.
        if (!result.userInitiated)
            return std::nullopt;
        return UpdateStatusLine{
            QStringLiteral("Twinkell ") + input.currentVersion + QStringLiteral(" is up to date."), false};
    case UpdateCheckResult::Outcome::failed:
        if (!result.userInitiated)
            return std::nullopt;
        return UpdateStatusLine{QStringLiteral("Could not check for updates. ") + result.reason, true};
    }
    return std::nullopt;
}
