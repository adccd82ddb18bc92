#pragma once

#include "BackendMessages.h"
#include "RoomRecords.h"
#include "json/Json.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The signed-in session as the keychain keeps it. Holds no dates, so it is coded without any date rule.
struct BackendCredentials
{
    // The server the account signed in against; fixed once created.
    QUrl serverURL;
    // Absent while the account is not paired.
    std::optional<QString> roomCode;
    QString accountID;
    QString email;
    // Bearer token of the REST and socket requests.
    QString token;
    // The session's expiry in milliseconds since 1970 UTC (not seconds).
    qint64 expiresAtMilliseconds = 0;

    bool operator==(const BackendCredentials&) const = default;

    // Expired when the expiry is not after `nowMilliseconds`.
    bool isExpired(qint64 nowMilliseconds) const { return expiresAtMilliseconds <= nowMilliseconds; }
};

// The answer to an invite look-up.
struct InvitePreview
{
    QString roomCode;
    QString inviterDisplayName;
    bool available = false;

    bool operator==(const InvitePreview&) const = default;
};

// The whole content of the state file.
struct CachedState
{
    std::optional<RoomSnapshot> snapshot;
    // The outbox: actions made locally and not yet acknowledged, oldest first, in their wire form.
    QList<BackendAction> pendingActions;
    QString localDisplayName;
    // The account whose room and outbox these are, so a sign-in can tell that it is the same person again
    // when the keyring could not say. Absent in files of older versions.
    std::optional<QString> accountID;

    bool operator==(const CachedState&) const = default;

    // No room, an empty outbox, the name "Me": the start state, and what an unreadable file gives.
    static const CachedState& empty();
};

enum class ConnectionStatus { unpaired, connecting, online, offline, expired };

TWINKELL_JSON_RECORD(BackendCredentials)
TWINKELL_JSON_RECORD(InvitePreview)
TWINKELL_JSON_RECORD(CachedState)
