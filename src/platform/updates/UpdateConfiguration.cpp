/*
 * Builds the update settings from a dictionary of loosely typed values, giving nothing as soon as
 * one rule fails, so a caller gets either a complete configuration or none.
 */
#include "platform/updates/UpdateConfiguration.h"

#include "platform/BundleInfo.h"

namespace {

// A value stored as another type, such as a number, counts as missing rather than being converted
// to text.
std::optional<QString> textValue(const QVariantMap& dictionary, QStringView key)
{
    const auto found = dictionary.constFind(key.toString());
    if (found == dictionary.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

} // namespace

bool isLoopbackUpdateHost(const QString& host)
{
    const QString name = host.toLower();
    return name == u"127.0.0.1" || name == u"localhost";
}

std::optional<UpdateConfiguration> UpdateConfiguration::fromInfoDictionary(const QVariantMap& dictionary)
{
    const std::optional<QString> feedText = textValue(dictionary, feedURLKey);
    if (!feedText)
        return std::nullopt;
    const QUrl feedURL(*feedText, QUrl::StrictMode);
    if (!feedURL.isValid())
        return std::nullopt;
    // QUrl keeps the scheme and host as written; the rules compare them in lower case.
    const QString scheme = feedURL.scheme().toLower();
    const QString host = feedURL.host().toLower();
    // Refuses relative addresses, which have no scheme, and ones without a host.
    if (scheme.isEmpty() || host.isEmpty())
        return std::nullopt;
    if (scheme != u"https" && !isLoopbackUpdateHost(host))
        return std::nullopt;

    const std::optional<QString> key = textValue(dictionary, publicKeyKey);
    // Trimming serves only the blank test; the key is passed on untrimmed.
    if (!key || key->trimmed().isEmpty())
        return std::nullopt;
    return UpdateConfiguration{feedURL, *key};
}

std::optional<UpdateConfiguration> UpdateConfiguration::fromBundle(const BundleInfo& bundle)
{
    return fromInfoDictionary(bundle.dictionary().toVariantMap());
}
