#pragma once

#include "domain/preferences/InboxAppearance.h"
#include "domain/records/RoomRecords.h"
#include "kit/Motion.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimeZone>

#include <array>

// The inbox section's rules as pure functions of plain values: which balls lie sealed and where, how the
// crack puff and the arriving and leaving balls move, which rows the day's lists show and how they are
// tinted, and the texts. The widgets only read these and draw.

namespace inbox_metrics {
// The section's column.
inline constexpr qreal headerSideInset = 18;
inline constexpr qreal sectionSpacing = 12;
inline constexpr qreal contentSideInset = 14;
inline constexpr qreal contentBottomInset = 12;
inline constexpr qreal headerLineSpacing = 2;
} // namespace inbox_metrics

namespace basin_metrics {
inline constexpr qreal height = 148;
// Each column of sealed balls is at least this wide.
inline constexpr qreal columnWidth = 62;
// A ball sits up to this far left or right of its column's middle.
inline constexpr qreal jitter = 8;
inline constexpr quint64 jitterSalt = 51;
// The first row's centre above the basin's bottom, the step between rows, and the highest a row goes.
inline constexpr qreal firstRowLift = 38;
inline constexpr qreal rowStep = 46;
inline constexpr qreal topmostCenter = 30;
// Rows drawn on the topmost row's line, one over the other; later balls are counted, not drawn.
inline constexpr int pileLayers = 2;
inline constexpr qreal ballSize = 50;
// The outline: walls start this far below the top, the floor's corners have this radius, and the rim's lip
// curls 6 pt higher than the walls (its control point 5 pt higher), 10 pt in from the sides.
inline constexpr qreal rimHeight = 18;
inline constexpr qreal floorCornerRadius = 26;
inline constexpr qreal rimRise = 6;
inline constexpr qreal lipControlRise = 5;
inline constexpr qreal lipInset = 10;
inline constexpr qreal lipControlInset = 2;
inline constexpr qreal strokeWidth = 1.5;
inline constexpr qreal strokeOpacity = 0.35;
// "nothing sealed right now" sits this far above the bottom.
inline constexpr qreal emptyTextLift = 24;
// The own creature in the bottom-trailing corner, nudged right and down, drawn in front of the balls.
inline constexpr qreal creatureWidth = 46;
inline constexpr qreal creatureTrailingInset = 8;
inline constexpr QPointF creatureNudge{8, 6};
} // namespace basin_metrics

namespace crack_puff {
inline constexpr int dotCount = 6;
inline constexpr qreal dotSize = 7;
inline constexpr qreal dotOpacity = 0.5; // of the partner colour
inline constexpr qreal radius = 30;
inline constexpr qreal startOpacity = 0.9;
inline constexpr TimedMotion burst{TimingCurve::easeOut, 0.5};
// A burst is dropped this long after its crack, after its dots have faded.
inline constexpr double lifetime = 0.6;
} // namespace crack_puff

namespace today_lists {
inline constexpr int launchedLimit = 20;
inline constexpr qreal listSpacing = 8;
inline constexpr qreal headerSideInset = 4;
inline constexpr qreal rowSpacing = 12;
inline constexpr qreal rowPadding = 10;
inline constexpr qreal rowCornerRadius = 12;
inline constexpr qreal ballSize = 38;
inline constexpr qreal textLineSpacing = 2;
inline constexpr int phraseLineLimit = 2;
inline constexpr qreal openedRingOpacity = 0.5;
inline constexpr qreal launchedRingOpacity = 0.6;
} // namespace today_lists

namespace empty_inbox {
inline constexpr qreal creatureWidth = 72;
inline constexpr qreal spacing = 12;
inline constexpr qreal bottomInset = 32;
} // namespace empty_inbox

namespace reveal_card {
inline constexpr qreal backdropOpacity = 0.26;
inline constexpr qreal sideInset = 32; // free on each side of the card
inline constexpr qreal padding = 24;
inline constexpr qreal spacing = 12;
inline constexpr qreal artworkSize = 64;
inline constexpr qreal startScale = 0.7;
} // namespace reveal_card

namespace InboxRules {

// The day's received messages still sealed: those without a read time, in the order given (newest first).
QList<RorazodovMessage> sealedMessages(const QList<RorazodovMessage>& recentInbox);

// Nothing received and nothing sent today: the empty day shows instead of the basin and the lists.
bool showsEmptyDay(const QList<RorazodovMessage>& recentInbox, const QList<RorazodovMessage>& recentSent);

// "From <partner>".
QString title(const QString& partnerName);
// "All caught up. Cozy." or "<n> sealed ball(s) to crack open".
QString subtitle(int unreadCount);
// "Open all" shows while anything is unread.
bool showsOpenAll(int unreadCount);

// How many columns of balls a ball layer of a width holds: one per 62 pt, at least one.
int basinColumns(qreal layerWidth);
// The centre of the sealed ball at an index of the sealed list, in a ball layer of a size: rows fill from the
// bottom, each ball jittered within its column by its message id.
QPointF sealedBallCenter(int index, const QString& messageID, const QSizeF& layer);
// How many of the sealed balls (the first, the newest) a ball layer of a size draws: its rows that lie apart,
// then two rows on the topmost row's line, where every later ball would come to lie over the ones before it;
// the others are only counted (in the header and the basin's name).
int shownSealedBalls(const QSizeF& layer);

// The basin's outline in a rectangle: straight walls below a curled rim, a floor with rounded corners.
QPainterPath basinPath(const QRectF& rect);
// The rectangle the outline's stroke is centred on in a basin's rectangle: in by half the stroke at the walls
// and the floor, so the whole stroke lies inside the basin (its widget clips what lies outside) and the walls
// are as thick as the floor.
QRectF basinOutlineRect(const QRectF& basin);

// One dot of the crack puff: where it is from the cracked ball's centre and how opaque it is (of its own
// colour's opacity).
struct PuffDot
{
    QPointF offset;
    qreal opacity = 0;

    bool operator==(const PuffDot&) const = default;
};

// The puff's six dots `age` seconds after the crack: they fly from the centre to 30 pt out at 0°, 60°, ...
// (y down) while fading from 0.9 to 0, easing out over 0.5 s.
std::array<PuffDot, crack_puff::dotCount> crackPuffDots(double age);
// Whether a burst is still kept `age` seconds after its crack.
bool crackBurstAlive(double age);

// The "opened today" list: every received message with a read time, in the order given.
QList<RorazodovMessage> openedToday(const QList<RorazodovMessage>& recentInbox);
// The "launched today" list: the first 20 sent messages.
QList<RorazodovMessage> launchedToday(const QList<RorazodovMessage>& recentSent);

// A scheme's two row tints (the custom scheme's from the palette).
std::array<InboxPaletteBand, 2> rowBands(InboxColorScheme scheme, const InboxCustomPalette& palette);
// The tint of the row at a displayed index: band 0 for even rows, band 1 for odd ones; a negative index is
// taken as 0.
InboxPaletteBand rowBand(InboxColorScheme scheme, int displayedIndex, const InboxCustomPalette& palette);
// The band as an sRGB colour with the band's opacity.
QColor rowTint(InboxColorScheme scheme, int displayedIndex, const InboxCustomPalette& palette);

// "Sealed zuvmotion from <partner>. Press to crack it open."
QString sealedBallAccessibilityLabel(const QString& partnerName);
// "Catch basin, <n> sealed".
QString basinAccessibilityLabel(int sealedCount);
// "Today's feelings from <partner> will land here."
QString emptyDayLine(const QString& partnerName);

// The reveal card's byline: "<partner> · <time sent>", the time of day in the locale's short format.
QString revealByline(const QString& partnerName, const QDateTime& sentAt, const QTimeZone& zone,
                     const QLocale& locale = QLocale());
// An opened row's second line: the time since it was sent as a running count ("45 sec", "2 min, 5 sec"); a
// send time ahead of this computer's clock (the server's runs fast) reads as no time at all, never as a time
// to come.
QString openedRowTime(const QDateTime& sentAt, const QDateTime& now);
// When that text next changes, in milliseconds from now.
qint64 openedRowTimeRefreshMs(const QDateTime& sentAt, const QDateTime& now);

} // namespace InboxRules
