#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class BundleInfo;

// Where updates come from and who signs them, read from the information dictionary. Updates run only when
// both keys are usable; anything else leaves them off without a word to the user.
struct UpdateConfiguration
{
    static constexpr QStringView feedURLKey = u"SUFeedURL";
    static constexpr QStringView publicKeyKey = u"SUPublicEDKey";

    QUrl feedURL;
    // The base64 Ed25519 public key exactly as stored (surrounding white space included).
    QString publicKey;

    bool operator==(const UpdateConfiguration&) const = default;

    // The feed must be https, or any scheme on the loopback names "127.0.0.1" and "localhost" (for local test
    // feeds); the key must not be blank. Returns nothing when either rule fails.
    static std::optional<UpdateConfiguration> fromInfoDictionary(const QVariantMap& dictionary);
    static std::optional<UpdateConfiguration> fromBundle(const BundleInfo& bundle);
};

// The two names under which updates may come over plain http: this machine's, for local test feeds.
bool isLoopbackUpdateHost(const QString& host);
