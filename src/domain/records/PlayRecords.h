#pragma once

#include "domain/json/Json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

// The room's play features: moods, the daily question, the sticker machine's catalog and collection.

enum class MoodKind { happy, content, excited, nervous, sad, angry, chill };

enum class StickerRarity { common, rare, legendary };

template <> struct json::EnumTable<MoodKind>
{
    static constexpr std::array<std::pair<MoodKind, const char16_t*>, 7> values{{
        {MoodKind::happy, u"happy"},
        {MoodKind::content, u"content"},
        {MoodKind::excited, u"excited"},
        {MoodKind::nervous, u"nervous"},
        {MoodKind::sad, u"sad"},
        {MoodKind::angry, u"angry"},
        {MoodKind::chill, u"chill"},
    }};
};

template <> struct json::EnumTable<StickerRarity>
{
    static constexpr std::array<std::pair<StickerRarity, const char16_t*>, 3> values{{
        {StickerRarity::common, u"common"},
        {StickerRarity::rare, u"rare"},
        {StickerRarity::legendary, u"legendary"},
    }};
};

// Every mood, in display order.
inline constexpr std::array<MoodKind, 7> allMoodKinds{MoodKind::happy,   MoodKind::content, MoodKind::excited,
                                                      MoodKind::nervous, MoodKind::sad,     MoodKind::angry,
                                                      MoodKind::chill};
inline constexpr std::array<StickerRarity, 3> allStickerRarities{StickerRarity::common, StickerRarity::rare,
                                                                 StickerRarity::legendary};

struct MemberMood
{
    QString memberID;
    MoodKind mood = MoodKind::happy;
    QDateTime updatedAt;
    // Per-member counter: a mood replaces the stored one only with a strictly greater revision.
    qint64 revision = 0;

    bool operator==(const MemberMood&) const = default;
};

struct DailyPromptChoice
{
    QString id;
    QString text;
    QString emoji;

    bool operator==(const DailyPromptChoice&) const = default;
};

struct DailyPrompt
{
    QString id;
    QString question;
    QList<DailyPromptChoice> choices;

    bool operator==(const DailyPrompt&) const = default;
};

struct DailyZuvAnswer
{
    QString memberID;
    QString choiceID;

    bool operator==(const DailyZuvAnswer&) const = default;
};

// Today's daily question as this member sees it.
struct DailyZuvState
{
    QString dayKey;
    DailyPrompt prompt;
    std::optional<QString> ownChoiceID;
    bool partnerResponded = false;
    std::optional<QList<DailyZuvAnswer>> revealedAnswers;
    qint64 capsules = 0;

    bool operator==(const DailyZuvState&) const = default;
};

struct StickerCatalogItem
{
    QString id;
    QString title;
    QString text;
    QString emoji;
    StickerRarity rarity = StickerRarity::common;
    QString assetName;
    std::optional<QString> effectID;

    bool operator==(const StickerCatalogItem&) const = default;
};

struct StickerInventoryEntry
{
    QString stickerID;
    qint64 copies = 0;
    QDateTime unlockedAt;

    bool operator==(const StickerInventoryEntry&) const = default;
};

struct BackendAction;

// The room's stickers, capsules and display choices. The server keeps the counters; the client only shows
// them.
struct StickerCollection
{
    QMap<QString, StickerInventoryEntry> inventory;
    qint64 capsules = 0;
    qint64 totalPulls = 0;
    qint64 pullsSinceNew = 0;
    qint64 pullsSinceRare = 0;
    QList<QString> pinnedStickerIDs;
    std::optional<QString> mascotStickerID;

    bool operator==(const StickerCollection&) const = default;

    // No stickers, no capsules, no pins, no mascot.
    static const StickerCollection empty;

    // The collection as it will look once the queued display actions are applied, oldest first.
    StickerCollection applyingPendingDisplayActions(const QList<BackendAction>& outbox) const;
};

struct StickerPullResult
{
    StickerCatalogItem sticker;
    qint64 copies = 0;
    // What the sticker became after this pull (for a duplicate, its new finish).
    QString finish;
    bool isNew = false;

    bool operator==(const StickerPullResult&) const = default;
};

size_t qHash(const DailyPromptChoice& choice, size_t seed = 0);
size_t qHash(const StickerCatalogItem& item, size_t seed = 0);

TWINKELL_JSON_RECORD(MemberMood)
TWINKELL_JSON_RECORD(DailyPromptChoice)
TWINKELL_JSON_RECORD(DailyPrompt)
TWINKELL_JSON_RECORD(DailyZuvAnswer)
TWINKELL_JSON_RECORD(DailyZuvState)
TWINKELL_JSON_RECORD(StickerCatalogItem)
TWINKELL_JSON_RECORD(StickerInventoryEntry)
TWINKELL_JSON_RECORD(StickerCollection)
TWINKELL_JSON_RECORD(StickerPullResult)
