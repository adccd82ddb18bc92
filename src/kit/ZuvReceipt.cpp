#include "kit/ZuvReceipt.h"

#include "domain/records/RoomRecords.h"

namespace {

// A middle dot with a space each side.
const QString separator = QStringLiteral(" \u00B7 ");

QString shortTime(const QDateTime& time, const QLocale& locale, const QTimeZone& zone)
{
    return locale.toString(time.toTimeZone(zone).time(), QLocale::ShortFormat);
}

} // namespace

QString ZuvReceipt::line(const RorazodovMessage& message, const QString& partnerName, const QLocale& locale,
                         const QTimeZone& zone)
{
    if (message.readAt)
        return QStringLiteral("Read by ") + partnerName + separator +
               shortTime(*message.readAt, locale, zone);
    return QStringLiteral("Sent") + separator + shortTime(message.sentAt, locale, zone);
}
