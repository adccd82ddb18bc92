/*
 * Answers the REST requests of the test backend, from sign-in through pairing to picture storage.
 * handleRest picks a handler by path and method, and each handler returns a finished HttpReply,
 * for refusals as well as results. Except for sign-in and the invite preview, handlers first
 * resolve the bearer token, and those for media and room deletion also require membership of the
 * room. The helpers doing this return either the value or the refusal, which the handler passes on
 * unchanged. State lives in accounts_ and rooms_, where an account's roomCode and a room's
 * memberIDs must agree.
 */
#include "http_replies.h"
#include "test_backend.h"

#include "domain/records/StoredState.h"

#include <QJsonDocument>
#include <QtEndian>

namespace twinkell::testbackend {

namespace {

// An inclusive limit: a body of exactly 4194304 bytes is still accepted.
constexpr qsizetype imageSizeLimit = 4 * 1024 * 1024;
const QByteArray pngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
// 8 bytes of signature + 4 of length + 4 of tag + 4 of width + 4 of height = 24, the least pngSize
// must have before it reads.
constexpr qsizetype pngHeaderLength = 24; // signature, IHDR length and tag, width, height

struct PngSize
{
    qint64 width = 0;
    qint64 height = 0;
};

// Reads the dimensions straight from the header without decoding the picture, so a file whose
// pixel data is damaged still passes. The tag is expected at offset 12, after the 8-byte signature
// and the 4-byte chunk length.
std::optional<PngSize> pngSize(const QByteArray& bytes)
{
    if (bytes.size() < pngHeaderLength || !bytes.startsWith(pngSignature) || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    // PNG stores its integers big-endian: the bytes 00 00 02 80 at offset 16 give a width of 640
    // on any host.
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const PngSize size{qFromBigEndian<quint32>(data + 16), qFromBigEndian<quint32>(data + 20)};
    // The values are read as unsigned, so zero is the only one refused here.
    if (size.width < 1 || size.height < 1)
        return std::nullopt;
    return size;
}

ApiError notFound(const char* code, const char* message)
{
    return {404, QString::fromUtf8(code), QString::fromUtf8(message), {}};
}

HttpReply methodNotAllowed()
{
    return errorReply({405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed."), {}});
}

} // namespace

// Matches the path before the method, so a known path with the wrong method gets 405 and an
// unknown path falls through to the 404 at the end. The segment count is tested before at(), which
// must not be given an index past the end.
HttpReply TestBackend::handleRest(const HttpExchange& request, const QStringList& segments)
{
    const QByteArray& method = request.method;
    const qsizetype count = segments.size();
    if (count == 2 && segments.at(0) == QLatin1String("auth")) {
        // Checked before the second segment, so a GET on an unknown auth path is answered with
        // 405, while a POST there reaches the 404.
        if (method != "POST")
            return methodNotAllowed();
        if (segments.at(1) == QLatin1String("register"))
            return authenticate(request, true);
        if (segments.at(1) == QLatin1String("login"))
            return authenticate(request, false);
        if (segments.at(1) == QLatin1String("logout"))
            return logout(request);
    }
    if (count == 2 && segments.at(0) == QLatin1String("invites"))
        return method == "GET" ? previewInvite(segments.at(1)) : methodNotAllowed();
    if (count >= 1 && segments.at(0) == QLatin1String("rooms")) {
        if (count == 1)
            return method == "POST" ? createRoom(request) : methodNotAllowed();
        // Upper-cased once for all room routes, because the handlers look the code up exactly as
        // they receive it.
        const QString code = segments.at(1).toUpper();
        if (count == 2)
            return method == "DELETE" ? deleteRoom(request, code) : methodNotAllowed();
        if (count == 3 && segments.at(2) == QLatin1String("join"))
            return method == "POST" ? joinRoom(request, code) : methodNotAllowed();
        if (count == 3 && segments.at(2) == QLatin1String("media"))
            return method == "POST" ? uploadMedia(request, code) : methodNotAllowed();
        if (count == 4 && segments.at(2) == QLatin1String("media")) {
            if (method == "GET")
                return fetchMedia(request, code, segments.at(3));
            if (method == "DELETE")
                return discardMedia(request, code, segments.at(3));
            return methodNotAllowed();
        }
        // A request that arrives here is being handled as plain HTTP, so whatever its method it is
        // told to upgrade.
        if (count == 3 && segments.at(2) == QLatin1String("socket"))
            return errorReply({426,
                               QStringLiteral("upgrade_required"),
                               QStringLiteral("The room socket needs a WebSocket upgrade."),
                               {}});
    }
    return errorReply(notFound("not_found", "No such endpoint."));
}

// Yields the account id behind the token or a ready refusal. A missing header becomes an empty
// array and fails the prefix test, so it gets the same reply as an unknown token. The prefix is
// matched case-sensitively, and its 7 characters, space included, are cut off before the lookup.
std::variant<QString, HttpReply> TestBackend::bearerAccount(const HttpExchange& request) const
{
    const QByteArray authorization = request.header("authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer "))
        return errorReply(unauthorizedError());
    const auto accountID =
        accounts_.accountForToken(QString::fromUtf8(authorization.mid(7)), m_clock.nowMilliseconds());
    if (!accountID)
        return errorReply(unauthorizedError());
    return *accountID;
}

// Checks in a fixed order: token, then room (404), then membership (403). The returned Room
// pointer refers to the entry inside rooms_, so it must not be used once that entry is erased.
std::variant<TestBackend::MemberAccess, HttpReply> TestBackend::memberAccess(const HttpExchange& request,
                                                                             const QString& code)
{
    const auto bearer = bearerAccount(request);
    if (const auto* refusal = std::get_if<HttpReply>(&bearer))
        return *refusal;
    const QString& accountID = std::get<QString>(bearer);
    auto room = rooms_.find(code);
    if (room == rooms_.end())
        return errorReply(notFound("room_not_found", "That pair does not exist."));
    if (!room->second.hasMember(accountID))
        return errorReply(
            {403, QStringLiteral("forbidden"), QStringLiteral("You are not a member of that pair."), {}});
    return MemberAccess{accountID, &room->second};
}

HttpReply TestBackend::authenticate(const HttpExchange& request, bool registering)
{
    // A body that isn't a JSON object turns into an empty object here, so its fields fail the
    // isString tests below and the client gets a 400.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonValue email = body.value(QStringLiteral("email"));
    const QJsonValue password = body.value(QStringLiteral("password"));
    const QJsonValue displayName = body.value(QStringLiteral("displayName"));
    if (!email.isString() || !password.isString() || (registering && !displayName.isString()))
        return errorReply({400,
                           QStringLiteral("invalid_request"),
                           registering ? QStringLiteral("Send email, password and displayName as text.")
                                       : QStringLiteral("Send email and password as text."),
                           {}});

    const qint64 now = m_clock.nowMilliseconds();
    const auto outcome = registering ? accounts_.registerAccount(email.toString(), password.toString(),
                                                                 displayName.toString(), now)
                                     : accounts_.login(email.toString(), password.toString(), now);
    if (const auto* error = std::get_if<ApiError>(&outcome))
        return errorReply(*error);

    const IssuedSession& session = std::get<IssuedSession>(outcome);
    // Dereferenced without a null check because the session was issued for this account just
    // above.
    const Account& account = *accounts_.find(session.accountID);
    QJsonObject reply{
        {QStringLiteral("account"), QJsonObject{{QStringLiteral("id"), account.id},
                                                {QStringLiteral("email"), account.email},
                                                {QStringLiteral("displayName"), account.displayName}}},
        {QStringLiteral("token"), session.token},
        {QStringLiteral("expiresAtMs"), session.expiresAtMs},
    };
    // The key is left out entirely for an account without a pair; it is never sent as null.
    if (account.roomCode)
        reply.insert(QStringLiteral("roomCode"), *account.roomCode);
    return jsonReply(registering ? 201 : 200, reply);
}

HttpReply TestBackend::logout(const HttpExchange& request)
{
    const auto accountID = bearerAccount(request);
    if (const auto* refusal = std::get_if<HttpReply>(&accountID))
        return *refusal;
    // The header can be dereferenced because bearerAccount succeeds only when it is present with
    // the "Bearer " prefix. Only the token that made this request is passed on for revocation.
    accounts_.revokeToken(QString::fromUtf8(request.header("authorization")->mid(7)));
    return emptyReply(204);
}

HttpReply TestBackend::createRoom(const HttpExchange& request)
{
    const auto bearer = bearerAccount(request);
    if (const auto* refusal = std::get_if<HttpReply>(&bearer))
        return *refusal;
    const QString& accountID = std::get<QString>(bearer);
    // A reference, not a copy: the roomCode set below has to land in the stored account.
    Account& account = *accounts_.find(accountID);
    if (account.roomCode)
        return errorReply({409,
                           QStringLiteral("already_paired"),
                           QStringLiteral("This account is already in a pair."),
                           {}});

    const QString code = newRoomCode();
    // Takes the reference from the stored entry, so the snapshot describes the room that later
    // requests will find. emplace keeps an existing entry with the same key, so the code has to be
    // unused.
    Room& room = rooms_.emplace(code, engine_.createRoom(code, accountID)).first->second;
    account.roomCode = code;
    return jsonReply(201, json::encode(engine_.snapshotFor(room, accountID)));
}

// Needs no token, so an invite can be looked up before signing in. The route passes the code as
// typed, hence the upper-casing here.
HttpReply TestBackend::previewInvite(const QString& code)
{
    auto room = rooms_.find(code.toUpper());
    if (room == rooms_.end())
        return errorReply(notFound("invite_not_found", "That invite code does not match any pair."));
    // first() requires a non-empty list, so a room in rooms_ must keep at least one member. The
    // first entry is the inviter because joinRoom appends.
    const Account* inviter = accounts_.find(room->second.memberIDs.first());
    // The last field is true while a place is free: one member gives true, two give false.
    const InvitePreview preview{room->first, inviter ? inviter->displayName : QString(),
                                room->second.memberIDs.size() < 2};
    return jsonReply(200, json::encode(preview));
}

// Joining again is harmless: a member skips the whole block below and simply gets a current
// snapshot, so a client can repeat the request after a lost reply.
HttpReply TestBackend::joinRoom(const HttpExchange& request, const QString& code)
{
    const auto bearer = bearerAccount(request);
    if (const auto* refusal = std::get_if<HttpReply>(&bearer))
        return *refusal;
    const QString& accountID = std::get<QString>(bearer);
    auto found = rooms_.find(code);
    if (found == rooms_.end())
        return errorReply(notFound("invite_not_found", "That invite code does not match any pair."));
    Room& room = found->second;
    Account& account = *accounts_.find(accountID);
    if (!room.hasMember(accountID)) {
        // Tested before the room's size, so an account that is already paired elsewhere gets
        // already_paired even when this room is full.
        if (account.roomCode)
            return errorReply({409,
                               QStringLiteral("already_paired"),
                               QStringLiteral("This account is already in a pair."),
                               {}});
        if (room.memberIDs.size() >= 2)
            return errorReply(
                {409, QStringLiteral("room_full"), QStringLiteral("That pair is already complete."), {}});
        // Both sides of the pairing are recorded before sendSnapshots runs, so the snapshots are
        // made from a room that already has its second member.
        room.memberIDs.append(accountID);
        account.roomCode = code;
        // The creator's open sockets learn about their partner from a fresh snapshot.
        sendSnapshots(room);
    }
    // Runs for returning members too, and before the snapshot is taken, so the reply reflects the
    // room after any roll.
    engine_.rollDayIfNeeded(room);
    return jsonReply(200, json::encode(engine_.snapshotFor(room, accountID)));
}

HttpReply TestBackend::deleteRoom(const HttpExchange& request, const QString& code)
{
    const auto access = memberAccess(request, code);
    if (const auto* refusal = std::get_if<HttpReply>(&access))
        return *refusal;
    // Hands over to the overload that takes an account id. The Room pointer inside access is not
    // touched after this call.
    deleteRoom(code, std::get<MemberAccess>(access).accountID);
    return emptyReply(204);
}

// Stores a picture at most once per uploader and idempotency key. The checks run from cheap to
// specific, and nothing is stored until all of them pass, so a refused upload leaves its key free
// for another try.
HttpReply TestBackend::uploadMedia(const HttpExchange& request, const QString& code)
{
    const auto access = memberAccess(request, code);
    if (const auto* refusal = std::get_if<HttpReply>(&access))
        return *refusal;
    const QString& accountID = std::get<MemberAccess>(access).accountID;
    Room& room = *std::get<MemberAccess>(access).room;

    // Drops parameters and ignores case: "Image/PNG; q=1" is compared as "image/png". Splitting an
    // empty header still gives one empty element, so first() is valid and the upload gets the 415.
    const QByteArray contentType =
        request.header("content-type").value_or(QByteArray()).split(';').first().trimmed();
    if (contentType.toLower() != "image/png")
        return errorReply({415,
                           QStringLiteral("unsupported_media_type"),
                           QStringLiteral("Upload the picture as image/png."),
                           {}});
    const QString key =
        QString::fromUtf8(request.header("x-idempotency-key").value_or(QByteArray())).trimmed();
    // The key was trimmed, so one made of spaces counts as missing.
    if (key.isEmpty())
        return errorReply({400,
                           QStringLiteral("missing_idempotency_key"),
                           QStringLiteral("Send an X-Idempotency-Key with every upload."),
                           {}});
    if (request.body.isEmpty())
        return errorReply({400, QStringLiteral("invalid_image"), QStringLiteral("The image is empty."), {}});
    if (request.body.size() > imageSizeLimit)
        return errorReply(
            {413, QStringLiteral("image_too_large"), QStringLiteral("The image is larger than 4 MB."), {}});

    // The account id is part of the lookup, so both members may use the same key without
    // colliding. A repeat with identical bytes returns the first descriptor, and the same 201,
    // without storing a second copy.
    if (auto earlier = room.imageIDByUploadKey.find({accountID, key});
        earlier != room.imageIDByUploadKey.end()) {
        // at() throws if the image is gone, so the two maps have to change together, as they do at
        // the end of this method and in discardMedia.
        const StoredImage& stored = room.images.at(earlier->second);
        if (stored.bytes != request.body)
            return errorReply({409,
                               QStringLiteral("idempotency_conflict"),
                               QStringLiteral("That idempotency key was used for another image."),
                               {}});
        return jsonReply(201, json::encode(stored.descriptor));
    }

    const std::optional<PngSize> size = pngSize(request.body);
    if (!size)
        return errorReply(
            {400, QStringLiteral("invalid_image"), QStringLiteral("That file is not a PNG image."), {}});
    StoredImage image;
    // Width and height come from the PNG header and the byte count from the body; nothing is taken
    // from the client's word.
    image.descriptor =
        RorazodovImage{QStringLiteral("img-") + newRequestID().toLower(), QStringLiteral("image/png"),
                       size->width, size->height, request.body.size()};
    image.bytes = request.body;
    // The uploader and key are kept with the image so that discardMedia can rebuild the entry to
    // remove from imageIDByUploadKey.
    image.uploaderID = accountID;
    image.idempotencyKey = key;
    const QString id = image.descriptor.id;
    room.images[id] = image;
    room.imageIDByUploadKey[{accountID, key}] = id;
    return jsonReply(201, json::encode(image.descriptor));
}

HttpReply TestBackend::fetchMedia(const HttpExchange& request, const QString& code, const QString& imageID)
{
    const auto access = memberAccess(request, code);
    if (const auto* refusal = std::get_if<HttpReply>(&access))
        return *refusal;
    const Room& room = *std::get<MemberAccess>(access).room;
    auto image = room.images.find(imageID);
    if (image == room.images.end())
        return errorReply(notFound("media_not_found", "That image does not exist."));
    // Sends the bytes exactly as uploaded, under the content type recorded with them.
    return {200, image->second.descriptor.contentType.toUtf8(), image->second.bytes, {}, {}, {}};
}

// Either member may discard a picture, not just its uploader. One still in use is refused with 409
// and stays stored.
HttpReply TestBackend::discardMedia(const HttpExchange& request, const QString& code, const QString& imageID)
{
    const auto access = memberAccess(request, code);
    if (const auto* refusal = std::get_if<HttpReply>(&access))
        return *refusal;
    Room& room = *std::get<MemberAccess>(access).room;
    auto image = room.images.find(imageID);
    if (image == room.images.end())
        return errorReply(notFound("media_not_found", "That image does not exist."));
    // A definition or a message still shows this picture: discarding it would break them.
    const auto shows = [&](const auto& record) { return record.image && record.image->id == imageID; };
    if (std::any_of(room.definitions.cbegin(), room.definitions.cend(), shows) ||
        std::any_of(room.messages.cbegin(), room.messages.cend(), shows))
        return errorReply({409, QStringLiteral("media_in_use"), QStringLiteral("That image is in use."), {}});
    // Must come before the erase below, since it reads the uploader and key through the iterator
    // that the erase invalidates. With the entry gone, the same key can be used for a new upload.
    room.imageIDByUploadKey.erase({image->second.uploaderID, image->second.idempotencyKey});
    room.images.erase(image);
    return emptyReply(204);
}

} // namespace twinkell::testbackend
