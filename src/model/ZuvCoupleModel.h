#pragma once

#include "CoupleDerivation.h"
#include "domain/preferences/InboxAppearance.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/PlayRecords.h"
#include "domain/records/RoomRecords.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// What the shared views and the section screens read of the pair, and the actions they start. AppModel
// implements it; kit and screen tests implement it with a small fake. Every value is computed on demand;
// changed() announces that any of them may have changed, and the views then read again. AppModel says so at
// most once per turn of the event loop, after the turn that changed something, and not for a turn that
// changed nothing: a view that acts on the model sees its own refresh on the next turn.
class ZuvCoupleModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The own account id; nothing while signed out.
    virtual std::optional<QString> selfMemberID() const = 0;
    virtual std::optional<QString> partnerMemberID() const = 0;
    // The own member's display name, or the local one before the room names it.
    virtual QString displayName() const = 0;
    // The partner's display name, or "your zuv".
    virtual QString partnerName() const = 0;
    virtual bool isSocketOnline() const = 0;
    virtual PartnerPresence partnerPresence() const = 0;
    // The header's status line ("Sam is online", "Connecting", ...).
    virtual QString partnerStatusLabel() const = 0;
    virtual ZuvStatusTone statusTone() const = 0;
    // Creation credits left after the creations already queued.
    virtual qint64 spendableCredits() const = 0;
    virtual bool moodFeatureAvailable() const = 0;
    // The own mood with queued changes applied.
    virtual std::optional<MoodKind> currentMood() const = 0;
    virtual std::optional<MemberMood> partnerMood() const = 0;
    // The send list.
    virtual QList<RorazodovDefinition> definitions() const = 0;
    // Definitions sent less than 0.7 s ago (the double-send guard), for a just-sent look.
    virtual QSet<QString> recentlySentDefinitionIDs() const = 0;
    // The inbox day's messages to this account, newest first.
    virtual QList<RorazodovMessage> recentInbox() const = 0;
    // The inbox day's messages from this account, newest first.
    virtual QList<RorazodovMessage> recentSent() const = 0;
    // The inbox day's unread messages to this account, newest first.
    virtual QList<RorazodovMessage> unreadMessages() const = 0;
    // How many there are, without copying them (paint code asks on every frame).
    virtual qsizetype unreadCount() const { return unreadMessages().size(); }
    // The last message this account sent, on any day.
    virtual std::optional<RorazodovMessage> latestSentMessage() const = 0;
    virtual std::optional<DailyZuvState> dailyZuv() const = 0;
    virtual QList<StickerCatalogItem> stickerCatalog() const = 0;
    // The room's collection with queued pin and mascot changes applied.
    virtual StickerCollection stickerCollection() const = 0;
    virtual InboxColorScheme inboxColorScheme() const = 0;
    virtual InboxCustomPalette inboxCustomPalette() const = 0;

    virtual void send(const RorazodovDefinition& definition) = 0;
    virtual void setMood(MoodKind mood) = 0;
    virtual void markRead(const RorazodovMessage& message) = 0;
    virtual void markAllRead() = 0;
    // The image's bytes, from memory or downloaded; nothing when they cannot be had now. `done` runs once,
    // later on the event loop (also for a cache hit), unless `context` is gone by then.
    virtual void imageData(const RorazodovImage& image, QObject* context,
                           std::function<void(std::optional<QByteArray>)> done) = 0;

Q_SIGNALS:
    // Something the views read may have changed.
    void changed();
};

// The partner's popover is open on a connected computer.
bool partnerIsHere(const ZuvCoupleModel& model);

// The emoji of the pair's mascot sticker, when one is chosen and in the catalog.
std::optional<QString> mascotEmoji(const ZuvCoupleModel& model);
