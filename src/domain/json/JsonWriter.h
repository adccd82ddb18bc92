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
    Writer() { out_.reserve(256); }
    // Writes into `buffer`'s memory: it is emptied, its allocation kept.
    explicit Writer(QByteArray&& buffer) : out_(std::move(buffer)) { out_.resize(0); }

    void beginObject()
    {
        separate();
        out_.append('{');
    }
    void endObject() { out_.append('}'); }
    void beginArray()
    {
        separate();
        out_.append('[');
    }
    void endArray() { out_.append(']'); }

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

    const QByteArray& bytes() const { return out_; }
    QByteArray take() { return std::move(out_); }

private:
    // A comma goes before every key and every array element except the first in its container.
    void separate()
    {
        if (!out_.isEmpty()) {
            const char last = out_.back();
            if (last != '{' && last != '[' && last != ':')
                out_.append(',');
        }
    }
    void appendString(QStringView text);

    QByteArray out_;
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
