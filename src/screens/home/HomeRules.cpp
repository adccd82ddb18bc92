/*
 * Works out what the home screen says and where things hang on its door, from the values passed in
 * and with no state kept between calls. Messages take two steps: chosen picks and orders those to
 * show, then placements gives their ids places in that same order. placements tries the fixed grid
 * of placement first and, where that covers a magnet too much or runs off the bottom, searches
 * other bands through fitBand. Offsets and tilts are computed from ids and fixed salts. The texts,
 * pins and note are separate, short decisions.
 */
#include "screens/home/HomeRules.h"

#include "domain/json/Json.h"
#include "kit/TimeFormat.h"
#include "kit/ZuvReceipt.h"
#include "kit/ZuvScatter.h"

#include <QSet>
#include <QtMath>

#include <algorithm>
#include <numeric>

namespace {

const QString middleDot = QStringLiteral(" \u00B7 ");

} // namespace

// The word shown is the mood's JSON raw value, so changing a raw value also changes the mood line,
// the creature labels and the ring's button labels.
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

// Splits on the same condition as ownCaption, so the invitation and the plain name each keep their
// own colour; change the two together.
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

// This isn't told whether there is a partner, so a caller without one has to pass false to keep
// the waiting text in the secondary ink.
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

// A count of 0 still gives a text, so whether to show it is up to the caller.
QString home_texts::unreadText(int count)
{
    return QStringLiteral("%1 waiting in the basin").arg(count);
}

// A disc of 250 gives 125 - 42 = 83. One narrower than 84 would go negative and throw the buttons
// to the opposite side, so it stops at 0 and they all meet in the centre.
qreal mood_ring::ringRadius(qreal diameter)
{
    return std::max<qreal>(0, diameter / 2 - ringInset);
}

QPointF mood_ring::buttonOffset(int index, qreal diameter, qreal reach)
{
    // The moods share the full turn equally, and the -90 degrees moves index 0 from the right to
    // the top: cos is 0 and sin is -1 there, which gives (0, -83) on a disc of 250, or (0, -33.2)
    // at a reach of 0.4.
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
    // Holds pointers into the two lists, which outlive this call, so a long day is sifted without
    // copying messages; just the chosen ones are copied at the end.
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
        // Equal times fall back to the index, and the inbox was added first. That leaves no ties,
        // so nth_element and sort, neither of them stable, still give one fixed order.
        return first < second || (!(second < first) && a < b);
    };
    // With 15 messages this points at position 3, and nth_element moves the three earliest in
    // front of it, leaving the newest 12 behind it unsorted. With 12 or fewer it is the beginning
    // and everything is kept.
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
    // Disjoint rectangles intersect in an empty one and count as 0. A cover lying over half of the
    // 46 by 46 box gives 23 * 46 / 2116 = 0.5.
    return covered.isEmpty() ? 0 : covered.width() * covered.height() / (ballSize * ballSize);
}

namespace {

using fridge_magnets::ballSize;
using fridge_magnets::columns;
using fridge_magnets::maximumCoveredShare;

// 12 / 4 = 3. The division drops any remainder, so maximumCount should stay a multiple of columns,
// or the last row would fall below the band.
constexpr int gridRows = fridge_magnets::maximumCount / columns;
// The band's spacing the search tries, from rows closed up nearly to half a ball to spread a ball and a half.
constexpr qreal closestPitch = 30;
constexpr qreal widestPitch = 66;
constexpr qreal pitchStep = 2;
constexpr qreal bandStep = 3;

// The free grid's band on a field: its top and the height of a row.
struct Band
{
    qreal top = 0;
    qreal pitch = 0;
};

Band freeBand(const QSizeF& field)
{
    const qreal h = field.height();
    // A field 300 high has its band at 72 with rows 114 / 3 = 38 apart. Below a height of about
    // 211 the floor of 80 takes over, and the rows stay about 26.7 apart however low the field is.
    return {0.24 * h, std::max<qreal>(80, 0.38 * h) / gridRows};
}

QPointF jitter(const QString& messageID)
{
    // Stretches a unit value around zero: 0.5 means no shift, 0.75 means 6 across and 4.5 down.
    // The separate salts keep the two directions from moving in step.
    return {(2 * ZuvScatter::unit(messageID, fridge_magnets::saltX) - 1) * fridge_magnets::horizontalJitter,
            (2 * ZuvScatter::unit(messageID, fridge_magnets::saltY) - 1) * fridge_magnets::verticalJitter};
}

qreal tilt(const QString& messageID)
{
    return (2 * ZuvScatter::unit(messageID, fridge_magnets::saltTilt) - 1) * fridge_magnets::maximumTilt;
}

// A cell's centre before the jitter: its column's middle, its row's middle in a band starting at `firstRow`
// (the first row's middle) with rows `pitch` apart.
QPointF cellCentre(int cell, qreal width, qreal firstRow, qreal pitch)
{
    // Cells run along the rows: cell 6 is column 2 of row 1, so in a width of 400 its middle is at
    // x = 400 * 2.5 / 4 = 250, one pitch below the first row.
    return {width * (cell % columns + 0.5) / columns, firstRow + pitch * (cell / columns)};
}

qreal overlapShare(const QPointF& a, const QPointF& b)
{
    const qreal across = ballSize - qAbs(a.x() - b.x());
    const qreal down = ballSize - qAbs(a.y() - b.y());
    // Both differences must be below a ball's size for any overlap. Two magnets level with each
    // other and 30 apart share 16 * 46 / 2116, about 0.35, which is already over the limit of a
    // third.
    return across <= 0 || down <= 0 ? 0 : across * down / (ballSize * ballSize);
}

// What a message's id makes of its magnet wherever it hangs: its offset from its cell's centre and its tilt.
struct Scatter
{
    QPointF jitter;
    qreal tilt = 0;
};

// The newest messages that fit a band, each in the next cell it fits, walking back from the cell `last`:
// with no cell passed over, the newest is in the free grid's cell of its index. `scatters` are the messages',
// oldest first. Returns them oldest first.
QList<fridge_magnets::Placement> fitBand(const QList<Scatter>& scatters, const QSizeF& field,
                                         const QList<QRectF>& covers, qreal firstRow, qreal pitch, int last)
{
    QList<QPointF> placed;
    // Runs parallel to `placed`: shares[j] is how much of magnet j is covered so far, by the
    // covers and by the magnets placed before and after it.
    QList<qreal> shares;
    QList<fridge_magnets::Placement> newestFirst;
    int cell = last;
    for (qsizetype m = scatters.size() - 1; m >= 0 && cell >= 0; --m) {
        bool fits = false;
        // The step to the next cell also runs after a fit and after each continue, so a cell is
        // tried once and the next older message starts just past the one taken. This keeps the
        // messages in cell order.
        for (; cell >= 0 && !fits; --cell) {
            const QPointF centre = cellCentre(cell, field.width(), firstRow, pitch) + scatters[m].jitter;
            if (centre.y() - ballSize / 2 < 0 || centre.y() + ballSize / 2 > field.height())
                continue;
            qreal share = fridge_magnets::coveredShare(centre, placed, covers);
            if (share > maximumCoveredShare)
                continue;
            bool spoils = false;
            // A new magnet covers its neighbours too, so a place that suits it may push one of
            // them over the limit. All are tested before any share is raised, since a rejected
            // cell must leave the shares untouched.
            for (qsizetype j = 0; j < placed.size() && !spoils; ++j)
                spoils = shares[j] + overlapShare(centre, placed[j]) > maximumCoveredShare;
            if (spoils)
                continue;
            for (qsizetype j = 0; j < placed.size(); ++j)
                shares[j] += overlapShare(centre, placed[j]);
            placed.append(centre);
            shares.append(share);
            newestFirst.append({centre, scatters[m].tilt});
            fits = true;
        }
        // The cells have run out, so this message and all older ones are left off.
        if (!fits)
            break;
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

} // namespace

fridge_magnets::Placement fridge_magnets::placement(int index, const QString& messageID, const QSizeF& field)
{
    const Band band = freeBand(field);
    const qreal bandBottom = band.top + band.pitch * gridRows;
    const QPointF centre =
        cellCentre(index, field.width(), band.top + band.pitch / 2, band.pitch) + jitter(messageID);
    // With indexes 0 to 11 the row middles lie inside the band. A higher index would start a
    // fourth row, and its centre is held at the band's bottom edge instead.
    return {{centre.x(), std::min(centre.y(), bandBottom)}, tilt(messageID)};
}

qreal fridge_magnets::coveredShare(const QPointF& centre, const QList<QPointF>& otherMagnets,
                                   const QList<QRectF>& covers)
{
    qreal share = 0;
    for (const QRectF& cover : covers)
        share += coveredShare(centre, cover);
    for (const QPointF& other : otherMagnets)
        share += overlapShare(centre, other);
    return share;
}

QList<fridge_magnets::Placement> fridge_magnets::placements(const QStringList& messageIDs,
                                                            const QSizeF& field, const QList<QRectF>& covers)
{
    // Keeps the last 12 ids, the newest ones, so index 0 below is the oldest magnet shown and not
    // always the first id passed in.
    const QStringList ids = messageIDs.mid(std::max<qsizetype>(0, messageIDs.size() - maximumCount));
    const auto count = int(ids.size());
    QList<Placement> free;
    QList<QPointF> centres;
    for (int i = 0; i < count; ++i) {
        free.append(placement(i, ids[i], field));
        centres.append(free.last().centre);
    }
    const bool freeFits = std::all_of(free.begin(), free.end(), [&](const Placement& place) {
        QList<QPointF> others = centres;
        // Without this the magnet would count itself as a full cover of 1 and never pass. Just one
        // entry goes, so another magnet at the very same centre still counts.
        others.removeOne(place.centre);
        return coveredShare(place.centre, others, covers) <= maximumCoveredShare &&
               place.centre.y() + ballSize / 2 <= field.height();
    });
    // An empty id list also ends here, because all_of holds for an empty range.
    if (freeFits)
        return free;

    // The band moves and its rows spread or close up, as little as will do, until the most fit: bands
    // nearest the free one's spacing first, then nearest its place.
    const Band band = freeBand(field);
    QList<qreal> pitches;
    for (qreal pitch = closestPitch; pitch <= widestPitch; pitch += pitchStep)
        pitches.append(pitch);
    // For a free pitch of 38 the order is 38, 36, 40, 34, 42 and so on; the stable sort puts the
    // closer rows first when two are equally far away.
    std::stable_sort(pitches.begin(), pitches.end(),
                     [&](qreal a, qreal b) { return qAbs(a - band.pitch) < qAbs(b - band.pitch); });
    const qreal freeFirstRow = band.top + band.pitch / 2;
    QList<qreal> firstRows;
    // Starts at 23 + 9 = 32, where a magnet shifted up by the full jitter still has its top edge
    // at 0. A field lower than that gives no rows, and the search returns an empty list.
    for (qreal row = ballSize / 2 + verticalJitter; row <= field.height(); row += bandStep)
        firstRows.append(row);
    std::stable_sort(firstRows.begin(), firstRows.end(),
                     [&](qreal a, qreal b) { return qAbs(a - freeFirstRow) < qAbs(b - freeFirstRow); });
    // The search tries thousands of bands: each id is scattered once, not at every cell it is tried in.
    QList<Scatter> scatters;
    scatters.reserve(count);
    for (const QString& id : ids)
        scatters.append({jitter(id), tilt(id)});
    // The lists above are sorted by preference and a later band must place strictly more magnets
    // to win, so among equals the one nearest the free grid stays. A field 300 high has 19 pitches
    // and 90 first rows to try, which is why the search stops as soon as everything fits.
    QList<Placement> best;
    for (const qreal pitch : pitches)
        for (const qreal firstRow : firstRows)
            // A cell passed over makes room for the older ones in the cells after the free grid's.
            for (int last = count - 1; last < maximumCount; ++last) {
                QList<Placement> fitted = fitBand(scatters, field, covers, firstRow, pitch, last);
                if (fitted.size() > best.size())
                    best = std::move(fitted);
                if (best.size() == count)
                    return best;
            }
    return best;
}

QRectF daily_note::place(const QSizeF& note, const QSizeF& field)
{
    // In a field 400 wide a note 150 wide starts at x = 254 and ends at 404, 4 past the right
    // edge, and its top is 4 above the field.
    return {QPointF(field.width() - note.width() + cornerOverhang, -cornerOverhang), note};
}

bool fridge_magnets::isInbound(const RorazodovMessage& message, const std::optional<QString>& selfMemberID)
{
    return selfMemberID && *selfMemberID == message.recipientID;
}

bool fridge_magnets::isSealed(const RorazodovMessage& message, const std::optional<QString>& selfMemberID)
{
    // A sent message is not sealed while it waits to be read; the seal is for the recipient alone.
    return isInbound(message, selfMemberID) && !message.readAt;
}

QString fridge_magnets::accessibilityLabel(const RorazodovMessage& message, bool inbound, bool sealed,
                                           const QString& partnerName, int sealedNumber, int sealedCount)
{
    // Has to come before the inbound case: a message that isSealed reports is inbound as well, and
    // would otherwise have its text read aloud.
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
    // A received message reports false even after it was read, as the flag stands for the partner
    // having read a sent one.
    if (inbound)
        return {partnerName + middleDot + TimeFormat::shortTime(message.sentAt, zone, locale), false};
    return {ZuvReceipt::line(message, partnerName, locale, zone), message.readAt.has_value()};
}

QList<StickerCatalogItem> fridge_magnets::pinned(const StickerCollection& collection,
                                                 const QList<StickerCatalogItem>& catalog)
{
    QList<StickerCatalogItem> found;
    for (const QString& id : collection.pinnedStickerIDs) {
        // Counts the stickers found, not the ids looked at, so an unknown id takes no slot: with
        // the second of five ids unknown, the first, third and fourth are returned.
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

// The order of the tests matters: revealed answers win over everything, and the case of both
// having answered must precede the single ones, or it would read as still waiting.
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
