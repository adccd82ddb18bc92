#pragma once

#include "DateCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <string_view>

namespace json {

template <class T> struct Codec;

// Streams compact JSON into a byte array, keys in the order they are written (records keep the key order
// their format fixes, which QJsonObject would sort away). Optional fields are left out when absent, never
// written as null.
class Writer
{
public:
    Writer() { reserve(minimumCapacity); }
    // Writes into `buffer`'s memory: its contents are dropped, its allocation kept.
    explicit Writer(QByteArray&& buffer);

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void beginObject()
    {
        separate();
        put('{');
    }
    void endObject() { put('}'); }
    void beginArray()
    {
        separate();
        put('[');
    }
    void endArray() { put(']'); }

    // `name` is an ASCII key literal.
    void key(std::string_view name);
    void key(const QString& name);

    void value(const QString& text);
    void value(qint64 number);
    void value(int number) { value(static_cast<qint64>(number)); }
    void value(bool flag);
    void value(double number);
    void value(const QDateTime& date);

    template <class T> void value(const T& record) { Codec<T>::write(*this, record); }

    template <class T> void value(const QList<T>& list)
    {
        beginArray();
        for (const T& element : list)
            value(element);
        endArray();
    }

    template <class T> void value(const QMap<QString, T>& map)
    {
        beginObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            key(it.key());
            value(it.value());
        }
        endObject();
    }

    template <class T> void field(std::string_view name, const T& fieldValue)
    {
        key(name);
        value(fieldValue);
    }

    template <class T> void field(std::string_view name, const std::optional<T>& fieldValue)
    {
        if (fieldValue) {
            key(name);
            value(*fieldValue);
        }
    }

    // How many bytes are written so far.
    qsizetype size() const { return m_cursor - m_begin; }

    // The text written; the writer is empty afterwards.
    QByteArray take();

private:
    static constexpr qsizetype minimumCapacity = 256;

    // The bytes are written through a cursor into memory sized ahead, not appended one call at a time: the
    // byte array's own append checks sharing and capacity on every call, which costs more than the JSON.
    // Makes room for `count` more bytes at the cursor.
    void reserve(qsizetype count)
    {
        if (m_limit - m_cursor < count)
            grow(count);
    }
    void grow(qsizetype count);
    void put(char byte)
    {
        reserve(1);
        *m_cursor++ = byte;
    }
    void put(const char* bytes, qsizetype count);

    // A comma goes before every key and every array element except the first in its container.
    void separate()
    {
        if (m_cursor != m_begin) {
            const char last = m_cursor[-1];
            if (last != '{' && last != '[' && last != ':')
                put(',');
        }
    }
    void appendString(QStringView text);

    // Sized to its capacity; what is written so far runs from m_begin to m_cursor.
    QByteArray m_out;
    char* m_begin = nullptr;
    char* m_cursor = nullptr;
    char* m_limit = nullptr;
};

// The compact UTF-8 JSON text of one record.
template <class T> QByteArray encode(const T& record)
{
    Writer writer;
    writer.value(record);
    return writer.take();
}

// The same text in `buffer`, reusing its allocation. A caller that encodes a large record again and again
// (the whole cached state after every event) writes into memory it already has instead of growing a fresh
// buffer, whose first touch of every page costs more than the encoding itself.
template <class T> void encodeInto(const T& record, QByteArray& buffer)
{
    Writer writer(std::move(buffer));
    writer.value(record);
    buffer = writer.take();
}

} // namespace json
