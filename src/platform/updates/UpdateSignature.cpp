#include "platform/updates/UpdateSignature.h"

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
    // Safe to call any number of times; fails only when the library cannot find a source of randomness, which
    // verification does not need but the library still insists on.
    if (sodium_init() < 0)
        return SignatureCheck::invalidSignature;
    const int verdict = crypto_sign_verify_detached(
        reinterpret_cast<const unsigned char*>(signature->constData()),
        reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long long>(data.size()),
        reinterpret_cast<const unsigned char*>(publicKey->constData()));
    return verdict == 0 ? SignatureCheck::valid : SignatureCheck::invalidSignature;
}
