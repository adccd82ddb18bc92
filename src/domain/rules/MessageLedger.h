#pragma once

#include "domain/records/MessageRecords.h"

#include <QList>

#include <optional>

// Messages merge by id, and the server never rewrites what a message said: only its read time may change.
namespace MessageLedger {

enum class IngestResult { appended, replaced, unchanged, conflict };

IngestResult ingest(const RorazodovMessage& incoming, QList<RorazodovMessage>& messages);
// The same rule for a caller that already knows where the first message with the incoming id is (nothing: no
// message has it), as an index of the messages does.
IngestResult ingestAt(const RorazodovMessage& incoming, QList<RorazodovMessage>& messages,
                      std::optional<qsizetype> existing);

// A member's latest sent message, across all days: the greatest send time; the server stamps whole seconds,
// so for equal times the later in the list (a room's list is in the order messages arrived) wins, which is
// the one sent last. Random ids say nothing about order.
std::optional<RorazodovMessage> latestSent(const QList<RorazodovMessage>& messages, const QString& memberID);
// The same rule one message at a time: whether `candidate`, which comes after `latest` in the list, takes its
// place as the latest sent (both sent by the member).
bool replacesAsLatestSent(const RorazodovMessage& candidate, const RorazodovMessage& latest);

} // namespace MessageLedger
