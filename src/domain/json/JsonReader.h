#pragma once

#include "DateCoding.h"
#include "Decoded.h"
#include "JsonWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>

// Strict JSON reading for the wire and state records. A record's reader pulls its keys through an
// ObjectReader; the first problem (missing key, null for a required value, wrong type, fraction in an
// integer, unknown enumeration text, bad date) aborts the whole decode with a DecodeError naming where it
// happened.
namespace json {

// One step of the path to the value being read. Segments live on the stack of the readers, so a path costs
// nothing until an error has to name it.
struct PathSegment
{
    const PathSegment* parent = nullptr;
    QStringView key;
    qsizetype index = -1;
};

QString formatPath(const PathSegment* at);

// Thrown inside the readers only; decode() turns it into a DecodeError.
struct DecodeFailure
{
    DecodeError error;
};

[[noreturn]] void fail(const PathSegment* at, const QString& message);

// A JSON value and where it sits.
struct Value
{
    QJsonValue json;
    const PathSegment* at = nullptr;

    [[noreturn]] void fail(const QString& message) const { json::fail(at, message); }
};

QString describeType(const QJsonValue& value);

// How one C++ type is read from and written to JSON. Specialised for the scalars below, for lists, maps and
// enumerations generically, and for every record next to its declaration.
template <class T> struct Codec;

// Raw-value tables for text enumerations: specialise with
//   static constexpr std::array<std::pair<E, const char16_t*>, N> values{...};
template <class E> struct EnumTable;

template <class E>
concept TextEnum = requires
{
    EnumTable<E>::values;
};

template <TextEnum E> QString rawValue(E value)
{
    for (const auto& [candidate, text] : EnumTable<E>::values)
        if (candidate == value)
            return QString::fromUtf16(text);
    return {};
}

template <TextEnum E> std::optional<E> fromRawValue(QStringView text)
{
    for (const auto& [candidate, raw] : EnumTable<E>::values)
        if (text == QStringView(raw))
            return candidate;
    return std::nullopt;
}

class ObjectReader
{
public:
    explicit ObjectReader(const Value& value);

    // `options` go to the codec after the value (a list's headroom, say).
    template <class T, class... Options> T required(QStringView key, Options... options) const
    {
        const PathSegment segment{at_, key};
        const QJsonValue value = object_.value(key);
        if (value.isUndefined())
            fail(&segment, QStringLiteral("missing required key"));
        if (value.isNull())
            fail(&segment, QStringLiteral("null where a value is required"));
        return Codec<T>::read(Value{value, &segment}, options...);
    }

    // A missing key and null both read as absent; a present value of the wrong shape still fails.
    template <class T> std::optional<T> optional(QStringView key) const
    {
        const PathSegment segment{at_, key};
        const QJsonValue value = object_.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return Codec<T>::read(Value{value, &segment});
    }

    const QJsonObject& object() const { return object_; }
    const PathSegment* at() const { return at_; }

private:
    QJsonObject object_;
    const PathSegment* at_;
};

template <> struct Codec<QString>
{
    static QString read(const Value& value);
};

template <> struct Codec<qint64>
{
    static qint64 read(const Value& value);
};

template <> struct Codec<bool>
{
    static bool read(const Value& value);
};

template <> struct Codec<double>
{
    static double read(const Value& value);
};

template <> struct Codec<QDateTime>
{
    static QDateTime read(const Value& value);
};

template <class T> struct Codec<QList<T>>
{
    // With room for `headroom` more elements, for a list that grows after it was read: without it the first
    // element appended moves the whole list.
    static QList<T> read(const Value& value, qsizetype headroom = 0)
    {
        if (!value.json.isArray())
            value.fail(QStringLiteral("expected an array, found ") + describeType(value.json));
        const QJsonArray array = value.json.toArray();
        QList<T> result;
        result.reserve(array.size() + headroom);
        for (qsizetype i = 0; i < array.size(); ++i) {
            const PathSegment segment{value.at, {}, i};
            const QJsonValue element = array.at(i);
            if (element.isNull())
                fail(&segment, QStringLiteral("null where a value is required"));
            result.append(Codec<T>::read(Value{element, &segment}));
        }
        return result;
    }
};

template <class T> struct Codec<QMap<QString, T>>
{
    static QMap<QString, T> read(const Value& value)
    {
        if (!value.json.isObject())
            value.fail(QStringLiteral("expected an object, found ") + describeType(value.json));
        const QJsonObject object = value.json.toObject();
        QMap<QString, T> result;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            const PathSegment segment{value.at, key};
            if (it.value().isNull())
                fail(&segment, QStringLiteral("null where a value is required"));
            result.insert(key, Codec<T>::read(Value{it.value(), &segment}));
        }
        return result;
    }
};

template <TextEnum E> struct Codec<E>
{
    static E read(const Value& value)
    {
        const QString text = Codec<QString>::read(value);
        if (const auto decoded = fromRawValue<E>(text))
            return *decoded;
        value.fail(QStringLiteral("unknown value \"") + text + QLatin1Char('"'));
    }
    static void write(Writer& writer, E value) { writer.value(rawValue(value)); }
};

// The text being decoded, while decode() runs on this thread. The parsed document keeps every number as a
// double or a 64-bit integer, and its parser rounds a number that is neither (-9223372036854775809,
// 9007199254740993.5) to one that is; for the rare integer large enough to have been rounded, the reader goes
// back to the text to check it.
class SourceIndex;
class SourceScope
{
public:
    explicit SourceScope(const QByteArray& text);
    ~SourceScope();
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

private:
    friend QByteArrayView sourceText(const PathSegment* at);
    SourceScope* previous_;
    const QByteArray* text_;
    // Built on the first lookup, so a text without such numbers never pays for it.
    std::unique_ptr<SourceIndex> index_;
};

// The literal text of the value at `at` in the text being decoded; empty when there is none.
QByteArrayView sourceText(const PathSegment* at);

// The exact value of a JSON number's text when it is a whole number within 64 bits ("12", "3.0", "1e3",
// "-9223372036854775808"), otherwise nothing ("1.5", "9223372036854775808", "-9223372036854775809").
std::optional<qint64> exactInteger(QByteArrayView number);

// Reads an already parsed JSON value as a T. Never throws.
template <class T> Decoded<T> decodeValue(const QJsonValue& json)
{
    try {
        return Codec<T>::read(Value{json, nullptr});
    } catch (const DecodeFailure& failure) {
        return failure.error;
    }
}

// Reads `document`, parsed from `bytes` with `parseError` as the parser's answer, as a T: for a caller that
// looks at the parsed document itself first. Never throws.
template <class T>
Decoded<T> decodeParsed(const QByteArray& bytes, const QJsonDocument& document,
                        const QJsonParseError& parseError)
{
    if (parseError.error != QJsonParseError::NoError)
        return DecodeError{{},
                           QStringLiteral("not valid JSON: ") + parseError.errorString() +
                               QStringLiteral(" at offset ") + QString::number(parseError.offset)};
    if (!document.isObject())
        return DecodeError{{}, QStringLiteral("expected a JSON object")};
    const SourceScope source(bytes);
    return decodeValue<T>(QJsonValue(document.object()));
}

// Parses `bytes` as one JSON object and reads it as a T. Never throws.
template <class T> Decoded<T> decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    return decodeParsed<T>(bytes, document, parseError);
}

} // namespace json
