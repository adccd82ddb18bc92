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
    // Encoded straight into the output, sized for the worst case (every unit a control character escaped as
    // six bytes) and cut back to what was written: no converted copy per string, no append per run.
    const qsizetype start = out_.size();
    out_.resize(start + 2 + 6 * text.size());
    char* at = out_.data() + start;
    *at++ = '"';
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    while (unit < end) {
        char32_t code = *unit++;
        if (code < 0x80) {
            if (code >= 0x20 && code != '"' && code != '\\') {
                *at++ = static_cast<char>(code);
                continue;
            }
            *at++ = '\\';
            switch (code) {
            case '"':
                *at++ = '"';
                break;
            case '\\':
                *at++ = '\\';
                break;
            case '\n':
                *at++ = 'n';
                break;
            case '\r':
                *at++ = 'r';
                break;
            case '\t':
                *at++ = 't';
                break;
            default:
                *at++ = 'u';
                *at++ = '0';
                *at++ = '0';
                *at++ = hex[code >> 4];
                *at++ = hex[code & 0xF];
            }
            continue;
        }
        if (code < 0x800) {
            *at++ = static_cast<char>(0xC0 | (code >> 6));
            *at++ = static_cast<char>(0x80 | (code & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(code)) {
            if (QChar::isHighSurrogate(code) && unit < end && QChar::isLowSurrogate(*unit)) {
                code = QChar::surrogateToUcs4(static_cast<char16_t>(code), *unit++);
                *at++ = static_cast<char>(0xF0 | (code >> 18));
                *at++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                *at++ = static_cast<char>(0x80 | (code & 0x3F));
            } else {
                // A lone surrogate has no UTF-8 form; written as QString::toUtf8() writes it.
                *at++ = '?';
            }
            continue;
        }
        *at++ = static_cast<char>(0xE0 | (code >> 12));
        *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    *at++ = '"';
    out_.resize(at - out_.constData());
}

} // namespace json
