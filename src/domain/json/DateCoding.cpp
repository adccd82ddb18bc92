/*
 * Converts between RFC 3339 text and QDateTime with integer arithmetic on days and seconds since
 * 1970. parse() reads the fields through Scanner, checks their ranges, then combines them with
 * daysFromCivil(). writeFormatted() goes the other way through civilFromDays(), and format() wraps
 * it in a QString. The two calendar functions must stay exact inverses, or a date would change
 * when written and read again.
 */
#include "DateCoding.h"

#include <array>
#include <cstdint>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the year's end. For 1970-01-01 this gives year 1969, era 4, yearOfEra 369,
    // dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down. January
    // of year 0 becomes year -1, which must land in era -1 as yearOfEra 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 is 146000, which would give year 400, and subtracting 1 more gives
    // 399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months run from 0 for March to 11 for February. Day 306 gives 10, which becomes January, day
    // 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table. parse() tests the month earlier in the same
// condition, so a bad one never gets here.
constexpr unsigned daysInMonth(std::int64_t year, unsigned month)
{
    constexpr std::array<unsigned, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// The instants a four-digit UTC year can write: 0000-01-01T00:00:00Z up to, not including, year 10000.
constexpr std::int64_t firstWritableSecond = daysFromCivil(0, 1, 1) * 86400;
constexpr std::int64_t endOfWritableSeconds = daysFromCivil(10000, 1, 1) * 86400;

// A cursor over the text that reads fixed-width digit groups and single separators.
class Scanner
{
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    // Accepts ASCII digits only. On failure the position stays where it was, but value may already
    // have been overwritten.
    bool digits(int count, int& value)
    {
        if (pos_ + count > m_text.size())
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[pos_ + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        pos_ += count;
        return true;
    }

    // Moves on only when the character matches, so callers can try alternatives in turn, such as T
    // and then t.
    bool literal(char16_t expected)
    {
        if (pos_ >= m_text.size() || m_text[pos_].unicode() != expected)
            return false;
        ++pos_;
        return true;
    }

    bool peekDigit() const
    {
        return pos_ < m_text.size() && m_text[pos_].unicode() >= u'0' && m_text[pos_].unicode() <= u'9';
    }

    bool atEnd() const { return pos_ == m_text.size(); }

private:
    QStringView m_text;
    qsizetype pos_ = 0;
};

} // namespace

namespace DateCoding {

std::optional<QDateTime> parse(QStringView text)
{
    Scanner in(text);
    int year, month, day, hour, minute, second;
    if (!(in.digits(4, year) && in.literal(u'-') && in.digits(2, month) && in.literal(u'-') &&
          in.digits(2, day)))
        return std::nullopt;
    if (!(in.literal(u'T') || in.literal(u't')))
        return std::nullopt;
    if (!(in.digits(2, hour) && in.literal(u':') && in.digits(2, minute) && in.literal(u':') &&
          in.digits(2, second)))
        return std::nullopt;

    int milliseconds = 0;
    if (in.literal(u'.')) {
        if (!in.peekDigit())
            return std::nullopt;
        // The scale falls from 100 to 10 to 1 and then stays 0, so ".1239" gives 100 + 20 + 3 =
        // 123 and any number of further digits is read without effect or overflow.
        int scale = 100;
        while (in.peekDigit()) {
            int digit;
            in.digits(1, digit);
            milliseconds += digit * scale;
            scale /= 10;
        }
    }

    int offsetMinutes = 0;
    if (!(in.literal(u'Z') || in.literal(u'z'))) {
        int sign;
        if (in.literal(u'+'))
            sign = 1;
        else if (in.literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours, offsetMins;
        if (!(in.digits(2, offsetHours) && in.literal(u':') && in.digits(2, offsetMins)))
            return std::nullopt;
        if (offsetHours > 23 || offsetMins > 59)
            return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
    if (!in.atEnd())
        return std::nullopt;

    // A leap second (:60) is a valid internet date-time; it is counted as the first instant of the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 60)
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted because it says how far local time is ahead of UTC: 12:00:00+02:00
    // has offsetMinutes 120 and becomes 10:00:00Z.
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    // The writer has four digits for the UTC year. An offset can carry 0000-01-01 or 9999-12-31 past them;
    // such an instant would be written as a text nobody can read back, so it is refused here instead.
    if (seconds < firstWritableSecond || seconds >= endOfWritableSeconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + milliseconds, Qt::UTC);
}

// Writes exactly formattedLength ASCII characters and no terminating null. The year has to be 0 to
// 9999, which holds for every date parse() returns.
char* writeFormatted(char* out, const QDateTime& date)
{
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Floor division, so an instant before 1970 with a fraction rounds down like every other one.
    qint64 seconds = msecs / 1000;
    // For -1500 ms the division gives -1 and the remainder -500, so seconds becomes -2. Below,
    // that turns into second 86398 of day -1, which is 1969-12-31T23:59:58Z.
    if (msecs % 1000 < 0)
        --seconds;
    qint64 days = seconds / 86400;
    qint64 secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const Civil civil = civilFromDays(days);

    char* const buffer = out;
    // Fills a field from its last digit backwards, padding with zeros. Digits beyond the width are
    // dropped.
    auto put = [buffer](int at, int width, qint64 value) {
        for (int i = width - 1; i >= 0; --i) {
            buffer[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    put(0, 4, civil.year);
    buffer[4] = '-';
    put(5, 2, civil.month);
    buffer[7] = '-';
    put(8, 2, civil.day);
    buffer[10] = 'T';
    put(11, 2, secondOfDay / 3600);
    buffer[13] = ':';
    put(14, 2, secondOfDay / 60 % 60);
    buffer[16] = ':';
    put(17, 2, secondOfDay % 60);
    buffer[19] = 'Z';
    return buffer + formattedLength;
}

QString format(const QDateTime& date)
{
    char text[formattedLength];
    // The length is passed explicitly because the buffer holds no terminator.
    return QString::fromLatin1(text, writeFormatted(text, date) - text);
}

QString invalidDateMessage(QStringView text)
{
    return QStringLiteral("Invalid ISO-8601 date: ") + text;
}

} // namespace DateCoding
