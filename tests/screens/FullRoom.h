#pragma once

// A paired room with something in every section, on a computer that cannot reach its server: the popover's
// pictures show every section full without the network.

#include "ModelTestKit.h"

#include <memory>

namespace fullroom {

inline const QString me = QStringLiteral("me-account");
inline const QString partner = QStringLiteral("sam-account");

inline BackendCredentials offlineCredentials()
{
    // A server that cannot be reached: the computer goes offline at once, without the network.
    return {QUrl(QStringLiteral("ftp://127.0.0.1")), QStringLiteral("ABCD2345"), me,
            QStringLiteral("me@example.org"),        QStringLiteral("token"),    4102444800000};
}

inline RorazodovMessage received(int number, bool read)
{
    const QList<RorazodovDefinition>& definitions = RorazodovDefinition::defaults();
    const RorazodovDefinition& definition = definitions.at(number % definitions.size());
    RorazodovMessage message;
    message.id = QStringLiteral("message-%1").arg(number);
    message.definitionID = definition.id;
    message.senderID = partner;
    message.recipientID = me;
    message.text = definition.text;
    message.emoji = definition.emoji;
    message.sentAt = Computer::defaultStart().addSecs(-600 * (number + 1));
    if (read)
        message.readAt = message.sentAt.addSecs(30);
    return message;
}

// A room with something in every section: messages today (two still sealed), a revealed daily question,
// stickers, capsules and a mascot, and moods.
inline CachedState fullRoom()
{
    RoomSnapshot room;
    room.protocolVersion = 1;
    room.capabilities = QList<QString>{QStringLiteral("daily-zuv-v1"), QStringLiteral("mood-v1")};
    room.stateVersion = 3;
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{me, QStringLiteral("Robin"), 6}, {partner, QStringLiteral("Sam"), 6}};
    room.definitions = RorazodovDefinition::defaults();
    for (int i = 0; i < 4; ++i)
        room.messages.append(received(i, i >= 2));
    QList<StickerCatalogItem> catalog;
    StickerCollection collection;
    const QStringList emoji{QStringLiteral("🐱"), QStringLiteral("🍞"), QStringLiteral("🌵")};
    for (int i = 0; i < 9; ++i) {
        StickerCatalogItem item;
        item.id = QStringLiteral("sticker-%1").arg(i);
        item.title = QStringLiteral("Sticker %1").arg(i);
        item.emoji = emoji.at(i % 3);
        item.rarity = i < 6 ? StickerRarity::common : StickerRarity::rare;
        catalog << item;
        if (i % 2 == 0)
            collection.inventory.insert(item.id, {item.id, 1, Computer::defaultStart()});
    }
    collection.capsules = 3;
    collection.pinnedStickerIDs = {QStringLiteral("sticker-0"), QStringLiteral("sticker-2")};
    collection.mascotStickerID = QStringLiteral("sticker-4");
    room.stickerCatalog = catalog;
    room.stickerCollection = collection;
    DailyZuvState daily;
    daily.dayKey = QStringLiteral("2026-06-15");
    daily.prompt = {QStringLiteral("p"),
                    QStringLiteral("Tea or coffee?"),
                    {{QStringLiteral("a"), QStringLiteral("Tea"), QStringLiteral("🍵")},
                     {QStringLiteral("b"), QStringLiteral("Coffee"), QStringLiteral("☕")}}};
    daily.ownChoiceID = QStringLiteral("a");
    daily.revealedAnswers = QList<DailyZuvAnswer>{{me, QStringLiteral("a")}, {partner, QStringLiteral("b")}};
    room.daily = daily;
    CachedState state = CachedState::empty();
    state.snapshot = room;
    return state;
}

// A computer holding the full room, started, offline.
inline std::unique_ptr<Computer> startedWithFullRoom()
{
    auto computer = std::make_unique<Computer>();
    computer->useStateInMemory(fullRoom());
    computer->keychain = offlineCredentials();
    computer->start();
    return computer;
}

} // namespace fullroom
