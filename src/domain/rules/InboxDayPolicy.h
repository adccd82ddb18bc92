#pragma once

#include "records/RoomRecords.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace InboxDayPolicy {

// The messages sent on the calendar day (in `zone`) that holds `referenceDate`, newest first; equal send
// times list the greater id first. Read marks play no part.
QList<RorazodovMessage> visibleMessages(const QList<RorazodovMessage>& messages,
                                        const QDateTime& referenceDate, const QTimeZone& zone);

} // namespace InboxDayPolicy
