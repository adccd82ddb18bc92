#pragma once

#include "domain/records/BackendMessages.h"

#include "domain/json/Decoded.h"

#include <QByteArray>

// One message read from the room socket, decoded where it was read (the socket's thread), so that the main
// thread never parses a large snapshot itself.
struct RoomFrame
{
    qsizetype bytes = 0;
    // The message says it is the room's snapshot: the one kind that may be large.
    bool snapshot = false;
    // Larger than any event but a snapshot: nothing of it was decoded.
    bool oversized = false;
    Decoded<BackendEvent> event = DecodeError{};
};

// Reads one message, text or binary, as the room's event. A snapshot's messages share what they can with
// `heldMessages` (the room's messages already held: json::HeldList).
RoomFrame readRoomFrame(const QByteArray& bytes, const QList<RorazodovMessage>& heldMessages = {});
