/*
 * Plays the server side of a room protocol for tests: it answers HTTP requests and room sockets
 * from memory and can hold, replace, drop or spoil its replies on demand. A socket passes
 * admitSocket(), which yields a ticket, then socketOpened(), which registers it and sends a
 * snapshot. Its frames then go through socketFrame() to handleAction(), and answers leave through
 * sendFrame() and sendOutgoing(). The injected rules sit in lists shared by these paths, many with
 * a counter that uses them up. Presence is derived from the open connections, so code that adds or
 * forgets one reads presenceOf() first and calls announcePresenceChange() afterwards.
 */
#include "test_backend.h"

#include "http_replies.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <memory>
#include <utility>

namespace twinkell::testbackend {

namespace {

// Leaves out I, O, 0 and 1, which are easy to confuse. Letters must stay upper case, because
// admitSocket() upper-cases the code from the path before it looks the room up.
const QString roomCodeAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
// With 32 characters in the alphabet, 8 places give 32^8, about 1.1 trillion codes, so the retry
// loop in newRoomCode() rarely runs twice.
constexpr int roomCodeLength = 8;

// The request id of a frame that is not a valid action, when it names one, so the client can drop that action
// from its outbox instead of resending it for ever.
std::optional<QString> requestIDOf(const QByteArray& payload)
{
    // A payload that is not JSON gives a null document, whose object() is empty, so broken input
    // ends as "no id" without a separate error check.
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const QJsonValue id = document.object().value(QStringLiteral("requestID"));
    if (!id.isString())
        return std::nullopt;
    return id.toString();
}

} // namespace

// accounts_ has to be declared before engine_ in the class: members are built in declaration
// order, and engine_ is handed accounts_ here.
TestBackend::TestBackend(BackendOptions options)
    : options_(options), accounts_(options.limits), engine_(accounts_, m_clock, options.seed)
{}

HttpReply TestBackend::payloadTooLargeReply() const
{
    return errorReply(
        {413, QStringLiteral("payload_too_large"), QStringLiteral("The request body is too large."), {}});
}

// Overrides and holds apply to paths under "api" and not to "control" or "updates", so a test can
// still steer the backend while its API calls are being replaced or held.
HttpReply TestBackend::handleHttp(const HttpExchange& request)
{
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.first() == QLatin1String("api")) {
        // An override is taken before the holds are looked at, so a replaced request is neither
        // held nor, unless it asks for the real answer, carried out.
        std::optional<HttpReply> replaced = takeOverride(request.path);
        if (replaced && replaced->streamed && replaced->streamed->endsWithRealAnswer) {
            // The real answer, paced: its filler first, then its own body.
            HttpReply real = handleRest(request, segments.mid(1));
            StreamedBody paced = *replaced->streamed;
            // The body moves from the plain reply into the stream's tail, and the announced length
            // grows with it: 300 bytes of filler and a 120 byte answer make a total of 420. Status
            // and headers stay those of the real answer.
            paced.tail = std::exchange(real.body, {});
            paced.totalBytes += paced.tail.size();
            paced.endsWithRealAnswer = false;
            real.streamed = paced;
            return real;
        }
        if (replaced)
            return *replaced;
        // A held request gets a ticket in place of an answer. With beforeEffect it is stored
        // without being run, and releaseHeldRequests() runs it later; otherwise it takes effect
        // now and just its reply waits, like an answer lost on the way back.
        if (const std::optional<RequestHold> hold = takeRequestHold(request)) {
            HeldRequest held{nextHeldTicket_++, request, std::nullopt};
            if (!hold->beforeEffect)
                held.reply = handleRest(request, segments.mid(1));
            heldRequests_.push_back(held);
            HttpReply kept;
            kept.heldTicket = held.ticket;
            return kept;
        }
        return handleRest(request, segments.mid(1));
    }
    if (!segments.isEmpty() && segments.first() == QLatin1String("control"))
        return handleControl(request, segments.mid(1));
    if (!segments.isEmpty() && segments.first() == QLatin1String("updates"))
        return servePublished(request);
    return errorReply({404, QStringLiteral("not_found"), QStringLiteral("No such endpoint."), {}});
}

bool TestBackend::isRoomSocketPath(const QString& path) const
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.size() == 4 && segments.at(0) == QLatin1String("api") &&
           segments.at(1) == QLatin1String("rooms") && segments.at(3) == QLatin1String("socket");
}

// Decides on a handshake before the socket exists: an HttpReply turns it down, a SocketTicket lets
// it through to socketOpened(). The path must already have passed isRoomSocketPath(), since the
// code is read from the third segment without a length check.
std::variant<HttpReply, SocketTicket> TestBackend::admitSocket(const HttpExchange& request)
{
    const QString code = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).at(2).toUpper();
    const QByteArray authorization = request.header("authorization").value_or(QByteArray());
    // "Bearer " is seven characters long, hence mid(7). A missing header or another scheme leaves
    // the token null, and that is what gets looked up.
    const QString token =
        authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
    const std::optional<QString> accountID = accounts_.accountForToken(token, m_clock.nowMilliseconds());

    // The record starts out as a success, 101 being the status of an accepted WebSocket upgrade.
    // Each refusal overwrites the status before the record is logged.
    HandshakeRecord record{accountID, request.path, request.query.toString(QUrl::FullyDecoded), 101};
    auto refuse = [&](const ApiError& error) -> std::variant<HttpReply, SocketTicket> {
        record.status = error.status;
        handshakes_.push_back(record);
        return errorReply(error);
    };

    // Planned refusals are checked before the token, so one without an account also hits callers
    // whose token is unknown. One that names an account matches when the token resolves to that
    // account. Each is used up by a single handshake.
    for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
        if (!it->accountID || it->accountID == accountID) {
            if (it->location) {
                HttpReply redirect = emptyReply(it->status);
                redirect.extraHeaders.emplace_back(QByteArrayLiteral("Location"), it->location->toUtf8());
                record.status = it->status;
                handshakes_.push_back(record);
                // Erasing invalidates the iterator, so everything needed from the refusal has been
                // copied by now, and the loop is left at once.
                refusals_.erase(it);
                return redirect;
            }
            ApiError error = unauthorizedError();
            // A refusal with the same status as unauthorizedError() reuses that error unchanged,
            // so the client can't tell it from a real one; other statuses get a generic "refused"
            // body.
            if (it->status != error.status)
                error = {
                    it->status, QStringLiteral("refused"), QStringLiteral("The handshake was refused."), {}};
            refusals_.erase(it);
            return refuse(error);
        }
    }
    if (!accountID)
        return refuse(unauthorizedError());

    auto room = rooms_.find(code);
    if (room != rooms_.end()) {
        if (!room->second.hasMember(*accountID))
            return refuse(
                {403, QStringLiteral("forbidden"), QStringLiteral("You are not a member of that pair."), {}});
        handshakes_.push_back(record);
        // The token travels with the ticket into the connection, because socketFrame() checks it
        // again on each frame.
        SocketTicket ticket{*accountID, code, token, false, {}};
        // Queued header sets are handed out in order, one per admission to a live room. Refused
        // handshakes and those to deleted rooms don't use one up.
        if (!answerHeaders_.empty()) {
            ticket.answerHeaders = std::move(answerHeaders_.front());
            answerHeaders_.pop_front();
        }
        return ticket;
    }
    // A former member is let in on purpose, with roomGone set: socketOpened() then reports the
    // deletion over the socket and closes it. Anyone else asking for that code gets the 404.
    auto gone = deletedRooms_.find(code);
    if (gone != deletedRooms_.end() && gone->second.contains(*accountID)) {
        handshakes_.push_back(record);
        return SocketTicket{*accountID, code, token, true, {}};
    }
    return refuse({404, QStringLiteral("room_not_found"), QStringLiteral("That pair does not exist."), {}});
}

// The order matters here: presence is read before the connection is registered, so that the change
// from offline can be seen, and the partner is told last, after this socket has its snapshot.
void TestBackend::socketOpened(ConnectionId connection, const SocketTicket& ticket)
{
    if (ticket.roomGone) {
        sendEvent(connection, eventOf(BackendEventType::roomDeleted));
        transport_->closeConnection(connection, CloseKind::normal);
        return;
    }
    auto room = rooms_.find(ticket.roomCode);
    if (room == rooms_.end() || !room->second.hasMember(ticket.accountID)) {
        // Deleted between the admission and the end of the handshake.
        sendEvent(connection, eventOf(BackendEventType::roomDeleted));
        transport_->closeConnection(connection, CloseKind::normal);
        return;
    }
    const PartnerPresence before = presenceOf(ticket.accountID);
    connections_[connection] = Connection{ticket.accountID, ticket.roomCode, ticket.token};
    connectionAccounts_[connection] = ticket.accountID;
    engine_.rollDayIfNeeded(room->second);
    sendSnapshot(connection, engine_.snapshotFor(room->second, ticket.accountID));
    // Swallowing starts after the snapshot went out, so the client sees a healthy start and then
    // silence. Marked any earlier, sendOutgoing() would drop the snapshot too.
    if (takeSwallowTurn(ticket.accountID))
        swallowed_.insert(connection);
    announcePresenceChange(ticket.accountID, before);
}

void TestBackend::socketClosed(ConnectionId connection, std::optional<int> closeCode,
                               const QString& closeReason)
{
    // Sockets the backend already let go of (dropped, deleted room) are still logged under their account.
    if (auto known = connectionAccounts_.find(connection); known != connectionAccounts_.end())
        closes_.push_back({known->second, connection, closeCode, closeReason});
    // Does nothing more for a socket that was already forgotten by a drop or a room deletion, so
    // the transport may report the close afterwards without the partner being told twice.
    forgetConnection(connection);
}

void TestBackend::proxyRequestSeen(const QByteArray& method, const QByteArray& target, bool refused)
{
    proxied_.push_back({method, target, refused});
}

// No value means the request may pass, which is also the case when no credentials are configured.
// A missing header never equals the expected value, so it is refused like a wrong one.
std::optional<HttpReply> TestBackend::proxyRefusal(const std::optional<QByteArray>& authorization) const
{
    if (!proxyCredentials_ || authorization == "Basic " + proxyCredentials_->toBase64())
        return std::nullopt;
    HttpReply reply = errorReply({407,
                                  QStringLiteral("proxy_authentication_required"),
                                  QStringLiteral("The proxy wants credentials."),
                                  {}});
    // HTTP requires this header on a 407; clients read from it which scheme to use when they try
    // again.
    reply.extraHeaders.emplace_back(QByteArrayLiteral("Proxy-Authenticate"),
                                    QByteArrayLiteral("Basic realm=\"test\""));
    return reply;
}

void TestBackend::socketFrame(ConnectionId connection, const QByteArray& payload, bool binary)
{
    auto found = connections_.find(connection);
    // Frames on a swallowed socket are dropped before logging, so received_ lists what the backend
    // took in and not all that the client sent.
    if (found == connections_.end() || swallowed_.contains(connection))
        return;
    // A copy, not a reference: forgetConnection() below erases the map entry while the account is
    // still in use.
    const Connection from = found->second;
    // Received and sent frames draw from the same sequence counter, so the two logs can be merged
    // into one order even when their times are equal.
    received_.push_back({m_nextSequence++, from.accountID, connection, m_clock.now(), payload, binary});

    // The token is checked per frame, so one that stops being valid during a connection takes
    // effect at once. The socket stays open and the client gets an error that carries its request
    // id.
    if (accounts_.accountForToken(from.token, m_clock.nowMilliseconds()) != from.accountID) {
        sendEvent(connection, errorEvent(requestIDOf(payload), unauthorizedError()));
        return;
    }
    auto room = rooms_.find(from.roomCode);
    if (room == rooms_.end() || !room->second.hasMember(from.accountID)) {
        sendEvent(connection, eventOf(BackendEventType::roomDeleted));
        forgetConnection(connection);
        transport_->closeConnection(connection, CloseKind::normal);
        return;
    }
    handleAction(connection, from, payload);
}

// Checks run in a fixed order: chokes, injected failures, heartbeats, repeated requests, then the
// engine. The caller has already made sure that the room exists, which rooms_.at() relies on.
void TestBackend::handleAction(ConnectionId connection, const Connection& from, const QByteArray& payload)
{
    const Decoded<BackendAction> decoded = json::decode<BackendAction>(payload);
    if (!decoded) {
        const ApiError error{400,
                             QStringLiteral("invalid_action"),
                             QStringLiteral("That action could not be read: ") + decoded.error().describe(),
                             {}};
        sendEvent(connection, errorEvent(requestIDOf(payload), error));
        return;
    }
    const BackendAction& action = decoded.value();
    Room& room = rooms_.at(from.roomCode);

    // A matching choke closes the socket with the action neither applied nor answered, so the
    // client has to reconnect and resend. It isn't used up here and hits each matching action
    // while it stays in the list.
    for (const Choke& choke : chokes_) {
        if ((choke.accountID && *choke.accountID != from.accountID) || choke.type != action.type)
            continue;
        forgetConnection(connection);
        if (transport_)
            transport_->closeConnection(connection, CloseKind::normal);
        return;
    }

    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        const bool accountMatches = !it->accountID || it->accountID == from.accountID;
        // Without a type, injected failures skip heartbeats: they arrive at times no test controls.
        const bool typeMatches =
            it->type ? *it->type == action.type : action.type != BackendActionType::heartbeat;
        if (!accountMatches || !typeMatches)
            continue;
        // Copied first, because the entry may be erased on the next line. With remaining at 2, the
        // first match leaves 1 and the second reaches 0 and removes the rule.
        const ApiError error = it->error;
        if (--it->remaining <= 0)
            failures_.erase(it);
        const QByteArray frame = json::encode(errorEvent(action.id, error));
        // A rejection is the action's final answer; a request to retry later is not.
        if (!error.retryAfterSeconds && action.type != BackendActionType::heartbeat)
            room.answeredRequests[{from.accountID, action.id}] = frame;
        answer(connection, from.accountID, action.type, frame);
        return;
    }

    if (action.type == BackendActionType::heartbeat) {
        handleHeartbeat(connection, from, action);
        return;
    }

    // The account is part of the key, so equal ids from two members don't collide.
    const auto requestKey = std::make_pair(from.accountID, action.id);
    // A resend after a lost answer gets the stored frame again, byte for byte, and the engine
    // doesn't apply the action twice.
    if (auto answered = room.answeredRequests.find(requestKey); answered != room.answeredRequests.end()) {
        answer(connection, from.accountID, action.type, answered->second);
        return;
    }

    const ActionOutcome outcome = engine_.apply(room, from.accountID, action);
    const QByteArray frame = json::encode(outcome.answer);
    // Stored before it is sent or held, so a client that resends while its answer is held back
    // still counts as answered.
    room.answeredRequests[requestKey] = frame;
    answer(connection, from.accountID, action.type, frame);
    // Notices go out directly and don't pass the holds in answer(), so the partner can learn of an
    // action whose sender is still waiting for the acknowledgement.
    for (const Notice& notice : outcome.notices)
        notifyAccount(notice.accountID, notice.event);
}

// Stores the declared presence, answers with a pong that carries the partner's presence, then
// tells the partner if this account's presence changed. With the answer suppressed, the presence
// still counts and is still announced.
void TestBackend::handleHeartbeat(ConnectionId connection, const Connection& from,
                                  const BackendAction& action)
{
    const PartnerPresence before = presenceOf(from.accountID);
    if (action.presence)
        declaredPresence_[from.accountID] = *action.presence;

    const bool answers = std::none_of(
        unansweredHeartbeats_.cbegin(), unansweredHeartbeats_.cend(),
        [&](const std::optional<QString>& account) { return !account || *account == from.accountID; });
    if (!answers) {
        announcePresenceChange(from.accountID, before);
        return;
    }
    BackendEvent pong = eventOf(BackendEventType::pong);
    pong.requestID = action.id;
    if (const std::optional<QString> partner = rooms_.at(from.roomCode).partnerOf(from.accountID)) {
        pong.accountID = *partner;
        pong.presence = presenceOf(*partner);
    }
    sendEvent(connection, pong);
    announcePresenceChange(from.accountID, before);
}

// Answers to actions come through here so that a hold can keep them back. The connection is stored
// with the frame, since it may be gone when releaseHeldAnswers() runs.
void TestBackend::answer(ConnectionId connection, const QString& accountID, BackendActionType type,
                         const QByteArray& frame)
{
    if (isHolding(accountID, type)) {
        heldAnswers_.push_back({accountID, connection, frame});
        return;
    }
    sendFrame(connection, frame, false);
}

void TestBackend::sendEvent(ConnectionId connection, const BackendEvent& event)
{
    sendFrame(connection, json::encode(event), false);
}

void TestBackend::sendSnapshot(ConnectionId connection, const RoomSnapshot& snapshot)
{
    BackendEvent event = eventOf(BackendEventType::snapshot);
    event.snapshot = snapshot;
    if (unreadableSnapshots_ == 0) {
        // One frame, however large the room, as servers send a message. (Qt 6.4 refuses a text message
        // whose fragments split a character, which a room's emoji soon make happen; `send-large` still
        // fragments on request.)
        sendFrame(connection, json::encode(event), false, true);
        return;
    }
    // A positive count spoils that many snapshots: 2 means two bad ones, then normal ones again. A
    // negative count is never lowered here, so it spoils them until it is set anew.
    if (unreadableSnapshots_ > 0)
        --unreadableSnapshots_;
    // A sticker rarity from a newer server: valid JSON, but not a value this client's strict decoder knows.
    QJsonObject frame = QJsonDocument::fromJson(json::encode(event)).object();
    // Qt's JSON objects and arrays are values, so room, catalog and first are copies. Each has to
    // be put back into its parent, from the inside out, or the change would be lost.
    QJsonObject room = frame.value(QStringLiteral("snapshot")).toObject();
    QJsonArray catalog = room.value(QStringLiteral("stickerCatalog")).toArray();
    QJsonObject first = catalog.isEmpty() ? QJsonObject() : catalog.first().toObject();
    first.insert(QStringLiteral("rarity"), QStringLiteral("mythic"));
    if (catalog.isEmpty())
        catalog.append(first);
    else
        catalog.replace(0, first);
    room.insert(QStringLiteral("stickerCatalog"), catalog);
    frame.insert(QStringLiteral("snapshot"), room);
    sendFrame(connection, QJsonDocument(frame).toJson(QJsonDocument::Compact), false);
}

void TestBackend::sendFrame(ConnectionId connection, const QByteArray& frame, bool binary, bool oneFrame,
                            std::chrono::milliseconds pauseBefore)
{
    OutgoingFrame outgoing;
    outgoing.payload = frame;
    outgoing.binary = binary;
    outgoing.oneFrame = oneFrame;
    outgoing.pauseBefore = pauseBefore;
    sendOutgoing(connection, std::move(outgoing));
}

// The common exit for frames: drops those for swallowed sockets, logs the rest, applies fragment
// rules and passes them to the transport. A frame that goes nowhere still has its done callback
// run, because sendAndAnswerWhenWritten() counts on it.
void TestBackend::sendOutgoing(ConnectionId connection, OutgoingFrame frame)
{
    if (swallowed_.contains(connection)) {
        if (frame.done)
            frame.done();
        return;
    }
    auto found = connections_.find(connection);
    const QString accountID = found == connections_.end() ? QString() : found->second.accountID;
    // Raw frames skip both the log and the fragment rules and reach the transport as they were
    // built.
    if (!frame.raw) {
        // Frames this large are made up for one test; the log keeps their size, not their bytes.
        constexpr qsizetype loggedFrameLimit = 1024 * 1024;
        const QByteArray logged =
            frame.payload.size() > loggedFrameLimit
                ? QByteArrayLiteral("{\"omitted\":") + QByteArray::number(frame.payload.size()) + '}'
                : frame.payload;
        sent_.push_back({m_nextSequence++, accountID, connection, m_clock.now(), logged, frame.binary});
        // A rule of the account itself comes first; the one stored under a null QString serves the
        // accounts without their own.
        auto rule = fragmentRules_.find(accountID);
        if (rule == fragmentRules_.end())
            rule = fragmentRules_.find(QString());
        if (frame.cuts.empty() && rule != fragmentRules_.end()) {
            // Cuts are offsets inside the payload: 10 bytes with a rule of 4 give cuts at 4 and 8,
            // so pieces of 4, 4 and 2. The rule's size must be positive for the loop to end. Cuts
            // already set on the frame win over the rule.
            for (qsizetype cut = rule->second.bytes; cut < frame.payload.size(); cut += rule->second.bytes)
                frame.cuts.push_back(cut);
            frame.pingBetween = rule->second.ping;
        }
    }
    if (transport_)
        transport_->send(connection, std::move(frame));
    else if (frame.done)
        frame.done();
}

// Holds back the HTTP answer until the frame's done callback has run for each target, so a test
// that gets the reply knows the sockets were dealt with. With no targets or no transport it
// answers at once.
HttpReply TestBackend::sendAndAnswerWhenWritten(const std::vector<ConnectionId>& targets,
                                                const OutgoingFrame& frame)
{
    const HttpReply answer =
        jsonReply(200, QJsonObject{{QStringLiteral("ok"), true},
                                   {QStringLiteral("sockets"), static_cast<qint64>(targets.size())}});
    if (targets.empty() || !transport_) {
        for (const ConnectionId connection : targets)
            sendOutgoing(connection, frame);
        return answer;
    }
    const std::uint64_t ticket = nextHeldTicket_++;
    // The callbacks share this counter, and it starts at the full number of targets, so a frame
    // that finishes early can't trigger the answer while others are still to be handed over.
    auto waiting = std::make_shared<std::size_t>(targets.size());
    for (const ConnectionId connection : targets) {
        OutgoingFrame copy = frame;
        copy.done = [this, waiting, ticket, answer] {
            if (--*waiting == 0 && transport_)
                transport_->deliverHeldReply(ticket, answer);
        };
        sendOutgoing(connection, std::move(copy));
    }
    HttpReply held = answer;
    held.heldTicket = ticket;
    return held;
}

// Builds the snapshot frame without sending it. It doesn't go through sendSnapshot(), so it is
// readable whatever unreadableSnapshots_ says. No value means that the account or its room doesn't
// exist.
std::optional<QByteArray> TestBackend::snapshotFrameFor(const QString& accountID)
{
    const Account* account = accounts_.find(accountID);
    if (!account || !account->roomCode || !rooms_.contains(*account->roomCode))
        return std::nullopt;
    Room& room = rooms_.at(*account->roomCode);
    engine_.rollDayIfNeeded(room);
    BackendEvent event = eventOf(BackendEventType::snapshot);
    event.snapshot = engine_.snapshotFor(room, accountID);
    return json::encode(event);
}

std::optional<HttpReply> TestBackend::takeOverride(const QString& path)
{
    // The first entry whose prefix fits wins, so a broad prefix placed earlier hides a narrower
    // one behind it. The reply is copied before its entry may be erased.
    for (auto it = httpOverrides_.begin(); it != httpOverrides_.end(); ++it) {
        if (!path.startsWith(it->pathPrefix))
            continue;
        HttpReply reply = it->reply;
        if (--it->remaining <= 0)
            httpOverrides_.erase(it);
        return reply;
    }
    return std::nullopt;
}

std::optional<TestBackend::RequestHold> TestBackend::takeRequestHold(const HttpExchange& request)
{
    for (auto it = requestHolds_.begin(); it != requestHolds_.end(); ++it) {
        // An empty method in the hold matches any method.
        if (!request.path.startsWith(it->pathPrefix) ||
            (!it->method.isEmpty() && it->method != request.method))
            continue;
        const RequestHold hold = *it;
        if (--it->remaining <= 0)
            requestHolds_.erase(it);
        return hold;
    }
    return std::nullopt;
}

// Lifts the holds, then answers the waiting requests in the order they arrived. Those held before
// their effect run only now, against the state of this moment and not that of their arrival.
int TestBackend::releaseHeldRequests()
{
    requestHolds_.clear();
    const std::vector<HeldRequest> held = std::exchange(heldRequests_, {});
    for (const HeldRequest& request : held) {
        const HttpReply reply =
            request.reply
                ? *request.reply
                : handleRest(request.request,
                             request.request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts).mid(1));
        if (transport_)
            transport_->deliverHeldReply(request.ticket, reply);
    }
    return static_cast<int>(held.size());
}

// The returned index is the handle for streamProgress(), so records must not be removed one by
// one; reset() clears them all together.
std::size_t TestBackend::streamStarted(const QString& path)
{
    streams_.push_back({path, 0, false, false});
    return streams_.size() - 1;
}

void TestBackend::streamProgress(std::size_t index, qint64 writtenBytes, bool finished, bool clientLeft)
{
    // A stream can still report progress after reset() has emptied the list.
    if (index >= streams_.size())
        return;
    StreamRecord& record = streams_[index];
    record.writtenBytes = writtenBytes;
    record.finished = finished;
    record.clientLeft = clientLeft;
}

// Adds count messages to the account's room and, unless they are history, sends each to its open
// sockets. Returns the number of sockets, not messages: 0 for history, since nothing is sent.
// Without a partner the account counts as its own sender. The room needs at least one definition.
qint64 TestBackend::sendBurst(const QString& accountID, qint64 count, BurstDelivery delivery)
{
    const Account* account = accounts_.find(accountID);
    if (!account || !account->roomCode || !rooms_.contains(*account->roomCode))
        return 0;
    Room& room = rooms_.at(*account->roomCode);
    const QString sender = room.partnerOf(accountID).value_or(accountID);
    const RorazodovDefinition& definition = room.definitions.first();
    const std::vector<ConnectionId> targets = connectionsOf(accountID);
    for (qint64 i = 0; i < count; ++i) {
        RorazodovMessage message;
        message.id = QStringLiteral("msg-") + newRequestID().toLower();
        message.idempotencyKey = newRequestID();
        message.definitionID = definition.id;
        message.senderID = sender;
        message.recipientID = accountID;
        message.text = definition.text;
        message.emoji = definition.emoji;
        message.sentAt = m_clock.now();
        if (delivery.historyOnly) {
            // Ten minutes apart, the last one a day before now.
            constexpr qint64 spacingSeconds = 600;
            constexpr qint64 daySeconds = 24 * 60 * 60;
            // With a count of 3 the messages lie 1800, 1200 and 600 seconds further back than one
            // day, so they are appended oldest first. Each is marked as read 300 seconds after it
            // was sent.
            message.sentAt = message.sentAt.addSecs(-daySeconds - (count - i) * spacingSeconds);
            message.readAt = message.sentAt.addSecs(spacingSeconds / 2);
            room.messages.append(message);
            continue;
        }
        room.messages.append(message);
        BackendEvent received = eventOf(BackendEventType::messageReceived);
        received.message = message;
        const QByteArray frame = json::encode(received);
        // The pause goes before each message but the first, so it separates messages and doesn't
        // delay the start.
        for (const ConnectionId connection : targets)
            sendFrame(connection, frame, false, false, i > 0 ? delivery.pause : std::chrono::milliseconds(0));
    }
    return delivery.historyOnly ? 0 : static_cast<qint64>(targets.size());
}

// Sends a frame of about the wanted size to the account's open sockets and returns how many there
// were. The message is not added to the room, so later snapshots don't contain it.
qint64 TestBackend::sendLargeMessage(const QString& accountID, qint64 bytes, bool oneFrame, bool inSnapshot)
{
    const Account* account = accounts_.find(accountID);
    if (!account || !account->roomCode || !rooms_.contains(*account->roomCode))
        return 0;
    Room& room = rooms_.at(*account->roomCode);
    const RorazodovDefinition& definition = room.definitions.first();
    RorazodovMessage message;
    message.id = QStringLiteral("msg-") + newRequestID().toLower();
    message.idempotencyKey = newRequestID();
    message.definitionID = definition.id;
    message.senderID = room.partnerOf(accountID).value_or(accountID);
    message.recipientID = accountID;
    message.emoji = definition.emoji;
    message.sentAt = m_clock.now();
    // The message alone, or the account's whole room with the message in it.
    BackendEvent event = eventOf(inSnapshot ? BackendEventType::snapshot : BackendEventType::messageReceived);
    // Runs twice, once to measure and once with the text filled in. A fresh snapshot is taken each
    // time, so the message isn't in it twice.
    const auto place = [&] {
        if (!inSnapshot) {
            event.message = message;
            return;
        }
        engine_.rollDayIfNeeded(room);
        event.snapshot = engine_.snapshotFor(room, accountID);
        event.snapshot->messages.append(message);
    };
    place();
    const qsizetype without = json::encode(event).size();
    // The filler is a plain ASCII letter, one byte in UTF-8 with no JSON escaping, so characters
    // equal bytes. For 1000 bytes with 400 taken by the rest, 600 are added. A size below the rest
    // still gets one character.
    message.text = QString(std::max<qsizetype>(static_cast<qsizetype>(bytes) - without, 1), QLatin1Char('z'));
    place();
    const QByteArray frame = json::encode(event);
    const std::vector<ConnectionId> targets = connectionsOf(accountID);
    for (const ConnectionId connection : targets)
        sendFrame(connection, frame, false, oneFrame);
    return static_cast<qint64>(targets.size());
}

void TestBackend::notifyAccount(const QString& accountID, const BackendEvent& event)
{
    const QByteArray frame = json::encode(event);
    for (const ConnectionId connection : connectionsOf(accountID))
        sendFrame(connection, frame, false);
}

// Returns a list of ids, not a view, so callers can go on using it while connections_ changes.
std::vector<ConnectionId> TestBackend::connectionsOf(const QString& accountID) const
{
    std::vector<ConnectionId> list;
    for (const auto& [id, connection] : connections_) {
        if (connection.accountID == accountID)
            list.push_back(id);
    }
    return list;
}

PartnerPresence TestBackend::presenceOf(const QString& accountID) const
{
    if (connectionsOf(accountID).empty())
        return PartnerPresence::offline;
    auto declared = declaredPresence_.find(accountID);
    // Connected but silent until its first heartbeat.
    return declared == declaredPresence_.end() ? PartnerPresence::away : declared->second;
}

// Expects the presence read before the change and compares it with the current one; equal values
// send nothing. The room is found through the account, so once deleteRoom() has cleared its
// roomCode nobody is told.
void TestBackend::announcePresenceChange(const QString& accountID, PartnerPresence before)
{
    const PartnerPresence now = presenceOf(accountID);
    const Account* account = accounts_.find(accountID);
    if (now == before || !account || !account->roomCode)
        return;
    auto room = rooms_.find(*account->roomCode);
    if (room == rooms_.end())
        return;
    if (const std::optional<QString> partner = room->second.partnerOf(accountID)) {
        BackendEvent pong = eventOf(BackendEventType::pong);
        pong.accountID = accountID;
        pong.presence = now;
        notifyAccount(*partner, pong);
    }
}

// Safe to repeat: an unknown connection just loses its swallow mark. connectionAccounts_ is left
// alone, as socketClosed() needs it to log the close.
void TestBackend::forgetConnection(ConnectionId connection)
{
    swallowed_.erase(connection);
    auto found = connections_.find(connection);
    if (found == connections_.end())
        return;
    const QString accountID = found->second.accountID;
    const PartnerPresence before = presenceOf(accountID);
    connections_.erase(found);
    // The declared presence goes with the last socket, so an account that reconnects counts as
    // away until its next heartbeat.
    if (connectionsOf(accountID).empty())
        declaredPresence_.erase(accountID);
    announcePresenceChange(accountID, before);
}

int TestBackend::dropConnections(const std::optional<QString>& accountID, CloseKind kind)
{
    // The ids are collected first, because forgetConnection() erases from the map that this loop
    // walks over.
    std::vector<ConnectionId> dropped;
    for (const auto& [id, connection] : connections_) {
        if (!accountID || connection.accountID == *accountID)
            dropped.push_back(id);
    }
    for (const ConnectionId id : dropped) {
        forgetConnection(id);
        if (transport_)
            transport_->closeConnection(id, kind);
    }
    return static_cast<int>(dropped.size());
}

int TestBackend::swallowOpenConnections(const std::optional<QString>& accountID)
{
    int count = 0;
    for (const auto& [id, connection] : connections_) {
        if (accountID && connection.accountID != *accountID)
            continue;
        // insert() reports whether the id was new, so sockets that were already swallowed aren't
        // counted again.
        count += swallowed_.insert(id).second ? 1 : 0;
    }
    return count;
}

bool TestBackend::takeSwallowTurn(const QString& accountID)
{
    for (auto it = swallowNext_.begin(); it != swallowNext_.end(); ++it) {
        if (it->accountID && *it->accountID != accountID)
            continue;
        if (--it->remaining <= 0)
            swallowNext_.erase(it);
        return true;
    }
    return false;
}

// The day is rolled once for the room, but each socket gets a snapshot made for its own account.
void TestBackend::sendSnapshots(Room& room)
{
    engine_.rollDayIfNeeded(room);
    for (const auto& [id, connection] : connections_) {
        if (connection.roomCode != room.code)
            continue;
        sendSnapshot(id, engine_.snapshotFor(room, connection.accountID));
    }
}

// Removes the room first and tells the sockets afterwards. The deleter's own sockets are neither
// told nor closed here; their next frame finds the room missing in socketFrame(). Without a
// deleter all sockets in the room are closed.
void TestBackend::deleteRoom(const QString& code, const std::optional<QString>& deleterID)
{
    auto room = rooms_.find(code);
    if (room == rooms_.end())
        return;
    QSet<QString> members;
    for (const QString& member : room->second.memberIDs) {
        members.insert(member);
        if (Account* account = accounts_.find(member))
            account->roomCode.reset();
    }
    // Kept so that admitSocket() can tell a former member from a stranger, and so that
    // newRoomCode() doesn't hand the code out again.
    deletedRooms_[code] = members;
    rooms_.erase(room);

    std::vector<ConnectionId> inRoom;
    for (const auto& [id, connection] : connections_) {
        if (connection.roomCode == code && connection.accountID != deleterID)
            inRoom.push_back(id);
    }
    for (const ConnectionId id : inRoom) {
        // Sent before the connection is forgotten, so the log still has its account and a
        // swallowed socket stays silent.
        sendEvent(id, eventOf(BackendEventType::roomDeleted));
        forgetConnection(id);
        if (transport_)
            transport_->closeConnection(id, CloseKind::normal);
    }
}

QString TestBackend::newRoomCode() const
{
    QString code;
    do {
        code = randomText(roomCodeAlphabet, roomCodeLength);
    } while (rooms_.contains(code) || deletedRooms_.contains(code));
    return code;
}

bool TestBackend::isHolding(const QString& accountID, BackendActionType type) const
{
    for (const AckHold& hold : holds_) {
        // A hold without an account or a type matches any account or type.
        if ((!hold.accountID || *hold.accountID == accountID) && (!hold.type || *hold.type == type))
            return true;
    }
    return false;
}

int TestBackend::releaseHeldAnswers(const std::optional<QString>& accountID)
{
    // With an account given, just the holds that name it are lifted. A hold without an account
    // stays and goes on catching new answers, also those for this account.
    std::erase_if(holds_, [&](const AckHold& hold) { return !accountID || hold.accountID == accountID; });
    int released = 0;
    std::vector<HeldAnswer> kept;
    for (const HeldAnswer& held : heldAnswers_) {
        if (accountID && held.accountID != *accountID) {
            kept.push_back(held);
            continue;
        }
        ++released;
        if (connections_.contains(held.connection)) {
            // Goes to sendFrame() and not through answer(), where a remaining hold could catch it
            // again.
            sendFrame(held.connection, held.frame, false);
            continue;
        }
        // The connection that asked is gone: the account's current sockets hear the answer instead.
        for (const ConnectionId connection : connectionsOf(held.accountID))
            sendFrame(connection, held.frame, false);
    }
    heldAnswers_ = std::move(kept);
    return released;
}

// Sockets are dropped first, while accounts and rooms still exist for the presence bookkeeping.
// Tickets and sequence numbers are not set back, so a callback left over from before can't match
// the ticket of a new request.
void TestBackend::reset()
{
    dropConnections(std::nullopt, CloseKind::abort);
    m_clock.setOffsetSeconds(0);
    accounts_ = AccountDirectory(options_.limits);
    engine_.clearForcedPulls();
    rooms_.clear();
    deletedRooms_.clear();
    declaredPresence_.clear();
    refusals_.clear();
    answerHeaders_.clear();
    httpOverrides_.clear();
    published_.clear();
    streams_.clear();
    unreadableSnapshots_ = 0;
    failures_.clear();
    chokes_.clear();
    swallowNext_.clear();
    swallowed_.clear();
    holds_.clear();
    heldAnswers_.clear();
    requestHolds_.clear();
    unansweredHeartbeats_.clear();
    // Whoever still waits for a held answer hears that the server went away.
    for (const HeldRequest& request : std::exchange(heldRequests_, {}))
        if (transport_)
            transport_->deliverHeldReply(
                request.ticket,
                errorReply({503, QStringLiteral("reset"), QStringLiteral("The backend was reset."), {}}));
    received_.clear();
    sent_.clear();
    handshakes_.clear();
    fragmentRules_.clear();
    closes_.clear();
    connectionAccounts_.clear();
    proxied_.clear();
    proxyCredentials_.reset();
}

} // namespace twinkell::testbackend
