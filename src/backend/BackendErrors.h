#pragma once

#include "domain/json/Decoded.h"

#include <QNetworkReply>
#include <QString>

#include <utility>
#include <variant>

// The backend refused a request or answered it in a way the client cannot use. Its description is what the
// user sees.
struct BackendAPIError
{
    enum class Kind {
        // The server answered outside 200-299 (or the client refused an image before sending it).
        server,
        // The answer was not HTTP, an image download was empty or too large, or an image call had no room.
        invalidResponse,
    };

    Kind kind = Kind::invalidResponse;
    QString code;
    int status = 0;
    QString message;

    static BackendAPIError server(QString code, int status, QString message)
    {
        return {Kind::server, std::move(code), status, std::move(message)};
    }
    static BackendAPIError invalidResponse() { return {}; }

    QString description() const;

    bool operator==(const BackendAPIError&) const = default;
};

// The network failed underneath a request (no route, refused, timed out, cancelled); Qt's own text describes
// it.
struct TransportError
{
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;

    bool operator==(const TransportError&) const = default;
};

// Why a REST call failed: the backend's refusal or a useless answer, the network, or a success body that did
// not decode.
class BackendCallError
{
public:
    using Reason = std::variant<BackendAPIError, TransportError, DecodeError>;

    BackendCallError(BackendAPIError error) : m_reason(std::move(error)) {}
    BackendCallError(TransportError error) : m_reason(std::move(error)) {}
    BackendCallError(DecodeError error) : m_reason(std::move(error)) {}

    const Reason& reason() const { return m_reason; }
    // The backend's refusal, when that is what happened.
    const BackendAPIError* apiError() const { return std::get_if<BackendAPIError>(&m_reason); }
    const TransportError* transportError() const { return std::get_if<TransportError>(&m_reason); }
    const DecodeError* decodeError() const { return std::get_if<DecodeError>(&m_reason); }

    QString description() const;
    // The server turned the token down: a refusal with status 401 or code "unauthorized".
    bool isUnauthorized() const;

    bool operator==(const BackendCallError&) const = default;

private:
    Reason m_reason;
};

// A call that returns nothing but can fail.
struct Done
{
    bool operator==(const Done&) const = default;
};

// The outcome of one REST call: its result or why it failed.
template <class T> class BackendResult
{
public:
    BackendResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    BackendResult(BackendCallError error) : m_state(std::in_place_index<1>, std::move(error)) {}
    BackendResult(BackendAPIError error) : BackendResult(BackendCallError(std::move(error))) {}
    BackendResult(TransportError error) : BackendResult(BackendCallError(std::move(error))) {}
    BackendResult(DecodeError error) : BackendResult(BackendCallError(std::move(error))) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const BackendCallError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, BackendCallError> m_state;
};

// A keychain call failed; `status` is the keychain's error code.
struct CredentialsStoreError
{
    qint32 status = 0;

    static CredentialsStoreError keychain(qint32 status) { return {status}; }

    // "Keychain error (-25300)".
    QString description() const;

    bool operator==(const CredentialsStoreError&) const = default;
};
