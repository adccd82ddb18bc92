// The outbox and the operations that feed it: sending zuvmotions, moods, read marks, stickers and the daily
// answer.
#include "AppModel.h"

#include <QMetaObject>

#include <algorithm>

namespace {

QString capitalized(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

} // namespace

void AppModel::queue(const BackendAction& action)
{
    queue(QList<BackendAction>{action});
}

void AppModel::queue(const QList<BackendAction>& actions)
{
    m_state.pendingActions.append(actions);
    queued(actions);
}

void AppModel::queued(const QList<BackendAction>& added)
{
    publishState();
    // Several actions queued while the disk is busy share its next write.
    const quint64 write = saveState();
    for (const BackendAction& action : added)
        m_actionsAwaitingWrite.append({action.id, write});
    flushPendingActions();
}

QList<BackendAction> AppModel::sendableActions()
{
    const quint64 over = m_stateStore->writesOver();
    while (!m_actionsAwaitingWrite.isEmpty() && m_actionsAwaitingWrite.first().write <= over)
        m_actionsAwaitingWrite.removeFirst();
    if (m_actionsAwaitingWrite.isEmpty())
        return m_state.pendingActions;
    QSet<QString> waiting;
    for (const AwaitedWrite& awaited : std::as_const(m_actionsAwaitingWrite))
        waiting.insert(awaited.actionID);
    QList<BackendAction> sendable;
    for (const BackendAction& action : std::as_const(m_state.pendingActions))
        if (!waiting.contains(action.id))
            sendable.append(action);
    return sendable;
}

void AppModel::flushPendingActions()
{
    if (m_connectionStatus != ConnectionStatus::online || m_isDrainingOutbox)
        return;
    if (m_outboxRetryNotBefore && *m_outboxRetryNotBefore > now()) {
        scheduleOutboxRetry(std::chrono::milliseconds(now().msecsTo(*m_outboxRetryNotBefore)));
        return;
    }
    m_outboxRetryNotBefore.reset();
    if (!m_outboxWindow.nextDispatchable(sendableActions()))
        return;
    m_isDrainingOutbox = true;
    // The drain runs on the next turn of the event loop, never inside the event or operation that asked for
    // it.
    QMetaObject::invokeMethod(this, &AppModel::drainOutbox, Qt::QueuedConnection);
}

void AppModel::drainOutbox()
{
    while (m_connectionStatus == ConnectionStatus::online) {
        if (m_outboxRetryNotBefore && *m_outboxRetryNotBefore > now())
            break;
        const std::optional<BackendAction> action = m_outboxWindow.nextDispatchable(sendableActions());
        if (!action)
            break;
        m_outboxWindow.add(*action);
        if (m_socketClient->send(*action)) {
            // Refused only while no connection is open, which the status says first; the action stays queued
            // and goes out once the next connection is up.
            m_outboxWindow.remove(action->id);
            break;
        }
    }
    m_isDrainingOutbox = false;
}

void AppModel::scheduleOutboxRetry(std::chrono::milliseconds delay)
{
    m_outboxRetryTimer = m_timers.schedule(std::max(delay, minimumOutboxRetry), this, [this] {
        m_outboxRetryNotBefore.reset();
        flushPendingActions();
    });
}

bool AppModel::isQueued(const QString& actionID) const
{
    return std::any_of(m_state.pendingActions.cbegin(), m_state.pendingActions.cend(),
                       [&actionID](const BackendAction& action) { return action.id == actionID; });
}

void AppModel::countDropInFlight()
{
    if (m_outboxWindow.isEmpty())
        return;
    // Everything the server took before the oldest action in flight has been answered before the connection
    // went, so that action is the one a server closing on a frame would have choked on. It stays queued
    // whatever happens: only the server's answer or an emptied outbox removes it.
    const QString oldest = m_outboxWindow.entries.first().id;
    if (!isQueued(oldest))
        return;
    setOutboxStall(OutboxStall::afterDrop(m_outboxStall, oldest));
    // A connection that fails on the same action again and again must not be reopened every second.
    m_socketClient->setBackOffHeld(m_outboxStall->isStalled());
    tellAboutOutboxStall();
}

void AppModel::loadOutboxStall()
{
    const std::optional<QByteArray> stored = m_defaults.data(QString::fromUtf16(outboxStallKey));
    if (!stored)
        return;
    const std::optional<OutboxStall> stall = OutboxStall::decoded(*stored);
    if (!stall || !isQueued(stall->actionID)) {
        m_defaults.remove(QString::fromUtf16(outboxStallKey));
        return;
    }
    m_outboxStall = stall;
    m_socketClient->setBackOffHeld(stall->isStalled());
}

void AppModel::setOutboxStall(std::optional<OutboxStall> stall)
{
    m_outboxStall = std::move(stall);
    if (m_outboxStall)
        m_defaults.setData(QString::fromUtf16(outboxStallKey), m_outboxStall->encoded());
    else
        m_defaults.remove(QString::fromUtf16(outboxStallKey));
}

void AppModel::endOutboxStall()
{
    if (!m_outboxStall)
        return;
    setOutboxStall(std::nullopt);
    m_socketClient->setBackOffHeld(false);
}

QString AppModel::outboxStallNotice() const
{
    return QStringLiteral("A change is still waiting to reach ") + partnerName() +
           QStringLiteral(". Twinkell keeps trying.");
}

void AppModel::tellAboutOutboxStall()
{
    // A toast nobody sees tells nobody: the notice waits for the popover.
    if (!m_outboxStall || !m_outboxStall->owesNotice() || !m_isPopoverVisible)
        return;
    OutboxStall told = *m_outboxStall;
    told.told = true;
    setOutboxStall(told);
    showToast(outboxStallNotice(), ToastMessage::Kind::queued);
}

void AppModel::send(const RorazodovDefinition& definition)
{
    if (!hasRoom()) {
        setSelectedSection(AppSection::pair);
        showToast(QStringLiteral("Pair with your zuv first"), ToastMessage::Kind::error);
        return;
    }
    if (m_recentlySentDefinitionIDs.contains(definition.id))
        return;
    m_recentlySentDefinitionIDs.insert(definition.id);
    Q_EMIT recentlySentDefinitionIDsChanged();
    announceChange();
    m_repeatGuardTimers.insert(definition.id,
                               m_timers.schedule(repeatSendGuard, this, [this, id = definition.id] {
                                   m_recentlySentDefinitionIDs.remove(id);
                                   Q_EMIT recentlySentDefinitionIDsChanged();
                                   announceChange();
                                   m_repeatGuardTimers.remove(id);
                               }));
    queue(BackendAction::send(definition.id));
    const QString name = partnerName();
    if (m_connectionStatus == ConnectionStatus::online)
        showToast(QStringLiteral("Sending to ") + name + QStringLiteral("…"), ToastMessage::Kind::queued);
    else
        showToast(QStringLiteral("Queued for ") + name, ToastMessage::Kind::queued);
}

void AppModel::setMood(MoodKind mood)
{
    if (!hasRoom() || !moodFeatureAvailable()) {
        showToast(QStringLiteral("Mood sharing will be available after Twinkell reconnects"),
                  ToastMessage::Kind::error);
        return;
    }
    if (currentMood() == mood)
        return;
    m_state.pendingActions = BackendAction::coalescingMood(mood, m_state.pendingActions,
                                                           m_outboxWindow.inFlightIDSet(), newRequestID());
    queued({m_state.pendingActions.last()});
    const bool online = m_connectionStatus == ConnectionStatus::online;
    QString text = QStringLiteral("Mood set to ") + capitalized(json::rawValue(mood));
    if (!online)
        text += QStringLiteral(" · waiting to sync");
    showToast(text, online ? ToastMessage::Kind::success : ToastMessage::Kind::queued);
}

void AppModel::markRead(const RorazodovMessage& message)
{
    if (message.readAt)
        return;
    if (m_state.snapshot) {
        const RorazodovMessage* stored = m_state.snapshot->messages.find(message.id);
        if (stored && stored->readAt)
            return;
    }
    markRead(QList<QString>{message.id});
}

void AppModel::markRead(const QList<QString>& ids)
{
    QList<QString> unique;
    for (const QString& id : ids)
        if (!unique.contains(id))
            unique.append(id);
    if (unique.isEmpty())
        return;
    markLocallyRead(unique);
    queue(BackendAction::markRead(unique));
}

void AppModel::markLocallyRead(const QList<QString>& ids)
{
    if (!m_state.snapshot)
        return;
    if (m_roomWork) {
        // The room shown is about to give way: the read goes into the one coming, and this one is left as
        // it is, shared with the work and not copied.
        m_roomWork->readsMeanwhile.append({QSet<QString>(ids.cbegin(), ids.cend()), now()});
        return;
    }
    m_state.snapshot->messages.markRead(QSet<QString>(ids.cbegin(), ids.cend()), now());
    publishState();
}

void AppModel::markAllRead()
{
    QList<QString> ids;
    for (const RorazodovMessage& message : unreadMessages())
        ids.append(message.id);
    if (ids.isEmpty())
        return;
    markLocallyRead(ids);
    // All of them in one write of the state.
    QList<BackendAction> batches;
    for (qsizetype start = 0; start < ids.size(); start += markReadBatchSize)
        batches.append(BackendAction::markRead(ids.mid(start, markReadBatchSize)));
    queue(batches);
}

qint64 AppModel::capsulesHeldByQueuedPulls() const
{
    return std::count_if(
        m_state.pendingActions.cbegin(), m_state.pendingActions.cend(),
        [](const BackendAction& action) { return action.type == BackendActionType::pullSticker; });
}

void AppModel::pullSticker()
{
    // A second quick pull must not spend the capsule a queued one already holds.
    const qint64 held = capsulesHeldByQueuedPulls();
    if (stickerCollection().capsules - held < 1) {
        // Every capsule there is already goes to a pull still on its way: the Daily Zuv was done.
        if (held > 1)
            showToast(QStringLiteral("Your capsules are already on their way"), ToastMessage::Kind::queued);
        else if (held == 1)
            showToast(QStringLiteral("Your capsule is already on its way"), ToastMessage::Kind::queued);
        else
            showToast(QStringLiteral("Complete today's Daily Zuv together first"), ToastMessage::Kind::error);
        return;
    }
    queue(BackendAction::pullSticker());
    showToast(QStringLiteral("Turning the Zuvball machine…"), ToastMessage::Kind::queued);
}

void AppModel::togglePinnedSticker(const QString& stickerID)
{
    const StickerCollection shown = stickerCollection();
    QList<QString> pinned = shown.pinnedStickerIDs;
    const qsizetype index = pinned.indexOf(stickerID);
    if (index >= 0) {
        pinned.removeAt(index);
    } else if (pinned.size() >= maxPinnedStickers) {
        showToast(QStringLiteral("The cabinet has six sticker spots"), ToastMessage::Kind::error);
        return;
    } else {
        pinned.append(stickerID);
    }
    queue(BackendAction::updateStickerDisplay(pinned, shown.mascotStickerID));
}

void AppModel::setMascot(const std::optional<QString>& stickerID)
{
    queue(BackendAction::updateStickerDisplay(stickerCollection().pinnedStickerIDs, stickerID));
}

void AppModel::answerDaily(const DailyPromptChoice& choice)
{
    if (!hasRoom() || !m_state.snapshot || !m_state.snapshot->daily ||
        m_state.snapshot->daily->revealedAnswers)
        return;
    queue(BackendAction::answerDaily(choice.id));
    showToast(QStringLiteral("Answer tucked away"), ToastMessage::Kind::queued);
}
