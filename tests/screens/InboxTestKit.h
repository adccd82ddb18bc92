#pragma once

// What the inbox's tests share: messages made up by id.

#include "domain/records/RoomRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace inboxtest {

// A message "phrase <id>" with an emoji, sent at 9:00 UTC on a fixed day; read a minute later when asked.
inline RorazodovMessage message(const QString& id, bool read = false)
{
    RorazodovMessage m;
    m.id = id;
    m.text = QStringLiteral("phrase ") + id;
    m.emoji = QStringLiteral("🫶");
    m.sentAt = QDateTime(QDate(2026, 6, 15), QTime(9, 0), Qt::UTC);
    if (read)
        m.readAt = m.sentAt.addSecs(60);
    return m;
}

// "a,b*,c": messages by id, a star marks one read.
inline QList<RorazodovMessage> messages(const QString& ids)
{
    QList<RorazodovMessage> list;
    for (const QString& token : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool read = token.endsWith(QLatin1Char('*'));
        list.append(message(read ? token.chopped(1) : token, read));
    }
    return list;
}

} // namespace inboxtest
