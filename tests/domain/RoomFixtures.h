#pragma once

// Room records for the domain rule tests, and failure output that shows records as their wire JSON.
#include "domain/json/Json.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/RoomRecords.h"

#include <QTest>

Q_DECLARE_METATYPE(RorazodovMessage)
Q_DECLARE_METATYPE(BackendAction)
Q_DECLARE_METATYPE(std::optional<QString>)

template <class T> char* jsonText(const T& value)
{
    return qstrdup(json::encode(value).constData());
}
inline char* toString(const RorazodovMessage& message)
{
    return jsonText(message);
}
inline char* toString(const QList<RorazodovMessage>& messages)
{
    return jsonText(messages);
}
inline char* toString(const BackendAction& action)
{
    return jsonText(action);
}
inline char* toString(const std::optional<QString>& text)
{
    return text ? QTest::toString(*text) : qstrdup("absent");
}

namespace fixtures {

inline QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

// A message with every required field filled in and every optional one absent.
inline RorazodovMessage message(const QString& id, const QDateTime& sentAt = utc(2024, 5, 1, 10, 0),
                                const QString& text = QStringLiteral("feelin cheemi"))
{
    RorazodovMessage m;
    m.id = id;
    m.idempotencyKey = QStringLiteral("key-") + id;
    m.definitionID = QStringLiteral("builtin-cheemi");
    m.senderID = QStringLiteral("ann");
    m.recipientID = QStringLiteral("bo");
    m.text = text;
    m.emoji = QString::fromUtf16(u"\U0001F440");
    m.sentAt = sentAt;
    return m;
}

inline RorazodovImage image()
{
    return {.id = QStringLiteral("img-1"),
            .contentType = QStringLiteral("image/png"),
            .width = 64,
            .height = 64,
            .byteCount = 2048};
}

// The ids of messages or actions, in list order.
template <class T> QStringList ids(const QList<T>& records)
{
    QStringList list;
    for (const T& record : records)
        list.append(record.id);
    return list;
}

} // namespace fixtures
