/*
 * Builds the receipt text from one choice: a set read time wins and brings in the partner's name,
 * otherwise the send time is used, formatted in the same zone and locale.
 */
#include "kit/ZuvReceipt.h"

#include "domain/records/RoomRecords.h"
#include "kit/TimeFormat.h"

namespace {

// A middle dot with a space each side.
const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

QString ZuvReceipt::line(const RorazodovMessage& message, const QString& partnerName, const QLocale& locale,
                         const QTimeZone& zone)
{
    if (message.readAt)
        return QStringLiteral("Read by ") + partnerName + separator +
               TimeFormat::shortTime(*message.readAt, zone, locale);
    return QStringLiteral("Sent") + separator + TimeFormat::shortTime(message.sentAt, zone, locale);
}
