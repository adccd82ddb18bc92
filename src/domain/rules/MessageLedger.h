#pragma once

#include "records/RoomRecords.h"

#include <QList>

// Messages merge by id, and the server never rewrites what a message said: only its read time may change.
namespace MessageLedger {

enum class IngestResult { appended, replaced, unchanged, conflict };

IngestResult ingest(const RorazodovMessage& incoming, QList<RorazodovMessage>& messages);

} // namespace MessageLedger
