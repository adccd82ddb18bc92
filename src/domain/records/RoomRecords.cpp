#include "RoomRecords.h"

QString rorazodovDisplayText(const QString& text, const QString& emoji, bool hasImage)
{
    if (hasImage)
        return text + QStringLiteral(", custom image");
    return text + QLatin1Char(' ') + emoji;
}

QString RorazodovDefinition::displayText() const
{
    return rorazodovDisplayText(text, emoji, image.has_value());
}

QString RorazodovMessage::displayText() const
{
    return rorazodovDisplayText(text, emoji, image.has_value());
}

const QList<RorazodovDefinition>& RorazodovDefinition::defaults()
{
    static const QList<RorazodovDefinition> builtIns = [] {
        struct Row
        {
            const char16_t* id;
            const char16_t* text;
            const char16_t* emoji;
        };
        static constexpr Row rows[] = {
            {u"builtin-hungazoid", u"I am hungazoid", u"\U0001F35B"},
            {u"builtin-cheemi", u"feelin cheemi", u"\U0001F440"},
            {u"builtin-thinking", u"thinking of you", u"\U0001FAF6"},
            {u"builtin-zuv-time", u"need a lil zuv time", u"\U0001FAE7"},
            {u"builtin-reinforcements", u"send reinforcements", u"\U0001FAE1"},
            {u"builtin-cozy", u"cozy mode activated", u"\U0001F6CB\uFE0F"},
            {u"builtin-tiny-win", u"tiny win!!", u"\u2728"},
            {u"builtin-raisin", u"social battery = raisin", u"\U0001FAAB"},
        };
        QList<RorazodovDefinition> list;
        for (const Row& row : rows) {
            RorazodovDefinition definition;
            definition.id = QString::fromUtf16(row.id);
            definition.text = QString::fromUtf16(row.text);
            definition.emoji = QString::fromUtf16(row.emoji);
            definition.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
            list.append(definition);
        }
        return list;
    }();
    return builtIns;
}

size_t qHash(const RorazodovImage& image, size_t seed)
{
    return qHashMulti(seed, image.id, image.contentType, image.width, image.height, image.byteCount);
}

size_t qHash(const RorazodovDefinition& definition, size_t seed)
{
    // Optional fields add a presence marker before their value, so absent and empty hash apart.
    seed = qHashMulti(seed, definition.id, definition.creatorID.has_value(),
                      definition.creatorID.value_or(QString()), definition.text, definition.emoji,
                      definition.image.has_value());
    if (definition.image)
        seed = qHash(*definition.image, seed);
    return qHashMulti(seed, definition.stickerID.has_value(), definition.stickerID.value_or(QString()),
                      definition.effectID.has_value(), definition.effectID.value_or(QString()),
                      definition.createdAt.toMSecsSinceEpoch(), definition.archivedAt.has_value(),
                      definition.archivedAt ? definition.archivedAt->toMSecsSinceEpoch() : 0);
}

namespace json {

namespace {

std::optional<QString> sharedText(std::optional<QString> text)
{
    if (text)
        return json::sharedText(*std::move(text));
    return text;
}

} // namespace

ZuvMember Codec<ZuvMember>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .id = in.required<QString>(u"id"),
        .displayName = in.required<QString>(u"displayName"),
        .credits = in.required<qint64>(u"credits"),
    };
}

void Codec<ZuvMember>::write(Writer& out, const ZuvMember& member)
{
    out.beginObject();
    out.field("id", member.id);
    out.field("displayName", member.displayName);
    out.field("credits", member.credits);
    out.endObject();
}

RorazodovImage Codec<RorazodovImage>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .id = in.required<QString>(u"id"),
        .contentType = sharedText(in.required<QString>(u"contentType")),
        .width = in.required<qint64>(u"width"),
        .height = in.required<qint64>(u"height"),
        .byteCount = in.required<qint64>(u"byteCount"),
    };
}

void Codec<RorazodovImage>::write(Writer& out, const RorazodovImage& image)
{
    out.beginObject();
    out.field("id", image.id);
    out.field("contentType", image.contentType);
    out.field("width", image.width);
    out.field("height", image.height);
    out.field("byteCount", image.byteCount);
    out.endObject();
}

RorazodovDefinition Codec<RorazodovDefinition>::read(const Value& value)
{
    const ObjectReader in(value);
    RorazodovDefinition definition;
    definition.id = in.required<QString>(u"id");
    definition.creatorID = sharedText(in.optional<QString>(u"creatorId"));
    definition.text = sharedText(in.required<QString>(u"text"));
    definition.emoji = sharedText(in.required<QString>(u"emoji"));
    definition.image = in.optional<RorazodovImage>(u"image");
    definition.createdAt = in.required<QDateTime>(u"createdAt");
    definition.archivedAt = in.optional<QDateTime>(u"archivedAt");
    definition.stickerID = sharedText(in.optional<QString>(u"stickerId"));
    definition.effectID = sharedText(in.optional<QString>(u"effectId"));
    return definition;
}

void Codec<RorazodovDefinition>::write(Writer& out, const RorazodovDefinition& definition)
{
    out.beginObject();
    out.field("id", definition.id);
    out.field("creatorId", definition.creatorID);
    out.field("text", definition.text);
    out.field("emoji", definition.emoji);
    out.field("image", definition.image);
    out.field("createdAt", definition.createdAt);
    out.field("archivedAt", definition.archivedAt);
    out.field("stickerId", definition.stickerID);
    out.field("effectId", definition.effectID);
    out.endObject();
}

RorazodovMessage Codec<RorazodovMessage>::read(const Value& value)
{
    const ObjectReader in(value);
    RorazodovMessage message;
    message.id = in.required<QString>(u"id");
    message.idempotencyKey = in.required<QString>(u"idempotencyKey");
    // Everything but the two ids repeats across a room's messages (its two members, its definitions): each
    // text is kept once, however many messages hold it.
    message.definitionID = sharedText(in.required<QString>(u"definitionId"));
    message.senderID = sharedText(in.required<QString>(u"senderId"));
    message.recipientID = sharedText(in.required<QString>(u"recipientId"));
    message.text = sharedText(in.required<QString>(u"text"));
    message.emoji = sharedText(in.required<QString>(u"emoji"));
    message.image = in.optional<RorazodovImage>(u"image");
    message.sentAt = in.required<QDateTime>(u"sentAt");
    message.readAt = in.optional<QDateTime>(u"readAt");
    message.stickerID = sharedText(in.optional<QString>(u"stickerId"));
    message.effectID = sharedText(in.optional<QString>(u"effectId"));
    return message;
}

void Codec<RorazodovMessage>::write(Writer& out, const RorazodovMessage& message)
{
    out.beginObject();
    out.field("id", message.id);
    out.field("idempotencyKey", message.idempotencyKey);
    out.field("definitionId", message.definitionID);
    out.field("senderId", message.senderID);
    out.field("recipientId", message.recipientID);
    out.field("text", message.text);
    out.field("emoji", message.emoji);
    out.field("image", message.image);
    out.field("sentAt", message.sentAt);
    out.field("readAt", message.readAt);
    out.field("stickerId", message.stickerID);
    out.field("effectId", message.effectID);
    out.endObject();
}

DefinitionStats Codec<DefinitionStats>::read(const Value& value)
{
    const ObjectReader in(value);
    return {.partnerUseCount = in.required<qint64>(u"partnerUseCount")};
}

void Codec<DefinitionStats>::write(Writer& out, const DefinitionStats& stats)
{
    out.beginObject();
    out.field("partnerUseCount", stats.partnerUseCount);
    out.endObject();
}

RoomSnapshot Codec<RoomSnapshot>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .protocolVersion = in.optional<qint64>(u"protocolVersion"),
        .capabilities = in.optional<QList<QString>>(u"capabilities"),
        .stateVersion = in.optional<qint64>(u"stateVersion"),
        .roomCode = in.required<QString>(u"roomCode"),
        .members = in.required<QList<ZuvMember>>(u"members"),
        .definitions = in.required<QList<RorazodovDefinition>>(u"definitions"),
        .messages =
            RoomMessages(in.required<QList<RorazodovMessage>>(u"messages", RoomSnapshot::messageHeadroom)),
        .daily = in.optional<DailyZuvState>(u"daily"),
        .stickerCatalog = in.optional<QList<StickerCatalogItem>>(u"stickerCatalog"),
        .stickerCollection = in.optional<StickerCollection>(u"stickerCollection"),
        .moods = in.optional<QList<MemberMood>>(u"moods"),
        .definitionStats = in.optional<QMap<QString, DefinitionStats>>(u"definitionStats"),
    };
}

void Codec<RoomSnapshot>::write(Writer& out, const RoomSnapshot& snapshot)
{
    writeSnapshot(out, snapshot, [&](Writer& list) { list.value(snapshot.messages.list()); });
}

void writeSnapshot(Writer& out, const RoomSnapshot& snapshot, const std::function<void(Writer&)>& messages)
{
    out.beginObject();
    out.field("protocolVersion", snapshot.protocolVersion);
    out.field("capabilities", snapshot.capabilities);
    out.field("stateVersion", snapshot.stateVersion);
    out.field("roomCode", snapshot.roomCode);
    out.field("members", snapshot.members);
    out.field("definitions", snapshot.definitions);
    out.key(std::string_view("messages"));
    messages(out);
    out.field("daily", snapshot.daily);
    out.field("stickerCatalog", snapshot.stickerCatalog);
    out.field("stickerCollection", snapshot.stickerCollection);
    out.field("moods", snapshot.moods);
    out.field("definitionStats", snapshot.definitionStats);
    out.endObject();
}

} // namespace json
