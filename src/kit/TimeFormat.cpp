#include "kit/TimeFormat.h"

#include "model/Clock.h"

#include <algorithm>

namespace {

constexpr qint64 minute = 60;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

// The units of the texts, largest first; only days take a plural.
struct Unit
{
    qint64 seconds;
    const char* singular;
    const char* plural;
};

constexpr Unit units[] = {
    {day, "day", "days"},
    {hour, "hr", "hr"},
    {minute, "min", "min"},
    {1, "sec", "sec"},
};

QString count(qint64 amount, const Unit& unit)
{
    return QString::number(amount) + QLatin1Char(' ') +
           QLatin1String(amount == 1 ? unit.singular : unit.plural);
}

// The largest unit that fits into the elapsed seconds (seconds for anything under a minute).
const Unit& largestUnit(qint64 seconds)
{
    for (const Unit& unit : units)
        if (seconds >= unit.seconds)
            return unit;
    return units[std::size(units) - 1];
}

// The unit whose change changes the text: the text's smallest.
qint64 changingUnit(qint64 seconds, TimeFormat::RelativeStyle style)
{
    if (style == TimeFormat::RelativeStyle::ago)
        return seconds < minute ? minute : largestUnit(seconds).seconds;
    const qint64 largest = largestUnit(seconds).seconds;
    return largest <= minute ? 1 : (largest == hour ? minute : hour);
}

bool isFieldLetter(QChar c)
{
    return c.isLetter() && c.unicode() < 0x80;
}

} // namespace

QString TimeFormat::hoursAndMinutesFormat(const QLocale& locale)
{
    // Some locales' short style carries seconds (C.UTF-8, Debian's bare default, gives "HH:mm:ss"): drop
    // the seconds and their fraction together with the separator before them, keeping quoted literals.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result += c;
            continue;
        }
        if (quoted || (c != QLatin1Char('s') && c != QLatin1Char('z'))) {
            result += c;
            continue;
        }
        while (!result.isEmpty() && !isFieldLetter(result.back()) && result.back() != QLatin1Char('\''))
            result.chop(1);
        while (i + 1 < format.size() && QStringLiteral("sz.,").contains(format.at(i + 1)))
            ++i;
    }
    return result.trimmed();
}

QString TimeFormat::shortTime(const QDateTime& time, const QTimeZone& zone, const QLocale& locale)
{
    return locale.toString(time.toTimeZone(zone).time(), hoursAndMinutesFormat(locale));
}

QString TimeFormat::shortTime(const QDateTime& time, const Clock& clock, const QLocale& locale)
{
    return shortTime(time, clock.timeZone(), locale);
}

qint64 TimeFormat::elapsedSeconds(const QDateTime& then, const QDateTime& now)
{
    return std::max<qint64>(0, then.msecsTo(now) / 1000);
}

QString TimeFormat::relativeTime(const QDateTime& then, const QDateTime& now, RelativeStyle style)
{
    const qint64 seconds = elapsedSeconds(then, now);
    const Unit& unit = largestUnit(seconds);
    if (style == RelativeStyle::ago) {
        if (seconds < minute)
            return QStringLiteral("just now");
        return count(seconds / unit.seconds, unit) + QStringLiteral(" ago");
    }
    QString text = count(seconds / unit.seconds, unit);
    if (&unit != &units[std::size(units) - 1]) {
        // The next unit down, when it is not zero.
        const Unit& next = *(&unit + 1);
        const qint64 rest = (seconds % unit.seconds) / next.seconds;
        if (rest > 0)
            text += QStringLiteral(", ") + count(rest, next);
    }
    return text;
}

qint64 TimeFormat::relativeTimeRefreshMs(const QDateTime& then, const QDateTime& now, RelativeStyle style)
{
    const qint64 elapsedMs = then.msecsTo(now);
    const qint64 seconds = elapsedSeconds(then, now);
    const qint64 stepMs = changingUnit(seconds, style) * 1000;
    // The next whole step after the clamped elapsed time; ahead of now by the time still in the future.
    const qint64 nextMs = (std::max<qint64>(elapsedMs, 0) / stepMs + 1) * stepMs;
    return std::max<qint64>(1, nextMs - elapsedMs);
}
