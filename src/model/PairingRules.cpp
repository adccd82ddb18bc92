/*
 * Decides, from values passed in and without side effects, whether a failed join is final and
 * whose queued actions may survive a sign-in. The sign-in rule relies on the cached state's owner
 * only when no earlier session is known.
 */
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
    // So 404 and 409 are final, while 408, 429 and 500 leave the invite for another try.
    return status >= 400 && status < 500 && status != unauthorizedStatus && status != requestTimeoutStatus &&
           status != tooManyRequestsStatus;
}

std::optional<QString> PairingRules::cachedStateOwner(const CachedState& state)
{
    if (!state.snapshot)
        return std::nullopt;
    if (state.accountID)
        return state.accountID;
    // Stays empty when no member carries the local name, which callers treat like an ambiguous
    // one: no owner.
    std::optional<QString> named;
    for (const ZuvMember& member : state.snapshot->members) {
        if (member.displayName != state.localDisplayName)
            continue;
        // Both members answer to that name: which one was this computer's cannot be told.
        if (named)
            return std::nullopt;
        named = member.id;
    }
    return named;
}

bool PairingRules::keepsOutboxOnSignIn(const std::optional<QString>& previousAccount,
                                       const std::optional<QString>& previousRoom, const CachedState& cached,
                                       const QString& signedInAccount,
                                       const std::optional<QString>& signedInRoom)
{
    if (!signedInRoom)
        return false;
    // A known session settles the matter alone; the cached state is not consulted, even when the
    // accounts differ.
    if (previousAccount)
        return *previousAccount == signedInAccount && previousRoom && *previousRoom == *signedInRoom;
    // An owner that cannot be told equals no account, so the outbox is then not kept.
    return cached.snapshot && cached.snapshot->roomCode.compare(*signedInRoom, Qt::CaseInsensitive) == 0 &&
           cachedStateOwner(cached) == signedInAccount;
}
