#include "PairingRules.h"

namespace {

constexpr int unauthorizedStatus = 401;
constexpr int requestTimeoutStatus = 408;
constexpr int tooManyRequestsStatus = 429;

} // namespace

bool PairingRules::inviteCanNeverBeJoined(const BackendCallError& error)
{
    const BackendAPIError* refusal = error.apiError();
    if (!refusal || refusal->kind != BackendAPIError::Kind::server || error.isUnauthorized())
        return false;
    const int status = refusal->status;
    return status >= 400 && status < 500 && status != unauthorizedStatus && status != requestTimeoutStatus &&
           status != tooManyRequestsStatus;
}
