#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

class Clock;

// Times as the screens show them: the time of day of an instant, and how long ago something happened. Both
// are assembled from data and shown as they are.
namespace TimeFormat {

// The locale's short time style as hours and minutes, whatever seconds the locale's own short style shows.
QString hoursAndMinutesFormat(const QLocale& locale);

// The locale's short time of day of an instant in a zone, without a date ("3:41 PM", "15:41").
QString shortTime(const QDateTime& time, const QTimeZone& zone, const QLocale& locale = QLocale());
// The same in the clock's time zone, which follows the desktop's.
QString shortTime(const QDateTime& time, const Clock& clock, const QLocale& locale = QLocale());

enum class RelativeStyle {
    ago,     // "just now", "2 min ago", "3 hr ago", "1 day ago": a list row's second line
    elapsed, // "45 sec", "2 min, 5 sec", "3 hr, 12 min", "2 days, 1 hr": a running count to the second
};

// Whole seconds from `then` to `now`, never negative: a time stamped by a server whose clock is ahead of
// this computer's reads as just now, never as the future.
qint64 elapsedSeconds(const QDateTime& then, const QDateTime& now);

// How long before `now` the instant `then` was.
QString relativeTime(const QDateTime& then, const QDateTime& now, RelativeStyle style = RelativeStyle::ago);

// Milliseconds from `now` until relativeTime(then, ...) reads differently (at least 1): the delay of the
// timer that keeps a shown text current.
qint64 relativeTimeRefreshMs(const QDateTime& then, const QDateTime& now,
                             RelativeStyle style = RelativeStyle::ago);

} // namespace TimeFormat
