#pragma once

#include "api_error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace twinkell::testbackend {

struct Account
{
    QString id;
    QString email; // trimmed and lower-cased; also the login key
    QString displayName;
    QByteArray passwordHash; // libsodium's crypto_pwhash_str text, never the password
    std::optional<QString> roomCode;
    qint64 credits = 0;
};

struct IssuedSession
{
    QString accountID;
    QString token;
    qint64 expiresAtMs = 0;
};

enum class PasswordHashStrength {
    // libsodium's minimum limits: fast enough for tests that register many accounts.
    minimal,
    // libsodium's interactive limits, what a real service would use.
    interactive,
};

// Accounts, their salted password hashes and their bearer tokens.
class AccountDirectory
{
public:
    struct Limits
    {
        qint64 tokenLifetimeSeconds = 30 * 24 * 60 * 60;
        qint64 startingCredits = 6;
        PasswordHashStrength hashStrength = PasswordHashStrength::minimal;
    };

    explicit AccountDirectory(Limits limits);

    std::variant<IssuedSession, ApiError> registerAccount(const QString& email, const QString& password,
                                                          const QString& displayName, qint64 nowMs);
    std::variant<IssuedSession, ApiError> login(const QString& email, const QString& password, qint64 nowMs);

    // The account a bearer token stands for, when the token is known, not revoked and not expired.
    std::optional<QString> accountForToken(const QString& token, qint64 nowMs) const;
    void revokeToken(const QString& token);
    // Makes the token (or every token of an account) expire at `nowMs`; returns how many changed.
    int expireToken(const QString& token, qint64 nowMs);
    int expireTokensOf(const QString& accountID, qint64 nowMs);

    Account* find(const QString& accountID);
    const Account* find(const QString& accountID) const;
    std::vector<const Account*> all() const;

    static QString normalizedEmail(const QString& email);

private:
    struct TokenRecord
    {
        QString accountID;
        qint64 expiresAtMs = 0;
        bool revoked = false;
    };

    IssuedSession issueToken(const QString& accountID, qint64 nowMs);
    QByteArray hashPassword(const QString& password) const;

    Limits limits_;
    std::map<QString, Account> accounts_; // by id
    std::map<QString, QString> idByEmail_;
    std::map<QString, TokenRecord> tokens_;
    std::vector<QString> registrationOrder_;
};

// Random text from libsodium's generator: `count` characters of `alphabet`, uniformly chosen.
QString randomText(const QString& alphabet, int count);

} // namespace twinkell::testbackend
