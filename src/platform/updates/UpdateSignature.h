#pragma once

#include <QByteArrayView>
#include <QStringView>

// The Ed25519 check that makes a downloaded update trustworthy: the feed names the file's detached signature,
// the information dictionary holds the public key, both in base64.
enum class SignatureCheck {
    valid,
    invalidSignature,   // well-formed, but not this file's signature under this key
    malformedSignature, // not base64 of 64 bytes
    malformedPublicKey, // not base64 of 32 bytes (white space around it is allowed)
};

SignatureCheck verifyUpdateSignature(QByteArrayView data, QStringView signatureBase64,
                                     QStringView publicKeyBase64);
