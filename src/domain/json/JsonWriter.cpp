#include "JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace json {

Writer::Writer(QByteArray&& buffer) : m_out(std::move(buffer))
{
    // Growing within the capacity it already has neither allocates nor touches the bytes.
    m_out.resize(std::max(m_out.capacity(), minimumCapacity));
    m_begin = m_out.data();
    m_cursor = m_begin;
    m_limit = m_begin + m_out.size();
}

void Writer::grow(qsizetype count)
{
    const qsizetype used = m_cursor - m_begin;
    m_out.resize(std::max({used + count, 2 * m_out.size(), minimumCapacity}));
    m_begin = m_out.data();
    m_cursor = m_begin + used;
    m_limit = m_begin + m_out.size();
}

void Writer::put(const char* bytes, qsizetype count)
{
    reserve(count);
    std::memcpy(m_cursor, bytes, static_cast<size_t>(count));
    m_cursor += count;
}

QByteArray Writer::take()
{
    m_out.resize(m_cursor - m_begin);
    m_begin = m_cursor = m_limit = nullptr;
    return std::move(m_out);
}

void Writer::key(std::string_view name)
{
    separate();
    const auto length = static_cast<qsizetype>(name.size());
    reserve(length + 3);
    *m_cursor++ = '"';
    std::memcpy(m_cursor, name.data(), name.size());
    m_cursor += length;
    *m_cursor++ = '"';
    *m_cursor++ = ':';
}

void Writer::key(const QString& name)
{
    separate();
    appendString(name);
    put(':');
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
    put(begin, end - begin);
}

void Writer::value(bool flag)
{
    separate();
    if (flag)
        put("true", 4);
    else
        put("false", 5);
}

void Writer::value(double number)
{
    separate();
    // JSON has no NaN or infinity; no record of ours carries one, so they are written as 0 rather than as
    // broken text.
    if (!std::isfinite(number))
        number = 0;
    const QByteArray text = QByteArray::number(number, 'g', 17);
    put(text.constData(), text.size());
}

void Writer::value(const QDateTime& date)
{
    separate();
    reserve(DateCoding::formattedLength + 2);
    *m_cursor++ = '"';
    m_cursor = DateCoding::writeFormatted(m_cursor, date);
    *m_cursor++ = '"';
}

void Writer::appendString(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Encoded straight into the output, with room for the worst case (every unit a control character escaped
    // as six bytes): no converted copy per string, no append per run.
    reserve(2 + 6 * text.size());
    char* at = m_cursor;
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
    m_cursor = at;
}

} // namespace json
