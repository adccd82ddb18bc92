#include "platform/updates/UpdateSignature.h"

#include "platform/LibraryOnDemand.h"

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <optional>

namespace {

std::optional<QByteArray> decodeBase64(QStringView text, qsizetype expectedSize)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

// The two functions of libsodium an update's check calls.
struct Sodium
{
    decltype(&::sodium_init) sodium_init = nullptr;
    decltype(&::crypto_sign_verify_detached) crypto_sign_verify_detached = nullptr;
};

// libsodium, opened the first time an update is checked; null when it cannot be.
const Sodium* sodium()
{
    static const LibraryFunctions<Sodium> opened =
        openLibraryFunctions<Sodium>(TWINKELL_SODIUM_SONAME, [](LibraryOnDemand& library, Sodium& found) {
            return library.find(found.sodium_init, "sodium_init") &&
                   library.find(found.crypto_sign_verify_detached, "crypto_sign_verify_detached");
        });
    return opened.get();
}

} // namespace

SignatureCheck verifyUpdateSignature(QByteArrayView data, QStringView signatureBase64,
                                     QStringView publicKeyBase64)
{
    const std::optional<QByteArray> publicKey = decodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES);
    if (!publicKey)
        return SignatureCheck::malformedPublicKey;
    const std::optional<QByteArray> signature = decodeBase64(signatureBase64, crypto_sign_BYTES);
    if (!signature)
        return SignatureCheck::malformedSignature;
    // Without the library nothing can be shown genuine.
    const Sodium* library = sodium();
    if (!library)
        return SignatureCheck::invalidSignature;
    // Safe to call any number of times; fails only when the library cannot find a source of randomness, which
    // verification does not need but the library still insists on.
    if (library->sodium_init() < 0)
        return SignatureCheck::invalidSignature;
    const int verdict = library->crypto_sign_verify_detached(
        reinterpret_cast<const unsigned char*>(signature->constData()),
        reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long long>(data.size()),
        reinterpret_cast<const unsigned char*>(publicKey->constData()));
    return verdict == 0 ? SignatureCheck::valid : SignatureCheck::invalidSignature;
}
