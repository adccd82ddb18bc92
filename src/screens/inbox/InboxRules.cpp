/*
 * Turns plain message lists, sizes, ages and names into the values that the inbox draws: which
 * messages lie in the basin and where, how a crack puff looks at a given age, how rows are tinted,
 * and the wording. No function keeps state, so equal arguments give equal results and the calls
 * need no order. Ball placement and the count of balls worth drawing share one column rule and the
 * same metrics, so a change to the stacking must be made in both.
 */
#include "screens/inbox/InboxRules.h"

#include "kit/TimeFormat.h"
#include "kit/ZuvScatter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The fixed schemes' tints: band 0 for even rows, band 1 for odd ones.
constexpr std::array<InboxPaletteBand, 2> zuvClassicBands{
    {{0.95, 0.36, 0.43, 0.18}, {0.54, 0.35, 0.51, 0.16}}};
constexpr std::array<InboxPaletteBand, 2> sunsetBands{{{0.95, 0.55, 0.27, 0.21}, {0.84, 0.36, 0.47, 0.18}}};
constexpr std::array<InboxPaletteBand, 2> oceanBands{{{0.23, 0.62, 0.75, 0.21}, {0.39, 0.47, 0.78, 0.19}}};
constexpr std::array<InboxPaletteBand, 2> meadowBands{{{0.30, 0.69, 0.49, 0.21}, {0.77, 0.60, 0.24, 0.18}}};
// Opacity 0 makes rowTint return a fully transparent colour, so this scheme needs no special case.
constexpr std::array<InboxPaletteBand, 2> transparentBands{{{0, 0, 0, 0}, {0, 0, 0, 0}}};

// One test on the read time serves both the sealed and the opened list, so each received message
// lands in exactly one of them and keeps its relative order.
QList<RorazodovMessage> filtered(const QList<RorazodovMessage>& messages, bool read)
{
    QList<RorazodovMessage> kept;
    for (const RorazodovMessage& message : messages)
        if (message.readAt.has_value() == read)
            kept.append(message);
    return kept;
}

} // namespace

namespace InboxRules {

QList<RorazodovMessage> sealedMessages(const QList<RorazodovMessage>& recentInbox)
{
    return filtered(recentInbox, false);
}

// Looks at received messages whether read or not: a day whose balls are all cracked is not an
// empty day.
bool showsEmptyDay(const QList<RorazodovMessage>& recentInbox, const QList<RorazodovMessage>& recentSent)
{
    return recentInbox.isEmpty() && recentSent.isEmpty();
}

QString title(const QString& partnerName)
{
    return QStringLiteral("From ") + partnerName;
}

QString subtitle(int unreadCount)
{
    if (unreadCount == 0)
        return QStringLiteral("All caught up. Cozy.");
    return QString::number(unreadCount) + QStringLiteral(" sealed ball") +
           (unreadCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" to crack open");
}

bool showsOpenAll(int unreadCount)
{
    return unreadCount > 0;
}

int basinColumns(qreal layerWidth)
{
    // Truncated toward zero; a layer too narrow (or of no width yet) still has one column.
    const qreal columns = std::trunc(layerWidth / basin_metrics::columnWidth);
    // Comparing before the conversion covers zero and negative widths, and the minimum of 1 keeps
    // sealedBallCenter from dividing by zero. A width of 200 gives 3.2, so 3 columns.
    return columns >= 1 ? int(columns) : 1;
}

QPointF sealedBallCenter(int index, const QString& messageID, const QSizeF& layer)
{
    using namespace basin_metrics;
    const int columns = basinColumns(layer.width());
    const int row = index / columns;
    const int column = index - row * columns;
    // The jitter hangs on the message id, not the index, so a ball keeps its sideways offset when
    // others leave and its place in the list shifts.
    const double u = ZuvScatter::unit(messageID, jitterSalt);
    const qreal x = layer.width() * (column + 0.5) / columns + (2 * u - 1) * jitter;
    // Rows stop climbing at the topmost line. In a layer 148 high the centres lie at 110, 64, then
    // 30 instead of 18, and at 30 for every later row.
    const qreal y = std::max(layer.height() - firstRowLift - rowStep * row, topmostCenter);
    return {x, y};
}

int shownSealedBalls(const QSizeF& layer)
{
    using namespace basin_metrics;
    // The rows whose centre lies below the topmost, then two on the topmost: the later over the earlier,
    // which peeks out by their jitter, so the balls read as a pile.
    const qreal room = layer.height() - firstRowLift - topmostCenter;
    // Rounding up counts a partly fitting row, because its centre is still below the topmost line.
    // At height 148 the room is 80, and 80 / 46 gives 2 rows apart; with the pile's 2 that is 4
    // per column, or 20 balls at a width of 310.
    const int apart = room > 0 ? int(std::ceil(room / rowStep)) : 0;
    return basinColumns(layer.width()) * (apart + pileLayers);
}

// Runs down the left wall, along the floor, up the right wall and back over the rim. For a
// rectangle with its top at 0 the walls begin at 18 and the rim lies at 12, so the strip above the
// rim stays outside the shape.
QPainterPath basinPath(const QRectF& rect)
{
    using namespace basin_metrics;
    const qreal minX = rect.left();
    const qreal minY = rect.top();
    const qreal maxX = rect.right();
    const qreal maxY = rect.bottom();
    const qreal rimTop = minY + rimHeight - rimRise;
    const qreal lipControlY = minY + rimHeight - lipControlRise;
    QPainterPath path;
    path.moveTo(minX, minY + rimHeight);
    path.lineTo(minX, maxY - floorCornerRadius);
    path.quadTo(QPointF(minX, maxY), QPointF(minX + floorCornerRadius, maxY));
    path.lineTo(maxX - floorCornerRadius, maxY);
    path.quadTo(QPointF(maxX, maxY), QPointF(maxX, maxY - floorCornerRadius));
    path.lineTo(maxX, minY + rimHeight);
    path.quadTo(QPointF(maxX - lipControlInset, lipControlY), QPointF(maxX - lipInset, rimTop));
    path.lineTo(minX + lipInset, rimTop);
    path.quadTo(QPointF(minX + lipControlInset, lipControlY), QPointF(minX, minY + rimHeight));
    path.closeSubpath();
    return path;
}

QRectF basinOutlineRect(const QRectF& basin)
{
    const qreal half = basin_metrics::strokeWidth / 2;
    // The top edge stays put because the rim already lies 12 below it, leaving room for the upper
    // half of the stroke.
    return basin.adjusted(half, 0, -half, -half);
}

std::array<PuffDot, crack_puff::dotCount> crackPuffDots(double age)
{
    using namespace crack_puff;
    // Clamping holds the dots at the start for a negative age and at the end once the 0.5 s are
    // over, since a burst is kept until 0.6 s.
    const double fraction = std::clamp(age / burst.duration, 0.0, 1.0);
    const double progress = timingProgress(burst.curve, fraction);
    std::array<PuffDot, dotCount> dots{};
    for (int i = 0; i < dotCount; ++i) {
        // The product is floating point before the division, so the angle is not cut to a whole
        // number. Dot 1 points 60 degrees below the right and ends at about (15, 26).
        const double angle = 2 * std::numbers::pi * i / dotCount;
        dots[size_t(i)] = {QPointF(std::cos(angle), std::sin(angle)) * radius * progress,
                           startOpacity * (1 - progress)};
    }
    return dots;
}

bool crackBurstAlive(double age)
{
    return age < crack_puff::lifetime;
}

QList<RorazodovMessage> openedToday(const QList<RorazodovMessage>& recentInbox)
{
    return filtered(recentInbox, true);
}

QList<RorazodovMessage> launchedToday(const QList<RorazodovMessage>& recentSent)
{
    // A shorter list comes back whole. The day itself is not checked here; the caller's list
    // decides it.
    return recentSent.mid(0, today_lists::launchedLimit);
}

std::array<InboxPaletteBand, 2> rowBands(InboxColorScheme scheme, const InboxCustomPalette& palette)
{
    switch (scheme) {
    case InboxColorScheme::zuvClassic:
        return zuvClassicBands;
    case InboxColorScheme::sunset:
        return sunsetBands;
    case InboxColorScheme::ocean:
        return oceanBands;
    case InboxColorScheme::meadow:
        return meadowBands;
    case InboxColorScheme::transparent:
        return transparentBands;
    case InboxColorScheme::custom:
        return palette.bands();
    }
    // Reached only by a value outside the enumerators, which then gets the classic tints.
    return zuvClassicBands;
}

InboxPaletteBand rowBand(InboxColorScheme scheme, int displayedIndex, const InboxCustomPalette& palette)
{
    const std::array<InboxPaletteBand, 2> bands = rowBands(scheme, palette);
    // The clamp comes before the unsigned conversion, which would turn -1 into a huge odd number
    // and pick band 1 instead of band 0.
    return bands[size_t(std::max(displayedIndex, 0)) % bands.size()];
}

QColor rowTint(InboxColorScheme scheme, int displayedIndex, const InboxCustomPalette& palette)
{
    const InboxPaletteBand band = rowBand(scheme, displayedIndex, palette);
    return QColor::fromRgbF(float(band.red), float(band.green), float(band.blue), float(band.opacity));
}

QString sealedBallAccessibilityLabel(const QString& partnerName)
{
    return QStringLiteral("Sealed zuvmotion from ") + partnerName +
           QStringLiteral(". Press to crack it open.");
}

QString basinAccessibilityLabel(int sealedCount)
{
    return QStringLiteral("Catch basin, ") + QString::number(sealedCount) + QStringLiteral(" sealed");
}

QString emptyDayLine(const QString& partnerName)
{
    return QStringLiteral("Today's feelings from ") + partnerName + QStringLiteral(" will land here.");
}

QString revealByline(const QString& partnerName, const QDateTime& sentAt, const QTimeZone& zone,
                     const QLocale& locale)
{
    return partnerName + QStringLiteral(" \u00B7 ") + TimeFormat::shortTime(sentAt, zone, locale);
}

QString openedRowTime(const QDateTime& sentAt, const QDateTime& now)
{
    return TimeFormat::relativeTime(sentAt, now, TimeFormat::RelativeStyle::elapsed);
}

qint64 openedRowTimeRefreshMs(const QDateTime& sentAt, const QDateTime& now)
{
    // Uses the same style as openedRowTime; with another one the refresh would not match the
    // moments when the shown text changes.
    return TimeFormat::relativeTimeRefreshMs(sentAt, now, TimeFormat::RelativeStyle::elapsed);
}

} // namespace InboxRules
