#include "JsonWriter.h"

#include <cmath>

namespace json {

void Writer::key(std::string_view name)
{
    separate();
    out_.append('"');
    out_.append(name.data(), static_cast<qsizetype>(name.size()));
    out_.append("\":", 2);
}

void Writer::key(const QString& name)
{
    separate();
    appendString(name);
    out_.append(':');
}

void Writer::value(const QString& text)
{
    separate();
    appendString(text);
}

void Writer::value(qint64 number)
{
    separate();
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* begin = end;
    // Work in unsigned so the most negative value does not overflow when negated.
    const bool negative = number < 0;
    quint64 magnitude = negative ? 0 - static_cast<quint64>(number) : static_cast<quint64>(number);
    do {
        *--begin = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative)
        *--begin = '-';
    out_.append(begin, end - begin);
}

void Writer::value(bool flag)
{
    separate();
    out_.append(flag ? "true" : "false");
}

void Writer::value(double number)
{
    separate();
    // JSON has no NaN or infinity; no record of ours carries one, so they are written as 0 rather than as
    // broken text.
    if (!std::isfinite(number))
        number = 0;
    out_.append(QByteArray::number(number, 'g', 17));
}

void Writer::value(const QDateTime& date)
{
    separate();
    out_.append('"');
    DateCoding::appendFormatted(out_, date);
    out_.append('"');
}

void Writer::appendString(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out_.append('"');
    const QByteArray utf8 = text.toUtf8();
    qsizetype plainFrom = 0;
    auto flushPlain = [&](qsizetype upTo) {
        if (upTo > plainFrom)
            out_.append(utf8.constData() + plainFrom, upTo - plainFrom);
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flushPlain(i);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out_.append("\\\"", 2);
            break;
        case '\\':
            out_.append("\\\\", 2);
            break;
        case '\n':
            out_.append("\\n", 2);
            break;
        case '\r':
            out_.append("\\r", 2);
            break;
        case '\t':
            out_.append("\\t", 2);
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out_.append(escape, sizeof escape);
        }
        }
    }
    flushPlain(utf8.size());
    out_.append('"');
}

} // namespace json
