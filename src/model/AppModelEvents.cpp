// Applying the room socket's events to the cached state.
#include "AppModel.h"

#include <QHash>

#include <algorithm>

namespace {

// Replaces the first record with the same id, or appends.
template <class Record> void upsertByID(QList<Record>& records, const Record& record)
{
    for (Record& existing : records) {
        if (existing.id == record.id) {
            existing = record;
            return;
        }
    }
    records.append(record);
}

QString stickerPullToast(const StickerPullResult& pull)
{
    if (pull.isNew)
        return QStringLiteral("New sticker: ") + pull.sticker.title + QLatin1Char('!');
    return pull.sticker.title + QStringLiteral(" became ") + pull.finish;
}

} // namespace

void AppModel::handle(const BackendEvent& event)
{
    switch (event.type) {
    case BackendEventType::snapshot:
        if (event.snapshot) {
            m_state.snapshot = snapshotPreservingLocalReads(*event.snapshot);
            publishState();
        }
        break;
    case BackendEventType::sendAck:
        if (event.message) {
            upsert(*event.message);
            const QString mark = event.message->image ? QStringLiteral("🖼️") : event.message->emoji;
            showToast(QStringLiteral("Sent to ") + partnerName() + QLatin1Char(' ') + mark,
                      ToastMessage::Kind::success);
        } else {
            showToast(QStringLiteral("Sent to ") + partnerName(), ToastMessage::Kind::success);
        }
        acknowledge(event.requestID);
        break;
    case BackendEventType::messageReceived:
        if (event.message) {
            upsert(*event.message);
            if (m_notificationsEnabled && !m_isPopoverVisible)
                m_notifications->deliver(*event.message, partnerName());
        }
        break;
    case BackendEventType::templateCreated:
        if (event.definition)
            upsert(*event.definition);
        if (event.member)
            upsert(*event.member);
        acknowledge(event.requestID);
        break;
    case BackendEventType::messagesRead:
        if (event.messageIDs && m_state.snapshot) {
            const QDateTime stamp = event.readAt.value_or(now());
            const QSet<QString> ids(event.messageIDs->cbegin(), event.messageIDs->cend());
            m_state.snapshot->messages.markRead(ids, stamp);
            publishState();
        }
        acknowledge(event.requestID);
        break;
    case BackendEventType::balanceChanged:
        if (event.member)
            upsert(*event.member);
        break;
    case BackendEventType::dailyUpdated:
        if (event.daily && m_state.snapshot) {
            RoomSnapshot snapshot = *m_state.snapshot;
            const std::optional<bool> revealed =
                snapshot.applyDailyUpdate(*event.daily, event.stickerCollection, event.stateVersion);
            if (revealed) {
                m_state.snapshot = std::move(snapshot);
                publishState();
                acknowledge(event.requestID);
                if (*revealed)
                    showToast(QStringLiteral("Daily Zuv revealed — capsule earned!"),
                              ToastMessage::Kind::success);
                break;
            }
        }
        acknowledge(event.requestID);
        break;
    case BackendEventType::stickerPulled:
    case BackendEventType::stickerDisplayUpdated:
        applyStickerEvent(event);
        break;
    case BackendEventType::moodUpdated:
        if (event.moods && m_state.snapshot) {
            RoomSnapshot snapshot = *m_state.snapshot;
            if (snapshot.applyMoodUpdate(*event.moods)) {
                m_state.snapshot = std::move(snapshot);
                publishState();
            }
        }
        acknowledge(event.requestID);
        break;
    case BackendEventType::roomDeleted:
        applyRoomDeleted();
        break;
    case BackendEventType::error:
        if (event.code == u"unauthorized") {
            // Nothing of an expired session is written or sent any more.
            expireSession();
            return;
        }
        applyServerError(event);
        break;
    case BackendEventType::pong:
        if (event.accountID && event.presence &&
            (!m_credentials || *event.accountID != m_credentials->accountID))
            setPartnerPresence(*event.presence);
        // The answer to every heartbeat changes nothing the state file keeps (the partner's presence lives in
        // memory only): nothing is handed to the writer, so neither it nor the save window's end wakes up.
        flushPendingActions();
        return;
    case BackendEventType::unknown:
        break;
    }
    scheduleStateSave();
    flushPendingActions();
}

RoomSnapshot AppModel::snapshotPreservingLocalReads(const RoomSnapshot& incoming) const
{
    QHash<QString, QDateTime> localReads;
    if (m_state.snapshot)
        for (const RorazodovMessage& message : m_state.snapshot->messages)
            if (message.readAt)
                localReads.insert(message.id, *message.readAt);
    RoomSnapshot result = incoming.preservingNewerMoods(m_state.snapshot);
    if (localReads.isEmpty())
        return result;
    result.messages.changeEach([&](RorazodovMessage& message) {
        if (message.readAt)
            return;
        const auto found = localReads.constFind(message.id);
        if (found != localReads.cend())
            message.readAt = *found;
    });
    return result;
}

void AppModel::upsert(const RorazodovMessage& message)
{
    if (!m_state.snapshot)
        return;
    m_state.snapshot->messages.ingest(message);
    publishState();
}

void AppModel::upsert(const RorazodovDefinition& definition)
{
    if (!m_state.snapshot)
        return;
    upsertByID(m_state.snapshot->definitions, definition);
    publishState();
}

void AppModel::upsert(const ZuvMember& member)
{
    if (!m_state.snapshot)
        return;
    upsertByID(m_state.snapshot->members, member);
    publishState();
}

void AppModel::acknowledge(const std::optional<QString>& requestID)
{
    if (!requestID)
        return;
    m_outboxWindow.remove(*requestID);
    const qsizetype removed = m_state.pendingActions.removeIf(
        [&requestID](const BackendAction& action) { return action.id == *requestID; });
    if (removed > 0) {
        // The server is taking actions again: earlier drops were not this outbox's doing.
        endOutboxStall();
        publishState();
    }
}

void AppModel::applyStickerEvent(const BackendEvent& event)
{
    const bool isPull = event.type == BackendEventType::stickerPulled;
    if (!event.stickerCollection || !m_state.snapshot) {
        acknowledge(event.requestID);
        return;
    }
    RoomSnapshot snapshot = *m_state.snapshot;
    const bool accepted =
        !event.stateVersion || !snapshot.stateVersion || *snapshot.stateVersion < *event.stateVersion;
    if (accepted) {
        if (event.stateVersion)
            snapshot.stateVersion = event.stateVersion;
        snapshot.stickerCollection = event.stickerCollection;
        if (event.daily)
            snapshot.daily = event.daily;
    }
    if (isPull && event.definition)
        upsertByID(snapshot.definitions, *event.definition);
    if (accepted || isPull) {
        m_state.snapshot = std::move(snapshot);
        publishState();
    }
    if (isPull && accepted)
        setLastStickerPull(event.pull);
    acknowledge(event.requestID);
    if (isPull && accepted && event.pull)
        showToast(stickerPullToast(*event.pull), ToastMessage::Kind::success);
}

void AppModel::applyServerError(const BackendEvent& event)
{
    if (event.retryAfterSeconds && *event.retryAfterSeconds >= 1) {
        if (event.requestID)
            m_outboxWindow.remove(*event.requestID);
        // A later pause never shortens an earlier one.
        const QDateTime candidate =
            now().addSecs(std::min<qint64>(*event.retryAfterSeconds, longestOutboxPause.count()));
        if (!m_outboxRetryNotBefore || *m_outboxRetryNotBefore < candidate)
            m_outboxRetryNotBefore = candidate;
        scheduleOutboxRetry(std::chrono::milliseconds(now().msecsTo(*m_outboxRetryNotBefore)));
        showToast(event.error.value_or(QStringLiteral("Tiny pause")) + QStringLiteral(" Still queued."),
                  ToastMessage::Kind::queued);
        return;
    }
    if (event.requestID)
        rejectAction(*event.requestID);
    showToast(event.error.value_or(QStringLiteral("Something went sideways")), ToastMessage::Kind::error);
}

void AppModel::rejectAction(const QString& requestID)
{
    std::optional<BackendAction> rejected;
    for (const BackendAction& action : std::as_const(m_state.pendingActions))
        if (action.id == requestID) {
            rejected = action;
            break;
        }
    acknowledge(requestID);
    // The picture uploaded for a refused definition would otherwise stay on the server for nothing.
    if (rejected && rejected->imageID && m_credentials)
        m_backendAPI.discardImage(*rejected->imageID, *m_credentials, this);
}

void AppModel::applyRoomDeleted()
{
    if (hasRoom())
        m_defaults.setString(QString::fromUtf16(revokedRoomCodeKey), *m_credentials->roomCode);
    if (m_credentials) {
        BackendCredentials kept = *m_credentials;
        kept.roomCode.reset();
        // The room is gone whatever the keyring says, and it may wait for a person at its prompt: the pair is
        // forgotten now. Until the keyring has the session without it, the revoked code keeps it from being
        // entered again.
        m_credentialsStore->save(kept, this, [](std::optional<CredentialsStoreError> error) {
            if (error)
                qWarning("The session without its deleted room could not be stored: %s",
                         qPrintable(error->description()));
        });
        forgetLocalPair(kept);
    } else {
        forgetLocalPair(std::nullopt);
    }
    showToast(QStringLiteral("Your shared pair was deleted"), ToastMessage::Kind::error);
}
