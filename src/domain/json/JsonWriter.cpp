#include "JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace json {

Writer::Writer(QByteArray&& buffer) : out_(std::move(buffer))
{
    // Growing within the capacity it already has neither allocates nor touches the bytes.
    out_.resize(std::max(out_.capacity(), minimumCapacity));
    begin_ = out_.data();
    cursor_ = begin_;
    limit_ = begin_ + out_.size();
}

void Writer::grow(qsizetype count)
{
    const qsizetype used = cursor_ - begin_;
    out_.resize(std::max({used + count, 2 * out_.size(), minimumCapacity}));
    begin_ = out_.data();
    cursor_ = begin_ + used;
    limit_ = begin_ + out_.size();
}

void Writer::put(const char* bytes, qsizetype count)
{
    reserve(count);
    std::memcpy(cursor_, bytes, static_cast<size_t>(count));
    cursor_ += count;
}

QByteArray Writer::take()
{
    out_.resize(cursor_ - begin_);
    begin_ = cursor_ = limit_ = nullptr;
    return std::move(out_);
}

void Writer::key(std::string_view name)
{
    separate();
    const auto length = static_cast<qsizetype>(name.size());
    reserve(length + 3);
    *cursor_++ = '"';
    std::memcpy(cursor_, name.data(), name.size());
    cursor_ += length;
    *cursor_++ = '"';
    *cursor_++ = ':';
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
    *cursor_++ = '"';
    cursor_ = DateCoding::writeFormatted(cursor_, date);
    *cursor_++ = '"';
}

void Writer::appendString(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Encoded straight into the output, with room for the worst case (every unit a control character escaped
    // as six bytes): no converted copy per string, no append per run.
    reserve(2 + 6 * text.size());
    char* at = cursor_;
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
    cursor_ = at;
}

} // namespace json
