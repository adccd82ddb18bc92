#include "PlayRecords.h"

#include "BackendMessages.h"

const StickerCollection StickerCollection::empty{};

size_t qHash(const DailyPromptChoice& choice, size_t seed)
{
    return qHashMulti(seed, choice.id, choice.text, choice.emoji);
}

size_t qHash(const StickerCatalogItem& item, size_t seed)
{
    return qHashMulti(seed, item.id, item.title, item.text, item.emoji, json::rawValue(item.rarity),
                      item.assetName, item.effectID.has_value(), item.effectID.value_or(QString()));
}

namespace json {

MemberMood Codec<MemberMood>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .memberID = in.required<QString>(u"memberId"),
        .mood = in.required<MoodKind>(u"mood"),
        .updatedAt = in.required<QDateTime>(u"updatedAt"),
        .revision = in.required<qint64>(u"revision"),
    };
}

void Codec<MemberMood>::write(Writer& out, const MemberMood& mood)
{
    out.beginObject();
    out.field("memberId", mood.memberID);
    out.field("mood", mood.mood);
    out.field("updatedAt", mood.updatedAt);
    out.field("revision", mood.revision);
    out.endObject();
}

DailyPromptChoice Codec<DailyPromptChoice>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .id = in.required<QString>(u"id"),
        .text = in.required<QString>(u"text"),
        .emoji = in.required<QString>(u"emoji"),
    };
}

void Codec<DailyPromptChoice>::write(Writer& out, const DailyPromptChoice& choice)
{
    out.beginObject();
    out.field("id", choice.id);
    out.field("text", choice.text);
    out.field("emoji", choice.emoji);
    out.endObject();
}

DailyPrompt Codec<DailyPrompt>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .id = in.required<QString>(u"id"),
        .question = in.required<QString>(u"question"),
        .choices = in.required<QList<DailyPromptChoice>>(u"choices"),
    };
}

void Codec<DailyPrompt>::write(Writer& out, const DailyPrompt& prompt)
{
    out.beginObject();
    out.field("id", prompt.id);
    out.field("question", prompt.question);
    out.field("choices", prompt.choices);
    out.endObject();
}

DailyZuvAnswer Codec<DailyZuvAnswer>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .memberID = in.required<QString>(u"memberId"),
        .choiceID = in.required<QString>(u"choiceId"),
    };
}

void Codec<DailyZuvAnswer>::write(Writer& out, const DailyZuvAnswer& answer)
{
    out.beginObject();
    out.field("memberId", answer.memberID);
    out.field("choiceId", answer.choiceID);
    out.endObject();
}

DailyZuvState Codec<DailyZuvState>::read(const Value& value)
{
    // Read in key order, so the first problem reported is the first in the record's written order.
    const ObjectReader in(value);
    DailyZuvState state;
    state.dayKey = in.required<QString>(u"dayKey");
    state.prompt = in.required<DailyPrompt>(u"prompt");
    state.partnerResponded = in.required<bool>(u"partnerResponded");
    state.revealedAnswers = in.optional<QList<DailyZuvAnswer>>(u"revealedAnswers");
    state.capsules = in.required<qint64>(u"capsules");
    state.ownChoiceID = in.optional<QString>(u"ownChoiceId");
    return state;
}

void Codec<DailyZuvState>::write(Writer& out, const DailyZuvState& state)
{
    out.beginObject();
    out.field("dayKey", state.dayKey);
    out.field("prompt", state.prompt);
    out.field("partnerResponded", state.partnerResponded);
    out.field("revealedAnswers", state.revealedAnswers);
    out.field("capsules", state.capsules);
    out.field("ownChoiceId", state.ownChoiceID);
    out.endObject();
}

StickerCatalogItem Codec<StickerCatalogItem>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .id = in.required<QString>(u"id"),
        .title = in.required<QString>(u"title"),
        .text = in.required<QString>(u"text"),
        .emoji = in.required<QString>(u"emoji"),
        .rarity = in.required<StickerRarity>(u"rarity"),
        .assetName = in.required<QString>(u"assetName"),
        .effectID = in.optional<QString>(u"effectId"),
    };
}

void Codec<StickerCatalogItem>::write(Writer& out, const StickerCatalogItem& item)
{
    out.beginObject();
    out.field("id", item.id);
    out.field("title", item.title);
    out.field("text", item.text);
    out.field("emoji", item.emoji);
    out.field("rarity", item.rarity);
    out.field("assetName", item.assetName);
    out.field("effectId", item.effectID);
    out.endObject();
}

StickerInventoryEntry Codec<StickerInventoryEntry>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .stickerID = in.required<QString>(u"stickerId"),
        .copies = in.required<qint64>(u"copies"),
        .unlockedAt = in.required<QDateTime>(u"unlockedAt"),
    };
}

void Codec<StickerInventoryEntry>::write(Writer& out, const StickerInventoryEntry& entry)
{
    out.beginObject();
    out.field("stickerId", entry.stickerID);
    out.field("copies", entry.copies);
    out.field("unlockedAt", entry.unlockedAt);
    out.endObject();
}

StickerCollection Codec<StickerCollection>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .inventory = in.required<QMap<QString, StickerInventoryEntry>>(u"inventory"),
        .capsules = in.required<qint64>(u"capsules"),
        .totalPulls = in.required<qint64>(u"totalPulls"),
        .pullsSinceNew = in.required<qint64>(u"pullsSinceNew"),
        .pullsSinceRare = in.required<qint64>(u"pullsSinceRare"),
        .pinnedStickerIDs = in.required<QList<QString>>(u"pinnedStickerIds"),
        .mascotStickerID = in.optional<QString>(u"mascotStickerId"),
    };
}

void Codec<StickerCollection>::write(Writer& out, const StickerCollection& collection)
{
    out.beginObject();
    out.field("inventory", collection.inventory);
    out.field("capsules", collection.capsules);
    out.field("totalPulls", collection.totalPulls);
    out.field("pullsSinceNew", collection.pullsSinceNew);
    out.field("pullsSinceRare", collection.pullsSinceRare);
    out.field("pinnedStickerIds", collection.pinnedStickerIDs);
    out.field("mascotStickerId", collection.mascotStickerID);
    out.endObject();
}

StickerPullResult Codec<StickerPullResult>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .sticker = in.required<StickerCatalogItem>(u"sticker"),
        .copies = in.required<qint64>(u"copies"),
        .finish = in.required<QString>(u"finish"),
        .isNew = in.required<bool>(u"isNew"),
    };
}

void Codec<StickerPullResult>::write(Writer& out, const StickerPullResult& pull)
{
    out.beginObject();
    out.field("sticker", pull.sticker);
    out.field("copies", pull.copies);
    out.field("finish", pull.finish);
    out.field("isNew", pull.isNew);
    out.endObject();
}

} // namespace json
