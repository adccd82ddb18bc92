#include "JsonReader.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace json {

namespace {

// Doubles hold every whole number up to 2^53 exactly; beyond that the parser may have rounded the text.
constexpr qint64 exactDoubleLimit = qint64(1) << 53;

thread_local SourceScope* currentSource = nullptr;

// A cursor over a JSON text that the parser has already accepted, so it only has to find its way, never to
// judge. Every step stops at the end of the text rather than trusting it.
class TextCursor
{
public:
    explicit TextCursor(QByteArrayView text) : m_text(text) {}

    bool atEnd() const { return pos_ >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[pos_]; }
    bool take(char expected)
    {
        skipSpace();
        if (peek() != expected)
            return false;
        ++pos_;
        return true;
    }
    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
    }
    qsizetype position() const { return pos_; }
    void moveTo(qsizetype position) { pos_ = position; }

    // The text of the string that starts here, quotes included.
    QByteArrayView string()
    {
        skipSpace();
        const qsizetype start = pos_;
        if (peek() != '"')
            return {};
        for (++pos_; !atEnd(); ++pos_) {
            if (peek() == '\\')
                ++pos_;
            else if (peek() == '"')
                return m_text.sliced(start, ++pos_ - start);
        }
        return {};
    }

    // Steps over one value of any kind.
    void skipValue()
    {
        skipSpace();
        if (peek() == '"') {
            string();
            return;
        }
        int depth = 0;
        while (!atEnd()) {
            const char c = peek();
            if (c == '"') {
                string();
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return;
                if (--depth == 0) {
                    ++pos_;
                    return;
                }
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                return;
            }
            ++pos_;
        }
    }

    // The scalar that starts here (a number, true, false or null).
    QByteArrayView scalar()
    {
        skipSpace();
        const qsizetype start = pos_;
        skipValue();
        return m_text.sliced(start, pos_ - start);
    }

private:
    QByteArrayView m_text;
    qsizetype pos_ = 0;
};

QString decodeKey(QByteArrayView quoted)
{
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    // An escaped key: let the parser unescape it.
    const QJsonArray decoded =
        QJsonDocument::fromJson(QByteArray("[") + quoted.toByteArray() + QByteArray("]")).array();
    return decoded.size() == 1 ? decoded.at(0).toString() : QString();
}

} // namespace

// Where the values of the source text sit, learnt one container at a time: the first lookup through an
// object or a list scans it once and remembers where each of its values starts, so every later lookup through
// it costs a binary search or an index. However many numbers are looked up, each byte of the text is scanned
// once per level of nesting above it.
class SourceIndex
{
public:
    explicit SourceIndex(QByteArrayView text) : m_text(text) {}

    QByteArrayView find(const PathSegment* at)
    {
        std::vector<const PathSegment*> chain;
        for (; at; at = at->parent)
            chain.push_back(at);
        TextCursor in(m_text);
        in.skipSpace();
        qsizetype position = in.position();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Container& container = containerAt(position);
            position = (*it)->index >= 0 ? container.element((*it)->index) : container.member((*it)->key);
            if (position < 0)
                return {};
        }
        in.moveTo(position);
        return in.scalar();
    }

private:
    // A key as the text spells it: plain ASCII is compared as it stands, anything else once unescaped.
    struct Member
    {
        QByteArrayView plain;
        QString decoded;
        qsizetype position = -1;

        bool is(QStringView key) const
        {
            return plain.isNull() ? decoded == key : QLatin1StringView(plain) == key;
        }
    };

    struct Container
    {
        std::vector<qsizetype> elements;
        // In text order; a repeated key counts by its last occurrence, as the parser keeps it.
        std::vector<Member> members;
        // For a wide object (a map): every key decoded and sorted, the last of repeated keys kept.
        std::vector<std::pair<QString, qsizetype>> sorted;

        qsizetype element(qsizetype index) const
        {
            return index < qsizetype(elements.size()) ? elements[size_t(index)] : -1;
        }
        qsizetype member(QStringView key) const
        {
            if (sorted.empty()) {
                for (auto it = members.rbegin(); it != members.rend(); ++it)
                    if (it->is(key))
                        return it->position;
                return -1;
            }
            const auto found =
                std::lower_bound(sorted.begin(), sorted.end(), key,
                                 [](const auto& entry, QStringView k) { return entry.first < k; });
            return found != sorted.end() && found->first == key ? found->second : -1;
        }
    };

    // Objects up to this many keys are searched from the end; wider ones by a sorted copy of their keys.
    static constexpr size_t linearSearchWidth = 16;

    const Container& containerAt(qsizetype position)
    {
        auto found = containers_.find(position);
        if (found == containers_.end())
            found = containers_.emplace(position, scan(position)).first;
        return found->second;
    }

    // The starts of the values of the object or list at `position`; none where the text is not one.
    Container scan(qsizetype position) const
    {
        Container container;
        TextCursor in(m_text);
        in.moveTo(position);
        if (in.take('{')) {
            if (in.take('}'))
                return container;
            do {
                const QByteArrayView name = in.string();
                if (name.isEmpty() || !in.take(':'))
                    return {};
                in.skipSpace();
                const QByteArrayView inner = name.sliced(1, name.size() - 2);
                const bool plain = std::all_of(inner.begin(), inner.end(),
                                               [](char c) { return c != '\\' && uchar(c) < 0x80; });
                container.members.push_back(plain ? Member{inner, {}, in.position()}
                                                  : Member{{}, decodeKey(name), in.position()});
                in.skipValue();
            } while (in.take(','));
            if (container.members.size() > linearSearchWidth) {
                auto& sorted = container.sorted;
                sorted.reserve(container.members.size());
                for (const Member& member : container.members)
                    sorted.emplace_back(member.plain.isNull() ? member.decoded
                                                              : QString::fromLatin1(member.plain),
                                        member.position);
                // Equal keys end up in text order, so the last of each run is the one the parser kept.
                std::sort(sorted.begin(), sorted.end());
                auto kept = sorted.begin();
                for (auto it = sorted.begin(); it != sorted.end(); ++it) {
                    const auto next = std::next(it);
                    if (next != sorted.end() && it->first == next->first)
                        continue;
                    if (kept != it)
                        *kept = std::move(*it);
                    ++kept;
                }
                sorted.erase(kept, sorted.end());
                container.members.clear();
            }
        } else if (in.take('[')) {
            if (in.take(']'))
                return container;
            do {
                in.skipSpace();
                container.elements.push_back(in.position());
                in.skipValue();
            } while (in.take(','));
        }
        return container;
    }

    QByteArrayView m_text;
    std::unordered_map<qsizetype, Container> containers_;
};

SourceScope::SourceScope(const ParsedText& parsed)
    : m_previous(currentSource), m_text(&parsed.bytes()), m_parsed(&parsed),
      m_listsRead(parsed.m_lists.size(), false)
{
    currentSource = this;
}

std::optional<DecodeError> SourceScope::checkUnreadLists() const
{
    if (!m_parsed)
        return std::nullopt;
    try {
        for (size_t number = 0; number < m_listsRead.size(); ++number) {
            if (m_listsRead[number])
                continue;
            const ListInText list(*this, qsizetype(number));
            for (ListInText::Cursor elements(list); elements.next();) {
            }
        }
    } catch (const DecodeFailure& failure) {
        return failure.error;
    }
    return std::nullopt;
}

QString sharedText(QString text)
{
    // Texts past this many are not worth looking up, and a pool of that many unique texts is already a sign
    // that they do not repeat.
    constexpr qsizetype longestShared = 256;
    constexpr qsizetype mostShared = 4096;
    if (!currentSource || text.size() > longestShared)
        return text;
    QSet<QString>& pool = currentSource->m_shared;
    const auto found = pool.constFind(text);
    if (found != pool.cend())
        return *found;
    if (pool.size() < mostShared)
        pool.insert(text);
    return text;
}

namespace {

// The key of the marker left in the parsed document where a list stayed in the text: it starts with a NUL,
// so no record reads it, and holds a number drawn once per process, so no text from outside can forge one.
const QByteArray& listMarkerNumber()
{
    static const QByteArray number = QByteArray::number(QRandomGenerator::system()->generate64());
    return number;
}

const QString& listMarkerKey()
{
    static const QString key =
        QString(QChar(0)) + QStringLiteral("list-") + QString::fromLatin1(listMarkerNumber());
    return key;
}

QString notJSON(QJsonParseError::ParseError error, qsizetype offset)
{
    QJsonParseError parseError;
    parseError.error = error;
    parseError.offset = int(offset);
    return QStringLiteral("not valid JSON: ") + parseError.errorString() + QStringLiteral(" at offset ") +
           QString::number(offset);
}

} // namespace

ParsedText::ParsedText(const QByteArray& bytes) : m_bytes(bytes)
{
    // One pass over the text finds the lists to leave in it: members' values, large, of objects. Strings are
    // stepped over whole, so no bracket inside one counts.
    struct Open
    {
        char kind;
        qsizetype start;
        qsizetype commas;
        bool memberValue;
    };
    std::vector<Open> open;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            for (++i; i < size && data[i] != '"'; ++i)
                if (data[i] == '\\')
                    ++i;
        } else if (c == '{' || c == '[') {
            open.push_back({c, i, 0, !open.empty() && open.back().kind == '{'});
        } else if (c == '}' || c == ']') {
            if (open.empty())
                break;
            const Open closed = open.back();
            open.pop_back();
            if (closed.kind != (c == '}' ? '{' : '[')) {
                // Not JSON: the parser says so below, and nothing is left in the text.
                m_lists.clear();
                break;
            }
            if (c != ']' || !closed.memberValue || i + 1 - closed.start <= listInTextBytes)
                continue;
            qsizetype first = closed.start + 1;
            while (first < i &&
                   (data[first] == ' ' || data[first] == '\t' || data[first] == '\n' || data[first] == '\r'))
                ++first;
            if (data[first] != '{')
                continue;
            // A list inside one found earlier goes with it.
            while (!m_lists.empty() && m_lists.back().start > closed.start)
                m_lists.pop_back();
            m_lists.push_back({closed.start, i + 1, closed.commas + 1});
        } else if (c == ',' && !open.empty()) {
            ++open.back().commas;
        }
    }
    if (m_lists.empty()) {
        m_document = QJsonDocument::fromJson(bytes, &m_error);
        return;
    }
    // The text with a marker in each list's place: parsed, it says where each list is.
    QByteArray outline;
    qsizetype kept = bytes.size();
    for (const List& list : m_lists)
        kept -= list.end - list.start;
    outline.reserve(kept + qsizetype(m_lists.size()) * 64);
    qsizetype from = 0;
    for (size_t number = 0; number < m_lists.size(); ++number) {
        outline.append(data + from, m_lists[number].start - from);
        outline.append("{\"\\u0000list-")
            .append(listMarkerNumber())
            .append("\":")
            .append(QByteArray::number(qsizetype(number)))
            .append('}');
        from = m_lists[number].end;
    }
    outline.append(data + from, size - from);
    m_document = QJsonDocument::fromJson(outline, &m_error);
    if (m_error.error != QJsonParseError::NoError) {
        // Where the parser stopped is told in the text as it came.
        m_document = QJsonDocument::fromJson(bytes, &m_error);
        m_lists.clear();
    }
}

std::optional<ListInText> ListInText::at(const Value& value)
{
    if (!currentSource || !currentSource->m_parsed || !isMarker(value.json))
        return std::nullopt;
    const qint64 number = value.json.toObject().begin().value().toInteger(-1);
    if (number < 0 || number >= qint64(currentSource->m_parsed->m_lists.size()))
        return std::nullopt;
    return ListInText(*currentSource, qsizetype(number));
}

bool ListInText::isMarker(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return object.size() == 1 && object.begin().key() == listMarkerKey();
}

qsizetype ListInText::size() const
{
    return m_source->m_parsed->m_lists[size_t(m_number)].size;
}

ListInText::Cursor::Cursor(const ListInText& list)
    : m_list(list), m_position(list.m_source->m_parsed->m_lists[size_t(list.m_number)].start + 1)
{}

bool ListInText::Cursor::next()
{
    const ParsedText& parsed = *m_list.m_source->m_parsed;
    const ParsedText::List& list = parsed.m_lists[size_t(m_list.m_number)];
    TextCursor in(QByteArrayView(parsed.m_bytes).first(list.end));
    in.moveTo(m_position);
    in.skipSpace();
    if (in.peek() == ']') {
        m_list.m_source->m_listsRead[size_t(m_list.m_number)] = true;
        return false;
    }
    if (m_position > list.start + 1 && !in.take(','))
        fail(nullptr, notJSON(QJsonParseError::MissingValueSeparator, in.position()));
    in.skipSpace();
    const qsizetype start = in.position();
    in.skipValue();
    const QByteArrayView element = QByteArrayView(parsed.m_bytes).sliced(start, in.position() - start);
    m_position = in.position();
    // An element is parsed alone: an object as it stands, anything else inside brackets.
    QJsonParseError error;
    const bool object = element.startsWith('{');
    m_document = QJsonDocument::fromJson(
        object ? element.toByteArray() : QByteArray("[") + element.toByteArray() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || element.isEmpty())
        fail(nullptr, notJSON(element.isEmpty() ? QJsonParseError::IllegalValue : error.error,
                              start + std::max(0, error.offset - (object ? 0 : 1))));
    m_value = object ? QJsonValue(m_document.object()) : m_document.array().at(0);
    return true;
}

SourceScope::~SourceScope()
{
    currentSource = m_previous;
}

QByteArrayView sourceText(const PathSegment* at)
{
    if (!currentSource || !at)
        return {};
    SourceScope& source = *currentSource;
    if (!source.m_index)
        source.m_index = std::make_unique<SourceIndex>(*source.m_text);
    return source.m_index->find(at);
}

std::optional<qint64> exactInteger(QByteArrayView number)
{
    qsizetype pos = 0;
    const auto isDigit = [&] { return pos < number.size() && number[pos] >= '0' && number[pos] <= '9'; };
    const bool negative = pos < number.size() && number[pos] == '-';
    if (negative)
        ++pos;
    // The significant digits, and the power of ten they are scaled by.
    QByteArray digits;
    qint64 scale = 0;
    if (!isDigit())
        return std::nullopt;
    while (isDigit())
        digits.append(number[pos++]);
    if (pos < number.size() && number[pos] == '.') {
        ++pos;
        if (!isDigit())
            return std::nullopt;
        while (isDigit()) {
            digits.append(number[pos++]);
            --scale;
        }
    }
    if (pos < number.size() && (number[pos] == 'e' || number[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < number.size() && (number[pos] == '+' || number[pos] == '-'))
            negativeExponent = number[pos++] == '-';
        if (!isDigit())
            return std::nullopt;
        qint64 exponent = 0;
        // Any exponent past a few hundred already decides the answer; stop counting before it overflows.
        while (isDigit())
            exponent = std::min<qint64>(exponent * 10 + (number[pos++] - '0'), 100000);
        scale += negativeExponent ? -exponent : exponent;
    }
    if (pos != number.size())
        return std::nullopt;

    qsizetype leadingZeros = 0;
    while (leadingZeros < digits.size() - 1 && digits.at(leadingZeros) == '0')
        ++leadingZeros;
    digits.remove(0, leadingZeros);
    if (digits == "0")
        return 0;
    while (digits.back() == '0') {
        digits.chop(1);
        ++scale;
    }
    if (scale < 0)
        return std::nullopt; // a fraction that is not zero
    if (digits.size() + scale > 19)
        return std::nullopt;
    digits.append(QByteArray(scale, '0'));
    // 19 digits reach past 64 bits from 9223372036854775808 on (one further on the negative side).
    const QByteArrayView limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() == 19 && QByteArrayView(digits) > limit)
        return std::nullopt;
    quint64 magnitude = 0;
    for (const char digit : digits)
        magnitude = magnitude * 10 + quint64(digit - '0');
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

QString formatPath(const PathSegment* at)
{
    std::vector<const PathSegment*> chain;
    for (; at; at = at->parent)
        chain.push_back(at);
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const PathSegment* segment = *it;
        if (segment->index >= 0) {
            path += QLatin1Char('[') + QString::number(segment->index) + QLatin1Char(']');
        } else {
            if (!path.isEmpty())
                path += QLatin1Char('.');
            path += segment->key;
        }
    }
    return path;
}

void fail(const PathSegment* at, const QString& message)
{
    throw DecodeFailure{DecodeError{formatPath(at), message}};
}

QString describeType(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return ListInText::isMarker(value) ? QStringLiteral("an array") : QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

ObjectReader::ObjectReader(const Value& value) : m_at(value.at)
{
    if (!value.json.isObject() || ListInText::isMarker(value.json))
        value.fail(QStringLiteral("expected an object, found ") + describeType(value.json));
    m_object = value.json.toObject();
}

QString Codec<QString>::read(const Value& value)
{
    if (!value.json.isString())
        value.fail(QStringLiteral("expected a string, found ") + describeType(value.json));
    return value.json.toString();
}

qint64 Codec<qint64>::read(const Value& value)
{
    if (!value.json.isDouble())
        value.fail(QStringLiteral("expected an integer, found ") + describeType(value.json));
    // toInteger() falls back to its argument when the number has a fraction or does not fit in 64 bits;
    // asking with two different fallbacks tells a real value from the fallback.
    const qint64 parsed = value.json.toInteger(0);
    const bool whole = parsed != 0 || value.json.toInteger(1) == 0;
    if (whole && parsed > -exactDoubleLimit && parsed < exactDoubleLimit)
        return parsed;
    // Large enough that the parser may have rounded it: the text decides.
    const QByteArrayView text = sourceText(value.at);
    if (text.isEmpty()) {
        if (whole)
            return parsed;
        value.fail(QStringLiteral("expected a 64-bit integer, found ") +
                   QString::number(value.json.toDouble()));
    }
    if (const auto exact = exactInteger(text))
        return *exact;
    value.fail(QStringLiteral("expected a 64-bit integer, found ") + QString::fromUtf8(text));
}

bool Codec<bool>::read(const Value& value)
{
    if (!value.json.isBool())
        value.fail(QStringLiteral("expected a boolean, found ") + describeType(value.json));
    return value.json.toBool();
}

double Codec<double>::read(const Value& value)
{
    if (!value.json.isDouble())
        value.fail(QStringLiteral("expected a number, found ") + describeType(value.json));
    return value.json.toDouble();
}

QDateTime Codec<QDateTime>::read(const Value& value)
{
    if (!value.json.isString())
        value.fail(QStringLiteral("expected a date string, found ") + describeType(value.json));
    const QString text = value.json.toString();
    if (const auto date = DateCoding::parse(text))
        return *date;
    value.fail(DateCoding::invalidDateMessage(text));
}

} // namespace json
