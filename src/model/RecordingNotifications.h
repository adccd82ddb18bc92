#pragma once

#include "platform/desktop/DesktopNotifications.h"

#include <QList>
#include <QObject>

#include <functional>

// Desktop notifications for tests and headless runs: records what it was asked to show, and answers
// authorization requests with `grantsAuthorization`.
class RecordingNotifications final : public NotificationDelivering
{
public:
    void deliver(const RorazodovMessage& message, const QString& senderName) override;
    void requestAuthorization(QObject* context, std::function<void(bool granted)> answer) override;

    bool grantsAuthorization = true;
    QList<NotificationRequest> delivered;
    int authorizationRequests = 0;
};
