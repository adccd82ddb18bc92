/*
 * Words a failed keyring read as a short phrase, fixed for each kind except failed, which passes
 * on `detail` or says "it refused" when that is empty.
 */
#include "CredentialsStore.h"

QString CredentialsReadProblem::description() const
{
    switch (kind) {
    case Kind::locked:
        return QStringLiteral("it is locked");
    case Kind::noService:
        return QStringLiteral("no keyring service is running");
    case Kind::timedOut:
        return QStringLiteral("it did not answer in time");
    case Kind::undecodable:
        return QStringLiteral("the session kept in it cannot be read");
    case Kind::failed:
        break;
    }
    return detail.isEmpty() ? QStringLiteral("it refused") : detail;
}
