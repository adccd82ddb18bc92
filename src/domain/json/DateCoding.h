#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// The one date convention of the wire format and the state file: RFC 3339 internet date-times. Reading
// accepts the form with and without fractional seconds and any zone offset; writing is always UTC, whole
// seconds, designator Z.
namespace DateCoding {

// The instant a text names, or nothing when the text is not an RFC 3339 date-time. Precision is milliseconds;
// further fraction digits are dropped.
std::optional<QDateTime> parse(QStringView text);

// "2024-05-01T12:00:00Z": UTC, the fraction of the second dropped.
QString format(const QDateTime& date);

// Length of every formatted date-time.
inline constexpr qsizetype formattedLength = 20;

// Writes format(date) as UTF-8 at `out`, which has room for formattedLength bytes, and returns the end of
// what it wrote: no QString is built (the encoder's hot path).
char* writeFormatted(char* out, const QDateTime& date);

// The decoder's error text for a value that is not a date.
QString invalidDateMessage(QStringView text);

} // namespace DateCoding
