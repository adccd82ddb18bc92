#include "JsonReader.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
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

// Reads one record of a list left in the text into nodes (TextNode), without the parser: a record costs a
// pass over its bytes and the nodes, reused from one record to the next. It takes only the plainest JSON,
// a subset of what the parser takes and read to the very values the parser gives; anything else (raw control
// characters in a text, escapes the parser reads its own way, escaped keys, surrogates, noncharacters,
// numbers past a double's range, deep nesting) it leaves to the parser, which takes it or names the
// problem as it always has.
class RecordReader
{
public:
    RecordReader(const char* from, const char* end, std::vector<TextNode>& nodes)
        : m_at(from), m_end(end), m_nodes(nodes)
    {}

    // Reads the value at the start; where it ended, or null when the parser has to read it.
    const char* read()
    {
        m_nodes.clear();
        skipSpace();
        if (!value(0))
            return nullptr;
        return m_at;
    }

private:
    static constexpr int deepest = 32;

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool literal(QByteArrayView word)
    {
        if (m_end - m_at < word.size() || QByteArrayView(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool value(int depth)
    {
        if (m_at >= m_end)
            return false;
        const size_t index = m_nodes.size();
        m_nodes.emplace_back();
        switch (*m_at) {
        case '{':
            return depth < deepest && container(index, depth + 1, TextNode::Kind::object);
        case '[':
            return depth < deepest && container(index, depth + 1, TextNode::Kind::array);
        case '"':
            return string(index);
        case 't':
            m_nodes[index].kind = TextNode::Kind::boolean;
            m_nodes[index].flag = true;
            return literal("true");
        case 'f':
            m_nodes[index].kind = TextNode::Kind::boolean;
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number(index);
        }
    }

    // A member's key and the colon after it.
    bool key()
    {
        if (m_at >= m_end || *m_at != '"')
            return false;
        const size_t key = m_nodes.size();
        m_nodes.emplace_back();
        // An escaped key may spell any other key: the parser reads it.
        if (!string(key) || m_nodes[key].flag)
            return false;
        skipSpace();
        if (m_at >= m_end || *m_at != ':')
            return false;
        ++m_at;
        skipSpace();
        return true;
    }

    // An object's members or an array's elements, separated by commas, up to the closing bracket.
    bool container(size_t index, int depth, TextNode::Kind kind)
    {
        const bool object = kind == TextNode::Kind::object;
        const char closing = object ? '}' : ']';
        ++m_at;
        skipSpace();
        quint32 count = 0;
        if (m_at < m_end && *m_at == closing) {
            ++m_at;
        } else {
            for (;;) {
                if ((object && !key()) || !value(depth))
                    return false;
                ++count;
                skipSpace();
                if (m_at < m_end && *m_at == ',') {
                    ++m_at;
                    skipSpace();
                    continue;
                }
                if (m_at < m_end && *m_at == closing) {
                    ++m_at;
                    break;
                }
                return false;
            }
        }
        close(index, kind, count);
        return true;
    }

    void close(size_t index, TextNode::Kind kind, quint32 count)
    {
        TextNode& node = m_nodes[index];
        node.kind = kind;
        node.count = count;
        node.span = quint32(m_nodes.size() - index);
    }

    static bool continuation(uchar c) { return (c & 0xC0) == 0x80; }

    // Plain UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF, no noncharacters.
    bool multiByte()
    {
        const auto* u = reinterpret_cast<const uchar*>(m_at);
        const qsizetype left = m_end - m_at;
        const uchar lead = u[0];
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left < 2 || !continuation(u[1]))
                return false;
            m_at += 2;
            return true;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            if (left < 3 || !continuation(u[1]) || !continuation(u[2]))
                return false;
            const char32_t c = char32_t(lead & 0x0F) << 12 | char32_t(u[1] & 0x3F) << 6 | (u[2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) ||
                (c & 0xFFFE) == 0xFFFE)
                return false;
            m_at += 3;
            return true;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            if (left < 4 || !continuation(u[1]) || !continuation(u[2]) || !continuation(u[3]))
                return false;
            const char32_t c = char32_t(lead & 0x07) << 18 | char32_t(u[1] & 0x3F) << 12 |
                               char32_t(u[2] & 0x3F) << 6 | (u[3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE)
                return false;
            m_at += 4;
            return true;
        }
        return false;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool escape()
    {
        ++m_at;
        if (m_at >= m_end)
            return false;
        switch (*m_at) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++m_at;
            return true;
        case 'u': {
            if (m_end - m_at < 5)
                return false;
            char32_t c = 0;
            for (int i = 1; i <= 4; ++i) {
                const int digit = hexDigit(m_at[i]);
                if (digit < 0)
                    return false;
                c = c << 4 | char32_t(digit);
            }
            // Surrogates, paired or not, are the parser's to read.
            if (c >= 0xD800 && c <= 0xDFFF)
                return false;
            m_at += 5;
            return true;
        }
        default:
            return false;
        }
    }

    bool string(size_t index)
    {
        ++m_at;
        const char* start = m_at;
        bool escaped = false;
        bool ascii = true;
        while (m_at < m_end) {
            const uchar c = uchar(*m_at);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (!escape())
                    return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!multiByte()) {
                return false;
            } else {
                ascii = false;
            }
        }
        // A text that ends the input is not closed, whatever its last byte.
        if (m_end - m_at < 2)
            return false;
        TextNode& node = m_nodes[index];
        node.kind = TextNode::Kind::string;
        node.flag = escaped;
        node.ascii = ascii;
        node.text = start;
        node.size = quint32(m_at - start);
        ++m_at;
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // number = [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ ( "e" / "E" ) [ "-" / "+" ] 1*digit ]
    bool number(size_t index)
    {
        const char* start = m_at;
        bool nonZero = false;
        const auto digits = [&] {
            const char* first = m_at;
            for (; m_at < m_end && digit(*m_at); ++m_at)
                nonZero = nonZero || *m_at != '0';
            return m_at > first;
        };
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at < m_end && *m_at == '0') {
            ++m_at;
        } else if (!digits()) {
            return false;
        }
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '-' || *m_at == '+'))
                ++m_at;
            const bool mantissaNonZero = std::exchange(nonZero, false);
            if (!digits())
                return false;
            nonZero = mantissaNonZero;
        }
        // The end of the input right after a number is not JSON, whatever came before.
        if (m_at >= m_end)
            return false;
        double parsed = 0;
        const auto [end, problem] = std::from_chars(start, m_at, parsed);
        // Past a double's range either way, or so small it lost precision: the parser decides.
        if (problem != std::errc() || end != m_at || !std::isfinite(parsed) ||
            (parsed == 0 ? nonZero : std::fabs(parsed) < std::numeric_limits<double>::min()))
            return false;
        TextNode& node = m_nodes[index];
        node.kind = TextNode::Kind::number;
        node.text = start;
        node.size = quint32(m_at - start);
        node.number = parsed;
        return true;
    }

    const char* m_at;
    const char* m_end;
    std::vector<TextNode>& m_nodes;
};

// The text of a string node.
QString nodeText(const TextNode& node)
{
    if (!node.flag)
        return QString::fromUtf8(node.text, node.size);
    // Escapes: the reader took only the simple ones and \u of a character that is no surrogate.
    QByteArray utf8;
    utf8.reserve(node.size);
    for (const char* at = node.text; at < node.text + node.size; ++at) {
        if (*at != '\\') {
            utf8.append(*at);
            continue;
        }
        switch (*++at) {
        case 'b':
            utf8.append('\b');
            break;
        case 'f':
            utf8.append('\f');
            break;
        case 'n':
            utf8.append('\n');
            break;
        case 'r':
            utf8.append('\r');
            break;
        case 't':
            utf8.append('\t');
            break;
        case 'u': {
            const char16_t c = char16_t(QByteArrayView(at + 1, 4).toUShort(nullptr, 16));
            utf8.append(QStringView(&c, 1).toUtf8());
            at += 4;
            break;
        }
        default:
            utf8.append(*at);
        }
    }
    return QString::fromUtf8(utf8);
}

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
    const char* data = parsed.m_bytes.constData();
    if (const char* end = RecordReader(data + start, data + list.end, m_nodes).read()) {
        m_position = end - data;
        return true;
    }
    m_nodes.clear();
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

QJsonValue::Type Value::type() const
{
    if (!node)
        return ListInText::isMarker(json) ? QJsonValue::Array : json.type();
    switch (node->kind) {
    case TextNode::Kind::null:
        return QJsonValue::Null;
    case TextNode::Kind::boolean:
        return QJsonValue::Bool;
    case TextNode::Kind::number:
        return QJsonValue::Double;
    case TextNode::Kind::string:
        return QJsonValue::String;
    case TextNode::Kind::array:
        return QJsonValue::Array;
    case TextNode::Kind::object:
        break;
    }
    return QJsonValue::Object;
}

QString describeType(const Value& value)
{
    return value.node ? describeType(QJsonValue(value.type())) : describeType(value.json);
}

QMap<QString, const TextNode*> textMembers(const TextNode& object)
{
    QMap<QString, const TextNode*> members;
    const TextNode* key = &object + 1;
    for (quint32 i = 0; i < object.count; ++i) {
        const TextNode* member = key + 1;
        members.insert(nodeText(*key), member);
        key = member + member->span;
    }
    return members;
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

ObjectReader::ObjectReader(const Value& value) : m_node(value.node), m_at(value.at)
{
    if (value.type() != QJsonValue::Object)
        value.fail(QStringLiteral("expected an object, found ") + describeType(value));
    if (!m_node)
        m_object = value.json.toObject();
}

namespace {

bool sameKey(const TextNode& key, QStringView wanted)
{
    // A key is never escaped (the parser reads those); beyond ASCII it is compared as text.
    if (!key.ascii)
        return nodeText(key) == wanted;
    if (key.size != quint32(wanted.size()))
        return false;
    for (quint32 i = 0; i < key.size; ++i)
        if (char16_t(key.text[i]) != wanted[i].unicode())
            return false;
    return true;
}

// The integer the parser keeps for a number written without a fraction or an exponent, when it fits.
std::optional<qint64> plainInteger(const TextNode& number)
{
    const QByteArrayView text = number.bytes();
    if (text.contains('.') || text.contains('e') || text.contains('E'))
        return std::nullopt;
    qint64 value = 0;
    const auto [end, problem] = std::from_chars(text.begin(), text.end(), value);
    if (problem != std::errc() || end != text.end())
        return std::nullopt;
    return value;
}

} // namespace

Value ObjectReader::member(QStringView key, const PathSegment* segment) const
{
    if (!m_node)
        return Value{m_object.value(key), segment};
    // The last occurrence of a repeated key counts, as in a parsed object.
    const TextNode* found = nullptr;
    const TextNode* name = m_node + 1;
    for (quint32 i = 0; i < m_node->count; ++i) {
        const TextNode* value = name + 1;
        if (sameKey(*name, key))
            found = value;
        name = value + value->span;
    }
    return found ? Value{{}, segment, found} : Value{QJsonValue(QJsonValue::Undefined), segment};
}

QString Codec<QString>::read(const Value& value)
{
    if (value.type() != QJsonValue::String)
        value.fail(QStringLiteral("expected a string, found ") + describeType(value));
    return value.node ? nodeText(*value.node) : value.json.toString();
}

qint64 Codec<qint64>::read(const Value& value)
{
    if (value.type() != QJsonValue::Double)
        value.fail(QStringLiteral("expected an integer, found ") + describeType(value));
    if (value.node) {
        // The same answer as from the parsed value below, read from the number's text.
        if (const std::optional<qint64> integer = plainInteger(*value.node))
            return *integer;
        const double number = value.node->number;
        if (std::trunc(number) == number && number > -double(exactDoubleLimit) &&
            number < double(exactDoubleLimit))
            return qint64(number);
        const QByteArrayView text = value.node->bytes();
        if (const auto exact = exactInteger(text))
            return *exact;
        value.fail(QStringLiteral("expected a 64-bit integer, found ") + QString::fromUtf8(text));
    }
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
    if (value.type() != QJsonValue::Bool)
        value.fail(QStringLiteral("expected a boolean, found ") + describeType(value));
    return value.node ? value.node->flag : value.json.toBool();
}

double Codec<double>::read(const Value& value)
{
    if (value.type() != QJsonValue::Double)
        value.fail(QStringLiteral("expected a number, found ") + describeType(value));
    if (value.node) {
        const std::optional<qint64> integer = plainInteger(*value.node);
        return integer ? double(*integer) : value.node->number;
    }
    return value.json.toDouble();
}

QDateTime Codec<QDateTime>::read(const Value& value)
{
    if (value.type() != QJsonValue::String)
        value.fail(QStringLiteral("expected a date string, found ") + describeType(value));
    const QString text = value.node ? nodeText(*value.node) : value.json.toString();
    if (const auto date = DateCoding::parse(text))
        return *date;
    value.fail(DateCoding::invalidDateMessage(text));
}

} // namespace json
