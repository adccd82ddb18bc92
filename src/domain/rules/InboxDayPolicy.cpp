#include "InboxDayPolicy.h"

#include <algorithm>

namespace InboxDayPolicy {

QList<RorazodovMessage> visibleMessages(const QList<RorazodovMessage>& messages,
                                        const QDateTime& referenceDate, const QTimeZone& zone)
{
    const QDate day = referenceDate.toTimeZone(zone).date();
    QList<RorazodovMessage> visible;
    for (const RorazodovMessage& message : messages)
        if (message.sentAt.toTimeZone(zone).date() == day)
            visible.append(message);
    std::stable_sort(visible.begin(), visible.end(),
                     [](const RorazodovMessage& a, const RorazodovMessage& b) {
                         if (a.sentAt != b.sentAt)
                             return a.sentAt > b.sentAt;
                         return a.id > b.id;
                     });
    return visible;
}

} // namespace InboxDayPolicy
