#include "UpdateAnnouncement.h"

#include "domain/preferences/KeyValueStore.h"
#include "screens/pair/UpdateStatus.h"

namespace UpdateAnnouncement {

std::optional<NotificationRequest> notificationFor(const UpdateCheckResult& result,
                                                   const QString& currentVersion,
                                                   const std::optional<QString>& announcedVersion)
{
    if (result.outcome != UpdateCheckResult::Outcome::updateAvailable || result.userInitiated ||
        announcedVersion == result.version)
        return std::nullopt;
    const std::optional<UpdateStatusLine> line =
        updateStatusLine({.state = UpdateService::State::updateAvailable,
                          .userCheck = false,
                          .lastResult = result,
                          .currentVersion = currentVersion});
    if (!line)
        return std::nullopt;
    return NotificationRequest{.identifier = QStringLiteral("update-") + result.version,
                               .title = QStringLiteral("Twinkell update ready"),
                               .body = line->text};
}

} // namespace UpdateAnnouncement

UpdateAnnouncer::UpdateAnnouncer(UpdateService& updates, DesktopNotifications& notifications,
                                 KeyValueStore& store, QObject* parent)
    : QObject(parent), m_updates(updates), m_notifications(notifications), m_store(store)
{
    connect(&m_updates, &UpdateService::checkFinished, this, &UpdateAnnouncer::checkFinished);
}

void UpdateAnnouncer::checkFinished(const UpdateCheckResult& result)
{
    if (result.outcome != UpdateCheckResult::Outcome::updateAvailable)
        return;
    const QString key = UpdateAnnouncement::announcedVersionKey.toString();
    if (const std::optional<NotificationRequest> request =
            UpdateAnnouncement::notificationFor(result, m_updates.currentVersion(), m_store.string(key)))
        m_notifications.post(*request);
    m_store.setString(key, result.version);
}
