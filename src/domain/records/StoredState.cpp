#include "StoredState.h"

#include <algorithm>

const CachedState& CachedState::empty()
{
    static const CachedState start{std::nullopt, {}, QStringLiteral("Me"), std::nullopt};
    return start;
}

StateFileText StateFileText::of(const CachedState& state)
{
    if (!state.snapshot)
        return {json::encode(state), {}, {}};
    // Everything but the messages, with the place they go marked: between the list's brackets. The messages'
    // text is the one the room keeps as they change.
    json::Writer out;
    qsizetype place = 0;
    json::writeCachedState(out, state, [&](json::Writer& list) {
        list.beginArray();
        place = list.size();
        list.endArray();
    });
    const QByteArray around = out.take();
    return {around.first(place), state.snapshot->messages.encodedRuns(), around.sliced(place)};
}

QByteArray StateFileText::joined() const
{
    QList<QByteArray> runs;
    runs.reserve(messageRuns.size());
    qsizetype size = head.size() + tail.size() + std::max<qsizetype>(messageRuns.size() - 1, 0);
    for (const QByteArray& run : messageRuns) {
        runs.append(EncodedMessageRuns::plain(run));
        size += runs.constLast().size();
    }
    QByteArray whole;
    whole.reserve(size);
    whole.append(head);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (i > 0)
            whole.append(',');
        whole.append(runs.at(i));
    }
    whole.append(tail);
    return whole;
}

namespace json {

BackendCredentials Codec<BackendCredentials>::read(const Value& value)
{
    const ObjectReader in(value);
    BackendCredentials credentials;
    {
        const PathSegment segment{in.at(), u"serverURL"};
        const QString text = in.required<QString>(u"serverURL");
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative() || url.host().isEmpty())
            fail(&segment, QStringLiteral("not a valid URL: ") + text);
        credentials.serverURL = url;
    }
    credentials.roomCode = in.optional<QString>(u"roomCode");
    credentials.accountID = in.required<QString>(u"accountID");
    credentials.email = in.required<QString>(u"email");
    credentials.token = in.required<QString>(u"token");
    credentials.expiresAtMilliseconds = in.required<qint64>(u"expiresAtMilliseconds");
    return credentials;
}

void Codec<BackendCredentials>::write(Writer& out, const BackendCredentials& credentials)
{
    out.beginObject();
    out.field("serverURL", credentials.serverURL.toString(QUrl::FullyEncoded));
    out.field("roomCode", credentials.roomCode);
    out.field("accountID", credentials.accountID);
    out.field("email", credentials.email);
    out.field("token", credentials.token);
    out.field("expiresAtMilliseconds", credentials.expiresAtMilliseconds);
    out.endObject();
}

InvitePreview Codec<InvitePreview>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .roomCode = in.required<QString>(u"roomCode"),
        .inviterDisplayName = in.required<QString>(u"inviterDisplayName"),
        .available = in.required<bool>(u"available"),
    };
}

void Codec<InvitePreview>::write(Writer& out, const InvitePreview& preview)
{
    out.beginObject();
    out.field("roomCode", preview.roomCode);
    out.field("inviterDisplayName", preview.inviterDisplayName);
    out.field("available", preview.available);
    out.endObject();
}

CachedState Codec<CachedState>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .snapshot = in.optional<RoomSnapshot>(u"snapshot"),
        .pendingActions = in.required<QList<BackendAction>>(u"pendingActions"),
        .localDisplayName = in.required<QString>(u"localDisplayName"),
        .accountID = in.optional<QString>(u"accountID"),
    };
}

void Codec<CachedState>::write(Writer& out, const CachedState& state)
{
    writeCachedState(out, state, [&](Writer& list) { list.value(state.snapshot->messages.list()); });
}

void writeCachedState(Writer& out, const CachedState& state, const std::function<void(Writer&)>& messages)
{
    out.beginObject();
    if (state.snapshot) {
        out.key(std::string_view("snapshot"));
        writeSnapshot(out, *state.snapshot, messages);
    }
    out.field("pendingActions", state.pendingActions);
    out.field("localDisplayName", state.localDisplayName);
    out.field("accountID", state.accountID);
    out.endObject();
}

} // namespace json
