/*
 * Stands in for the couple model in widget tests: its getters hand back constants and its setters
 * do nothing, so imageData() is the call that changes state. It parks the image, the context and
 * the callback in `requests`; the test later releases one of them with answer(), which runs the
 * callback inside the test's own call. A request that is not answered simply stays queued.
 */
#pragma once

#include "model/ZuvCoupleModel.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace kittest {

// The smallest couple model a kit view needs: fixed values, and picture requests that wait until the test
// answers them, so every loading state can be looked at.
class FakeCoupleModel final : public ZuvCoupleModel
{
public:
    struct Request
    {
        RorazodovImage image;
        // Guarded, because the asking object may be destroyed while its request still waits; the
        // pointer then becomes null by itself.
        QPointer<QObject> context;
        std::function<void(std::optional<QByteArray>)> done;
    };

    std::optional<QString> selfMemberID() const override { return QStringLiteral("me"); }
    std::optional<QString> partnerMemberID() const override { return QStringLiteral("sam"); }
    QString displayName() const override { return QStringLiteral("Me"); }
    QString partnerName() const override { return QStringLiteral("Sam"); }
    bool isSocketOnline() const override { return true; }
    PartnerPresence partnerPresence() const override { return PartnerPresence::online; }
    QString partnerStatusLabel() const override { return QStringLiteral("Sam is here"); }
    ZuvStatusTone statusTone() const override { return ZuvStatusTone::ok; }
    qint64 spendableCredits() const override { return 5; }
    bool moodFeatureAvailable() const override { return true; }
    std::optional<MoodKind> currentMood() const override { return std::nullopt; }
    std::optional<MemberMood> partnerMood() const override { return std::nullopt; }
    QList<RorazodovDefinition> definitions() const override { return {}; }
    QSet<QString> recentlySentDefinitionIDs() const override { return {}; }
    QList<RorazodovMessage> recentInbox() const override { return {}; }
    QList<RorazodovMessage> recentSent() const override { return {}; }
    QList<RorazodovMessage> unreadMessages() const override { return {}; }
    std::optional<RorazodovMessage> latestSentMessage() const override { return std::nullopt; }
    std::optional<DailyZuvState> dailyZuv() const override { return std::nullopt; }
    QList<StickerCatalogItem> stickerCatalog() const override { return {}; }
    StickerCollection stickerCollection() const override { return {}; }
    InboxColorScheme inboxColorScheme() const override { return InboxColorScheme::zuvClassic; }
    InboxCustomPalette inboxCustomPalette() const override { return InboxCustomPalette::defaultPalette(); }
    void send(const RorazodovDefinition&) override {}
    void setMood(MoodKind) override {}
    void markRead(const RorazodovMessage&) override {}
    void markAllRead() override {}
    void imageData(const RorazodovImage& image, QObject* context,
                   std::function<void(std::optional<QByteArray>)> done) override
    {
        requests.push_back({image, context, std::move(done)});
    }

    // Answers the oldest waiting request for the image id; false when none waits.
    bool answer(const QString& imageID, const std::optional<QByteArray>& bytes)
    {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (it->image.id != imageID)
                continue;
            // Copied and erased before the callback runs: a callback that asks for another picture
            // reaches push_back(), which may reallocate the vector and leave `it` dangling.
            const Request request = *it;
            requests.erase(it);
            // With a null context, whether destroyed since or passed as null, the bytes are
            // dropped without a call.
            if (request.context)
                request.done(bytes);
            // True even when the callback was skipped: the result says that a request was found
            // and taken out.
            return true;
        }
        return false;
    }

    // In the order of asking, with duplicates kept: two requests for one id need two answers.
    std::vector<Request> requests;
};

} // namespace kittest
