// The model's core: start-up, publishing, persistence, the socket's status callback, derived values,
// preferences, toasts and the inbox day.
#include "AppModel.h"

#include "NoticeTexts.h"

#include "media/images/WallpaperPreferenceStore.h"
#include "platform/Background.h"

#include <QMetaObject>

AppModel::AppModel(AppModelServices services, QObject* parent)
    : SectionModel(parent), m_stateStore(std::move(services.stateStore)),
      m_credentialsStore(std::move(services.credentialsStore)), m_backendAPI(services.backendAPI),
      m_notifications(std::move(services.notifications)), m_defaults(*services.userDefaults),
      m_clock(services.clock ? *services.clock : SystemClock::shared()),
      m_timers(services.timers ? *services.timers : QtTimerFactory::shared()),
      m_wallpaperPhotoPath(services.wallpaperPhotoPath), m_writeClipboard(std::move(services.writeClipboard)),
      m_imageCache(imageCacheCostLimit)
{
    Q_ASSERT(m_stateStore && m_credentialsStore && m_notifications && services.userDefaults);
    m_inboxReferenceDate = now();
    if (m_wallpaperPhotoPath.isEmpty())
        m_wallpaperPhotoPath = WallpaperPreferenceStore::defaultPhotoPath();

    if (services.socketClient) {
        m_socketClient = services.socketClient;
        m_socketClient->setParent(this);
    } else {
        BackendSocketClient::Options options;
        options.timers = &m_timers;
        options.isLowPowerMode = services.isLowPowerMode;
        m_socketClient = new BackendSocketClient(options, this);
    }

    m_stateStore->watchWrites(this, [this] { stateWriteReported(); });
    loadPreferences();
    // What the popover shows until the state and the session are read: the socket's first connection looks
    // the same.
    m_connectionStatus = ConnectionStatus::connecting;

    m_socketClient->setHeldMessages(
        [this] { return m_state.snapshot ? m_state.snapshot->messages.list() : QList<RorazodovMessage>(); });
    connect(m_socketClient, &BackendSocketClient::statusChanged, this, &AppModel::connectionStatusReported);
    connect(m_socketClient, &BackendSocketClient::eventReceived, this, &AppModel::handle);
    connect(m_socketClient, &BackendSocketClient::snapshotUnreadable, this, &AppModel::roomCouldNotBeRead);
    connect(m_socketClient, &BackendSocketClient::roomMissingChanged, this,
            [this](bool missing) { assign(m_roomMissing, missing); });

    scheduleInboxDayRollover();
}

void AppModel::start()
{
    if (std::exchange(m_startAsked, true))
        return;
    // Watched from the first reading on: until then nothing read could have changed. Watching waits for
    // QtDBus's thread, which the launch does not wait for before the tray icon.
    m_credentialsStore->watchAvailability(this, [this] { keyringMayHaveChanged(); });
    m_stateStore->loadLater(this, [this](LoadedState loaded) { stateLoaded(std::move(loaded)); });
    m_credentialsStore->read(this, [this](CredentialsRead stored) { sessionRead(std::move(stored)); });
}

AppModel::~AppModel()
{
    // The socket client is a child and would otherwise report its last status to a half-destroyed model.
    disconnect(m_socketClient, nullptr, this, nullptr);
    // A turn's events not written yet: an orderly end keeps them. The store finishes every write handed to it
    // before it goes.
    writePendingState();
}

void AppModel::writePendingState()
{
    // A large room still being worked out, and the events held behind it, are part of what the model holds.
    settleRoomNow();
    if (!m_stateSavePending)
        return;
    if (!m_started) {
        // Ending before the file was read: the file still holds all it held, and what was queued meanwhile
        // joins it, read here at the end (the one wait for the state file, and only when there is something
        // to keep).
        if (!m_sessionKnown || m_state.pendingActions.isEmpty())
            return;
        const QList<BackendAction> queuedMeanwhile = m_state.pendingActions;
        m_state = m_stateStore->load();
        if (m_credentials)
            keepOtherAccountsStateAside(m_credentials->accountID);
        m_state.pendingActions.append(queuedMeanwhile);
        m_started = true;
    }
    saveState();
}

void AppModel::loadPreferences()
{
    m_menuBarPresenceStyle = ::menuBarPresenceStyle(m_defaults.string(QString::fromUtf16(presenceStyleKey)));
    m_inboxColorScheme = InboxAppearancePreferences::loadColorScheme(m_defaults);
    m_inboxCustomPalette = InboxAppearancePreferences::loadCustomPalette(m_defaults);
    loadWallpaper();
    m_notificationsEnabled = m_defaults.boolean(QString::fromUtf16(notificationsEnabledKey)).value_or(false);
    m_pendingInviteCode = m_defaults.string(QString::fromUtf16(pendingInviteCodeKey));
    m_pendingInviteConfirmed =
        m_defaults.boolean(QString::fromUtf16(pendingInviteConfirmedKey)).value_or(false);
}

void AppModel::loadWallpaper()
{
    const WallpaperState wallpaper = WallpaperPreferenceStore::load(m_defaults, m_wallpaperPhotoPath);
    m_wallpaperSelection = wallpaper.selection;
    m_wallpaperPhotoImage = wallpaper.photoImage.value_or(QImage());
}

void AppModel::sessionRead(CredentialsRead stored)
{
    m_sessionKnown = true;
    setKeyringProblem(stored.problem);
    if (m_keyringProblem)
        tellWhenSeen(NoticeTexts::keyringToast(*m_keyringProblem), ToastMessage::Kind::error);
    if (stored.credentials)
        forgetRevokedRoom(*stored.credentials);
    setCredentials(stored.credentials);
    finishStartUp();
}

void AppModel::stateLoaded(LoadedState loaded)
{
    m_loadedState = std::move(loaded);
    finishStartUp();
}

void AppModel::finishStartUp()
{
    if (m_started || !m_sessionKnown || !m_loadedState)
        return;
    // Actions queued before the file was read come after those it kept.
    const QList<BackendAction> queuedMeanwhile = std::exchange(m_state.pendingActions, {});
    m_state = std::move(m_loadedState->state);
    m_rescuedStatePath = m_loadedState->rescuedFilePath;
    m_loadedState.reset();
    if (m_rescuedStatePath)
        tellWhenSeen(NoticeTexts::rescuedStateToast(*m_rescuedStatePath), ToastMessage::Kind::error);
    if (m_credentials) {
        keepOtherAccountsStateAside(m_credentials->accountID);
        // Files of older versions do not say whose room and outbox they hold.
        if (!m_state.accountID && m_state.snapshot)
            m_state.accountID = m_credentials->accountID;
    }
    m_state.pendingActions.append(queuedMeanwhile);
    m_started = true;
    loadOutboxStall();

    const ConnectionStatus status = statusFor(m_credentials);
    setConnectionStatus(status);
    if (!hasRoom())
        setSelectedSection(AppSection::pair);
    publishState();
    // A large room read back has its derived values (its text for the file among them) worked out off the
    // main thread before anything is written.
    if (m_state.snapshot && m_state.snapshot->messages.size() >= largeRoomMessages)
        startRoomWork(*m_state.snapshot, false);
    if (m_stateSavePending || !queuedMeanwhile.isEmpty()) {
        // What was held back is written now; the actions it holds go out once it is.
        const quint64 write = saveState();
        for (AwaitedWrite& awaited : m_actionsAwaitingWrite)
            awaited.write = write;
    }
    if (status == ConnectionStatus::expired)
        return;
    if (hasRoom())
        m_socketClient->connectUsing(*m_credentials);
    else if (m_credentials && m_pendingInviteConfirmed)
        joinPendingInvite({});
}

void AppModel::keepOtherAccountsStateAside(const QString& accountID)
{
    // A state file kept from another account (one whose session expired, say) holds that account's room and
    // outbox: none of it may reach this account's room, and none of it is thrown away.
    if (!m_state.accountID || *m_state.accountID == accountID)
        return;
    if (!m_state.pendingActions.isEmpty()) {
        // Put aside on the state writer's thread after what it is writing, and before this account's state
        // reaches the file: a slow disk holds nobody up here.
        m_stateStore->keepAside(this, [this](const std::optional<QString>& kept) {
            if (kept)
                tellWhenSeen(NoticeTexts::otherAccountStateToast(*kept), ToastMessage::Kind::error);
            else
                qWarning("Another account's unsent changes could not be put aside");
        });
    }
    m_state = CachedState::empty();
    m_state.accountID = accountID;
}

void AppModel::forgetRevokedRoom(BackendCredentials& credentials)
{
    // A room the partner (or this computer) deleted while the session was stored is not entered again.
    const std::optional<QString> revoked = m_defaults.string(QString::fromUtf16(revokedRoomCodeKey));
    if (revoked && credentials.roomCode == revoked) {
        credentials.roomCode.reset();
        // The revoked code stays known until the keyring has it, so nobody waits for the write.
        m_credentialsStore->save(credentials, this, [](std::optional<CredentialsStoreError> error) {
            if (error)
                qWarning("The session without its deleted room could not be stored: %s",
                         qPrintable(error->description()));
        });
    }
}

ConnectionStatus AppModel::statusFor(const std::optional<BackendCredentials>& credentials) const
{
    if (!credentials)
        return ConnectionStatus::unpaired;
    if (credentials->isExpired(nowMilliseconds()))
        return ConnectionStatus::expired;
    return credentials->roomCode ? ConnectionStatus::connecting : ConnectionStatus::unpaired;
}

// Publishing.

void AppModel::announceChange()
{
    if (std::exchange(m_changeAnnounced, true))
        return;
    QMetaObject::invokeMethod(this, &AppModel::deliverChange, Qt::QueuedConnection);
}

void AppModel::deliverChange()
{
    m_changeAnnounced = false;
    Q_EMIT changed();
}

void AppModel::publishState()
{
    ++m_stateRevision;
    Q_EMIT stateChanged();
    announceChange();
}

void AppModel::setCredentials(std::optional<BackendCredentials> credentials)
{
    // Another session, or none: a later expiry is news again.
    if (credentials != m_credentials)
        m_expiryAnnounced = false;
    assign(m_credentials, std::move(credentials), &AppModel::credentialsChanged);
}

void AppModel::setConnectionStatus(ConnectionStatus status)
{
    assign(m_connectionStatus, status, &AppModel::connectionStatusChanged);
}

void AppModel::setSelectedSection(AppSection section)
{
    if (section != m_selectedSection)
        m_previousSection = m_selectedSection;
    assign(m_selectedSection, section, &AppModel::selectedSectionChanged);
}

void AppModel::setToast(std::optional<ToastMessage> toast)
{
    assign(m_toast, std::move(toast), &AppModel::toastChanged);
}

void AppModel::setLastStickerPull(std::optional<StickerPullResult> pull)
{
    assign(m_lastStickerPull, std::move(pull), &AppModel::lastStickerPullChanged);
}

void AppModel::pairingRequestStarted()
{
    ++m_runningPairingRequests;
    assign(m_isPairing, true, &AppModel::isPairingChanged);
}

void AppModel::pairingRequestEnded()
{
    // One request ending leaves the flag up while another still runs.
    m_runningPairingRequests = std::max(m_runningPairingRequests - 1, 0);
    assign(m_isPairing, m_runningPairingRequests > 0, &AppModel::isPairingChanged);
}

void AppModel::setIsUploadingImage(bool uploading)
{
    assign(m_isUploadingImage, uploading, &AppModel::isUploadingImageChanged);
}

void AppModel::setNotificationsEnabledValue(bool enabled)
{
    assign(m_notificationsEnabled, enabled, &AppModel::notificationsEnabledChanged);
}

void AppModel::setWallpaperPhotoImage(QImage image)
{
    assign(m_wallpaperPhotoImage, std::move(image), &AppModel::wallpaperPhotoImageChanged);
}

void AppModel::setPartnerPresence(PartnerPresence presence)
{
    assign(m_partnerPresence, presence, &AppModel::partnerPresenceChanged);
}

void AppModel::setInvitePreview(std::optional<InvitePreview> preview)
{
    assign(m_invitePreview, std::move(preview), &AppModel::invitePreviewChanged);
}

void AppModel::setIsPopoverVisible(bool visible)
{
    assign(m_isPopoverVisible, visible, &AppModel::isPopoverVisibleChanged);
}

void AppModel::setInboxReferenceDate(const QDateTime& date)
{
    assign(m_inboxReferenceDate, date, &AppModel::inboxReferenceDateChanged);
}

void AppModel::later(Completion done)
{
    if (done)
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
}

// Persistence.

quint64 AppModel::saveState()
{
    // Until the file is read back, writing would replace what it holds: the write waits for start-up's end.
    m_stateSavePending = !m_started || m_roomWork;
    if (!m_started)
        return 0;
    if (m_roomWork)
        return writeAfterRoomWork;
    return m_stateStore->writeSoon(m_state, stateText());
}

StateFileText AppModel::stateText() const
{
    return StateFileText::of(m_state);
}

void AppModel::scheduleStateSave()
{
    if (m_stateSavePending)
        return;
    m_stateSavePending = true;
    // A write less than a window ago: the window's end writes this one.
    if (m_stateSaveWindow)
        return;
    QMetaObject::invokeMethod(this, &AppModel::writeStateSoon, Qt::QueuedConnection);
}

void AppModel::writeStateSoon()
{
    // While a room is worked out, its end writes.
    if (!m_stateSavePending || !m_started || m_roomWork)
        return;
    m_stateSavePending = false;
    // Nobody waits for this one: the disk may take its time.
    m_stateStore->writeSoon(m_state, stateText());
    // Each write puts the whole room on the disk, a cost that grows with the room: a large room is written
    // less often.
    const qsizetype messages = m_state.snapshot ? m_state.snapshot->messages.size() : 0;
    m_stateSaveWindow = m_timers.schedule(stateSaveWindowFor(messages), this, [this] {
        m_stateSaveWindow.reset();
        writeStateSoon();
    });
}

void AppModel::stateWriteReported()
{
    // Actions whose write is over may go out now, whether it reached the disk or not: while the disk refuses,
    // the outbox lives in memory and is sent as usual.
    if (!m_actionsAwaitingWrite.isEmpty() &&
        m_actionsAwaitingWrite.first().write <= m_stateStore->writesOver())
        flushPendingActions();
    std::optional<QString> problem = m_stateStore->writeProblem();
    if (problem == m_stateWriteProblem)
        return;
    const bool news = !m_stateWriteProblem;
    assign(m_stateWriteProblem, std::move(problem));
    if (!m_stateWriteProblem) {
        m_stateWriteRetryTimer.reset();
        return;
    }
    if (news)
        tellWhenSeen(NoticeTexts::stateWriteToast(), ToastMessage::Kind::error);
    retryStateWrite();
}

void AppModel::retryStateWrite()
{
    // Nothing says when the disk has room again: the state is offered again until it takes it.
    m_stateWriteRetryTimer = m_timers.schedule(stateWriteRetry, this, [this] {
        if (!m_roomWork)
            m_stateStore->writeSoon(m_state, stateText());
        retryStateWrite();
    });
}

std::optional<QString> AppModel::ownID() const
{
    if (!m_credentials)
        return std::nullopt;
    return m_credentials->accountID;
}

// The socket's status.

void AppModel::connectionStatusReported(ConnectionStatus status)
{
    const ConnectionStatus previous = m_connectionStatus;
    if (previous == ConnectionStatus::online && status == ConnectionStatus::offline)
        countDropInFlight();
    setConnectionStatus(status);
    // However the session ran out (a refused handshake, a refused frame or request), it is said once: waking
    // from sleep tries the old token again, and its refusal is the same expiry.
    if (status == ConnectionStatus::expired && previous != ConnectionStatus::expired && !m_expiryAnnounced) {
        m_expiryAnnounced = true;
        showToast(QStringLiteral("Your session expired — sign in again"), ToastMessage::Kind::error);
    }
    if (status == ConnectionStatus::online) {
        m_expiryAnnounced = false;
        // The room decoded: whatever this version could not read, it reads now.
        setRoomUnreadable(false);
    }
    if (status != ConnectionStatus::online) {
        m_outboxWindow.clear();
        setPartnerPresence(PartnerPresence::offline);
    } else {
        // A stalled mood may have been replaced by a newer one while the connection was down.
        if (m_outboxStall && !isQueued(m_outboxStall->actionID))
            endOutboxStall();
        flushPendingActions();
    }
}

// Derived values.

std::optional<QString> AppModel::selfMemberID() const
{
    return ownID();
}

std::optional<QString> AppModel::partnerMemberID() const
{
    if (const auto found = partner())
        return found->id;
    return std::nullopt;
}

QString AppModel::displayName() const
{
    if (const auto member = currentMember())
        return member->displayName;
    return m_state.localDisplayName;
}

QString AppModel::partnerName() const
{
    return CoupleDerivation::partnerName(partner());
}

QString AppModel::partnerStatusLabel() const
{
    if (m_roomMissing && m_connectionStatus == ConnectionStatus::offline)
        return NoticeTexts::roomMissingStatus();
    return CoupleDerivation::partnerStatusLabel(partner(), m_connectionStatus, m_partnerPresence);
}

ZuvStatusTone AppModel::statusTone() const
{
    return CoupleDerivation::statusTone(m_connectionStatus, m_partnerPresence);
}

qint64 AppModel::spendableCredits() const
{
    return CoupleDerivation::spendableCredits(currentMember(), m_state.pendingActions);
}

bool AppModel::moodFeatureAvailable() const
{
    return m_state.snapshot && m_state.snapshot->capabilities &&
           m_state.snapshot->capabilities->contains(QStringLiteral("mood-v1"));
}

std::optional<MoodKind> AppModel::currentMood() const
{
    if (!m_credentials || !m_state.snapshot)
        return std::nullopt;
    return m_state.snapshot->projectedMood(m_credentials->accountID, m_state.pendingActions);
}

std::optional<MemberMood> AppModel::partnerMood() const
{
    const auto found = partner();
    if (!found || !m_state.snapshot)
        return std::nullopt;
    return m_state.snapshot->mood(found->id);
}

QList<RorazodovDefinition> AppModel::definitions() const
{
    return CoupleDerivation::sendableDefinitions(m_state.snapshot);
}

RoomMessages::Scope AppModel::inboxScope() const
{
    return RoomMessages::scopeOf(m_inboxReferenceDate, m_clock.timeZone(), ownID());
}

QList<RorazodovMessage> AppModel::currentDayMessages() const
{
    if (!m_state.snapshot)
        return {};
    return m_state.snapshot->messages.dayMessages(inboxScope());
}

QList<RorazodovMessage> AppModel::recentInbox() const
{
    QList<RorazodovMessage> messages;
    if (const auto own = ownID())
        for (const RorazodovMessage& message : currentDayMessages())
            if (message.recipientID == *own)
                messages.append(message);
    return messages;
}

QList<RorazodovMessage> AppModel::recentSent() const
{
    QList<RorazodovMessage> messages;
    if (const auto own = ownID())
        for (const RorazodovMessage& message : currentDayMessages())
            if (message.senderID == *own)
                messages.append(message);
    return messages;
}

QList<RorazodovMessage> AppModel::unreadMessages() const
{
    QList<RorazodovMessage> messages;
    if (const auto own = ownID())
        for (const RorazodovMessage& message : currentDayMessages())
            if (message.recipientID == *own && message.isUnread())
                messages.append(message);
    return messages;
}

qsizetype AppModel::unreadCount() const
{
    return m_state.snapshot && ownID() ? m_state.snapshot->messages.dayUnreadCount(inboxScope()) : 0;
}

std::optional<RorazodovMessage> AppModel::latestSentMessage() const
{
    if (!ownID() || !m_state.snapshot)
        return std::nullopt;
    return m_state.snapshot->messages.latestSent(inboxScope());
}

std::optional<DailyZuvState> AppModel::dailyZuv() const
{
    if (!m_state.snapshot)
        return std::nullopt;
    return m_state.snapshot->daily;
}

QList<StickerCatalogItem> AppModel::stickerCatalog() const
{
    if (!m_state.snapshot || !m_state.snapshot->stickerCatalog)
        return {};
    return *m_state.snapshot->stickerCatalog;
}

StickerCollection AppModel::stickerCollection() const
{
    const StickerCollection& stored = m_state.snapshot && m_state.snapshot->stickerCollection
                                          ? *m_state.snapshot->stickerCollection
                                          : StickerCollection::empty;
    return stored.applyingPendingDisplayActions(m_state.pendingActions);
}

std::optional<ZuvMember> AppModel::partner() const
{
    return CoupleDerivation::partner(m_state.snapshot, ownID());
}

std::optional<ZuvMember> AppModel::currentMember() const
{
    if (!m_credentials || !m_state.snapshot)
        return std::nullopt;
    return m_state.snapshot->member(m_credentials->accountID);
}

QList<ClassicDefinition> AppModel::classicDefinitions() const
{
    return CoupleDerivation::classicDefinitions(definitions(), m_state.snapshot);
}

QList<StickerCatalogItem> AppModel::unlockedStickers() const
{
    return CoupleDerivation::unlockedStickers(stickerCatalog(), stickerCollection());
}

MenuBarIndicatorState AppModel::menuBarIndicator() const
{
    return {
        .unreadCount = unreadCount(),
        .availability = CoupleDerivation::menuBarAvailability(hasRoom(), partner().has_value(),
                                                              m_connectionStatus, m_partnerPresence),
        .presenceStyle = m_menuBarPresenceStyle,
        .statusDescription = menuBarStatusDescription(),
    };
}

QString AppModel::menuBarStatusDescription() const
{
    if (m_roomMissing && m_connectionStatus == ConnectionStatus::offline)
        return NoticeTexts::roomMissingStatus();
    return CoupleDerivation::menuBarStatusDescription(hasRoom(), partner(), m_connectionStatus,
                                                      m_partnerPresence);
}

// Toasts.

void AppModel::showToast(const QString& text, ToastMessage::Kind kind)
{
    m_toastTimer.reset();
    // Texts come from servers too: what a toast gets is always fit for it.
    setToast(ToastMessage{QUuid::createUuid(), NoticeTexts::toastText(text), kind});
    m_toastTimer = m_timers.schedule(toastDuration, this, [this] { setToast(std::nullopt); });
}

// Preferences.

void AppModel::setMenuBarPresenceStyle(MenuBarPresenceStyle style)
{
    assign(m_menuBarPresenceStyle, style, &AppModel::menuBarPresenceStyleChanged);
    m_defaults.setString(QString::fromUtf16(presenceStyleKey), json::rawValue(m_menuBarPresenceStyle));
}

void AppModel::setInboxColorScheme(InboxColorScheme scheme)
{
    assign(m_inboxColorScheme, scheme, &AppModel::inboxColorSchemeChanged);
    InboxAppearancePreferences::saveColorScheme(m_inboxColorScheme, m_defaults);
}

void AppModel::setInboxCustomPalette(const InboxCustomPalette& palette)
{
    assign(m_inboxCustomPalette, palette, &AppModel::inboxCustomPaletteChanged);
    InboxAppearancePreferences::saveCustomPalette(m_inboxCustomPalette, m_defaults);
}

void AppModel::setWallpaperSelection(WallpaperChoice choice)
{
    assign(m_wallpaperSelection, choice, &AppModel::wallpaperSelectionChanged);
    WallpaperPreferenceStore::saveSelection(m_wallpaperSelection, m_defaults, m_wallpaperPhotoPath);
}

void AppModel::chooseWallpaper(WallpaperChoice choice)
{
    if (choice == WallpaperChoice::photo && m_wallpaperPhotoImage.isNull()) {
        showToast(QStringLiteral("Choose a photo first"), ToastMessage::Kind::error);
        return;
    }
    setWallpaperSelection(choice);
}

void AppModel::setWallpaperPhoto(const QString& filePath, QObject* context, Completion done)
{
    done = boundTo(context, std::move(done));
    using StoredPhoto = ImageResult<QImage, WallpaperPhotoTexts>;
    // Decoding, scaling and encoding a large photo takes long enough to stall the popover.
    runInBackground(
        this,
        [filePath, photoPath = m_wallpaperPhotoPath]() -> StoredPhoto {
            const WallpaperPhotoResult prepared = WallpaperPhotoProcessor::prepare(filePath);
            if (prepared)
                return WallpaperPreferenceStore::savePhoto(prepared.value(), photoPath);
            if (const std::optional<ImagePreparationError> refusal = prepared.error())
                return *refusal;
            return *prepared.fileSystemError();
        },
        [this, done](const StoredPhoto& stored) {
            if (stored) {
                setWallpaperPhotoImage(stored.value());
                setWallpaperSelection(WallpaperChoice::photo);
                showToast(QStringLiteral("Wallpaper updated"), ToastMessage::Kind::success);
            } else {
                showToast(stored.description(), ToastMessage::Kind::error);
            }
            if (done)
                done();
        });
}

void AppModel::removeWallpaperPhoto()
{
    if (WallpaperPreferenceStore::removePhoto(m_wallpaperPhotoPath)) {
        showToast(QStringLiteral("Twinkell could not remove that wallpaper"), ToastMessage::Kind::error);
        return;
    }
    setWallpaperPhotoImage(QImage());
    if (m_wallpaperSelection == WallpaperChoice::photo)
        setWallpaperSelection(WallpaperChoice::zuvClassic);
    showToast(QStringLiteral("Photo wallpaper removed"), ToastMessage::Kind::success);
}

void AppModel::setNotificationsEnabled(bool enabled)
{
    if (enabled == m_notificationsEnabled)
        return;
    if (!enabled) {
        m_defaults.setBool(QString::fromUtf16(notificationsEnabledKey), false);
        setNotificationsEnabledValue(false);
        return;
    }
    m_notifications->requestAuthorization(this, [this](bool granted) {
        m_defaults.setBool(QString::fromUtf16(notificationsEnabledKey), granted);
        setNotificationsEnabledValue(granted);
        if (granted)
            showToast(QStringLiteral("Notifications are on"), ToastMessage::Kind::success);
        else
            showToast(QStringLiteral("Notifications are disabled in the desktop's settings"),
                      ToastMessage::Kind::error);
    });
}

// The inbox day.

std::optional<QDateTime> AppModel::nextStartOfDay(const QDateTime& reference, const QTimeZone& zone)
{
    const QDate day = reference.toTimeZone(zone).date();
    const QDateTime next = day.addDays(1).startOfDay(zone);
    if (!next.isValid())
        return std::nullopt;
    return next;
}

void AppModel::scheduleInboxDayRollover()
{
    m_rolloverTimer.reset();
    const std::optional<QDateTime> next = nextStartOfDay(m_inboxReferenceDate, m_clock.timeZone());
    if (!next)
        return;
    const std::chrono::milliseconds delay =
        std::max(std::chrono::milliseconds(now().msecsTo(*next)), minimumRolloverDelay);
    m_rolloverTimer = m_timers.schedule(delay, this, [this] {
        setInboxReferenceDate(now());
        scheduleInboxDayRollover();
    });
}

void AppModel::setPopoverVisible(bool visible)
{
    if (visible) {
        setInboxReferenceDate(now());
        scheduleInboxDayRollover();
    }
    setIsPopoverVisible(visible);
    m_socketClient->setLocalPresence(visible ? PartnerPresence::online : PartnerPresence::away);
    m_socketClient->sendCurrentPresence();
    if (visible) {
        tellAboutOutboxStall();
        tellWhatWasMissed();
        // The keyring may have been unlocked since: the person is looking now.
        retryKeyring();
    }
}
