// Applying the room socket's events to the cached state.
#include "AppModel.h"

#include "platform/Background.h"

#include <QHash>

#include <malloc.h>

#include <algorithm>

namespace {

// Replaces the first record with the same id, or appends; whether that changed the records.
template <class Record> bool upsertByID(QList<Record>& records, const Record& record)
{
    for (Record& existing : records) {
        if (existing.id == record.id) {
            if (existing == record)
                return false;
            existing = record;
            return true;
        }
    }
    records.append(record);
    return true;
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
    if (m_roomWork) {
        m_roomWork->heldEvents.append(event);
        return;
    }
    apply(event);
}

void AppModel::apply(const BackendEvent& event)
{
    // An event that changes nothing the state file keeps (a message delivered again, an answer to an action
    // already answered) writes nothing.
    const quint64 stateRevision = m_stateRevision;
    switch (event.type) {
    case BackendEventType::snapshot:
        if (event.snapshot) {
            const qsizetype messages =
                event.snapshot->messages.size() + (m_state.snapshot ? m_state.snapshot->messages.size() : 0);
            if (messages >= largeRoomMessages) {
                startRoomWork(*event.snapshot, true);
                return;
            }
            m_state.snapshot = event.snapshot->mergedOver(m_state.snapshot);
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
    if (m_stateRevision != stateRevision)
        scheduleStateSave();
    flushPendingActions();
}

void AppModel::startRoomWork(const RoomSnapshot& incoming, bool merge)
{
    const quint64 ticket = ++m_roomWorkTickets;
    m_roomWork = RoomWork{
        .ticket = ticket, .incoming = incoming, .merge = merge, .heldEvents = {}, .readsMeanwhile = {}};
    // The work holds copies that share the messages with the room held and the snapshot, and changes none of
    // them: nothing of the room's size is copied, here or there.
    std::optional<RoomSnapshot> previous = merge ? m_state.snapshot : std::nullopt;
    runInBackground(
        this,
        [incoming = RoomSnapshot(incoming), previous = std::move(previous), merge,
         scope = inboxScope()]() mutable {
            RoomSnapshot room = merge ? incoming.mergedOver(previous) : incoming;
            previous.reset();
            incoming = {};
            room.messages.prepare(scope);
            return room;
        },
        [this, ticket](RoomSnapshot room) { roomWorkDone(ticket, std::move(room)); });
}

void AppModel::roomWorkDone(quint64 ticket, RoomSnapshot room)
{
    // Settled on this thread meanwhile: this answer is not wanted any more.
    if (!m_roomWork || m_roomWork->ticket != ticket)
        return;
    swapInRoom(std::move(room));
}

void AppModel::settleRoomNow()
{
    while (m_roomWork) {
        const RoomSnapshot room =
            m_roomWork->merge ? m_roomWork->incoming.mergedOver(m_state.snapshot) : m_roomWork->incoming;
        swapInRoom(room);
    }
}

void AppModel::swapInRoom(RoomSnapshot room)
{
    RoomWork work = *std::exchange(m_roomWork, std::nullopt);
    // What was read here meanwhile stays read, as a local read does over a snapshot.
    for (const auto& [ids, stamp] : std::as_const(work.readsMeanwhile)) {
        QSet<QString> unread;
        for (const QString& id : ids)
            if (const RorazodovMessage* message = room.messages.find(id); message && message->isUnread())
                unread.insert(id);
        if (!unread.isEmpty())
            room.messages.markRead(unread, stamp);
    }
    std::optional<RoomSnapshot> replaced = std::exchange(m_state.snapshot, std::move(room));
    // A room of a hundred thousand messages takes a while to free: that happens off the main thread too.
    work.incoming = {};
    runInBackground(
        this, [replaced = std::move(replaced)]() mutable { replaced.reset(); }, [] {});
    // What the decoding and the merge left unused in the heap goes back to the system once the room has
    // rested a moment: giving it back holds the allocator's locks for a while (a tenth of a second after a
    // room of a hundred thousand messages), and a frame being drawn meanwhile would wait for them.
    m_heapTrim = m_timers.schedule(heapTrimDelay, this, [this] {
        m_heapTrim.reset();
        runInBackground(
            this, [] { ::malloc_trim(0); }, [] {});
    });
    publishState();
    if (m_stateSavePending && m_started) {
        // What was asked for meanwhile is written now; the actions it holds go out once it is.
        const quint64 write = saveState();
        for (AwaitedWrite& awaited : m_actionsAwaitingWrite)
            if (awaited.write == writeAfterRoomWork)
                awaited.write = write;
    } else if (work.merge) {
        scheduleStateSave();
    }
    flushPendingActions();
    for (const BackendEvent& event : std::as_const(work.heldEvents))
        handle(event);
}

void AppModel::upsert(const RorazodovMessage& message)
{
    if (!m_state.snapshot)
        return;
    using MessageLedger::IngestResult;
    const IngestResult result = m_state.snapshot->messages.ingest(message);
    if (result == IngestResult::appended || result == IngestResult::replaced)
        publishState();
}

void AppModel::upsert(const RorazodovDefinition& definition)
{
    if (m_state.snapshot && upsertByID(m_state.snapshot->definitions, definition))
        publishState();
}

void AppModel::upsert(const ZuvMember& member)
{
    if (m_state.snapshot && upsertByID(m_state.snapshot->members, member))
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
