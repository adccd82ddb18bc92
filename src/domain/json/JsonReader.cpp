#include "JsonReader.h"

#include <QJsonArray>

#include <algorithm>
#include <memory>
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
    explicit TextCursor(QByteArrayView text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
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
                return text_.sliced(start, ++pos_ - start);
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
        return text_.sliced(start, pos_ - start);
    }

private:
    QByteArrayView text_;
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

// Where every value of the source text sits, found in one pass over it the first time a number needs its
// text: a lookup then costs the depth of the path (and a binary search per object), however large the text
// and however many numbers are looked up.
class SourceIndex
{
public:
    explicit SourceIndex(QByteArrayView text) : text_(text)
    {
        TextCursor in(text);
        root_ = build(in);
    }

    QByteArrayView find(const PathSegment* at) const
    {
        std::vector<const PathSegment*> chain;
        for (; at; at = at->parent)
            chain.push_back(at);
        int node = root_;
        for (auto it = chain.rbegin(); it != chain.rend() && node >= 0; ++it)
            node = (*it)->index >= 0 ? element(node, (*it)->index) : member(node, (*it)->key);
        if (node < 0)
            return {};
        return text_.sliced(nodes_[node].begin, nodes_[node].end - nodes_[node].begin);
    }

private:
    struct Node
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        std::vector<int> elements;
        // Sorted by key; of repeated keys only the last is kept, as the parser keeps it.
        std::vector<std::pair<QString, int>> members;
    };

    int element(int node, qsizetype index) const
    {
        const std::vector<int>& elements = nodes_[node].elements;
        return index < qsizetype(elements.size()) ? elements[size_t(index)] : -1;
    }

    int member(int node, QStringView key) const
    {
        const auto& members = nodes_[node].members;
        const auto found = std::lower_bound(members.begin(), members.end(), key,
                                            [](const auto& entry, QStringView k) { return entry.first < k; });
        return found != members.end() && found->first == key ? found->second : -1;
    }

    // The value that starts at the cursor, and everything inside it. Returns -1 where the text is not the
    // shape the parser accepted.
    int build(TextCursor& in)
    {
        in.skipSpace();
        const int node = int(nodes_.size());
        nodes_.push_back(Node{in.position(), in.position(), {}, {}});
        std::vector<int> elements;
        std::vector<std::pair<QString, int>> members;
        if (in.take('{')) {
            if (!in.take('}')) {
                do {
                    const QByteArrayView name = in.string();
                    if (name.isEmpty() || !in.take(':'))
                        return -1;
                    const int child = build(in);
                    if (child < 0)
                        return -1;
                    members.emplace_back(decodeKey(name), child);
                } while (in.take(','));
                if (!in.take('}'))
                    return -1;
            }
            // A stable sort keeps repeated keys in text order; the last of each run wins.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            auto last = members.begin();
            for (auto it = members.begin(); it != members.end(); ++it) {
                if (last != members.begin() && (last - 1)->first == it->first)
                    *(last - 1) = std::move(*it);
                else
                    *last++ = std::move(*it);
            }
            members.erase(last, members.end());
        } else if (in.take('[')) {
            if (!in.take(']')) {
                do {
                    const int child = build(in);
                    if (child < 0)
                        return -1;
                    elements.push_back(child);
                } while (in.take(','));
                if (!in.take(']'))
                    return -1;
            }
        } else {
            in.skipValue();
        }
        Node& built = nodes_[size_t(node)];
        built.end = in.position();
        built.elements = std::move(elements);
        built.members = std::move(members);
        return node;
    }

    QByteArrayView text_;
    std::vector<Node> nodes_;
    int root_ = -1;
};

SourceScope::SourceScope(const QByteArray& text) : previous_(currentSource), text_(&text)
{
    currentSource = this;
}

SourceScope::~SourceScope()
{
    currentSource = previous_;
}

QByteArrayView sourceText(const PathSegment* at)
{
    if (!currentSource || !at)
        return {};
    SourceScope& source = *currentSource;
    if (!source.index_)
        source.index_ = std::make_unique<SourceIndex>(*source.text_);
    return source.index_->find(at);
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
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

ObjectReader::ObjectReader(const Value& value) : at_(value.at)
{
    if (!value.json.isObject())
        value.fail(QStringLiteral("expected an object, found ") + describeType(value.json));
    object_ = value.json.toObject();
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
