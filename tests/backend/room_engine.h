#pragma once

#include "accounts.h"
#include "api_error.h"
#include "test_clock.h"

#include "domain/records/BackendMessages.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <deque>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace twinkell::testbackend {

struct StoredImage
{
    RorazodovImage descriptor;
    QByteArray bytes;
    QString uploaderID;
    QString idempotencyKey;
};

// Today's daily question of one room. A new day (by the UTC date of the backend's clock) starts a new round.
struct DailyRound
{
    QString dayKey;
    qsizetype promptIndex = 0;
    QMap<QString, QString> answers; // member id -> choice id
    bool revealed = false;
};

// One room as the backend keeps it; every member's view (snapshot, daily state) is built from it.
struct Room
{
    QString code;
    QList<QString> memberIDs; // the creator first
    QList<RorazodovDefinition> definitions;
    QList<RorazodovMessage> messages;
    QMap<QString, MemberMood> moods;
    StickerCollection collection;
    qint64 stateVersion = 0;
    DailyRound daily;
    std::map<QString, StoredImage> images;
    std::map<std::pair<QString, QString>, QString> imageIDByUploadKey; // (uploader, idempotency key)
    // The answer frame each action got, by (sender, request id), so an action sent again is answered the same
    // way.
    std::map<std::pair<QString, QString>, QByteArray> answeredRequests;

    bool hasMember(const QString& accountID) const { return memberIDs.contains(accountID); }
    std::optional<QString> partnerOf(const QString& accountID) const;
};

// An event for one account other than the answer to the sender.
struct Notice
{
    QString accountID;
    BackendEvent event;
};

struct ActionOutcome
{
    // The acknowledgement (or the error) for the sender, carrying the action's request id.
    BackendEvent answer;
    std::vector<Notice> notices;
};

BackendEvent eventOf(BackendEventType type);
BackendEvent errorEvent(const std::optional<QString>& requestID, const ApiError& error);

// The room rules: what each action changes and who hears about it, and how a member sees the room.
class RoomEngine
{
public:
    RoomEngine(AccountDirectory& accounts, const TestClock& clock, std::uint64_t seed);

    Room createRoom(const QString& code, const QString& creatorID);

    // Starts a new daily round when the backend's day has moved on; returns whether it did.
    bool rollDayIfNeeded(Room& room) const;

    ActionOutcome apply(Room& room, const QString& senderID, const BackendAction& action);

    RoomSnapshot snapshotFor(const Room& room, const QString& viewerID) const;
    DailyZuvState dailyFor(const Room& room, const QString& viewerID) const;
    QList<MemberMood> moodsOf(const Room& room) const;
    ZuvMember memberRecord(const QString& accountID) const;

    // Tests can decide the stickers of the next pulls.
    void forceNextPulls(const QList<QString>& stickerIDs);
    void clearForcedPulls() { forcedPulls_.clear(); }

    QString todayKey() const;

private:
    ActionOutcome send(Room& room, const QString& senderID, const BackendAction& action);
    ActionOutcome markRead(Room& room, const QString& senderID, const BackendAction& action);
    ActionOutcome answerDaily(Room& room, const QString& senderID, const BackendAction& action);
    ActionOutcome pullSticker(Room& room, const QString& senderID, const BackendAction& action);
    ActionOutcome updateStickerDisplay(Room& room, const QString& senderID, const BackendAction& action);
    ActionOutcome updateMood(Room& room, const QString& senderID, const BackendAction& action);
    ActionOutcome createTemplate(Room& room, const QString& senderID, const BackendAction& action);

    // The same play-state event for every member, each with its own daily view; the sender's copy answers.
    ActionOutcome playStateOutcome(const Room& room, const QString& senderID, const BackendAction& action,
                                   BackendEvent event) const;
    const StickerCatalogItem& drawSticker(const StickerCollection& collection);

    AccountDirectory& accounts_;
    const TestClock& m_clock;
    std::mt19937_64 random_;
    std::deque<QString> forcedPulls_;
};

} // namespace twinkell::testbackend
