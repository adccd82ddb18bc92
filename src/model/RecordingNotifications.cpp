/*
 * Stores each delivered request in a list, and answers authorization through the event loop.
 */
#include "RecordingNotifications.h"

#include <QMetaObject>

void RecordingNotifications::deliver(const RorazodovMessage& message, const QString& senderName)
{
    delivered.append(notificationRequest(message, senderName));
}

void RecordingNotifications::requestAuthorization(QObject* context, std::function<void(bool)> answer)
{
    // Counted at the call, so the count rises before the answer runs.
    ++authorizationRequests;
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer), granted = grantsAuthorization] { answer(granted); },
        Qt::QueuedConnection);
}
