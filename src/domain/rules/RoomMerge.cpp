// The merge rules of the cached room: moods by revision, the daily state and stickers by state version, and
// the overlay of queued display actions.
#include "domain/records/BackendMessages.h"
#include "domain/records/PlayRecords.h"
#include "domain/records/RoomRecords.h"

#include <QHash>
#include <QSet>

namespace {

// Member id -> mood; a record enters when its member has none yet or its revision is strictly greater.
using MoodMap = QHash<QString, MemberMood>;

bool enterMood(MoodMap& map, const MemberMood& mood)
{
    const auto existing = map.constFind(mood.memberID);
    if (existing != map.cend() && mood.revision <= existing->revision)
        return false;
    map.insert(mood.memberID, mood);
    return true;
}

MoodMap moodMap(const std::optional<QList<MemberMood>>& moods)
{
    MoodMap map;
    if (moods)
        for (const MemberMood& mood : *moods)
            enterMood(map, mood);
    return map;
}

// One record per member at most, in member order; records of non-members are dropped.
QList<MemberMood> moodsInMemberOrder(const MoodMap& map, const QList<ZuvMember>& members)
{
    QList<MemberMood> moods;
    for (const ZuvMember& member : members) {
        const auto found = map.constFind(member.id);
        if (found != map.cend())
            moods.append(*found);
    }
    return moods;
}

} // namespace

std::optional<ZuvMember> RoomSnapshot::member(const QString& id) const
{
    for (const ZuvMember& candidate : members)
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

std::optional<MemberMood> RoomSnapshot::mood(const QString& memberID) const
{
    if (moods)
        for (const MemberMood& candidate : *moods)
            if (candidate.memberID == memberID)
                return candidate;
    return std::nullopt;
}

std::optional<MoodKind> RoomSnapshot::projectedMood(const QString& memberID,
                                                    const QList<BackendAction>& pendingActions) const
{
    // Every queued mood action is this account's own; the newest one is what the partner will see.
    for (auto it = pendingActions.crbegin(); it != pendingActions.crend(); ++it) {
        if (it->type != BackendActionType::updateMood)
            continue;
        if (it->mood)
            return it->mood;
        break;
    }
    if (const auto stored = mood(memberID))
        return stored->mood;
    return std::nullopt;
}

bool RoomSnapshot::applyMoodUpdate(const QList<MemberMood>& incoming)
{
    MoodMap map = moodMap(moods);
    if (incoming.isEmpty())
        return false;
    bool entered = false;
    for (const MemberMood& mood : incoming)
        entered = enterMood(map, mood) || entered;
    if (!entered)
        return false;
    moods = moodsInMemberOrder(map, members);
    return true;
}

RoomSnapshot RoomSnapshot::preservingNewerMoods(const std::optional<RoomSnapshot>& previous) const
{
    if (!previous)
        return *this;
    MoodMap map = moodMap(moods);
    QSet<QString> memberIDs;
    for (const ZuvMember& member : members)
        memberIDs.insert(member.id);
    if (previous->moods)
        for (const MemberMood& mood : *previous->moods)
            if (memberIDs.contains(mood.memberID))
                enterMood(map, mood);
    if (!moods && !previous->moods)
        return *this;
    RoomSnapshot merged = *this;
    merged.moods = moodsInMemberOrder(map, members);
    return merged;
}

RoomSnapshot RoomSnapshot::mergedOver(const std::optional<RoomSnapshot>& previous) const
{
    RoomSnapshot result = preservingNewerMoods(previous);
    if (!previous)
        return result;
    // The same messages as held (a reconnection, or the room read from the state file and then from the
    // server): the held list stays, with all that was worked out from it (where each id is, the day's view,
    // the file's text), and the copy that came is let go. Comparing stops at the first difference.
    if (result.messages == previous->messages) {
        result.messages = previous->messages;
        return result;
    }
    // Only what the server has unread can take a local read time: usually next to nothing of the room.
    QSet<QString> unread;
    for (const RorazodovMessage& message : result.messages)
        if (!message.readAt)
            unread.insert(message.id);
    if (unread.isEmpty())
        return result;
    // The last read time of an id counts, as when a list is made into a map.
    QHash<QString, QDateTime> localReads;
    for (const RorazodovMessage& message : previous->messages)
        if (message.readAt && unread.contains(message.id))
            localReads.insert(message.id, *message.readAt);
    if (localReads.isEmpty())
        return result;
    result.messages.changeEach([&](RorazodovMessage& message) {
        if (message.readAt)
            return;
        const auto found = localReads.constFind(message.id);
        if (found != localReads.cend())
            message.readAt = *found;
    });
    return result;
}

std::optional<bool> RoomSnapshot::applyDailyUpdate(const DailyZuvState& incoming,
                                                   const std::optional<StickerCollection>& collection,
                                                   std::optional<qint64> version)
{
    if (version) {
        if (stateVersion && *version <= *stateVersion)
            return std::nullopt;
        stateVersion = version;
    }
    const bool newlyRevealed = (!daily || !daily->revealedAnswers) && incoming.revealedAnswers.has_value();
    daily = incoming;
    if (collection) {
        stickerCollection = collection;
    } else {
        StickerCollection updated = stickerCollection.value_or(StickerCollection::empty);
        updated.capsules = incoming.capsules;
        stickerCollection = updated;
    }
    return newlyRevealed;
}

StickerCollection StickerCollection::applyingPendingDisplayActions(const QList<BackendAction>& outbox) const
{
    StickerCollection shown = *this;
    for (const BackendAction& action : outbox) {
        if (action.type != BackendActionType::updateStickerDisplay)
            continue;
        if (action.pinnedStickerIDs)
            shown.pinnedStickerIDs = *action.pinnedStickerIDs;
        shown.mascotStickerID = action.mascotStickerID;
    }
    return shown;
}
