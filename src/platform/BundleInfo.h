#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The application's information dictionary: a few keys fixed when the application is built (the backend
// address and the update feed), compiled in as a resource from the CMake cache variables TWINKELL_API_URL,
// SU_FEED_URL and SU_PUBLIC_ED_KEY. A key whose variable was left empty is missing from the dictionary.
class BundleInfo
{
public:
    static constexpr QStringView apiURLKey = u"TwinkellAPIURL";
    static constexpr QStringView feedURLKey = u"SUFeedURL";
    static constexpr QStringView publicEDKeyKey = u"SUPublicEDKey";

    // The environment variable that replaces the compiled-in "TwinkellAPIURL" when it is set to a non-empty
    // value. Tests and local runs use it to point one build at the loopback backend; the address rule of the
    // REST client still applies to the value, so it cannot steer the application to a plain-http remote host.
    static constexpr char apiURLEnvironmentVariable[] = "TWINKELL_API_URL";

    BundleInfo() = default;
    explicit BundleInfo(QJsonObject dictionary) : m_dictionary(std::move(dictionary)) {}

    // The compiled-in dictionary with the environment's override applied; read afresh on every call.
    static BundleInfo main(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    // The dictionary as compiled in, without any override.
    static QJsonObject compiledDictionary();

    // The value for `key`; undefined when the key is missing.
    QJsonValue value(QStringView key) const { return m_dictionary.value(key); }
    // The value for `key` when it is text.
    std::optional<QString> text(QStringView key) const;

    const QJsonObject& dictionary() const { return m_dictionary; }

    bool operator==(const BundleInfo&) const = default;

private:
    QJsonObject m_dictionary;
};
