#pragma once

#include "domain/records/PlayRecords.h"
#include "domain/records/RoomRecords.h"
#include "kit/ZuvColor.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimeZone>

#include <optional>

// The home section's rules as pure functions of plain values: the texts it shows, which zuvmotions hang on
// the door and where, the pinned stickers and the daily note. The widgets only read these and draw.

namespace home_texts {
// The mood line: the own mood, the partner's, or both; the partner's name lower-cased.
QString moodLine(std::optional<MoodKind> own, std::optional<MoodKind> partner, const QString& partnerName);

// Under the own creature: an invitation while no mood is set, else the own name lower-cased.
QString ownCaption(std::optional<MoodKind> own, const QString& displayName);
AdaptiveColor ownCaptionColor(std::optional<MoodKind> own);

// Under the partner's creature: who it waits for, or the partner's lower-cased name (and whether they are
// here).
QString partnerCaption(bool hasPartner, bool partnerIsHere, const QString& partnerName);
AdaptiveColor partnerCaptionColor(bool partnerIsHere);

QString selfCreatureLabel(std::optional<MoodKind> own);
// The partner's name stays as it is here: a screen reader says it, it is not part of a sentence on screen.
QString partnerCreatureLabel(bool hasPartner, std::optional<MoodKind> partnerMood,
                             const QString& partnerName);

// The capsule over the partner's creature: when they last changed their mood.
QString moodUpdatedText(const QDateTime& updatedAt, const QTimeZone& zone, const QLocale& locale = QLocale());

// The button to the inbox: "2 waiting in the basin" (no singular form).
QString unreadText(int count);

// The mood word of a mood ("happy").
QString moodWord(MoodKind mood);
} // namespace home_texts

namespace mood_ring {
inline constexpr qreal homeDiameter = 250;
inline constexpr qreal buttonCreatureSize = 44;
inline constexpr qreal centreCreatureSize = 64;
inline constexpr qreal ringInset = 42;   // from the disc's edge to the ring the buttons sit on
inline constexpr qreal startReach = 0.4; // of the ring radius, before the picker has appeared

// The ring radius of a disc: never negative.
qreal ringRadius(qreal diameter);
// Where the button of the mood at `index` (in case order) sits, from the disc's centre; y grows downwards,
// so the first mood is straight above and the others follow clockwise. `reach` is 1 once appeared.
QPointF buttonOffset(int index, qreal diameter, qreal reach = 1);
QString buttonLabel(MoodKind mood);
} // namespace mood_ring

namespace fridge_magnets {
inline constexpr int maximumCount = 12;
inline constexpr int columns = 4;
inline constexpr qreal ballSize = 46;
inline constexpr qreal horizontalJitter = 12;
inline constexpr qreal verticalJitter = 9;
inline constexpr qreal maximumTilt = 9;
inline constexpr quint64 saltX = 11;
inline constexpr quint64 saltY = 23;
inline constexpr quint64 saltTilt = 37;
inline constexpr int maximumPins = 3;
inline constexpr quint64 saltPin = 7;
inline constexpr qreal maximumPinTilt = 10;

// The zuvmotions on the door, oldest first: today's received and sent ones, sorted by send time (stable:
// received before sent on equal times), the last 12. A message to oneself is in both lists; it hangs once.
QList<RorazodovMessage> chosen(const QList<RorazodovMessage>& inbox, const QList<RorazodovMessage>& sent);

// A magnet's place in a field: its centre and its clockwise tilt in degrees.
struct Placement
{
    QPointF centre;
    qreal tilt = 0;

    bool operator==(const Placement&) const = default;
};

// The most of a magnet anything on the door may cover: it still reads as a whole magnet.
inline constexpr qreal maximumCoveredShare = 1.0 / 3;

// The magnet at `index` on a free door of a field's size: the grid of 4 columns and 3 rows in its band, a
// quarter of the way down, each magnet jittered and tilted by its id.
Placement placement(int index, const QString& messageID, const QSizeF& field);

// The magnets on a door that has things hanging over the band (`covers`, in the field's coordinates: the
// note, the pins, the creatures and their captions), for `messageIDs` oldest first. No magnet is more than
// maximumCoveredShare covered by those and the other magnets together: the grid keeps its free place when
// that holds; else its band moves and its rows spread or close up, and a cell nothing fits in is passed over;
// where the door still has too little room, the oldest are left off. The places are those of the newest
// messages, oldest first: the last result.size() ids.
QList<Placement> placements(const QStringList& messageIDs, const QSizeF& field, const QList<QRectF>& covers);

// How much of a magnet at `centre` the magnets and rectangles over it cover, as a share of its box
// (overlaps counted once for each thing over it).
qreal coveredShare(const QPointF& centre, const QList<QPointF>& otherMagnets, const QList<QRectF>& covers);

// How much of a magnet at `centre` a rectangle covers, as a share of the magnet's box.
qreal coveredShare(const QPointF& centre, const QRectF& cover);

// Received by this member: the recipient is this member (never without a known member).
bool isInbound(const RorazodovMessage& message, const std::optional<QString>& selfMemberID);
bool isSealed(const RorazodovMessage& message, const std::optional<QString>& selfMemberID);

// A sealed magnet shows nothing of its message, so among several each is told apart by its place:
// `sealedNumber` (from 1) of `sealedCount`.
QString accessibilityLabel(const RorazodovMessage& message, bool inbound, bool sealed,
                           const QString& partnerName, int sealedNumber = 1, int sealedCount = 1);

// The detail card's second line: who sent it and when, or the sent message's receipt; and whether it is in
// the together colour (a sent message that was read).
struct Receipt
{
    QString text;
    bool read = false;

    bool operator==(const Receipt&) const = default;
};

Receipt receipt(const RorazodovMessage& message, bool inbound, const QString& partnerName,
                const QTimeZone& zone, const QLocale& locale = QLocale());

// The pinned stickers as catalog items, in the collection's order, unknown ids skipped, at most 3.
QList<StickerCatalogItem> pinned(const StickerCollection& collection,
                                 const QList<StickerCatalogItem>& catalog);
qreal pinTilt(const QString& stickerID);
} // namespace fridge_magnets

namespace daily_note {
inline constexpr qreal maximumWidth = 150;
inline constexpr qreal tilt = 2.5;
// It hangs from the door's top trailing corner, a little over the edges.
inline constexpr qreal cornerOverhang = 4;

// Where a note of a size hangs in a field (the door's content, in its coordinates).
QRectF place(const QSizeF& note, const QSizeF& field);

// Where today's question stands; the partner's name lower-cased.
QString text(const DailyZuvState& state, const QString& partnerName);
QString accessibilityLabel(const DailyZuvState& state, const QString& partnerName);
} // namespace daily_note
