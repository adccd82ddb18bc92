#pragma once

#include "backend/BackendErrors.h"
#include "domain/records/StoredState.h"

#include <optional>

namespace PairingRules {

// Whether a failed join means the invite can never be used by this account as things stand: the server
// refused it for good (an unknown code, a complete pair, an account already paired elsewhere: a 4xx answer
// other than an expired session, a time-out or a request to slow down). A network failure, a server fault or
// a useless answer may pass, so the invite stays for the next try.
bool inviteCanNeverBeJoined(const BackendCallError& error);

// The account this computer's cached room and outbox belong to: the one the state file names, or, in a file
// of an older version that names none, the one member of the cached room whose name is the local display
// name. Nothing without a cached room, or when that member cannot be told.
std::optional<QString> cachedStateOwner(const CachedState& state);

// Whether signing in as `signedInAccount` to `signedInRoom` keeps the queued actions. With a session known
// before (`previousAccount`, `previousRoom`): only the same account to the same room. Without one (signed
// out, or the keyring could not be read): only the account the cached room and outbox belong to, to that
// room. Anything else is another pair, whose actions must not be sent as this one's.
bool keepsOutboxOnSignIn(const std::optional<QString>& previousAccount,
                         const std::optional<QString>& previousRoom, const CachedState& cached,
                         const QString& signedInAccount, const std::optional<QString>& signedInRoom);

} // namespace PairingRules
