#include "InboxDayPolicy.h"

#include <algorithm>

namespace InboxDayPolicy {

QList<RorazodovMessage> visibleMessages(const QList<RorazodovMessage>& messages,
                                        const QDateTime& referenceDate, const QTimeZone& zone)
{
    const QDate day = referenceDate.toTimeZone(zone).date();
    QList<RorazodovMessage> visible;
    // Collected back to front, so the stable sort leaves equal send times latest-arrived first.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (it->sentAt.toTimeZone(zone).date() == day)
            visible.append(*it);
    std::stable_sort(
        visible.begin(), visible.end(),
        [](const RorazodovMessage& a, const RorazodovMessage& b) { return a.sentAt > b.sentAt; });
    return visible;
}

} // namespace InboxDayPolicy
