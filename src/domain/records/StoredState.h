#pragma once

#include "BackendMessages.h"
#include "RoomRecords.h"
#include "domain/json/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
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

// A CachedState's text as the state file holds it, in pieces: `head`, then the room's messages as runs of
// encoded messages (EncodedMessageRuns, kept by the room's RoomMessages as messages arrive: handing them on
// shares their bytes and copies nothing of the room's size), then `tail`. Joined, the pieces are exactly
// json::encode(state); a writer writes each run as EncodedMessageRuns::plain() gives it.
struct StateFileText
{
    QByteArray head;
    QList<QByteArray> messageRuns;
    QByteArray tail;

    bool operator==(const StateFileText&) const = default;

    // The state's text; only what is not a message is encoded here.
    static StateFileText of(const CachedState& state);

    // The whole text.
    QByteArray joined() const;
};

enum class ConnectionStatus { unpaired, connecting, online, offline, expired };

TWINKELL_JSON_RECORD(BackendCredentials)
TWINKELL_JSON_RECORD(InvitePreview)
TWINKELL_JSON_RECORD(CachedState)

namespace json {
// Writes the state as its codec does, with `messages` writing the snapshot's list of messages in its place.
void writeCachedState(Writer& out, const CachedState& state, const std::function<void(Writer&)>& messages);
} // namespace json
