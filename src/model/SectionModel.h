#pragma once

#include "CoupleDerivation.h"
#include "ModelValues.h"
#include "ZuvCoupleModel.h"
#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "domain/preferences/InboxAppearance.h"
#include "domain/preferences/WallpaperChoice.h"
#include "domain/records/PlayRecords.h"
#include "domain/records/StoredState.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CreateDraft;
class KeyValueStore;
enum class AccountAccessMode;

// What the popover's sections read of the model and ask of it beyond the couple model: the session and the
// pairing, the preferences the settings change, the wallpaper, the create form's draft and the play
// section's stickers. AppModel implements it; the sections know the model only through it, so that a
// section depends on what it reads and does, not on the stores, clients and timers the model is built from.
//
// The signals say at once that one published value changed; changed() still follows after the turn.
class SectionModel : public ZuvCoupleModel
{
    Q_OBJECT

public:
    using ZuvCoupleModel::ZuvCoupleModel;
    using Completion = std::function<void()>;

    // The room, its outbox and the local display name.
    virtual const CachedState& state() const = 0;
    // The signed-in session; nothing while signed out.
    virtual const std::optional<BackendCredentials>& credentials() const = 0;
    bool hasAccount() const { return credentials().has_value(); }
    virtual ConnectionStatus connectionStatus() const = 0;
    virtual AppSection selectedSection() const = 0;
    // The section shown before the selected one, for a way back.
    virtual AppSection previousSection() const = 0;
    // A sign-in, pairing or invite request is under way.
    virtual bool isPairing() const = 0;
    virtual bool isUploadingImage() const = 0;
    virtual const std::optional<StickerPullResult>& lastStickerPull() const = 0;
    virtual MenuBarPresenceStyle menuBarPresenceStyle() const = 0;
    virtual bool notificationsEnabled() const = 0;
    virtual const std::optional<QString>& pendingInviteCode() const = 0;
    virtual bool pendingInviteConfirmed() const = 0;
    virtual const std::optional<InvitePreview>& invitePreview() const = 0;
    virtual WallpaperChoice wallpaperSelection() const = 0;
    // A null image when there is no photo wallpaper.
    virtual const QImage& wallpaperPhotoImage() const = 0;
    // The pair section's notices about what went wrong outside the room.
    virtual QStringList safetyNotices() const = 0;
    virtual std::optional<ZuvMember> partner() const = 0;
    virtual std::optional<ZuvMember> currentMember() const = 0;
    virtual QList<ClassicDefinition> classicDefinitions() const = 0;
    virtual QList<StickerCatalogItem> unlockedStickers() const = 0;
    // Capsules already spoken for by sticker pulls still in the outbox.
    virtual qint64 capsulesHeldByQueuedPulls() const = 0;
    // This computer's preferences, where a view keeps its own small choices.
    virtual KeyValueStore& userDefaults() const = 0;
    // What the person has put into the create form and not made yet.
    virtual CreateDraft& createDraft() = 0;

    // Operations that report their end run `done` only while `context` lives (a view passes itself).
    virtual void setSelectedSection(AppSection section) = 0;
    virtual void showToast(const QString& text, ToastMessage::Kind kind) = 0;
    virtual void authenticate(AccountAccessMode mode, const QString& email, const QString& password,
                              const QString& displayName, QObject* context = nullptr,
                              Completion done = {}) = 0;
    virtual void reconnect() = 0;
    virtual void signOut(QObject* context = nullptr, Completion done = {}) = 0;
    virtual void createPair(QObject* context = nullptr, Completion done = {}) = 0;
    virtual void reviewInvite(const QString& input, QObject* context = nullptr, Completion done = {}) = 0;
    virtual void clearPendingInvite() = 0;
    virtual void confirmPendingInvite(QObject* context = nullptr, Completion done = {}) = 0;
    virtual void copyInviteLink() = 0;
    // Replaces the clipboard's contents with the text; whether the clipboard took it.
    virtual bool copyToClipboard(const QString& text) = 0;
    virtual void unpair(QObject* context = nullptr, Completion done = {}) = 0;
    virtual void setMenuBarPresenceStyle(MenuBarPresenceStyle style) = 0;
    virtual void setInboxColorScheme(InboxColorScheme scheme) = 0;
    virtual void setInboxCustomPalette(const InboxCustomPalette& palette) = 0;
    virtual void setNotificationsEnabled(bool enabled) = 0;
    virtual void chooseWallpaper(WallpaperChoice choice) = 0;
    virtual void setWallpaperPhoto(const QString& filePath, QObject* context = nullptr,
                                   Completion done = {}) = 0;
    virtual void removeWallpaperPhoto() = 0;
    // Both answer whether the creation was queued.
    virtual bool createDefinition(const QString& text, const QString& emoji) = 0;
    virtual void createDefinition(const QString& text, const QByteArray& imageData,
                                  const QString& uploadRequestID, QObject* context = nullptr,
                                  std::function<void(bool queued)> done = {}) = 0;
    virtual void pullSticker() = 0;
    virtual void togglePinnedSticker(const QString& stickerID) = 0;
    virtual void setMascot(const std::optional<QString>& stickerID) = 0;
    virtual void answerDaily(const DailyPromptChoice& choice) = 0;

Q_SIGNALS:
    void stateChanged();
    void credentialsChanged();
    void selectedSectionChanged();
    void lastStickerPullChanged();
    void isUploadingImageChanged();
    void wallpaperSelectionChanged();
    void wallpaperPhotoImageChanged();
    void pendingInviteCodeChanged();
};
