/*
 * Parses the compiled-in JSON resource into a dictionary and lays the environment's address over
 * that copy; the resource itself stays unchanged.
 */
#include "platform/BundleInfo.h"

#include <QFile>
#include <QJsonDocument>

namespace {
// Written by CMake into the platform library's resources.
const QString resourcePath = QStringLiteral(":/twinkell/bundle/Info.json");
} // namespace

QJsonObject BundleInfo::compiledDictionary()
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON, or JSON whose top level is not an object, gives an empty dictionary.
    return QJsonDocument::fromJson(file.readAll()).object();
}

BundleInfo BundleInfo::main(const QProcessEnvironment& environment)
{
    QJsonObject dictionary = compiledDictionary();
    const QString override = environment.value(QString::fromLatin1(apiURLEnvironmentVariable));
    if (!override.isEmpty())
        dictionary.insert(apiURLKey, override);
    return BundleInfo(std::move(dictionary));
}

std::optional<QString> BundleInfo::text(QStringView key) const
{
    const QJsonValue found = value(key);
    // Without this check a number would come back as empty text.
    if (!found.isString())
        return std::nullopt;
    return found.toString();
}
