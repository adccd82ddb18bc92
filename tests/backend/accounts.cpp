/*
 * Keeps accounts and their bearer tokens in memory. Registration and login both end in
 * `issueToken`, and `accountForToken` later turns such a token back into an account id. Callers
 * pass the time in as `nowMs`, so their clock decides when a token ends. Nothing here erases an
 * entry: revoking and expiring change the stored record, which lets the maps refer to one another
 * by id.
 */
#include "accounts.h"

#include "domain/records/BackendMessages.h"

#include <sodium.h>

namespace twinkell::testbackend {

namespace {

constexpr int minimumPasswordLength = 8;
constexpr int maximumDisplayNameLength = 64;
const QString tokenAlphabet =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
// 43 characters out of 62 give just over 256 bits of randomness.
constexpr int tokenLength = 43;

bool isPlausibleEmail(const QString& email)
{
    // Exactly one @ with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do not.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != email.lastIndexOf(QLatin1Char('@')) || at == email.size() - 1)
        return false;
    for (const QChar c : email) {
        if (c.isSpace())
            return false;
    }
    return true;
}

ApiError badRequest(const char* code, const char* message)
{
    return {400, QString::fromUtf8(code), QString::fromUtf8(message), {}};
}

} // namespace

// `alphabet` must not be empty, as there would be no character to pick. `randombytes_uniform`
// avoids the bias a plain remainder would give.
QString randomText(const QString& alphabet, int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(
            alphabet.at(static_cast<qsizetype>(randombytes_uniform(static_cast<uint32_t>(alphabet.size())))));
    return text;
}

AccountDirectory::AccountDirectory(Limits limits) : limits_(limits) {}

QString AccountDirectory::normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QByteArray AccountDirectory::hashPassword(const QString& password) const
{
    const QByteArray utf8 = password.toUtf8();
    const bool interactive = limits_.hashStrength == PasswordHashStrength::interactive;
    char hashed[crypto_pwhash_STRBYTES];
    // The text written holds the salt and the limits used, so `login` can verify it without
    // knowing the strength. A failure, such as too little memory, comes back as an empty array.
    if (crypto_pwhash_str(hashed, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN,
                          interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN) != 0)
        return {};
    return QByteArray(hashed);
}

std::variant<IssuedSession, ApiError> AccountDirectory::registerAccount(const QString& email,
                                                                        const QString& password,
                                                                        const QString& displayName,
                                                                        qint64 nowMs)
{
    const QString key = normalizedEmail(email);
    if (!isPlausibleEmail(key))
        return badRequest("invalid_email", "Enter a valid email address.");
    if (password.size() < minimumPasswordLength)
        return badRequest("weak_password", "Use a password of at least 8 characters.");
    // Inner runs of white space shrink to one space, and a name of nothing but white space becomes
    // empty and is refused.
    const QString name = displayName.simplified();
    if (name.isEmpty() || name.size() > maximumDisplayNameLength)
        return badRequest("invalid_display_name", "Add a display name of up to 64 characters.");
    if (idByEmail_.contains(key))
        return ApiError{409,
                        QStringLiteral("email_taken"),
                        QStringLiteral("An account with that email already exists."),
                        {}};
    // Hashing comes before the maps change, so a failure leaves no half-made account and the email
    // stays free.
    const QByteArray hash = hashPassword(password);
    if (hash.isEmpty())
        return ApiError{500, QStringLiteral("internal"), QStringLiteral("Could not store the password."), {}};

    Account account;
    account.id = QStringLiteral("acct-") + newRequestID().toLower();
    account.email = key;
    account.displayName = name;
    account.passwordHash = hash;
    account.credits = limits_.startingCredits;
    idByEmail_[key] = account.id;
    registrationOrder_.push_back(account.id);
    // Copied first, because `account` is moved from on the next line.
    const QString id = account.id;
    accounts_[id] = std::move(account);
    return issueToken(id, nowMs);
}

std::variant<IssuedSession, ApiError> AccountDirectory::login(const QString& email, const QString& password,
                                                              qint64 nowMs)
{
    // An unknown email and a wrong password get the same reply, which does not tell whether the
    // email is registered.
    const ApiError refused{
        401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong email or password."), {}};
    auto found = idByEmail_.find(normalizedEmail(email));
    if (found == idByEmail_.end())
        return refused;
    // `at` finds the account because registration fills both maps together.
    const Account& account = accounts_.at(found->second);
    const QByteArray utf8 = password.toUtf8();
    if (crypto_pwhash_str_verify(account.passwordHash.constData(), utf8.constData(),
                                 static_cast<unsigned long long>(utf8.size())) != 0)
        return refused;
    return issueToken(account.id, nowMs);
}

IssuedSession AccountDirectory::issueToken(const QString& accountID, qint64 nowMs)
{
    IssuedSession session{accountID, randomText(tokenAlphabet, tokenLength),
                          nowMs + limits_.tokenLifetimeSeconds * 1000};
    // Earlier tokens of the account stay as they are, so it can hold several sessions at once.
    tokens_[session.token] = TokenRecord{accountID, session.expiresAtMs, false};
    return session;
}

std::optional<QString> AccountDirectory::accountForToken(const QString& token, qint64 nowMs) const
{
    auto found = tokens_.find(token);
    // The end is exclusive: a token expiring at 5000 is already refused at 5000, so `expireToken`
    // takes effect in the same millisecond.
    if (found == tokens_.end() || found->second.revoked || found->second.expiresAtMs <= nowMs)
        return std::nullopt;
    return found->second.accountID;
}

void AccountDirectory::revokeToken(const QString& token)
{
    auto found = tokens_.find(token);
    if (found != tokens_.end())
        found->second.revoked = true;
}

int AccountDirectory::expireToken(const QString& token, qint64 nowMs)
{
    auto found = tokens_.find(token);
    if (found == tokens_.end())
        return 0;
    // Never lengthens a life: a token that ended at 5000 keeps 5000 when expired at 8000, and
    // still counts as changed.
    found->second.expiresAtMs = std::min(found->second.expiresAtMs, nowMs);
    return 1;
}

int AccountDirectory::expireTokensOf(const QString& accountID, qint64 nowMs)
{
    int changed = 0;
    // Tokens are keyed by their text, so finding an account's own takes a full scan. Revoked and
    // already expired ones are counted too.
    for (auto& [token, record] : tokens_) {
        if (record.accountID == accountID) {
            record.expiresAtMs = std::min(record.expiresAtMs, nowMs);
            ++changed;
        }
    }
    return changed;
}

Account* AccountDirectory::find(const QString& accountID)
{
    auto found = accounts_.find(accountID);
    return found == accounts_.end() ? nullptr : &found->second;
}

const Account* AccountDirectory::find(const QString& accountID) const
{
    auto found = accounts_.find(accountID);
    return found == accounts_.end() ? nullptr : &found->second;
}

std::vector<const Account*> AccountDirectory::all() const
{
    // `accounts_` is sorted by id, so the separate list supplies the order of registration.
    std::vector<const Account*> list;
    for (const QString& id : registrationOrder_)
        list.push_back(&accounts_.at(id));
    return list;
}

} // namespace twinkell::testbackend
