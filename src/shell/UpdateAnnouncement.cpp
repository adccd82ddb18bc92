/*
 * Turns a finished update check into at most one desktop notification and records which version
 * has been announced. A pure function decides whether a result deserves a notification; the
 * announcer posts it and keeps it pending. The stored version changes either when a check yields
 * nothing to post or when the notification service accepts a pending entry.
 */
#include "UpdateAnnouncement.h"

#include "domain/preferences/KeyValueStore.h"
#include "screens/pair/UpdateStatus.h"

#include <algorithm>

namespace UpdateAnnouncement {

std::optional<NotificationRequest> notificationFor(const UpdateCheckResult& result,
                                                   const QString& currentVersion,
                                                   const std::optional<QString>& announcedVersion)
{
    // An empty `announcedVersion` equals no version, so the first update found passes. The test is
    // for equality, not order.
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
    // The identifier depends on the version alone, so a repeated post for one version matches its
    // earlier pending entry.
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
    connect(&m_notifications, &DesktopNotifications::accepted, this, &UpdateAnnouncer::notificationAccepted);
}

void UpdateAnnouncer::checkFinished(const UpdateCheckResult& result)
{
    // Other outcomes must leave before `markSaid`, which would overwrite the remembered version.
    if (result.outcome != UpdateCheckResult::Outcome::updateAvailable)
        return;
    const std::optional<NotificationRequest> request = UpdateAnnouncement::notificationFor(
        result, m_updates.currentVersion(),
        m_store.string(UpdateAnnouncement::announcedVersionKey.toString()));
    if (!request) {
        // Said already, or in front of the person who checked.
        markSaid(result.version);
        return;
    }
    // Posted again when the last one was not taken (no service ran then); once in this list either way.
    m_posted.removeIf([&](const auto& posted) { return posted.first == request->identifier; });
    m_posted.append({request->identifier, result.version});
    // Posted after the append, so that even an acceptance signalled during the call finds its
    // entry.
    m_notifications.post(*request);
}

void UpdateAnnouncer::notificationAccepted(const QString& identifier)
{
    const auto found = std::find_if(m_posted.cbegin(), m_posted.cend(),
                                    [&](const auto& posted) { return posted.first == identifier; });
    // With 1.1 and 1.2 pending, accepting 1.2 drops both; a late acceptance of 1.1 ends here and
    // the store keeps 1.2.
    if (found == m_posted.cend())
        return;
    // Must precede the erase, which invalidates `found`.
    markSaid(found->second);
    // What was posted before it is older news than what was just said.
    m_posted.erase(m_posted.cbegin(), found + 1);
}

void UpdateAnnouncer::markSaid(const QString& version)
{
    m_store.setString(UpdateAnnouncement::announcedVersionKey.toString(), version);
}
