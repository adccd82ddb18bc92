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
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// One value of a record read straight from its text (ListInText), as a span of that text. A record is a run
// of these in text order: an object's members follow it as key and value, an array's elements follow it,
// and `span` counts the nodes of the value with everything inside it, so the next sibling is `span` on.
struct TextNode
{
    enum class Kind : quint8 { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    // A boolean: true. A string: written with escapes.
    bool flag = false;
    // A string: all of it ASCII.
    bool ascii = true;
    // The text's bytes (a string's between its quotes).
    quint32 size = 0;
    quint32 span = 1;
    // An array's elements, an object's members.
    quint32 count = 0;
    const char* text = nullptr;
    // A number's value.
    double number = 0;

    QByteArrayView bytes() const { return QByteArrayView(text, size); }
};

// A JSON value and where it sits: a parsed QJsonValue, or a node of a record read from the text.
struct Value
{
    QJsonValue json;
    const PathSegment* at = nullptr;
    const TextNode* node = nullptr;

    [[noreturn]] void fail(const QString& message) const { json::fail(at, message); }
    // The JSON type, with a list left in the text an array.
    QJsonValue::Type type() const;
    bool isUndefined() const { return !node && json.isUndefined(); }
    bool isNull() const { return node ? node->kind == TextNode::Kind::null : json.isNull(); }
};

QString describeType(const QJsonValue& value);
QString describeType(const Value& value);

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
        const PathSegment segment{m_at, key};
        const Value value = member(key, &segment);
        if (value.isUndefined())
            fail(&segment, QStringLiteral("missing required key"));
        if (value.isNull())
            fail(&segment, QStringLiteral("null where a value is required"));
        return Codec<T>::read(value, options...);
    }

    // A missing key and null both read as absent; a present value of the wrong shape still fails.
    template <class T> std::optional<T> optional(QStringView key) const
    {
        const PathSegment segment{m_at, key};
        const Value value = member(key, &segment);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return Codec<T>::read(value);
    }

    const PathSegment* at() const { return m_at; }

private:
    // The value of `key` (of its last occurrence), placed at `segment`; undefined when there is none.
    Value member(QStringView key, const PathSegment* segment) const;

    QJsonObject m_object;
    const TextNode* m_node = nullptr;
    const PathSegment* m_at;
};

class SourceScope;

// A list of records too large to be parsed whole (a room's messages) stays in the text (ParsedText), and its
// place in the parsed document holds a marker; its codec reads it one record at a time, so that decoding
// never holds the list twice, as parsed values and as records.
class ListInText
{
public:
    // The list whose marker `value` is, in the text being decoded; nothing for any other value.
    static std::optional<ListInText> at(const Value& value);
    static bool isMarker(const QJsonValue& value);

    qsizetype size() const;

    // The list's elements in order, each parsed on its own; a text that is not JSON stops the decoding with
    // the parser's error.
    class Cursor
    {
    public:
        explicit Cursor(const ListInText& list);
        bool next();
        // The element read last, placed at `at`.
        Value value(const PathSegment* at) const
        {
            return m_nodes.empty() ? Value{m_value, at} : Value{{}, at, m_nodes.data()};
        }

    private:
        const ListInText& m_list;
        qsizetype m_position;
        // The element as the record reader read it; empty when the parser had to read it.
        std::vector<TextNode> m_nodes;
        QJsonDocument m_document;
        QJsonValue m_value;
    };

private:
    friend class SourceScope;
    ListInText(const SourceScope& source, qsizetype number) : m_source(&source), m_number(number) {}
    const SourceScope* m_source;
    qsizetype m_number;
};

// The same text as one met earlier in this decoding (a sender's id, a definition's text and emoji), so that
// the records holding it share one copy: a room of a hundred thousand messages keeps its two members' ids
// once. Outside a decoding, the text as it is.
QString sharedText(QString text);

// The records of a list already held (a room's messages), while a decoding on this thread is in scope: a
// large list of them read from the text (ListInText) shares what it can with them. An element equal to the
// held one at its place is that one, its texts shared; a list equal to the held one, element for element, is
// the held list itself. A server's snapshot of a room that did not change then costs no second copy of it.
template <class T> class HeldList
{
public:
    explicit HeldList(const QList<T>& held) : m_previous(std::exchange(s_current, &held)) {}
    ~HeldList() { s_current = m_previous; }
    HeldList(const HeldList&) = delete;
    HeldList& operator=(const HeldList&) = delete;

    static const QList<T>* current() { return s_current; }

private:
    const QList<T>* m_previous;
    static inline thread_local const QList<T>* s_current = nullptr;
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
        if (const std::optional<ListInText> inText = ListInText::at(value)) {
            const QList<T>* const sharing = HeldList<T>::current();
            const QList<T>* held = sharing;
            QList<T> result;
            // The leading elements equal to the held ones, not copied unless a later one differs.
            qsizetype asHeld = 0;
            const auto diverge = [&] {
                result.reserve(inText->size() + headroom);
                result.append(held->cbegin(), held->cbegin() + asHeld);
                held = nullptr;
            };
            if (!held)
                result.reserve(inText->size() + headroom);
            ListInText::Cursor elements(*inText);
            for (qsizetype i = 0; elements.next(); ++i) {
                const PathSegment segment{value.at, {}, i};
                const Value element = elements.value(&segment);
                if (element.isNull())
                    fail(&segment, QStringLiteral("null where a value is required"));
                T record = Codec<T>::read(element);
                if (held) {
                    if (i < held->size() && held->at(i) == record) {
                        ++asHeld;
                        continue;
                    }
                    diverge();
                }
                // Past the first difference (a read time the server has and this room had not), what is
                // the same still shares its texts.
                if (sharing && i < sharing->size() && sharing->at(i) == record)
                    result.append(sharing->at(i));
                else
                    result.append(std::move(record));
            }
            if (held) {
                if (asHeld == held->size())
                    return *held;
                diverge();
            }
            return result;
        }
        if (value.node) {
            if (value.node->kind != TextNode::Kind::array)
                value.fail(QStringLiteral("expected an array, found ") + describeType(value));
            QList<T> result;
            result.reserve(value.node->count + headroom);
            const TextNode* element = value.node + 1;
            for (qsizetype i = 0; i < qsizetype(value.node->count); ++i, element += element->span) {
                const PathSegment segment{value.at, {}, i};
                if (element->kind == TextNode::Kind::null)
                    fail(&segment, QStringLiteral("null where a value is required"));
                result.append(Codec<T>::read(Value{{}, &segment, element}));
            }
            return result;
        }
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

// An object node's members by key, each key once (its last occurrence), in key order.
QMap<QString, const TextNode*> textMembers(const TextNode& object);

template <class T> struct Codec<QMap<QString, T>>
{
    static QMap<QString, T> read(const Value& value)
    {
        if (value.node) {
            if (value.node->kind != TextNode::Kind::object)
                value.fail(QStringLiteral("expected an object, found ") + describeType(value));
            QMap<QString, T> result;
            // Read in the order of the keys, the last of repeated keys counting, as a parsed object is.
            const QMap<QString, const TextNode*> members = textMembers(*value.node);
            for (auto it = members.cbegin(); it != members.cend(); ++it) {
                const TextNode* member = it.value();
                const PathSegment segment{value.at, it.key()};
                if (member->kind == TextNode::Kind::null)
                    fail(&segment, QStringLiteral("null where a value is required"));
                result.insert(it.key(), Codec<T>::read(Value{{}, &segment, member}));
            }
            return result;
        }
        if (!value.json.isObject() || ListInText::isMarker(value.json))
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

// A JSON text parsed as one object, its large lists of records left in the text (ListInText): each a member's
// value, larger than listInTextBytes, whose first element is an object. The parser still judges every byte:
// the document's, then each record's as it is read, and whatever of those lists no codec read before the
// decoding ends.
class ParsedText
{
public:
    static constexpr qsizetype listInTextBytes = 64 * 1024;

    explicit ParsedText(const QByteArray& bytes);

    const QByteArray& bytes() const { return m_bytes; }
    const QJsonDocument& document() const { return m_document; }
    const QJsonParseError& error() const { return m_error; }

private:
    friend class SourceScope;
    friend class ListInText;
    struct List
    {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype size = 0;
    };
    QByteArray m_bytes;
    QJsonDocument m_document;
    QJsonParseError m_error{};
    std::vector<List> m_lists;
};

// The text being decoded, while decode() runs on this thread. The parsed document keeps every number as a
// double or a 64-bit integer, and its parser rounds a number that is neither (-9223372036854775809,
// 9007199254740993.5) to one that is; for the rare integer large enough to have been rounded, the reader goes
// back to the text to check it. It also holds the lists left in the text and the texts shared so far.
class SourceIndex;
class SourceScope
{
public:
    explicit SourceScope(const ParsedText& parsed);
    ~SourceScope();
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

    // Parses every element of the lists left in the text that no codec read to their end: a text is JSON
    // only if all of it is. The parser's error, if any.
    std::optional<DecodeError> checkUnreadLists() const;

private:
    friend QByteArrayView sourceText(const PathSegment* at);
    friend class ListInText;
    friend QString sharedText(QString text);
    SourceScope* m_previous;
    const QByteArray* m_text;
    const ParsedText* m_parsed = nullptr;
    // Per list left in the text: every element has been read.
    mutable std::vector<bool> m_listsRead;
    // Built on the first lookup, so a text without such numbers never pays for it.
    std::unique_ptr<SourceIndex> m_index;
    QSet<QString> m_shared;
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

// Reads a parsed text as a T: for a caller that looks at the parsed document itself first. Never throws.
template <class T> Decoded<T> decodeParsed(const ParsedText& parsed)
{
    const QJsonParseError& parseError = parsed.error();
    if (parseError.error != QJsonParseError::NoError)
        return DecodeError{{},
                           QStringLiteral("not valid JSON: ") + parseError.errorString() +
                               QStringLiteral(" at offset ") + QString::number(parseError.offset)};
    if (!parsed.document().isObject())
        return DecodeError{{}, QStringLiteral("expected a JSON object")};
    const SourceScope source(parsed);
    Decoded<T> decoded = decodeValue<T>(QJsonValue(parsed.document().object()));
    // A text that is not JSON is refused as such, whatever its records say.
    if (std::optional<DecodeError> notJSON = source.checkUnreadLists())
        return *std::move(notJSON);
    return decoded;
}

// Parses `bytes` as one JSON object and reads it as a T. Never throws.
template <class T> Decoded<T> decode(const QByteArray& bytes)
{
    return decodeParsed<T>(ParsedText(bytes));
}

} // namespace json
