#include "screens/home/HomeRules.h"

#include "kit/TimeFormat.h"
#include "kit/ZuvReceipt.h"
#include "kit/ZuvScatter.h"
#include "json/Json.h"

#include <QSet>
#include <QtMath>

#include <algorithm>
#include <numeric>

namespace {

const QString middleDot = QStringLiteral(" \u00B7 ");

} // namespace

QString home_texts::moodWord(MoodKind mood)
{
    return json::rawValue(mood);
}

QString home_texts::moodLine(std::optional<MoodKind> own, std::optional<MoodKind> partner,
                             const QString& partnerName)
{
    const QString ownPart = own ? QStringLiteral("you're ") + moodWord(*own) : QString();
    const QString partnerPart =
        partner ? partnerName.toLower() + QStringLiteral(" is ") + moodWord(*partner) : QString();
    if (own && partner)
        return ownPart + middleDot + partnerPart;
    if (own)
        return ownPart;
    if (partner)
        return partnerPart;
    return QStringLiteral("how are you, zuv?");
}

QString home_texts::ownCaption(std::optional<MoodKind> own, const QString& displayName)
{
    return own ? displayName.toLower() : QStringLiteral("tap to set your mood");
}

AdaptiveColor home_texts::ownCaptionColor(std::optional<MoodKind> own)
{
    return own ? ZuvColor::inkSecondary : readable_text::you;
}

QString home_texts::partnerCaption(bool hasPartner, bool partnerIsHere, const QString& partnerName)
{
    if (!hasPartner)
        return QStringLiteral("waiting for your zuv");
    if (partnerIsHere)
        return partnerName.toLower() + QStringLiteral(" is here");
    return partnerName.toLower();
}

AdaptiveColor home_texts::partnerCaptionColor(bool partnerIsHere)
{
    return partnerIsHere ? readable_text::ok : ZuvColor::inkSecondary;
}

QString home_texts::selfCreatureLabel(std::optional<MoodKind> own)
{
    return own ? QStringLiteral("Your creature, feeling ") + moodWord(*own)
               : QStringLiteral("Your creature. No mood set yet");
}

QString home_texts::partnerCreatureLabel(bool hasPartner, std::optional<MoodKind> partnerMood,
                                         const QString& partnerName)
{
    if (!hasPartner)
        return QStringLiteral("Waiting for your zuv to join");
    QString label = partnerName + QStringLiteral("'s creature");
    if (partnerMood)
        label += QStringLiteral(", feeling ") + moodWord(*partnerMood);
    return label;
}

QString home_texts::moodUpdatedText(const QDateTime& updatedAt, const QTimeZone& zone, const QLocale& locale)
{
    return QStringLiteral("updated ") + TimeFormat::shortTime(updatedAt, zone, locale);
}

QString home_texts::unreadText(int count)
{
    return QStringLiteral("%1 waiting in the basin").arg(count);
}

qreal mood_ring::ringRadius(qreal diameter)
{
    return std::max<qreal>(0, diameter / 2 - ringInset);
}

QPointF mood_ring::buttonOffset(int index, qreal diameter, qreal reach)
{
    const qreal angle = qDegreesToRadians(qreal(index) / qreal(allMoodKinds.size()) * 360.0 - 90.0);
    const qreal radius = ringRadius(diameter);
    return {reach * std::cos(angle) * radius, reach * std::sin(angle) * radius};
}

QString mood_ring::buttonLabel(MoodKind mood)
{
    return QStringLiteral("Set mood to ") + home_texts::moodWord(mood);
}

QList<RorazodovMessage> fridge_magnets::chosen(const QList<RorazodovMessage>& inbox,
                                               const QList<RorazodovMessage>& sent)
{
    std::vector<const RorazodovMessage*> all;
    all.reserve(size_t(inbox.size() + sent.size()));
    QSet<QString> seen;
    // A message this member sent to themselves is in both lists: the first copy (the received one) stays, so
    // the keyed magnets never hold one id twice.
    for (const QList<RorazodovMessage>* list : {&inbox, &sent})
        for (const RorazodovMessage& message : *list)
            if (!seen.contains(message.id)) {
                seen.insert(message.id);
                all.push_back(&message);
            }
    // The newest by send time, oldest first; equal times keep their order. Only those are sorted, so a day
    // of thousands costs one pass over it.
    std::vector<size_t> order(all.size());
    std::iota(order.begin(), order.end(), 0);
    const auto earlier = [&all](size_t a, size_t b) {
        const QDateTime& first = all[a]->sentAt;
        const QDateTime& second = all[b]->sentAt;
        return first < second || (!(second < first) && a < b);
    };
    const auto newest = order.size() > size_t(maximumCount) ? order.end() - maximumCount : order.begin();
    std::nth_element(order.begin(), newest, order.end(), earlier);
    std::sort(newest, order.end(), earlier);
    QList<RorazodovMessage> chosen;
    chosen.reserve(order.end() - newest);
    for (auto it = newest; it != order.end(); ++it)
        chosen.append(*all[*it]);
    return chosen;
}

qreal fridge_magnets::coveredShare(const QPointF& centre, const QRectF& cover)
{
    const QRectF box(centre - QPointF(ballSize, ballSize) / 2, QSizeF(ballSize, ballSize));
    const QRectF covered = box.intersected(cover);
    return covered.isEmpty() ? 0 : covered.width() * covered.height() / (ballSize * ballSize);
}

fridge_magnets::Placement fridge_magnets::placement(int index, const QString& messageID, const QSizeF& field,
                                                    const QRectF& keepClear)
{
    constexpr int rows = maximumCount / columns;
    const qreal w = field.width();
    const qreal h = field.height();
    qreal bandTop = 0.24 * h;
    const qreal bandBottom = bandTop + std::max<qreal>(80, 0.38 * h);
    if (!keepClear.isEmpty()) {
        // The first row's highest ball top (its centre half a row down, less the jitter) at most a third of
        // a ball above the note's foot; the band keeps its foot, so the rows close up rather than reach the
        // creatures. Never closer than a ball's height for the whole band.
        const qreal lowestTop = keepClear.bottom() - ballSize * maximumCoveredShare;
        const qreal needed =
            (lowestTop + verticalJitter + ballSize / 2 - bandBottom / (2 * rows)) / (1 - 1.0 / (2 * rows));
        bandTop = std::max(bandTop, std::min(needed, bandBottom - ballSize));
    }
    const qreal bandHeight = bandBottom - bandTop;
    const qreal rowHeight = bandHeight / rows;
    const int row = index / columns;
    const int column = index % columns;
    const qreal ux = ZuvScatter::unit(messageID, saltX);
    const qreal uy = ZuvScatter::unit(messageID, saltY);
    const qreal ut = ZuvScatter::unit(messageID, saltTilt);
    const qreal x = w * (column + 0.5) / columns + (2 * ux - 1) * horizontalJitter;
    qreal y = std::min(bandTop + rowHeight * (row + 0.5) + (2 * uy - 1) * verticalJitter, bandBottom);
    if (coveredShare({x, y}, keepClear) > maximumCoveredShare) {
        // Still under the note (a tall one on a short door): down until no more than the share shows under
        // it.
        const qreal across =
            std::min(x + ballSize / 2, keepClear.right()) - std::max(x - ballSize / 2, keepClear.left());
        const qreal allowedDepth = ballSize * ballSize * maximumCoveredShare / across;
        y = keepClear.bottom() - allowedDepth + ballSize / 2;
    }
    return {{x, y}, (2 * ut - 1) * maximumTilt};
}

QRectF daily_note::place(const QSizeF& note, const QSizeF& field)
{
    return {QPointF(field.width() - note.width() + cornerOverhang, -cornerOverhang), note};
}

bool fridge_magnets::isInbound(const RorazodovMessage& message, const std::optional<QString>& selfMemberID)
{
    return selfMemberID && *selfMemberID == message.recipientID;
}

bool fridge_magnets::isSealed(const RorazodovMessage& message, const std::optional<QString>& selfMemberID)
{
    return isInbound(message, selfMemberID) && !message.readAt;
}

QString fridge_magnets::accessibilityLabel(const RorazodovMessage& message, bool inbound, bool sealed,
                                           const QString& partnerName, int sealedNumber, int sealedCount)
{
    if (sealed) {
        const QString place =
            sealedCount > 1 ? QStringLiteral(" %1 of %2").arg(sealedNumber).arg(sealedCount) : QString();
        return QStringLiteral("Sealed zuvmotion") + place + QStringLiteral(" from ") + partnerName +
               QStringLiteral(". Opens in the inbox.");
    }
    if (inbound)
        return message.displayText() + QStringLiteral(", from ") + partnerName;
    return message.displayText() + QStringLiteral(", from you");
}

fridge_magnets::Receipt fridge_magnets::receipt(const RorazodovMessage& message, bool inbound,
                                                const QString& partnerName, const QTimeZone& zone,
                                                const QLocale& locale)
{
    if (inbound)
        return {partnerName + middleDot + TimeFormat::shortTime(message.sentAt, zone, locale), false};
    return {ZuvReceipt::line(message, partnerName, locale, zone), message.readAt.has_value()};
}

QList<StickerCatalogItem> fridge_magnets::pinned(const StickerCollection& collection,
                                                 const QList<StickerCatalogItem>& catalog)
{
    QList<StickerCatalogItem> found;
    for (const QString& id : collection.pinnedStickerIDs) {
        if (found.size() == maximumPins)
            break;
        const auto item = std::find_if(catalog.begin(), catalog.end(),
                                       [&id](const StickerCatalogItem& entry) { return entry.id == id; });
        if (item != catalog.end())
            found.append(*item);
    }
    return found;
}

qreal fridge_magnets::pinTilt(const QString& stickerID)
{
    return (2 * ZuvScatter::unit(stickerID, saltPin) - 1) * maximumPinTilt;
}

QString daily_note::text(const DailyZuvState& state, const QString& partnerName)
{
    if (state.revealedAnswers)
        return QStringLiteral("revealed \u2014 capsule earned \u2726");
    if (state.ownChoiceID && state.partnerResponded)
        return QStringLiteral("both in \u2014 revealing\u2026");
    if (state.ownChoiceID)
        return QStringLiteral("waiting for ") + partnerName.toLower();
    if (state.partnerResponded)
        return partnerName.toLower() + QStringLiteral(" answered \u2014 your turn");
    return QStringLiteral("do today's zuv together");
}

QString daily_note::accessibilityLabel(const DailyZuvState& state, const QString& partnerName)
{
    return QStringLiteral("Daily Zuv note: ") + text(state, partnerName);
}
