#pragma once

#include <QDir>
#include <QString>

// The folder where a test leaves pictures and sounds for people to look at or listen to: CTest points
// TWINKELL_TEST_ARTIFACTS into the build folder; a test run by hand writes under the temporary folder. `area`
// names the subfolder ("kit", "screens", ...); empty for the top.
inline QString artifactFolder(const QString& area = {})
{
    QString root = qEnvironmentVariable("TWINKELL_TEST_ARTIFACTS");
    if (root.isEmpty())
        root = QDir::tempPath() + QStringLiteral("/twinkell-artifacts");
    const QString folder = area.isEmpty() ? root : root + QLatin1Char('/') + area;
    QDir().mkpath(folder);
    return folder;
}
