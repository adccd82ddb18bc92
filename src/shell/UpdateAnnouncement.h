#pragma once

#include "platform/desktop/DesktopNotifications.h"
#include "platform/updates/UpdateService.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

class KeyValueStore;

// An update that the daily check found and made ready is said once per version in a desktop notification,
// in the words of the settings footer: the footer alone is seen only by someone who opens the settings. An
// update the person's own check found is in front of them already, and counts as said.
namespace UpdateAnnouncement {

// Where the last version said is remembered, across restarts.
inline constexpr QStringView announcedVersionKey = u"announcedUpdateVersion";

// The notification for a finished check; nothing when there is nothing new to say. `announcedVersion`: the
// version last said.
std::optional<NotificationRequest> notificationFor(const UpdateCheckResult& result,
                                                   const QString& currentVersion,
                                                   const std::optional<QString>& announcedVersion);

} // namespace UpdateAnnouncement

// Follows the updater's checks and posts the notification that the rule asks for. A version counts as said
// once the notification service took its notification: one found while no service runs, or refused, is said
// at a later check.
class UpdateAnnouncer : public QObject
{
    Q_OBJECT

public:
    // `updates`, `notifications` and `store` outlive this object.
    UpdateAnnouncer(UpdateService& updates, DesktopNotifications& notifications, KeyValueStore& store,
                    QObject* parent = nullptr);

private:
    void checkFinished(const UpdateCheckResult& result);
    void notificationAccepted(const QString& identifier);
    void markSaid(const QString& version);

    UpdateService& m_updates;
    DesktopNotifications& m_notifications;
    KeyValueStore& m_store;
    // The notifications posted and not taken yet, oldest first: their identifiers and versions.
    QList<std::pair<QString, QString>> m_posted;
};
