/*
 * Merges a message into a list by id and picks a member's latest sent one. ingest scans for the id
 * and passes its position to ingestAt, which makes the decision and does the write; a caller with
 * its own index of positions goes straight to ingestAt. Nothing is kept between calls, so the list
 * passed in is the whole state.
 */
#include "MessageLedger.h"

#include <algorithm>

namespace MessageLedger {

namespace {

// Leaves out the id, which the caller has already matched, and readAt, which may differ without
// being a conflict.
bool immutableFieldsMatch(const RorazodovMessage& existing, const RorazodovMessage& incoming)
{
    return existing.idempotencyKey == incoming.idempotencyKey &&
           existing.definitionID == incoming.definitionID && existing.senderID == incoming.senderID &&
           existing.recipientID == incoming.recipientID && existing.text == incoming.text &&
           existing.emoji == incoming.emoji && existing.image == incoming.image &&
           existing.stickerID == incoming.stickerID && existing.effectID == incoming.effectID &&
           existing.sentAt == incoming.sentAt;
}

} // namespace

IngestResult ingest(const RorazodovMessage& incoming, QList<RorazodovMessage>& messages)
{
    const auto found = std::find_if(messages.cbegin(), messages.cend(), [&](const RorazodovMessage& message) {
        return message.id == incoming.id;
    });
    return ingestAt(incoming, messages,
                    found == messages.cend() ? std::nullopt : std::optional(found - messages.cbegin()));
}

IngestResult ingestAt(const RorazodovMessage& incoming, QList<RorazodovMessage>& messages,
                      std::optional<qsizetype> existing)
{
    if (!existing) {
        messages.append(incoming);
        return IngestResult::appended;
    }
    const RorazodovMessage& found = messages.at(*existing);
    // Comes before the other checks, so a message whose content differs is refused whatever its
    // read time says.
    if (!immutableFieldsMatch(found, incoming))
        return IngestResult::conflict;
    if (found == incoming)
        return IngestResult::unchanged;
    // A local read mark is never cleared by the server.
    if (found.readAt && !incoming.readAt)
        return IngestResult::unchanged;
    // Reached, for example, when a message held as unread comes back read, or read at another
    // time: the incoming time wins.
    messages[*existing] = incoming;
    return IngestResult::replaced;
}

bool replacesAsLatestSent(const RorazodovMessage& candidate, const RorazodovMessage& latest)
{
    // Not strictly greater: with send times 5, 7, 7 in list order, the third message wins.
    return candidate.sentAt >= latest.sentAt;
}

std::optional<RorazodovMessage> latestSent(const QList<RorazodovMessage>& messages, const QString& memberID)
{
    const RorazodovMessage* latest = nullptr;
    for (const RorazodovMessage& message : messages)
        if (message.senderID == memberID && (!latest || replacesAsLatestSent(message, *latest)))
            latest = &message;
    if (!latest)
        return std::nullopt;
    return *latest;
}

} // namespace MessageLedger
