/*
 * Counts connection drops in a row against the action that was oldest in flight, and turns that
 * count into compact JSON and back.
 */
#include "OutboxStall.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString actionKey = QStringLiteral("actionID");
const QString dropsKey = QStringLiteral("drops");
const QString toldKey = QStringLiteral("told");

} // namespace

OutboxStall OutboxStall::afterDrop(const std::optional<OutboxStall>& current, const QString& oldestInFlight)
{
    // Drops with A, A, then B oldest give counts of 1, 2 and 1; the change to B also clears the
    // told flag, so B can earn its own notice.
    if (!current || current->actionID != oldestInFlight)
        return {oldestInFlight, 1, false};
    OutboxStall next = *current;
    ++next.drops;
    return next;
}

QByteArray OutboxStall::encoded() const
{
    const QJsonObject object{{actionKey, actionID}, {dropsKey, drops}, {toldKey, told}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OutboxStall> OutboxStall::decoded(const QByteArray& bytes)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QJsonValue id = object.value(actionKey);
    const QJsonValue drops = object.value(dropsKey);
    const QJsonValue told = object.value(toldKey);
    // Malformed bytes end up here as an empty object and fail these tests. A fractional count such
    // as 1.5 reads as 0 and is refused too.
    if (!id.isString() || id.toString().isEmpty() || !drops.isDouble() || drops.toInt() < 1 || !told.isBool())
        return std::nullopt;
    return OutboxStall{id.toString(), drops.toInt(), told.toBool()};
}
