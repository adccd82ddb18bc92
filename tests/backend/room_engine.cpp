/*
 * Runs one action against a Room the caller owns and returns the sender's answer together with the
 * notices for other accounts. apply first brings the daily round up to date, then hands over to
 * one handler per action type; a handler makes all its checks before it changes the room, so a
 * rejected action leaves nothing half done. Changes to daily answers, pulls and the sticker
 * display raise the room's stateVersion, while messages, moods and created definitions do not.
 * Accounts, clock, random generator and forced pulls belong to the engine and are shared by all
 * rooms it serves.
 */
#include "room_engine.h"

#include "room_content.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace twinkell::testbackend {

namespace {

constexpr qsizetype maximumPhraseLength = 48;
constexpr qsizetype maximumPinnedStickers = 6;
constexpr int percentScale = 100;

// The status 400 stays in the ApiError: errorEvent copies only the code, message and retry time
// into the frame.
ApiError actionError(const char* code, const QString& message)
{
    return {400, QString::fromUtf8(code), message, {}};
}

// The notice list is empty, so the partner hears nothing of a refused action.
ActionOutcome rejected(const BackendAction& action, const char* code, const QString& message)
{
    return {errorEvent(action.id, actionError(code, message)), {}};
}

// Counts what a reader sees as characters, not UTF-16 units: U+2601 followed by U+FE0F is two
// units but counts as 1. The finder starts at 0 and returns -1 past the end, so empty text gives
// 0.
qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Compatibility normalization folds variants such as full-width letters into their plain forms
// before the case is dropped, so phrases that differ only in these ways share a key. The key is
// for comparing; the stored text keeps its own spelling.
QString duplicateKey(const QString& phrase)
{
    return phrase.normalized(QString::NormalizationForm_KC).toLower();
}

qint64 daysSinceEpoch(const QDateTime& now)
{
    return QDate(1970, 1, 1).daysTo(now.date());
}

} // namespace

// Returns the first member that isn't the given account, or nothing while that account is alone in
// the room. Membership isn't checked: an outsider's id yields the first member.
std::optional<QString> Room::partnerOf(const QString& accountID) const
{
    for (const QString& member : memberIDs) {
        if (member != accountID)
            return member;
    }
    return std::nullopt;
}

BackendEvent eventOf(BackendEventType type)
{
    BackendEvent event;
    event.type = type;
    return event;
}

BackendEvent errorEvent(const std::optional<QString>& requestID, const ApiError& error)
{
    BackendEvent event = eventOf(BackendEventType::error);
    event.requestID = requestID;
    event.code = error.code;
    event.error = error.message;
    event.retryAfterSeconds = error.retryAfterSeconds;
    return event;
}

// The directory and the clock are held by reference and must outlive the engine. The seed fixes
// the sequence of random draws, so the same pulls in the same order repeat with the same standard
// library.
RoomEngine::RoomEngine(AccountDirectory& accounts, const TestClock& clock, std::uint64_t seed)
    : accounts_(accounts), m_clock(clock), random_(seed)
{}

QString RoomEngine::todayKey() const
{
    return m_clock.now().date().toString(Qt::ISODate);
}

Room RoomEngine::createRoom(const QString& code, const QString& creatorID)
{
    Room room;
    room.code = code;
    room.memberIDs = {creatorID};
    room.definitions = RorazodovDefinition::defaults();
    room.collection = StickerCollection::empty;
    // The fresh room has an empty dayKey, so this call sets up the first round and brings
    // stateVersion to 1.
    rollDayIfNeeded(room);
    return room;
}

// Any difference in the key starts a round, so a clock set back to an earlier day does so too. A
// second call on the same day changes nothing. Capsules and the sticker collection carry over;
// only the round is replaced.
bool RoomEngine::rollDayIfNeeded(Room& room) const
{
    const QString today = todayKey();
    if (room.daily.dayKey == today)
        return false;
    // With four prompts, day 10 since the epoch gives 10 % 4 = 2, the third prompt. Rooms on the
    // same day therefore share a question. The answers start empty and unrevealed.
    room.daily = DailyRound{
        today, static_cast<qsizetype>(daysSinceEpoch(m_clock.now()) % dailyPrompts().size()), {}, false};
    ++room.stateVersion;
    return true;
}

// Reads the directory on every call, so the credits are those of this moment; call it after a
// balance changes. An unknown account still gives a record, with an empty name and 0 credits, so a
// member never drops out of the list.
ZuvMember RoomEngine::memberRecord(const QString& accountID) const
{
    const Account* account = accounts_.find(accountID);
    if (!account)
        return {accountID, QString(), 0};
    return {account->id, account->displayName, account->credits};
}

// Follows the order of memberIDs and skips members who have not set a mood, so the list can be
// shorter than the member list.
QList<MemberMood> RoomEngine::moodsOf(const Room& room) const
{
    QList<MemberMood> moods;
    for (const QString& member : room.memberIDs) {
        if (room.moods.contains(member))
            moods.append(room.moods.value(member));
    }
    return moods;
}

// Builds the round as one member may see it. Before the reveal the viewer gets their own choice
// and learns only whether the partner has answered, not what; that is why each member needs a
// state of their own and one can't be sent to both.
DailyZuvState RoomEngine::dailyFor(const Room& room, const QString& viewerID) const
{
    DailyZuvState state;
    state.dayKey = room.daily.dayKey;
    state.prompt = dailyPrompts().at(room.daily.promptIndex);
    if (room.daily.answers.contains(viewerID))
        state.ownChoiceID = room.daily.answers.value(viewerID);
    const std::optional<QString> partner = room.partnerOf(viewerID);
    state.partnerResponded = partner && room.daily.answers.contains(*partner);
    // revealedAnswers stays at its default until the reveal, then holds the answers in member
    // order.
    if (room.daily.revealed) {
        QList<DailyZuvAnswer> answers;
        for (const QString& member : room.memberIDs) {
            if (room.daily.answers.contains(member))
                answers.append({member, room.daily.answers.value(member)});
        }
        state.revealedAnswers = answers;
    }
    state.capsules = room.collection.capsules;
    return state;
}

// Doesn't roll the day, since the room is const here: call rollDayIfNeeded first if the date may
// have moved on, or the snapshot shows the old round.
RoomSnapshot RoomEngine::snapshotFor(const Room& room, const QString& viewerID) const
{
    RoomSnapshot snapshot;
    snapshot.protocolVersion = roomProtocolVersion;
    snapshot.capabilities = roomCapabilities();
    snapshot.stateVersion = room.stateVersion;
    snapshot.roomCode = room.code;
    for (const QString& member : room.memberIDs)
        snapshot.members.append(memberRecord(member));
    snapshot.definitions = room.definitions;
    snapshot.messages = room.messages;
    snapshot.daily = dailyFor(room, viewerID);
    snapshot.stickerCatalog = stickerCatalog();
    snapshot.stickerCollection = room.collection;
    snapshot.moods = moodsOf(room);

    // The viewer's "classics": how often the partner sent each definition.
    QMap<QString, DefinitionStats> stats;
    // Counted afresh from the message history. If the partner sent one definition twice and the
    // viewer sent it once, its count is 2; definitions the partner never sent get no entry.
    if (const std::optional<QString> partner = room.partnerOf(viewerID)) {
        for (const RorazodovMessage& message : room.messages) {
            if (message.senderID == *partner)
                ++stats[message.definitionID].partnerUseCount;
        }
    }
    snapshot.definitionStats = stats;
    return snapshot;
}

// Appends to what is already queued, and the next pulls in any room use the ids up. They are not
// checked here; drawSticker drops those the catalog doesn't have.
void RoomEngine::forceNextPulls(const QList<QString>& stickerIDs)
{
    for (const QString& id : stickerIDs)
        forcedPulls_.push_back(id);
}

// Every call carries the action out anew: answeredRequests is not consulted here, so a repeated
// request has to be answered from it before this point.
ActionOutcome RoomEngine::apply(Room& room, const QString& senderID, const BackendAction& action)
{
    // Must come before the handlers, so that answerDaily checks the choice against today's prompt.
    // The roll stays in force even if the action is then rejected.
    rollDayIfNeeded(room);
    switch (action.type) {
    case BackendActionType::send:
        return send(room, senderID, action);
    case BackendActionType::createTemplate:
        return createTemplate(room, senderID, action);
    case BackendActionType::markRead:
        return markRead(room, senderID, action);
    case BackendActionType::answerDaily:
        return answerDaily(room, senderID, action);
    case BackendActionType::pullSticker:
        return pullSticker(room, senderID, action);
    case BackendActionType::updateStickerDisplay:
        return updateStickerDisplay(room, senderID, action);
    case BackendActionType::updateMood:
        return updateMood(room, senderID, action);
    case BackendActionType::heartbeat:
        break;
    }
    return rejected(action, "invalid_action", QStringLiteral("Heartbeats are not room actions."));
}

ActionOutcome RoomEngine::send(Room& room, const QString& senderID, const BackendAction& action)
{
    if (!action.templateID)
        return rejected(action, "invalid_action", QStringLiteral("A send needs a templateID."));
    const auto definition =
        std::find_if(room.definitions.cbegin(), room.definitions.cend(),
                     [&](const RorazodovDefinition& d) { return d.id == *action.templateID; });
    // The end check has to stand first, as it keeps archivedAt from being read through an end
    // iterator.
    if (definition == room.definitions.cend() || definition->archivedAt)
        return rejected(action, "unknown_template", QStringLiteral("That zuvmotion is no longer available."));
    const std::optional<QString> partner = room.partnerOf(senderID);
    if (!partner)
        return rejected(action, "no_partner", QStringLiteral("Your zuv has not joined yet."));

    // The message takes its own copy of the definition's text, emoji, image, sticker and effect,
    // so it doesn't depend on the definition to be shown later.
    RorazodovMessage message;
    message.id = QStringLiteral("msg-") + newRequestID().toLower();
    message.idempotencyKey = action.id;
    message.definitionID = definition->id;
    message.senderID = senderID;
    message.recipientID = *partner;
    message.text = definition->text;
    message.emoji = definition->emoji;
    message.image = definition->image;
    message.stickerID = definition->stickerID;
    message.effectID = definition->effectID;
    message.sentAt = m_clock.now();
    room.messages.append(message);

    ActionOutcome outcome{eventOf(BackendEventType::sendAck), {}};
    outcome.answer.requestID = action.id;
    outcome.answer.message = message;
    // Only the answer carries the request id; the partner's event has the same message without it.
    BackendEvent received = eventOf(BackendEventType::messageReceived);
    received.message = message;
    outcome.notices.push_back({*partner, received});
    return outcome;
}

ActionOutcome RoomEngine::markRead(Room& room, const QString& senderID, const BackendAction& action)
{
    if (!action.messageIDs)
        return rejected(action, "invalid_action", QStringLiteral("A markRead needs messageIDs."));
    const QDateTime now = m_clock.now();
    QList<QString> marked;
    for (RorazodovMessage& message : room.messages) {
        // Picks messages that were sent to this member, are still unread and were asked for. Other
        // ids are passed over without an error, and a message already read keeps its first read
        // time. If three ids are sent and one was read before, the answer lists two.
        if (message.recipientID == senderID && !message.readAt && action.messageIDs->contains(message.id)) {
            message.readAt = now;
            marked.append(message.id);
        }
    }

    ActionOutcome outcome{eventOf(BackendEventType::messagesRead), {}};
    outcome.answer.requestID = action.id;
    outcome.answer.messageIDs = marked;
    outcome.answer.readAt = now;
    const std::optional<QString> partner = room.partnerOf(senderID);
    // The sender gets an answer even when nothing was marked, with an empty list; the partner is
    // told only of a real change.
    if (partner && !marked.isEmpty()) {
        BackendEvent seen = eventOf(BackendEventType::messagesRead);
        seen.messageIDs = marked;
        seen.readAt = now;
        outcome.notices.push_back({*partner, seen});
    }
    return outcome;
}

// Copies the version and the collection as they stand, so handlers call it last, after raising
// stateVersion.
ActionOutcome RoomEngine::playStateOutcome(const Room& room, const QString& senderID,
                                           const BackendAction& action, BackendEvent event) const
{
    event.stateVersion = room.stateVersion;
    event.stickerCollection = room.collection;
    ActionOutcome outcome{event, {}};
    outcome.answer.requestID = action.id;
    outcome.answer.daily = dailyFor(room, senderID);
    for (const QString& member : room.memberIDs) {
        if (member == senderID)
            continue;
        // Copied from event and not from outcome.answer, which already has the request id and the
        // sender's own daily view.
        BackendEvent notice = event;
        notice.daily = dailyFor(room, member);
        outcome.notices.push_back({member, notice});
    }
    return outcome;
}

// The first answer is only stored. The second reveals the round, adds one capsule to the room and
// pays each member revealCreditReward. Until then a member may answer again and the newer choice
// replaces the older.
ActionOutcome RoomEngine::answerDaily(Room& room, const QString& senderID, const BackendAction& action)
{
    if (!action.choiceID)
        return rejected(action, "invalid_action", QStringLiteral("An answer needs a choiceID."));
    const DailyPrompt& prompt = dailyPrompts().at(room.daily.promptIndex);
    const bool offeredToday =
        std::any_of(prompt.choices.cbegin(), prompt.choices.cend(),
                    [&](const DailyPromptChoice& c) { return c.id == *action.choiceID; });
    if (!offeredToday)
        return rejected(action, "daily_expired",
                        QStringLiteral("That Daily Zuv has ended. Here is today's."));

    ActionOutcome outcome;
    // Comes before any write, so a round pays its capsule and credits once. The version stays the
    // same and no notice goes out.
    if (room.daily.revealed) {
        // The answers are out: a late change of mind is acknowledged with the state as it stands.
        outcome.answer = eventOf(BackendEventType::dailyUpdated);
        outcome.answer.requestID = action.id;
        outcome.answer.daily = dailyFor(room, senderID);
        outcome.answer.stickerCollection = room.collection;
        outcome.answer.stateVersion = room.stateVersion;
        return outcome;
    }

    room.daily.answers[senderID] = *action.choiceID;
    const bool everyoneAnswered =
        room.memberIDs.size() == 2 &&
        std::all_of(room.memberIDs.cbegin(), room.memberIDs.cend(),
                    [&](const QString& m) { return room.daily.answers.contains(m); });
    if (everyoneAnswered) {
        room.daily.revealed = true;
        ++room.collection.capsules;
        for (const QString& member : room.memberIDs) {
            if (Account* account = accounts_.find(member))
                account->credits += revealCreditReward;
        }
    }
    ++room.stateVersion;
    outcome = playStateOutcome(room, senderID, action, eventOf(BackendEventType::dailyUpdated));
    // Each member is told both balances, which makes four notices for two members. The sender is
    // among the recipients, because the dailyUpdated answer carries no credits.
    if (everyoneAnswered) {
        for (const QString& recipient : room.memberIDs) {
            for (const QString& member : room.memberIDs) {
                BackendEvent balance = eventOf(BackendEventType::balanceChanged);
                balance.member = memberRecord(member);
                outcome.notices.push_back({recipient, balance});
            }
        }
    }
    return outcome;
}

// Forced ids come first and use no random numbers. Otherwise a rarity is rolled, then one of its
// stickers with equal chance. The returned reference points into the static catalog, so it
// outlives the call.
const StickerCatalogItem& RoomEngine::drawSticker(const StickerCollection& collection)
{
    const QList<StickerCatalogItem>& catalog = stickerCatalog();
    // An id the catalog lacks is discarded and the next is tried; once the queue runs out, the
    // draw falls through to chance.
    while (!forcedPulls_.empty()) {
        const QString forced = forcedPulls_.front();
        forcedPulls_.pop_front();
        for (const StickerCatalogItem& item : catalog) {
            if (item.id == forced)
                return item;
        }
    }

    StickerRarity rarity = StickerRarity::common;
    const bool pity = collection.pullsSinceRare >= pullOdds.pityAfterPulls;
    // Under pity the roll starts at 70 instead of 0, which leaves out the common band. Of the 30
    // values left, 70 to 94 are rare and 95 to 99 legendary, so the two keep their 25 to 5 ratio.
    const int floor = pity ? pullOdds.commonPercent : 0;
    const int roll = std::uniform_int_distribution<int>(floor, percentScale - 1)(random_);
    if (roll >= pullOdds.commonPercent + pullOdds.rarePercent)
        rarity = StickerRarity::legendary;
    else if (roll >= pullOdds.commonPercent)
        rarity = StickerRarity::rare;

    QList<const StickerCatalogItem*> candidates;
    for (const StickerCatalogItem& item : catalog) {
        if (item.rarity == rarity)
            candidates.append(&item);
    }
    // Both bounds are inclusive, hence size - 1. Outside pity, each of the seven common stickers
    // has a 70 / 7 = 10 percent chance and each of the two legendary ones 5 / 2 = 2.5 percent.
    const auto pick = std::uniform_int_distribution<qsizetype>(0, candidates.size() - 1)(random_);
    return *candidates.at(pick);
}

// Capsules belong to the room, so either member can spend one that both earned. Every count here
// changes together, and then the version rises once.
ActionOutcome RoomEngine::pullSticker(Room& room, const QString& senderID, const BackendAction& action)
{
    if (room.collection.capsules < 1)
        return rejected(action, "no_capsules", QStringLiteral("Complete today's Daily Zuv together first"));

    const StickerCatalogItem& sticker = drawSticker(room.collection);
    const QDateTime now = m_clock.now();
    StickerCollection& collection = room.collection;
    // Must be read before the next line, where operator[] inserts an entry for a sticker not yet
    // owned.
    const bool isNew = !collection.inventory.contains(sticker.id);
    StickerInventoryEntry& entry = collection.inventory[sticker.id];
    // Starts at 0 because the increment below counts this copy too. Later copies leave the stored
    // time alone.
    if (isNew)
        entry = {sticker.id, 0, now};
    ++entry.copies;
    --collection.capsules;
    ++collection.totalPulls;
    collection.pullsSinceNew = isNew ? 0 : collection.pullsSinceNew + 1;
    // Both rare and legendary stickers end the streak, and forced pulls count like drawn ones.
    // Nine commons in a row bring this to 9, and the next pull is under pity.
    collection.pullsSinceRare = sticker.rarity == StickerRarity::common ? collection.pullsSinceRare + 1 : 0;
    ++room.stateVersion;

    BackendEvent pulled = eventOf(BackendEventType::stickerPulled);
    pulled.pull = StickerPullResult{sticker, entry.copies, finishForCopies(entry.copies), isNew};
    const QString definitionID = QStringLiteral("sticker-def-") + sticker.id;
    const bool known = std::any_of(room.definitions.cbegin(), room.definitions.cend(),
                                   [&](const RorazodovDefinition& d) { return d.id == definitionID; });
    // The definition id derives from the sticker id, so one that is already in the room is not
    // added twice. It costs no credits and has no creator set.
    if (isNew && !known) {
        // A sticker's first copy brings a zuvmotion of its own.
        RorazodovDefinition definition;
        definition.id = definitionID;
        definition.text = sticker.text;
        definition.emoji = sticker.emoji;
        definition.stickerID = sticker.id;
        definition.effectID = sticker.effectID;
        definition.createdAt = now;
        room.definitions.append(definition);
        pulled.definition = definition;
    }
    return playStateOutcome(room, senderID, action, pulled);
}

// The two fields treat absence differently: leaving out the pinned list keeps the present one,
// while leaving out the mascot clears it.
ActionOutcome RoomEngine::updateStickerDisplay(Room& room, const QString& senderID,
                                               const BackendAction& action)
{
    const QList<QString> pinned = action.pinnedStickerIDs.value_or(room.collection.pinnedStickerIDs);
    if (pinned.size() > maximumPinnedStickers)
        return rejected(action, "invalid_sticker_display",
                        QStringLiteral("The cabinet has six sticker spots"));
    for (qsizetype i = 0; i < pinned.size(); ++i) {
        // indexOf finds the first place of an id, so a later repeat shows up as a mismatch: in [a,
        // b, a] the item at 2 is found at 0 and the list is refused.
        if (!room.collection.inventory.contains(pinned.at(i)) || pinned.indexOf(pinned.at(i)) != i)
            return rejected(action, "invalid_sticker_display",
                            QStringLiteral("Pin each sticker you own at most once."));
    }
    if (action.mascotStickerID && !room.collection.inventory.contains(*action.mascotStickerID))
        return rejected(action, "invalid_sticker_display",
                        QStringLiteral("The mascot must be a sticker you own."));

    room.collection.pinnedStickerIDs = pinned;
    room.collection.mascotStickerID = action.mascotStickerID;
    ++room.stateVersion;
    return playStateOutcome(room, senderID, action, eventOf(BackendEventType::stickerDisplayUpdated));
}

ActionOutcome RoomEngine::updateMood(Room& room, const QString& senderID, const BackendAction& action)
{
    if (!action.mood)
        return rejected(action, "invalid_action", QStringLiteral("A mood update needs a mood."));
    // Revisions count per member, from 1, and rise even when the same mood is sent again.
    const qint64 revision = room.moods.contains(senderID) ? room.moods.value(senderID).revision + 1 : 1;
    room.moods[senderID] = MemberMood{senderID, *action.mood, m_clock.now(), revision};

    ActionOutcome outcome{eventOf(BackendEventType::moodUpdated), {}};
    outcome.answer.requestID = action.id;
    outcome.answer.moods = moodsOf(room);
    if (const std::optional<QString> partner = room.partnerOf(senderID)) {
        BackendEvent notice = eventOf(BackendEventType::moodUpdated);
        notice.moods = outcome.answer.moods;
        outcome.notices.push_back({*partner, notice});
    }
    return outcome;
}

// Credits are checked first, so a member short of them gets that error whatever the phrase. An
// image definition and an emoji definition then follow separate rules.
ActionOutcome RoomEngine::createTemplate(Room& room, const QString& senderID, const BackendAction& action)
{
    Account* creator = accounts_.find(senderID);
    if (!creator || creator->credits < definitionCreditCost)
        return rejected(action, "insufficient_credits", QStringLiteral("You need 2 credits"));
    // A missing phrase and one of spaces alone both end up with length 0 and are refused.
    const QString phrase = action.text.value_or(QString()).trimmed();
    const qsizetype length = graphemeCount(phrase);
    if (length < 1 || length > maximumPhraseLength)
        return rejected(action, "invalid_phrase",
                        QStringLiteral("Keep the phrase between 1 and 48 characters"));

    RorazodovDefinition definition;
    definition.id = QStringLiteral("def-") + newRequestID().toLower();
    definition.creatorID = senderID;
    definition.text = phrase;
    definition.createdAt = m_clock.now();

    if (action.imageID) {
        // The image must already be stored in this room by the same sender, and the action must
        // reuse its upload's id. This branch takes the emoji as sent and skips the duplicate
        // check.
        auto image = room.images.find(*action.imageID);
        if (image == room.images.end() || image->second.uploaderID != senderID)
            return rejected(action, "unknown_image", QStringLiteral("That image is no longer available."));
        if (image->second.idempotencyKey != action.id)
            return rejected(action, "invalid_action",
                            QStringLiteral("An image zuvmotion is created under its upload's request id."));
        definition.emoji = action.emoji.value_or(QString());
        definition.image = image->second.descriptor;
    } else {
        const QString emoji = action.emoji.value_or(QString()).trimmed();
        if (graphemeCount(emoji) != 1)
            return rejected(action, "invalid_emoji", QStringLiteral("Choose exactly one emoji"));
        const QString key = duplicateKey(phrase);
        const bool duplicate =
            std::any_of(room.definitions.cbegin(), room.definitions.cend(), [&](const auto& d) {
                // Emoji and phrase must both match: "Good Night" and "good night" clash under the
                // same emoji but not under different ones. Archived definitions don't block a
                // phrase from being used again.
                return !d.archivedAt && d.emoji == emoji && duplicateKey(d.text) == key;
            });
        if (duplicate)
            return rejected(action, "duplicate_definition", QStringLiteral("That zuvmotion already exists"));
        definition.emoji = emoji;
    }

    // Charged only after the last possible rejection, so a refused creation costs nothing. The
    // check at the top keeps the balance from going below 0.
    creator->credits -= definitionCreditCost;
    room.definitions.append(definition);

    ActionOutcome outcome{eventOf(BackendEventType::templateCreated), {}};
    outcome.answer.requestID = action.id;
    outcome.answer.definition = definition;
    // Read after the charge, so the record shows the new balance: 3 credits before, 1 now.
    outcome.answer.member = memberRecord(senderID);
    if (const std::optional<QString> partner = room.partnerOf(senderID)) {
        BackendEvent notice = outcome.answer;
        // The partner made no such request, so the copied id is removed.
        notice.requestID.reset();
        outcome.notices.push_back({*partner, notice});
    }
    return outcome;
}

} // namespace twinkell::testbackend
