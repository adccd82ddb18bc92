#include "JsonReader.h"

#include <vector>

namespace json {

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
    const qint64 first = value.json.toInteger(0);
    if (first == 0 && value.json.toInteger(1) != 0)
        value.fail(QStringLiteral("expected a 64-bit integer, found ") +
                   QString::number(value.json.toDouble()));
    return first;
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
