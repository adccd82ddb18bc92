#pragma once

#include "domain/records/RoomRecords.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace InboxDayPolicy {

// The messages sent on the calendar day (in `zone`) that holds `referenceDate`, newest first. The server
// stamps whole seconds, so equal send times list the later in `messages` (the order they arrived) first, as
// the latest-sent receipt does. Read marks play no part.
QList<RorazodovMessage> visibleMessages(const QList<RorazodovMessage>& messages,
                                        const QDateTime& referenceDate, const QTimeZone& zone);

} // namespace InboxDayPolicy
