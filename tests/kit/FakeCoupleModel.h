/*
 * Stands in for the couple model in view tests, with no backend behind it. Getters return public
 * fields or fixed, mostly empty values, and writing a field emits nothing, so a test sets what it
 * needs and then calls announce(). Commands leave the fields as they are and only raise a counter.
 * Picture requests queue up in order of arrival until answer() takes them out one at a time.
 */
#pragma once

#include "model/ZuvCoupleModel.h"

#include <QPointer>

#include <functional>
#include <vector>

// A couple model whose every value a test sets directly; announce() tells the views to read again. Operations
// are counted, so a test can check that a view started none. Picture requests wait until the test answers
// them, so every loading state can be looked at.
class FakeCoupleModel final : public ZuvCoupleModel
{
public:
    std::optional<QString> selfMemberID() const override { return selfID; }
    std::optional<QString> partnerMemberID() const override { return partnerID; }
    QString displayName() const override { return QStringLiteral("Me"); }
    QString partnerName() const override { return partner; }
    bool isSocketOnline() const override { return online; }
    PartnerPresence partnerPresence() const override { return presence; }
    QString partnerStatusLabel() const override { return statusLabel; }
    ZuvStatusTone statusTone() const override { return tone; }
    qint64 spendableCredits() const override { return credits; }
    bool moodFeatureAvailable() const override { return true; }
    std::optional<MoodKind> currentMood() const override { return mood; }
    std::optional<MemberMood> partnerMood() const override { return theirMood; }
    QList<RorazodovDefinition> definitions() const override { return {}; }
    QSet<QString> recentlySentDefinitionIDs() const override { return {}; }
    // The same list as unreadMessages(), so the inbox here never holds a message that has been
    // read.
    QList<RorazodovMessage> recentInbox() const override { return unread; }
    QList<RorazodovMessage> recentSent() const override { return {}; }
    QList<RorazodovMessage> unreadMessages() const override { return unread; }
    std::optional<RorazodovMessage> latestSentMessage() const override { return std::nullopt; }
    std::optional<DailyZuvState> dailyZuv() const override { return std::nullopt; }
    QList<StickerCatalogItem> stickerCatalog() const override { return catalog; }
    StickerCollection stickerCollection() const override { return collection; }
    InboxColorScheme inboxColorScheme() const override { return InboxColorScheme::zuvClassic; }
    InboxCustomPalette inboxCustomPalette() const override { return InboxCustomPalette::defaultPalette(); }
    // The argument is ignored and no state changes: after setMood() the mood is what the test last
    // put there, and markAllRead() leaves the unread list as it was.
    void send(const RorazodovDefinition&) override { ++operations; }
    void setMood(MoodKind) override { ++operations; }
    void markRead(const RorazodovMessage&) override { ++operations; }
    void markAllRead() override { ++operations; }
    // Never calls back from within the call, and does not raise the operations counter, so a view
    // may load pictures in a test that expects no operations.
    void imageData(const RorazodovImage& image, QObject* context,
                   std::function<void(std::optional<QByteArray>)> done) override
    {
        requests.push_back({image, context, std::move(done)});
    }

    struct Request
    {
        RorazodovImage image;
        // Turns null when the requesting object is destroyed, so a late answer does not call into
        // a view that is gone. A request made with a null context is never called back either.
        QPointer<QObject> context;
        std::function<void(std::optional<QByteArray>)> done;
    };

    // Answers the oldest waiting request for the image id; false when none waits.
    bool answer(const QString& imageID, const std::optional<QByteArray>& bytes)
    {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (it->image.id != imageID)
                continue;
            // Copied and erased before the callback runs, because the callback may request another
            // picture, and growing the vector would invalidate the iterator.
            const Request request = *it;
            requests.erase(it);
            if (request.context)
                request.done(bytes);
            // True even if the requester is gone and nothing was called: the request has been used
            // up. With two waiting for one id, the first call serves the older and the second the
            // newer.
            return true;
        }
        return false;
    }

    void announce() { Q_EMIT changed(); }

    // Unread messages addressed to this account, `count` of them.
    void setUnreadCount(int count)
    {
        // Replaces the list, with ids counted from zero: 3 gives m0, m1 and m2, and 0 leaves it
        // empty. Views learn of it only through announce().
        unread.clear();
        for (int i = 0; i < count; ++i) {
            RorazodovMessage message;
            message.id = QStringLiteral("m%1").arg(i);
            message.senderID = partnerID.value_or(QString());
            message.recipientID = selfID.value_or(QString());
            unread << message;
        }
    }

    // A mascot sticker in the catalog, worn as the own creature's hat.
    void setMascot(const QString& emoji)
    {
        StickerCatalogItem item;
        item.id = QStringLiteral("mascot");
        item.emoji = emoji;
        catalog = {item};
        // The collection refers to the sticker by id, so the catalog must hold an item with that
        // id. A second call swaps the emoji under the same id.
        collection.mascotStickerID = item.id;
    }

    // The defaults describe a connected pair with no moods set and nothing unread, so a test
    // changes only what it is about.
    std::optional<QString> selfID = QStringLiteral("abc");
    std::optional<QString> partnerID = QStringLiteral("a");
    QString partner = QStringLiteral("Sam");
    bool online = true;
    PartnerPresence presence = PartnerPresence::online;
    QString statusLabel = QStringLiteral("Sam is here");
    ZuvStatusTone tone = ZuvStatusTone::ok;
    qint64 credits = 5;
    std::optional<MoodKind> mood;
    std::optional<MemberMood> theirMood;
    QList<RorazodovMessage> unread;
    QList<StickerCatalogItem> catalog;
    StickerCollection collection;
    // Nothing here resets it, so a test that reuses the model compares against an earlier value or
    // sets it to 0.
    int operations = 0;
    std::vector<Request> requests;
};
