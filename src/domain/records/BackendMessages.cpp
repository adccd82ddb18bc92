#include "BackendMessages.h"

#include <QSet>
#include <QUuid>

QString presenceLabel(PartnerPresence presence, const QString& name)
{
    switch (presence) {
    case PartnerPresence::online:
        return name + QStringLiteral(" is online");
    case PartnerPresence::away:
        return name + QStringLiteral(" is away");
    case PartnerPresence::offline:
        break;
    }
    return name + QStringLiteral(" is offline");
}

QString newRequestID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

BackendAction makeAction(BackendActionType type, QString id = newRequestID())
{
    BackendAction action;
    action.id = std::move(id);
    action.type = type;
    return action;
}

} // namespace

BackendAction BackendAction::send(const QString& templateID)
{
    BackendAction action = makeAction(BackendActionType::send);
    action.templateID = templateID;
    return action;
}

BackendAction BackendAction::createTemplate(const QString& text, const QString& emoji)
{
    BackendAction action = makeAction(BackendActionType::createTemplate);
    action.text = text;
    action.emoji = emoji;
    return action;
}

BackendAction BackendAction::createImageTemplate(const QString& text, const QString& imageID,
                                                 const QString& uploadRequestID)
{
    BackendAction action = makeAction(BackendActionType::createTemplate, uploadRequestID);
    action.text = text;
    action.emoji = QString();
    action.imageID = imageID;
    return action;
}

BackendAction BackendAction::markRead(const QList<QString>& messageIDs)
{
    BackendAction action = makeAction(BackendActionType::markRead);
    QList<QString> unique;
    QSet<QString> seen;
    for (const QString& id : messageIDs)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    action.messageIDs = unique;
    return action;
}

BackendAction BackendAction::answerDaily(const QString& choiceID)
{
    BackendAction action = makeAction(BackendActionType::answerDaily);
    action.choiceID = choiceID;
    return action;
}

BackendAction BackendAction::pullSticker()
{
    return makeAction(BackendActionType::pullSticker);
}

BackendAction BackendAction::updateStickerDisplay(const QList<QString>& pinnedStickerIDs,
                                                  const std::optional<QString>& mascotStickerID)
{
    BackendAction action = makeAction(BackendActionType::updateStickerDisplay);
    action.pinnedStickerIDs = pinnedStickerIDs;
    action.mascotStickerID = mascotStickerID;
    return action;
}

BackendAction BackendAction::heartbeat(PartnerPresence presence)
{
    BackendAction action = makeAction(BackendActionType::heartbeat);
    action.presence = presence;
    return action;
}

QList<BackendAction> BackendAction::coalescingMood(MoodKind mood, const QList<BackendAction>& outbox,
                                                   const QSet<QString>& preservingAny,
                                                   const QString& requestID)
{
    QList<BackendAction> result;
    result.reserve(outbox.size() + 1);
    for (const BackendAction& action : outbox)
        if (action.type != BackendActionType::updateMood || preservingAny.contains(action.id))
            result.append(action);
    BackendAction update = makeAction(BackendActionType::updateMood, requestID);
    update.mood = mood;
    result.append(update);
    return result;
}

namespace json {

BackendEventType Codec<BackendEventType>::read(const Value& value)
{
    const QString text = Codec<QString>::read(value);
    return fromRawValue<BackendEventType>(text).value_or(BackendEventType::unknown);
}

BackendAction Codec<BackendAction>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .id = in.required<QString>(u"requestID"),
        .type = in.required<BackendActionType>(u"type"),
        .templateID = in.optional<QString>(u"templateID"),
        .text = in.optional<QString>(u"text"),
        .emoji = in.optional<QString>(u"emoji"),
        .imageID = in.optional<QString>(u"imageID"),
        .messageIDs = in.optional<QList<QString>>(u"messageIDs"),
        .choiceID = in.optional<QString>(u"choiceID"),
        .pinnedStickerIDs = in.optional<QList<QString>>(u"pinnedStickerIDs"),
        .mascotStickerID = in.optional<QString>(u"mascotStickerID"),
        .mood = in.optional<MoodKind>(u"mood"),
        .presence = in.optional<PartnerPresence>(u"presence"),
    };
}

void Codec<BackendAction>::write(Writer& out, const BackendAction& action)
{
    out.beginObject();
    out.field("requestID", action.id);
    out.field("type", action.type);
    out.field("templateID", action.templateID);
    out.field("text", action.text);
    out.field("emoji", action.emoji);
    out.field("imageID", action.imageID);
    out.field("messageIDs", action.messageIDs);
    out.field("choiceID", action.choiceID);
    out.field("pinnedStickerIDs", action.pinnedStickerIDs);
    out.field("mascotStickerID", action.mascotStickerID);
    out.field("mood", action.mood);
    out.field("presence", action.presence);
    out.endObject();
}

BackendEvent Codec<BackendEvent>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .type = in.required<BackendEventType>(u"type"),
        .requestID = in.optional<QString>(u"requestID"),
        .stateVersion = in.optional<qint64>(u"stateVersion"),
        .snapshot = in.optional<RoomSnapshot>(u"snapshot"),
        .message = in.optional<RorazodovMessage>(u"message"),
        .definition = in.optional<RorazodovDefinition>(u"definition"),
        .member = in.optional<ZuvMember>(u"member"),
        .daily = in.optional<DailyZuvState>(u"daily"),
        .pull = in.optional<StickerPullResult>(u"pull"),
        .stickerCollection = in.optional<StickerCollection>(u"stickerCollection"),
        .moods = in.optional<QList<MemberMood>>(u"moods"),
        .messageIDs = in.optional<QList<QString>>(u"messageIDs"),
        .accountID = in.optional<QString>(u"accountID"),
        .presence = in.optional<PartnerPresence>(u"presence"),
        .readAt = in.optional<QDateTime>(u"readAt"),
        .code = in.optional<QString>(u"code"),
        .error = in.optional<QString>(u"error"),
        .retryAfterSeconds = in.optional<qint64>(u"retryAfterSeconds"),
    };
}

void Codec<BackendEvent>::write(Writer& out, const BackendEvent& event)
{
    out.beginObject();
    out.field("type", event.type);
    out.field("requestID", event.requestID);
    out.field("stateVersion", event.stateVersion);
    out.field("snapshot", event.snapshot);
    out.field("message", event.message);
    out.field("definition", event.definition);
    out.field("member", event.member);
    out.field("daily", event.daily);
    out.field("pull", event.pull);
    out.field("stickerCollection", event.stickerCollection);
    out.field("moods", event.moods);
    out.field("messageIDs", event.messageIDs);
    out.field("accountID", event.accountID);
    out.field("presence", event.presence);
    out.field("readAt", event.readAt);
    out.field("code", event.code);
    out.field("error", event.error);
    out.field("retryAfterSeconds", event.retryAfterSeconds);
    out.endObject();
}

} // namespace json
