/*
 * Gives each kind of failure the text a user sees and recognises a rejected token.
 */
#include "BackendErrors.h"

QString BackendAPIError::description() const
{
    if (kind == Kind::server)
        return message;
    return QStringLiteral("The Twinkell server sent an invalid response.");
}

QString BackendCallError::description() const
{
    return std::visit(
        [](const auto& error) -> QString {
            using Error = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Error, BackendAPIError>)
                return error.description();
            else if constexpr (std::is_same_v<Error, TransportError>)
                return error.message;
            else
                return error.describe();
        },
        m_reason);
}

bool BackendCallError::isUnauthorized() const
{
    // Null for transport and decode failures, which therefore never count as a rejected token.
    const BackendAPIError* error = apiError();
    // Either sign is enough: a 403 with the code "unauthorized" counts, and so does a 401 with any
    // code.
    return error && error->kind == BackendAPIError::Kind::server &&
           (error->status == 401 || error->code == u"unauthorized");
}

QString CredentialsStoreError::description() const
{
    return QStringLiteral("Keychain error (") + QString::number(status) + QLatin1Char(')');
}
