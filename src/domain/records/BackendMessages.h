#pragma once

#include "PlayRecords.h"
#include "RoomRecords.h"
#include "domain/json/Json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The two frame kinds of the room socket: actions go out, events come in. The outbox keeps actions in this
// same wire form inside the state file, so a restart resends them unchanged.

enum class BackendActionType {
    send,
    createTemplate,
    markRead,
    answerDaily,
    pullSticker,
    updateStickerDisplay,
    updateMood,
    heartbeat
};

enum class PartnerPresence { online, away, offline };

enum class BackendEventType {
    snapshot,
    sendAck,
    messageReceived,
    templateCreated,
    messagesRead,
    balanceChanged,
    dailyUpdated,
    stickerPulled,
    stickerDisplayUpdated,
    moodUpdated,
    roomDeleted,
    error,
    pong,
    unknown
};

template <> struct json::EnumTable<BackendActionType>
{
    static constexpr std::array<std::pair<BackendActionType, const char16_t*>, 8> values{{
        {BackendActionType::send, u"send"},
        {BackendActionType::createTemplate, u"createTemplate"},
        {BackendActionType::markRead, u"markRead"},
        {BackendActionType::answerDaily, u"answerDaily"},
        {BackendActionType::pullSticker, u"pullSticker"},
        {BackendActionType::updateStickerDisplay, u"updateStickerDisplay"},
        {BackendActionType::updateMood, u"updateMood"},
        {BackendActionType::heartbeat, u"heartbeat"},
    }};
};

template <> struct json::EnumTable<PartnerPresence>
{
    static constexpr std::array<std::pair<PartnerPresence, const char16_t*>, 3> values{{
        {PartnerPresence::online, u"online"},
        {PartnerPresence::away, u"away"},
        {PartnerPresence::offline, u"offline"},
    }};
};

template <> struct json::EnumTable<BackendEventType>
{
    static constexpr std::array<std::pair<BackendEventType, const char16_t*>, 14> values{{
        {BackendEventType::snapshot, u"snapshot"},
        {BackendEventType::sendAck, u"sendAck"},
        {BackendEventType::messageReceived, u"messageReceived"},
        {BackendEventType::templateCreated, u"templateCreated"},
        {BackendEventType::messagesRead, u"messagesRead"},
        {BackendEventType::balanceChanged, u"balanceChanged"},
        {BackendEventType::dailyUpdated, u"dailyUpdated"},
        {BackendEventType::stickerPulled, u"stickerPulled"},
        {BackendEventType::stickerDisplayUpdated, u"stickerDisplayUpdated"},
        {BackendEventType::moodUpdated, u"moodUpdated"},
        {BackendEventType::roomDeleted, u"roomDeleted"},
        {BackendEventType::error, u"error"},
        {BackendEventType::pong, u"pong"},
        {BackendEventType::unknown, u"unknown"},
    }};
};

// "Sam is online", "Sam is away", "Sam is offline".
QString presenceLabel(PartnerPresence presence, const QString& name);

// A fresh random UUID in its canonical upper-case 36-character form: the id of every client-made action and
// upload.
QString newRequestID();

struct BackendAction
{
    QString id;
    BackendActionType type = BackendActionType::heartbeat;
    std::optional<QString> templateID;
    std::optional<QString> text;
    std::optional<QString> emoji;
    std::optional<QString> imageID;
    std::optional<QList<QString>> messageIDs;
    std::optional<QString> choiceID;
    std::optional<QList<QString>> pinnedStickerIDs;
    std::optional<QString> mascotStickerID;
    std::optional<MoodKind> mood;
    std::optional<PartnerPresence> presence;

    bool operator==(const BackendAction&) const = default;

    // Builders: each sets a new id, the type and its own fields, and leaves every other field absent.
    static BackendAction send(const QString& templateID);
    static BackendAction createTemplate(const QString& text, const QString& emoji);
    // An image definition travels under the upload's request id, with an empty emoji.
    static BackendAction createImageTemplate(const QString& text, const QString& imageID,
                                             const QString& uploadRequestID);
    // Duplicate ids are sent once.
    static BackendAction markRead(const QList<QString>& messageIDs);
    static BackendAction answerDaily(const QString& choiceID);
    static BackendAction pullSticker();
    static BackendAction updateStickerDisplay(const QList<QString>& pinnedStickerIDs,
                                              const std::optional<QString>& mascotStickerID);
    static BackendAction heartbeat(PartnerPresence presence);

    // The outbox with every unsent mood change replaced by one new one. Mood actions whose ids are in
    // `preservingAny` are already on the wire and stay.
    static QList<BackendAction> coalescingMood(MoodKind mood, const QList<BackendAction>& outbox,
                                               const QSet<QString>& preservingAny, const QString& requestID);
};

struct BackendEvent
{
    BackendEventType type = BackendEventType::unknown;
    std::optional<QString> requestID;
    std::optional<qint64> stateVersion;
    std::optional<RoomSnapshot> snapshot;
    std::optional<RorazodovMessage> message;
    std::optional<RorazodovDefinition> definition;
    std::optional<ZuvMember> member;
    std::optional<DailyZuvState> daily;
    std::optional<StickerPullResult> pull;
    std::optional<StickerCollection> stickerCollection;
    std::optional<QList<MemberMood>> moods;
    std::optional<QList<QString>> messageIDs;
    std::optional<QString> accountID;
    std::optional<PartnerPresence> presence;
    std::optional<QDateTime> readAt;
    std::optional<QString> code;
    std::optional<QString> error;
    std::optional<qint64> retryAfterSeconds;

    bool operator==(const BackendEvent&) const = default;
};

// Unlike every other enumeration of the wire format, an unknown event type is not an error: newer servers may
// send kinds this client does not know, and those are ignored.
template <> struct json::Codec<BackendEventType>
{
    static BackendEventType read(const Value& value);
    static void write(Writer& writer, BackendEventType type) { writer.value(rawValue(type)); }
};

TWINKELL_JSON_RECORD(BackendAction)
TWINKELL_JSON_RECORD(BackendEvent)
