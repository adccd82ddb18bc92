#pragma once

#include "records/RoomRecords.h"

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

} // namespace MessageLedger
