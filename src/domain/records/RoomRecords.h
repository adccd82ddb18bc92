#pragma once

#include "PlayRecords.h"
#include "domain/json/Json.h"
#include "domain/records/MessageRecords.h"
#include "domain/records/RoomMessages.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// A paired room as the server describes it and the state file keeps it.

struct ZuvMember
{
    QString id;
    QString displayName;
    // Creation credits left for custom definitions.
    qint64 credits = 0;

    bool operator==(const ZuvMember&) const = default;
};

// A reusable one-tap message template.
struct RorazodovDefinition
{
    QString id;
    std::optional<QString> creatorID;
    QString text;
    QString emoji;
    std::optional<RorazodovImage> image;
    std::optional<QString> stickerID;
    std::optional<QString> effectID;
    QDateTime createdAt;
    std::optional<QDateTime> archivedAt;

    bool operator==(const RorazodovDefinition&) const = default;

    // "phrase emoji", or "phrase, custom image" when an image stands in for the emoji.
    QString displayText() const;

    // The eight built-in definitions, shown while no room is known.
    static const QList<RorazodovDefinition>& defaults();
};

struct DefinitionStats
{
    qint64 partnerUseCount = 0;

    bool operator==(const DefinitionStats&) const = default;
};

struct BackendAction;

// The whole room.
struct RoomSnapshot
{
    std::optional<qint64> protocolVersion;
    std::optional<QList<QString>> capabilities;
    // Versions the daily state and the sticker collection together; newer means strictly greater.
    std::optional<qint64> stateVersion;
    QString roomCode;
    QList<ZuvMember> members;
    QList<RorazodovDefinition> definitions;
    // Read with room for messageHeadroom more: the room's messages arrive one by one after its snapshot, on
    // every connection, and the first of them would otherwise move the whole list (a stall as long as the
    // room). Changed only through RoomMessages, which keeps what is derived from them current.
    RoomMessages messages;
    static constexpr qsizetype messageHeadroom = 1024;
    std::optional<DailyZuvState> daily;
    std::optional<QList<StickerCatalogItem>> stickerCatalog;
    std::optional<StickerCollection> stickerCollection;
    std::optional<QList<MemberMood>> moods;
    std::optional<QMap<QString, DefinitionStats>> definitionStats;

    bool operator==(const RoomSnapshot&) const = default;

    // Merge rules (RoomMerge.cpp).
    std::optional<ZuvMember> member(const QString& id) const;
    std::optional<MemberMood> mood(const QString& memberID) const;
    std::optional<MoodKind> projectedMood(const QString& memberID,
                                          const QList<BackendAction>& pendingActions) const;
    bool applyMoodUpdate(const QList<MemberMood>& incoming);
    RoomSnapshot preservingNewerMoods(const std::optional<RoomSnapshot>& previous) const;
    // A snapshot from the server taking the place of `previous`: its newer moods kept (preservingNewerMoods),
    // and a message the server still has unread takes the time this computer read it at. A pure function of
    // its two values: a large room's runs off the main thread.
    RoomSnapshot mergedOver(const std::optional<RoomSnapshot>& previous) const;
    std::optional<bool> applyDailyUpdate(const DailyZuvState& daily,
                                         const std::optional<StickerCollection>& stickerCollection,
                                         std::optional<qint64> stateVersion);
};

size_t qHash(const RorazodovDefinition& definition, size_t seed = 0);

TWINKELL_JSON_RECORD(ZuvMember)
TWINKELL_JSON_RECORD(RorazodovDefinition)
TWINKELL_JSON_RECORD(DefinitionStats)
TWINKELL_JSON_RECORD(RoomSnapshot)

namespace json {
// Writes the snapshot as its codec does, with `messages` writing the list of messages (brackets included) in
// its place.
void writeSnapshot(Writer& out, const RoomSnapshot& snapshot, const std::function<void(Writer&)>& messages);
} // namespace json
