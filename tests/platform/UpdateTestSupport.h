#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

// Test helpers for the updater: signing keys and feed documents.

// A fresh Ed25519 key pair that signs like the people who publish updates do: detached signatures, base64.
struct TestSigningKeys
{
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    TestSigningKeys()
    {
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }

    QString sign(const QByteArray& data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return QString::fromLatin1(signature.toBase64());
    }

    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
};

// An appcast document around the given <item> elements, with the appcast namespace declared as real feeds do.
inline QByteArray appcastFeed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Twinkell</title>" +
           items + "</channel></rss>";
}
