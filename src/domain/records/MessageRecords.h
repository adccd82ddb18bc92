#pragma once

#include "domain/json/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A message as the server describes it and the state file keeps it (the room holds them: RoomMessages).

// Descriptor of an image the server stores; the bytes are fetched separately by id.
struct RorazodovImage
{
    QString id;
    QString contentType;
    qint64 width = 0;
    qint64 height = 0;
    qint64 byteCount = 0;

    bool operator==(const RorazodovImage&) const = default;
};

// One zuvmotion sent from one member to the other. Unread while `readAt` is absent.
struct RorazodovMessage
{
    QString id;
    QString idempotencyKey;
    QString definitionID;
    QString senderID;
    QString recipientID;
    QString text;
    QString emoji;
    std::optional<RorazodovImage> image;
    std::optional<QString> stickerID;
    std::optional<QString> effectID;
    QDateTime sentAt;
    std::optional<QDateTime> readAt;

    bool operator==(const RorazodovMessage&) const = default;

    bool isUnread() const { return !readAt.has_value(); }
    QString displayText() const;
};
// Every field moves by its bytes (shared texts and dates hold no pointer into themselves), so a growing list
// of messages moves to larger memory without touching each message: a room of a hundred thousand messages
// growing by one would otherwise move them all, one by one, at the moment its list fills up.
Q_DECLARE_TYPEINFO(RorazodovMessage, Q_RELOCATABLE_TYPE);

// Shared by definitions and messages: an image replaces the emoji in the one-line text.
QString rorazodovDisplayText(const QString& text, const QString& emoji, bool hasImage);

size_t qHash(const RorazodovImage& image, size_t seed = 0);

TWINKELL_JSON_RECORD(RorazodovImage)
TWINKELL_JSON_RECORD(RorazodovMessage)
