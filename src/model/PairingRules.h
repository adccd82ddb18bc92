#pragma once

#include "backend/BackendErrors.h"

namespace PairingRules {

// Whether a failed join means the invite can never be used by this account as things stand: the server
// refused it for good (an unknown code, a complete pair, an account already paired elsewhere: a 4xx answer
// other than an expired session, a time-out or a request to slow down). A network failure, a server fault or
// a useless answer may pass, so the invite stays for the next try.
bool inviteCanNeverBeJoined(const BackendCallError& error);

} // namespace PairingRules
