#pragma once

#include "Clock.h"
#include "ModelValues.h"
#include "OutboxStall.h"
#include "SectionModel.h"
#include "model/CreateDraft.h"
#include "platform/Timers.h"
#include "platform/desktop/DesktopNotifications.h"

#include "backend/BackendAPIClient.h"
#include "backend/BackendSocketClient.h"
#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "domain/outbox/OutboxWindow.h"
#include "domain/preferences/InboxAppearance.h"
#include "domain/preferences/KeyValueStore.h"
#include "domain/preferences/WallpaperChoice.h"
#include "domain/records/StoredState.h"

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// What the model is built from. The model owns the stores, the notification service and the socket client;
// the user defaults, the clock and the timers belong to the caller and must outlive the model.
struct AppModelServices
{
    std::unique_ptr<StateStoring> stateStore{};
    std::unique_ptr<CredentialsStoring> credentialsStore{};
    BackendAPIClient backendAPI;
    std::unique_ptr<NotificationDelivering> notifications{};
    KeyValueStore* userDefaults = nullptr;
    // Adopted as a child of the model when given; otherwise the model makes one on `timers`.
    BackendSocketClient* socketClient = nullptr;
    // Where the photo wallpaper is stored; the default location when empty.
    QString wallpaperPhotoPath{};
    // The system clock and Qt timers when not given.
    Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
    // For the socket client the model makes: low-power mode slows its heartbeat.
    std::function<bool()> isLowPowerMode{};
    // Replaces the clipboard's contents with plain text and answers whether the clipboard now holds it; the
    // system clipboard when not given.
    std::function<bool(const QString&)> writeClipboard{};
};

// The one model of the application: the cached room and its outbox, the session, the connection, the
// preferences of this computer and the transient state of the popover. Every screen reads it and calls its
// operations; every durable change goes through it. Lives on the main thread; knows no widget.
//
// Changes the user makes to the room are queued, never awaited: each appends one action to the outbox and
// hands the state to the store's thread to write; the action goes out once a write that holds it is over, and
// the server's answer arrives later as an event.
class AppModel final : public SectionModel
{
    Q_OBJECT
    Q_PROPERTY(CachedState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<BackendCredentials> credentials READ credentials NOTIFY credentialsChanged)
    Q_PROPERTY(ConnectionStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(AppSection selectedSection READ selectedSection WRITE setSelectedSection NOTIFY
                   selectedSectionChanged)
    Q_PROPERTY(std::optional<ToastMessage> toast READ toast NOTIFY toastChanged)
    Q_PROPERTY(QSet<QString> recentlySentDefinitionIDs READ recentlySentDefinitionIDs NOTIFY
                   recentlySentDefinitionIDsChanged)
    Q_PROPERTY(
        std::optional<StickerPullResult> lastStickerPull READ lastStickerPull NOTIFY lastStickerPullChanged)
    Q_PROPERTY(bool isPairing READ isPairing NOTIFY isPairingChanged)
    Q_PROPERTY(bool isUploadingImage READ isUploadingImage NOTIFY isUploadingImageChanged)
    Q_PROPERTY(MenuBarPresenceStyle menuBarPresenceStyle READ menuBarPresenceStyle WRITE
                   setMenuBarPresenceStyle NOTIFY menuBarPresenceStyleChanged)
    Q_PROPERTY(InboxColorScheme inboxColorScheme READ inboxColorScheme WRITE setInboxColorScheme NOTIFY
                   inboxColorSchemeChanged)
    Q_PROPERTY(InboxCustomPalette inboxCustomPalette READ inboxCustomPalette WRITE setInboxCustomPalette
                   NOTIFY inboxCustomPaletteChanged)
    Q_PROPERTY(WallpaperChoice wallpaperSelection READ wallpaperSelection WRITE setWallpaperSelection NOTIFY
                   wallpaperSelectionChanged)
    Q_PROPERTY(QImage wallpaperPhotoImage READ wallpaperPhotoImage NOTIFY wallpaperPhotoImageChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    Q_PROPERTY(
        bool isPopoverVisible READ isPopoverVisible WRITE setIsPopoverVisible NOTIFY isPopoverVisibleChanged)
    Q_PROPERTY(PartnerPresence partnerPresence READ partnerPresence NOTIFY partnerPresenceChanged)
    Q_PROPERTY(
        std::optional<QString> pendingInviteCode READ pendingInviteCode NOTIFY pendingInviteCodeChanged)
    Q_PROPERTY(bool pendingInviteConfirmed READ pendingInviteConfirmed NOTIFY pendingInviteConfirmedChanged)
    Q_PROPERTY(std::optional<InvitePreview> invitePreview READ invitePreview NOTIFY invitePreviewChanged)
    Q_PROPERTY(QDateTime inboxReferenceDate READ inboxReferenceDate WRITE setInboxReferenceDate NOTIFY
                   inboxReferenceDateChanged)

public:
    // User-defaults keys the model reads at start-up and writes on change.
    static constexpr char16_t presenceStyleKey[] = u"menuBarPresenceStyle";
    static constexpr char16_t notificationsEnabledKey[] = u"notifications-enabled-v1";
    static constexpr char16_t pendingInviteCodeKey[] = u"pendingInviteCode";
    static constexpr char16_t pendingInviteConfirmedKey[] = u"pendingInviteConfirmed";
    static constexpr char16_t revokedRoomCodeKey[] = u"revokedBackendRoomCode";
    // The outbox's stalled action (OutboxStall::encoded), kept across restarts.
    static constexpr char16_t outboxStallKey[] = u"outboxStalledAction";

    static constexpr std::chrono::milliseconds toastDuration{2200};
    static constexpr std::chrono::milliseconds repeatSendGuard{700};
    static constexpr std::chrono::milliseconds minimumOutboxRetry{250};
    // A server's pause is honoured up to a day; a longer one (or an absurd number) would otherwise hold the
    // outbox for good or, past what a date can hold, not at all.
    static constexpr std::chrono::seconds longestOutboxPause{24 * 60 * 60};
    static constexpr std::chrono::milliseconds minimumRolloverDelay{100};
    // What the server sends is written at most once in this long, however many turns bring events; longer in
    // a large room, whose every write costs in proportion to it (stateSaveWindowFor).
    static constexpr std::chrono::milliseconds stateSaveWindow{250};
    static constexpr std::chrono::milliseconds maxStateSaveWindow{5000};
    static constexpr qsizetype messagesPerSaveWindowMillisecond = 50;
    static std::chrono::milliseconds stateSaveWindowFor(qsizetype messages)
    {
        return std::clamp(std::chrono::milliseconds(messages / messagesPerSaveWindowMillisecond),
                          stateSaveWindow, maxStateSaveWindow);
    }
    // While the state file cannot be written, it is tried again this often.
    static constexpr std::chrono::milliseconds stateWriteRetry{std::chrono::seconds(30)};
    static constexpr qsizetype markReadBatchSize = 80;
    static constexpr qsizetype maxPinnedStickers = 6;
    static constexpr qint64 imageCacheCostLimit = 24 * 1024 * 1024;

    // Reads the preferences; the popover shows "connecting" until start() has read the rest.
    explicit AppModel(AppModelServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // Start-up: reads the state file and the session, each off the main thread, then decides the connection
    // status and connects (or joins a confirmed invite) when it can. What is asked of the model before their
    // answers (an action queued, an invite opened) is kept for them. Once; later calls do nothing. Left to
    // the caller so that an application can first show what the person waits for (its tray icon) without the
    // reading's work beside it.
    void start();

    // Published properties.
    const CachedState& state() const override { return m_state; }
    const std::optional<BackendCredentials>& credentials() const override { return m_credentials; }
    ConnectionStatus connectionStatus() const override { return m_connectionStatus; }
    // Whether the state file and the session have been read back (the model starts up with them, after its
    // construction; until then the connection shows as connecting). Announced through changed().
    bool hasStarted() const { return m_started; }
    AppSection selectedSection() const override { return m_selectedSection; }
    void setSelectedSection(AppSection section) override;
    // The section shown before the selected one, for a way back; home until a second one was chosen.
    AppSection previousSection() const override { return m_previousSection; }
    // What the person has put into the create form and not made yet.
    CreateDraft& createDraft() override { return m_createDraft; }
    const std::optional<ToastMessage>& toast() const { return m_toast; }
    QSet<QString> recentlySentDefinitionIDs() const override { return m_recentlySentDefinitionIDs; }
    const std::optional<StickerPullResult>& lastStickerPull() const override { return m_lastStickerPull; }
    bool isPairing() const override { return m_isPairing; }
    bool isUploadingImage() const override { return m_isUploadingImage; }
    MenuBarPresenceStyle menuBarPresenceStyle() const override { return m_menuBarPresenceStyle; }
    // Every assignment, also of the same value, is stored.
    void setMenuBarPresenceStyle(MenuBarPresenceStyle style) override;
    InboxColorScheme inboxColorScheme() const override { return m_inboxColorScheme; }
    void setInboxColorScheme(InboxColorScheme scheme) override;
    InboxCustomPalette inboxCustomPalette() const override { return m_inboxCustomPalette; }
    void setInboxCustomPalette(const InboxCustomPalette& palette) override;
    WallpaperChoice wallpaperSelection() const override { return m_wallpaperSelection; }
    void setWallpaperSelection(WallpaperChoice choice);
    // A null image when there is no photo wallpaper.
    const QImage& wallpaperPhotoImage() const override { return m_wallpaperPhotoImage; }
    bool notificationsEnabled() const override { return m_notificationsEnabled; }
    bool isPopoverVisible() const { return m_isPopoverVisible; }
    // The tray sets it to false when the popover closes; opening goes through setPopoverVisible().
    void setIsPopoverVisible(bool visible);
    PartnerPresence partnerPresence() const override { return m_partnerPresence; }
    const std::optional<QString>& pendingInviteCode() const override { return m_pendingInviteCode; }
    bool pendingInviteConfirmed() const override { return m_pendingInviteConfirmed; }
    const std::optional<InvitePreview>& invitePreview() const override { return m_invitePreview; }
    QDateTime inboxReferenceDate() const { return m_inboxReferenceDate; }
    void setInboxReferenceDate(const QDateTime& date);
    // Why the stored session could not be read, while that lasts. The cached room and its outbox stay; the
    // keyring is read again when the popover opens and when the keyring service says something changed.
    const std::optional<CredentialsReadProblem>& keyringProblem() const { return m_keyringProblem; }
    // Where a saved state that could not be read at start-up was put aside, for this run.
    const std::optional<QString>& rescuedStatePath() const { return m_rescuedStatePath; }
    // Why the state file cannot be written, while that lasts: the room and the outbox are kept in memory,
    // sent as usual, and written as soon as the disk takes them again.
    const std::optional<QString>& stateWriteProblem() const { return m_stateWriteProblem; }
    // The server's room has failed to decode the same way on connection after connection: this version cannot
    // read it. Until a snapshot reads again; the outbox waits and the connection keeps trying.
    bool roomUnreadable() const { return m_roomUnreadable; }
    // The server keeps refusing the room's socket as not found or forbidden: the pair was deleted (while this
    // computer slept, say) or this account is no longer in it. The outbox waits and the connection keeps
    // trying, at its longest wait, until a connection opens again.
    bool roomMissing() const { return m_roomMissing; }
    // The pair section's notices about the three above.
    QStringList safetyNotices() const override;
    // This computer's preferences; a view keeps its own small choices there (the machine's style, the emoji
    // picker's recent emoji and skin tone).
    KeyValueStore& userDefaults() const override { return m_defaults; }
    // The clock the model reads the time of day from; the views read the same one.
    const Clock& clock() const { return m_clock; }
    // Hands the store at once a save the current turn is still holding back, so that once the store's writes
    // are over the state file holds everything the model holds.
    void writePendingState();

    // The couple-model interface.
    std::optional<QString> selfMemberID() const override;
    std::optional<QString> partnerMemberID() const override;
    QString displayName() const override;
    QString partnerName() const override;
    bool isSocketOnline() const override { return m_connectionStatus == ConnectionStatus::online; }
    QString partnerStatusLabel() const override;
    ZuvStatusTone statusTone() const override;
    qint64 spendableCredits() const override;
    bool moodFeatureAvailable() const override;
    std::optional<MoodKind> currentMood() const override;
    std::optional<MemberMood> partnerMood() const override;
    QList<RorazodovDefinition> definitions() const override;
    QList<RorazodovMessage> recentInbox() const override;
    QList<RorazodovMessage> recentSent() const override;
    QList<RorazodovMessage> unreadMessages() const override;
    qsizetype unreadCount() const override;
    std::optional<RorazodovMessage> latestSentMessage() const override;
    std::optional<DailyZuvState> dailyZuv() const override;
    QList<StickerCatalogItem> stickerCatalog() const override;
    StickerCollection stickerCollection() const override;

    // Further derived values.
    std::optional<ZuvMember> partner() const override;
    std::optional<ZuvMember> currentMember() const override;
    // The messages of the inbox day (the calendar day of inboxReferenceDate in the local zone), newest first.
    QList<RorazodovMessage> currentDayMessages() const;
    QList<ClassicDefinition> classicDefinitions() const override;
    QList<StickerCatalogItem> unlockedStickers() const override;
    MenuBarIndicatorState menuBarIndicator() const;
    QString menuBarStatusDescription() const;

    // Toasts: the newest replaces the current one at once and clears itself 2.2 s later.
    void showToast(const QString& text, ToastMessage::Kind kind) override;

    // Applies one event of the room socket, then writes the state and lets the outbox drain. While a large
    // room is being worked out off the main thread (isSettlingRoom), events wait and are applied after it, in
    // the order they came.
    void handle(const BackendEvent& event);
    // A snapshot whose messages and the held room's together number this many or more is merged off the main
    // thread, and a room of this many read from the state file has its derived values worked out there.
    static constexpr qsizetype largeRoomMessages = 5000;
    // A large room is being merged or prepared off the main thread; the room shown is the one before it.
    bool isSettlingRoom() const { return m_roomWork.has_value(); }

    // Sending and room actions: queued, saved, flushed.
    void send(const RorazodovDefinition& definition) override;
    void setMood(MoodKind mood) override;
    void markRead(const RorazodovMessage& message) override;
    void markAllRead() override;
    void pullSticker() override;
    // Capsules already spoken for by sticker pulls still in the outbox: the collection's count drops only
    // when the server answers a pull, so these are not free to spend again.
    qint64 capsulesHeldByQueuedPulls() const override;
    void togglePinnedSticker(const QString& stickerID) override;
    void setMascot(const std::optional<QString>& stickerID) override;
    void answerDaily(const DailyPromptChoice& choice) override;

    // Image bytes for the views: one shared download per image, kept in memory (24 MiB).
    void imageData(const RorazodovImage& image, QObject* context,
                   std::function<void(std::optional<QByteArray>)> done) override;

    // Operations that report their end take a context with the report: `done` runs when the operation has
    // finished and only while `context` lives (a view passes itself). The work itself never depends on the
    // context: a view that goes away midway leaves it to finish in the model.

    // Account and session.
    void authenticate(AccountAccessMode mode, const QString& email, const QString& password,
                      const QString& displayName, QObject* context = nullptr, Completion done = {}) override;
    // Opens a fresh room connection at once (after waking from sleep).
    void reconnect() override;
    void signOut(QObject* context = nullptr, Completion done = {}) override;

    // Pairing and invites.
    void createPair(QObject* context = nullptr, Completion done = {}) override;
    // Looks up an invite from a code or link the user typed; keeps it as the pending invite.
    void reviewInvite(const QString& input, QObject* context = nullptr, Completion done = {}) override;
    void setPendingInvite(const std::optional<QString>& code, bool confirmed);
    void clearPendingInvite() override;
    void confirmPendingInvite(QObject* context = nullptr, Completion done = {}) override;
    // An invite link opened from outside (command line, URL handler).
    void handleInviteURL(const QUrl& url);
    void copyInviteLink() override;
    // Replaces the clipboard's contents with the text; whether the clipboard took it.
    bool copyToClipboard(const QString& text) override;
    void unpair(QObject* context = nullptr, Completion done = {}) override;

    // Custom definitions. Both answer whether the creation was queued.
    bool createDefinition(const QString& text, const QString& emoji) override;
    void createDefinition(const QString& text, const QByteArray& imageData, const QString& uploadRequestID,
                          QObject* context = nullptr, std::function<void(bool queued)> done = {}) override;

    // Preferences, notifications, wallpaper.
    void setNotificationsEnabled(bool enabled) override;
    void chooseWallpaper(WallpaperChoice choice) override;
    // Prepares and stores the picture off the main thread; `done` runs when it is over.
    void setWallpaperPhoto(const QString& filePath, QObject* context = nullptr,
                           Completion done = {}) override;
    void removeWallpaperPhoto() override;
    const QString& wallpaperPhotoPath() const { return m_wallpaperPhotoPath; }

    // The first moment of the calendar day after the one holding `reference`, in `zone`; nothing when the
    // zone's calendar has none.
    static std::optional<QDateTime> nextStartOfDay(const QDateTime& reference, const QTimeZone& zone);
    // Arms the move of the inbox to the next day at the local midnight after inboxReferenceDate.
    void scheduleInboxDayRollover();
    // The popover opened or closed.
    void setPopoverVisible(bool visible);

    // The socket client the model drives (the tray sets the local presence through it when the popover
    // closes).
    BackendSocketClient& socketClient() { return *m_socketClient; }

    // The in-flight window, for tests and diagnostics.
    const OutboxWindow& outboxWindow() const { return m_outboxWindow; }
    const std::optional<QDateTime>& outboxRetryNotBefore() const { return m_outboxRetryNotBefore; }
    const std::optional<OutboxStall>& outboxStall() const { return m_outboxStall; }
    // What the person is told when a change has stalled on its way to the partner.
    QString outboxStallNotice() const;

Q_SIGNALS:
    void connectionStatusChanged();
    void toastChanged();
    void recentlySentDefinitionIDsChanged();
    void isPairingChanged();
    void menuBarPresenceStyleChanged();
    void inboxColorSchemeChanged();
    void inboxCustomPaletteChanged();
    void notificationsEnabledChanged();
    void isPopoverVisibleChanged();
    void partnerPresenceChanged();
    void pendingInviteConfirmedChanged();
    void invitePreviewChanged();
    void inboxReferenceDateChanged();

private:
    struct ImageLoad;
    struct ImageUpload;

    // Publishing. A published property that changes says so at once through its own signal; the views hear
    // of it through changed(), once, after the turn of the event loop that changed it (however many things
    // it changed), and not at all when nothing changed.
    void announceChange();
    void deliverChange();
    // The state changed: stateChanged(), and changed() after the turn. Only for a real change: what the
    // state file keeps is written after an event only when the event changed it.
    void publishState();
    // Sets a field that is published (with its own signal) or read by the views (without one).
    template <class T> void assign(T& field, T value, void (AppModel::*signal)() = nullptr);
    void setCredentials(std::optional<BackendCredentials> credentials);
    void setConnectionStatus(ConnectionStatus status);
    void setToast(std::optional<ToastMessage> toast);
    void setLastStickerPull(std::optional<StickerPullResult> pull);
    // isPairing holds while any of the account and pairing requests runs.
    void pairingRequestStarted();
    void pairingRequestEnded();
    void setIsUploadingImage(bool uploading);
    void setNotificationsEnabledValue(bool enabled);
    void setWallpaperPhotoImage(QImage image);
    void setPartnerPresence(PartnerPresence presence);
    void setInvitePreview(std::optional<InvitePreview> preview);

    // Start-up.
    void loadPreferences();
    void loadWallpaper();
    // The state file and the keyring are read off the main thread, each answering when it can; the model
    // starts up with both (finishStartUp). The session is taken up as soon as it is read, so that actions can
    // be queued before the state is; nothing is written or sent before it is.
    void sessionRead(CredentialsRead stored);
    void stateLoaded(LoadedState loaded);
    void finishStartUp();
    // The cached state of another account than `accountID` is put aside (the person is told when it held
    // unsent changes) and the model starts from an empty state.
    void keepOtherAccountsStateAside(const QString& accountID);
    // A room deleted while the session was stored is not entered again: the credentials lose it.
    void forgetRevokedRoom(BackendCredentials& credentials);
    // What the connection status is for a session read from the keyring.
    ConnectionStatus statusFor(const std::optional<BackendCredentials>& credentials) const;

    // When something outside the room goes wrong (AppModelSafety.cpp).
    void setKeyringProblem(std::optional<CredentialsReadProblem> problem);
    // Reads the keyring again while it could not be read, and takes the session up when it now can.
    void retryKeyring();
    void keyringReadAgain(CredentialsRead stored);
    void keyringMayHaveChanged();
    void roomCouldNotBeRead(const QString& reason);
    void setRoomUnreadable(bool unreadable);
    // A toast said where it is seen: at once in the open popover, else when it next opens.
    void tellWhenSeen(const QString& text, ToastMessage::Kind kind);
    void tellWhatWasMissed();
    // Runs `done` on the next turn of the event loop: operations that end before any request still answer
    // later.
    void later(Completion done);
    // `done` made to run only while `context` lives; nothing without a context.
    template <class... Args>
    static std::function<void(Args...)> boundTo(QObject* context, std::function<void(Args...)> done)
    {
        Q_ASSERT_X(context || !done, "AppModel", "a completion needs a context");
        if (!context || !done)
            return {};
        return [context = QPointer<QObject>(context), done = std::move(done)](Args... args) {
            if (context)
                done(args...);
        };
    }

    // Persistence: the whole state in one atomic write, made on the store's thread; a failure is reported by
    // the store (stateWriteProblem) and the state kept in memory. Hands the state over now and answers the
    // write's number; nobody waits for it.
    quint64 saveState();
    // The state's text for the file, its messages' text as the room keeps it.
    StateFileText stateText() const;
    // What the server sends is written at the end of the turn that brought it, however many events the turn
    // brought, and then not again until stateSaveWindow has passed: a burst of events, or a steady stream
    // of them, must not become a stream of whole-file writes. Nobody waits for the disk. Losing the last
    // window's write loses nothing for good: the next snapshot brings the room again, and an acknowledgement
    // that did not reach the file only means the action is sent again, which its request id makes harmless.
    void scheduleStateSave();
    void writeStateSoon();
    // The store says a write is over, and whether it reached the disk.
    void stateWriteReported();
    // Until a write reaches the disk again, the state is written again every stateWriteRetry.
    void retryStateWrite();
    // The current inbox day and the person's own account, for the room's day view.
    RoomMessages::Scope inboxScope() const;
    QDateTime now() const { return m_clock.now(); }
    qint64 nowMilliseconds() const { return m_clock.now().toMSecsSinceEpoch(); }
    bool hasRoom() const { return m_credentials && m_credentials->roomCode; }
    std::optional<QString> ownID() const;
    // Appends, saves and flushes.
    void queue(const BackendAction& action);
    void queue(const QList<BackendAction>& actions);
    // `added` has just joined the outbox: published, handed to the store, and sent once that write is over.
    void queued(const QList<BackendAction>& added);
    // The outbox as far as it may go out: what the person queued is on the disk before the socket sends it,
    // so the actions whose write is not over yet wait (they are always the newest).
    QList<BackendAction> sendableActions();

    // Socket callbacks.
    void connectionStatusReported(ConnectionStatus status);

    // Event application.
    void apply(const BackendEvent& event);
    // A large room off the main thread: `incoming` merged over the room held (a snapshot) or as it is (a room
    // read from the state file), with everything derived from its messages worked out, then swapped in. The
    // main thread only starts it and swaps the answer in; events wait meanwhile, and nothing is written (the
    // held room's text may not be worked out yet).
    void startRoomWork(const RoomSnapshot& incoming, bool merge);
    void roomWorkDone(quint64 ticket, RoomSnapshot room);
    // Finishes the room being worked out here and now, and applies the events held: before the room is
    // replaced for another reason, and at quit, so that nothing that came is lost or comes out of order.
    void settleRoomNow();
    void swapInRoom(RoomSnapshot room);
    void upsert(const RorazodovMessage& message);
    void upsert(const RorazodovDefinition& definition);
    void upsert(const ZuvMember& member);
    void acknowledge(const std::optional<QString>& requestID);
    void applyStickerEvent(const BackendEvent& event);
    void applyServerError(const BackendEvent& event);
    void applyRoomDeleted();
    // Drops an action from the outbox for good, and the image it uploaded.
    void rejectAction(const QString& requestID);

    // Outbox.
    void flushPendingActions();
    void drainOutbox();
    void scheduleOutboxRetry(std::chrono::milliseconds delay);
    bool isQueued(const QString& actionID) const;
    // The connection went while actions were in flight: the oldest of them may be stalling.
    void countDropInFlight();
    void loadOutboxStall();
    void setOutboxStall(std::optional<OutboxStall> stall);
    // The server answered, or the outbox was emptied: reconnections go back to their usual pace.
    void endOutboxStall();
    // Tells the person once that a stalled change is waiting, as soon as the popover shows.
    void tellAboutOutboxStall();

    // Room actions.
    void markRead(const QList<QString>& ids);
    void markLocallyRead(const QList<QString>& ids);

    // Images.
    void clearImageMemory();
    void finishImageLoad(const QString& imageID, quint64 generation, std::optional<QByteArray> bytes);

    // Session.
    // The signed-in session taken up once the keyring has it.
    void signedIn(const AuthenticatedSession& session, const BackendCredentials& credentials,
                  const std::optional<QString>& previousAccount, const std::optional<QString>& previousRoom,
                  Completion done);
    void handleAuthenticatedAPIError(const BackendCallError& error);
    // A request's answer still belongs to the session it was sent for: an answer that comes after the person
    // signed out, signed in elsewhere, paired or unpaired changes nothing.
    bool isCurrentSession(const BackendCredentials& startedWith) const
    {
        return m_credentials == startedWith;
    }
    // "This computer is already using that pair" for the own room's code, else "This computer is already
    // paired".
    void showAlreadyPaired(const QString& code);
    void expireSession();

    // Pairing.
    // Stores the paired session and enters the room once the keyring has it, then runs `entered`; a keyring
    // that refused is said in a toast (then nothing changed). When the person chose otherwise (signed out,
    // another session) before the keyring answered, nothing changes either. Either way the pairing request
    // ends and `done` runs.
    void finishPairing(const BackendCredentials& credentials, const RoomSnapshot& snapshot,
                       const QString& name, std::function<void()> entered, Completion done);
    void joinPendingInvite(Completion done);
    // Creates or joins a room for the signed-in session that has none (`request` asks the server), then
    // enters it as finishPairing does and runs `entered`; a refusal reaches `refused` before the usual
    // handling. Counts as a pairing request while it runs. The session without a room is the one the answer
    // must still belong to: after another choice (signed out, signed in elsewhere, paired otherwise) the
    // answer changes nothing.
    using RoomRequest =
        std::function<void(const BackendCredentials& credentials, BackendCallback<RoomSnapshot> answer)>;
    void requestRoom(const RoomRequest& request, std::function<void(const BackendCallError&)> refused,
                     std::function<void()> entered, Completion done);
    void forgetLocalPair(const std::optional<BackendCredentials>& keeping);

    // Services.
    std::unique_ptr<StateStoring> m_stateStore;
    std::unique_ptr<CredentialsStoring> m_credentialsStore;
    BackendAPIClient m_backendAPI;
    std::unique_ptr<NotificationDelivering> m_notifications;
    KeyValueStore& m_defaults;
    Clock& m_clock;
    TimerFactory& m_timers;
    // A child of the model.
    BackendSocketClient* m_socketClient = nullptr;
    QString m_wallpaperPhotoPath;
    std::function<bool(const QString&)> m_writeClipboard;

    // Published.
    CachedState m_state;
    std::optional<BackendCredentials> m_credentials;
    ConnectionStatus m_connectionStatus = ConnectionStatus::unpaired;
    AppSection m_selectedSection = AppSection::home;
    AppSection m_previousSection = AppSection::home;
    CreateDraft m_createDraft;
    std::optional<ToastMessage> m_toast;
    QSet<QString> m_recentlySentDefinitionIDs;
    std::optional<StickerPullResult> m_lastStickerPull;
    bool m_isPairing = false;
    int m_runningPairingRequests = 0;
    bool m_isUploadingImage = false;
    MenuBarPresenceStyle m_menuBarPresenceStyle = MenuBarPresenceStyle::orbitingBuddy;
    InboxColorScheme m_inboxColorScheme = defaultInboxColorScheme;
    InboxCustomPalette m_inboxCustomPalette = InboxCustomPalette::defaultPalette();
    WallpaperChoice m_wallpaperSelection = defaultWallpaperChoice;
    QImage m_wallpaperPhotoImage;
    bool m_notificationsEnabled = false;
    bool m_isPopoverVisible = false;
    PartnerPresence m_partnerPresence = PartnerPresence::offline;
    std::optional<QString> m_pendingInviteCode;
    bool m_pendingInviteConfirmed = false;
    std::optional<InvitePreview> m_invitePreview;
    QDateTime m_inboxReferenceDate;
    // The person has been told that the current session expired.
    bool m_expiryAnnounced = false;

    // Timers: replaced, never stacked, when re-armed.
    std::unique_ptr<ScheduledCall> m_toastTimer;
    std::unique_ptr<ScheduledCall> m_outboxRetryTimer;
    std::unique_ptr<ScheduledCall> m_rolloverTimer;
    // One per definition inside the double-send guard.
    QHash<QString, std::shared_ptr<ScheduledCall>> m_repeatGuardTimers;

    // Outbox.
    OutboxWindow m_outboxWindow;
    bool m_isDrainingOutbox = false;
    std::optional<QDateTime> m_outboxRetryNotBefore;
    // The action that was oldest in flight at the last drops, since the server last answered.
    std::optional<OutboxStall> m_outboxStall;
    // Actions queued whose write is not over yet, with the number of the write that holds them; oldest first.
    struct AwaitedWrite
    {
        QString actionID;
        quint64 write = 0;

        bool operator==(const AwaitedWrite&) const = default;
    };
    QList<AwaitedWrite> m_actionsAwaitingWrite;

    // Counts the state's changes (publishState), so that an event can tell whether it changed anything.
    quint64 m_stateRevision = 0;
    // changed() is on its way for the end of this turn.
    bool m_changeAnnounced = false;

    // The state has changed since it was last written, and a write is queued: for the end of this turn, or
    // for the end of the save window while it runs.
    bool m_stateSavePending = false;
    std::unique_ptr<ScheduledCall> m_stateSaveWindow;
    std::optional<QString> m_stateWriteProblem;
    std::unique_ptr<ScheduledCall> m_stateWriteRetryTimer;

    // Safety notices.
    std::optional<CredentialsReadProblem> m_keyringProblem;
    std::optional<QString> m_rescuedStatePath;
    bool m_roomUnreadable = false;
    bool m_roomMissing = false;
    bool m_keyringRetryQueued = false;

    // The large room being worked out off the main thread, while it is.
    struct RoomWork
    {
        quint64 ticket = 0;
        RoomSnapshot incoming;
        bool merge = false;
        // The events that came meanwhile, in order.
        QList<BackendEvent> heldEvents;
        // The messages read here meanwhile, and when: applied to the room that comes out.
        QList<std::pair<QSet<QString>, QDateTime>> readsMeanwhile;
    };
    std::optional<RoomWork> m_roomWork;
    quint64 m_roomWorkTickets = 0;
    // Gives the heap's unused pages back a moment after a large room was swapped in.
    std::unique_ptr<ScheduledCall> m_heapTrim;
    static constexpr std::chrono::milliseconds heapTrimDelay{2000};
    // What a write asked for while a room is worked out waits for; reassigned once it is written.
    static constexpr quint64 writeAfterRoomWork = std::numeric_limits<quint64>::max();

    // Start-up: the state file read back, kept until the session is known too; whether the session is;
    // whether both are taken up (before that nothing is written or sent).
    std::optional<LoadedState> m_loadedState;
    bool m_startAsked = false;
    bool m_sessionKnown = false;
    bool m_started = false;
    // A toast that came while the popover was closed, for when it opens.
    std::optional<std::pair<QString, ToastMessage::Kind>> m_untold;

    // Images.
    QCache<QString, QByteArray> m_imageCache;
    quint64 m_imageSessionGeneration = 0;
    QHash<QString, std::shared_ptr<ImageLoad>> m_imageLoads;
    QHash<QString, std::shared_ptr<ImageUpload>> m_imageUploads;
};

template <class T> void AppModel::assign(T& field, T value, void (AppModel::*signal)())
{
    if (field == value)
        return;
    field = std::move(value);
    if (signal)
        Q_EMIT(this->*signal)();
    announceChange();
}
