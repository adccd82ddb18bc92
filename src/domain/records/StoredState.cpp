#include "StoredState.h"

const CachedState& CachedState::empty()
{
    static const CachedState start{std::nullopt, {}, QStringLiteral("Me"), std::nullopt};
    return start;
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
    out.beginObject();
    out.field("snapshot", state.snapshot);
    out.field("pendingActions", state.pendingActions);
    out.field("localDisplayName", state.localDisplayName);
    out.field("accountID", state.accountID);
    out.endObject();
}

} // namespace json
