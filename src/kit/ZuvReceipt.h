#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>

struct RorazodovMessage;

// The one-line receipt under a zuvmotion this computer's member sent: when it was sent, or who read it and
// when. Assembled from data, so it is shown as it is, never translated.
namespace ZuvReceipt {

// "Read by <partner> · <read time>" when the message was read, else "Sent · <send time>". Times are the
// locale's short time format in the time zone, without a date.
QString line(const RorazodovMessage& message, const QString& partnerName, const QLocale& locale = QLocale(),
             const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace ZuvReceipt
