/*
 * Builds HttpReply values for plain answers: JSON text goes in as it is, a JSON object is first
 * serialised in compact form, and an error is wrapped into an object and sent with the status it
 * carries.
 */
#pragma once

#include "api_error.h"
#include "http_exchange.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace twinkell::testbackend {

inline HttpReply jsonReply(int status, const QByteArray& json)
{
    return {status, QByteArrayLiteral("application/json"), json, {}, {}, {}};
}

inline HttpReply jsonReply(int status, const QJsonObject& object)
{
    return jsonReply(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline HttpReply emptyReply(int status)
{
    return {status, {}, {}, {}, {}, {}};
}

// {"error":{"code":...,"message":...}}, the envelope the client reads every refusal from.
inline HttpReply errorReply(const ApiError& error)
{
    const QJsonObject body{{QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.message}};
    HttpReply reply = jsonReply(error.status, QJsonObject{{QStringLiteral("error"), body}});
    // Tested for presence, not for value, so a wait of 0 seconds still sends the header.
    if (error.retryAfterSeconds)
        reply.extraHeaders.emplace_back(QByteArrayLiteral("Retry-After"),
                                        QByteArray::number(*error.retryAfterSeconds));
    return reply;
}

} // namespace twinkell::testbackend
