/*
 * Gives the home section's tests a couple model they drive by hand: a test writes the public
 * fields, then calls announce(), because writing a field emits no signal by itself. Reads come
 * straight from those fields or are fixed neutral answers, while mood, send and read-marking calls
 * are only recorded and change nothing a read returns. The message builders take sender and
 * recipient from the ID fields at the moment of the call, so a test that changes those IDs does so
 * before it builds messages or calls fill().
 */
#pragma once

// What the home section's tests share: a couple model whose every value a test sets, counting the moods it is
// asked to set, and made-up zuvmotions, stickers and daily states.

#include "model/ZuvCoupleModel.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace hometest {

// Fixed day and UTC, so the order and the shown times of messages do not depend on the computer's
// clock or time zone.
inline QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 6, 15), QTime(hour, minute), QTimeZone::utc());
}

class HomeModel final : public ZuvCoupleModel
{
public:
    std::optional<QString> selfMemberID() const override { return selfID; }
    std::optional<QString> partnerMemberID() const override { return partnerID; }
    QString displayName() const override { return name; }
    QString partnerName() const override { return partner; }
    bool isSocketOnline() const override { return online; }
    PartnerPresence partnerPresence() const override { return presence; }
    QString partnerStatusLabel() const override { return {}; }
    ZuvStatusTone statusTone() const override { return ZuvStatusTone::ok; }
    qint64 spendableCredits() const override { return 0; }
    bool moodFeatureAvailable() const override { return moodAvailable; }
    std::optional<MoodKind> currentMood() const override { return mood; }
    std::optional<MemberMood> partnerMood() const override { return theirMood; }
    QList<RorazodovDefinition> definitions() const override { return {}; }
    QSet<QString> recentlySentDefinitionIDs() const override { return {}; }
    QList<RorazodovMessage> recentInbox() const override { return inbox; }
    QList<RorazodovMessage> recentSent() const override { return sent; }
    // Filters the inbox afresh on each call, so there is no second list to keep in step. With
    // selfID unset the result is empty, even for unread messages that received() addressed to its
    // fallback "me".
    QList<RorazodovMessage> unreadMessages() const override
    {
        QList<RorazodovMessage> out;
        for (const RorazodovMessage& m : inbox)
            if (m.isUnread() && selfID && m.recipientID == *selfID)
                out << m;
        return out;
    }
    std::optional<RorazodovMessage> latestSentMessage() const override { return std::nullopt; }
    std::optional<DailyZuvState> dailyZuv() const override { return daily; }
    QList<StickerCatalogItem> stickerCatalog() const override { return catalog; }
    StickerCollection stickerCollection() const override { return collection; }
    InboxColorScheme inboxColorScheme() const override { return InboxColorScheme::zuvClassic; }
    InboxCustomPalette inboxCustomPalette() const override { return InboxCustomPalette::defaultPalette(); }
    void send(const RorazodovDefinition&) override { ++otherOperations; }
    // Appends the kind, repeats included, but leaves `mood` alone: currentMood() answers the old
    // value until the test sets the field.
    void setMood(MoodKind kind) override { moodsSet << kind; }
    void markRead(const RorazodovMessage&) override { ++otherOperations; }
    void markAllRead() override { ++otherOperations; }
    // The callback is dropped without being called, so a caller stays in its waiting state.
    void imageData(const RorazodovImage&, QObject*, std::function<void(std::optional<QByteArray>)>) override
    {}

    void announce() { Q_EMIT changed(); }

    RorazodovMessage received(const QString& id, const QDateTime& sentAt, bool read,
                              const QString& text = QStringLiteral("thinking of you"),
                              const QString& emoji = QStringLiteral("🌷"))
    {
        RorazodovMessage m;
        m.id = id;
        m.senderID = partnerID.value_or(QStringLiteral("them"));
        m.recipientID = selfID.value_or(QStringLiteral("me"));
        m.text = text;
        m.emoji = emoji;
        m.sentAt = sentAt;
        if (read)
            m.readAt = sentAt.addSecs(60);
        return m;
    }
    RorazodovMessage outgoing(const QString& id, const QDateTime& sentAt, bool read,
                              const QString& text = QStringLiteral("hug incoming"),
                              const QString& emoji = QStringLiteral("🤗"))
    {
        // Built as a received message and then turned round: with the default IDs the sender
        // becomes "me" and the recipient "them".
        RorazodovMessage m = received(id, sentAt, read, text, emoji);
        std::swap(m.senderID, m.recipientID);
        return m;
    }

    // Three catalog stickers, all pinned, one worn as the hat.
    void pinThree()
    {
        // Cleared first, so calling this again leaves four stickers, not eight with repeated IDs.
        catalog.clear();
        const QStringList emoji{QStringLiteral("🍓"), QStringLiteral("🌙"), QStringLiteral("🐝"),
                                QStringLiteral("🎩")};
        for (int i = 0; i < emoji.size(); ++i) {
            StickerCatalogItem item;
            item.id = QStringLiteral("sticker-%1").arg(i);
            item.emoji = emoji[i];
            catalog << item;
        }
        collection.pinnedStickerIDs = {catalog[0].id, catalog[1].id, catalog[2].id};
        collection.mascotStickerID = catalog[3].id;
    }

    // A full door: 12 zuvmotions (4 still sealed, 4 read, 4 sent), three pins, the note, both moods.
    void fill()
    {
        inbox.clear();
        sent.clear();
        // Indexes 0, 3, 6, 9 are sealed, 1, 4, 7, 10 read and 2, 5, 8, 11 sent, of which 2 and 8
        // are read. At four minutes apart the times run from 8:00 to 8:44, so the two lists
        // interleave by time while each stays oldest first.
        for (int i = 0; i < 12; ++i) {
            const QString id = QStringLiteral("z%1").arg(i, 2, 10, QLatin1Char('0'));
            if (i % 3 == 0)
                inbox << received(id, at(8, i * 4), false);
            else if (i % 3 == 1)
                inbox << received(id, at(8, i * 4), true, QStringLiteral("you're my favourite"),
                                  QStringLiteral("💛"));
            else
                sent << outgoing(id, at(8, i * 4), i % 2 == 0);
        }
        pinThree();
        // A fresh state gives the optional a value before the next line writes through it, and
        // drops whatever an earlier test step left.
        daily = DailyZuvState{};
        daily->ownChoiceID = QStringLiteral("c1");
        mood = MoodKind::happy;
        theirMood = MemberMood{partnerID.value_or(QString()), MoodKind::chill, at(15, 41), 1};
    }

    std::optional<QString> selfID = QStringLiteral("me");
    std::optional<QString> partnerID = QStringLiteral("them");
    QString name = QStringLiteral("Ada");
    QString partner = QStringLiteral("Bo");
    bool online = true;
    PartnerPresence presence = PartnerPresence::online;
    bool moodAvailable = true;
    std::optional<MoodKind> mood;
    std::optional<MemberMood> theirMood;
    QList<RorazodovMessage> inbox;
    QList<RorazodovMessage> sent;
    std::optional<DailyZuvState> daily;
    QList<StickerCatalogItem> catalog;
    StickerCollection collection;
    QList<MoodKind> moodsSet;
    // One count for sends and both kinds of read marking: it shows whether any happened, not
    // which.
    int otherOperations = 0;
};

} // namespace hometest
