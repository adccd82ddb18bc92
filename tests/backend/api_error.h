#pragma once

#include <QString>

#include <optional>

namespace twinkell::testbackend {

// A refusal as the backend reports it: over REST as {"error":{"code","message"}} with `status`,
// over the room socket as an "error" event carrying `code` and `message`.
struct ApiError
{
    int status = 400;
    QString code;
    QString message;
    std::optional<qint64> retryAfterSeconds;

    bool operator==(const ApiError&) const = default;
};

inline ApiError unauthorizedError()
{
    return {
        401, QStringLiteral("unauthorized"), QStringLiteral("Your session has expired. Sign in again."), {}};
}

} // namespace twinkell::testbackend
