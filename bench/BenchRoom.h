/*
 * Derives each message from its number and the built-in definitions alone, so a given count yields
 * the same ids, texts and times again; withMessages numbers them from 0, oldest first.
 */
#pragma once

// The room the benchmarks measure with: two members, the built-in definitions and `count` messages, a quarter
// of them unread.
#include "domain/records/RoomRecords.h"

namespace BenchRoom {

inline const QString me = QStringLiteral("acc-me");
inline const QString partner = QStringLiteral("acc-partner");

inline RorazodovMessage messageNumber(qint64 number)
{
    const QList<RorazodovDefinition>& definitions = RorazodovDefinition::defaults();
    // Wraps round the definitions, so the number must not be negative and the list not empty.
    const RorazodovDefinition& definition = definitions.at(number % definitions.size());
    RorazodovMessage message;
    message.id = QStringLiteral("message-%1").arg(number);
    // Zero-padded to twelve digits: 42 ends in 000000000042.
    message.idempotencyKey =
        QStringLiteral("9E1A7C3B-2D4F-4E6A-8B1C-%1").arg(number, 12, 10, QLatin1Char('0'));
    message.definitionID = definition.id;
    message.senderID = number % 2 ? me : partner;
    message.recipientID = number % 2 ? partner : me;
    message.text = definition.text;
    message.emoji = definition.emoji;
    message.sentAt = QDateTime::fromSecsSinceEpoch(1767225600 + number * 90, Qt::UTC);
    // Multiples of 4 stay unread; being even, they all come from the partner. Of messages 0 to 7,
    // 0 and 4 are unread.
    if (number % 4)
        message.readAt = message.sentAt.addSecs(30);
    return message;
}

inline RoomSnapshot withMessages(qint64 count)
{
    RoomSnapshot room;
    room.protocolVersion = 1;
    room.capabilities = QList<QString>{QStringLiteral("daily-zuv-v1"), QStringLiteral("mood-v1")};
    room.stateVersion = 7;
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{me, QStringLiteral("Robin"), 4}, {partner, QStringLiteral("Sam"), 6}};
    room.definitions = RorazodovDefinition::defaults();
    room.messages.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        room.messages.append(messageNumber(i));
    return room;
}

} // namespace BenchRoom
