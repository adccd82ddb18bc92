/*
 * Lets a test steer the backend and read what it recorded, through endpoints named by a single
 * path segment. `handleControl` gathers the parameters, checks the account, answers the reading
 * endpoints for GET and then runs the commands for POST. A command either acts at once, such as
 * dropping connections, or stores a rule in a member of `TestBackend` for later traffic to meet.
 * Files stored by the publish command are handed out by `servePublished`, which counts the fetches
 * that the published endpoint reports.
 */
#include "http_replies.h"
#include "test_backend.h"

#include "room_content.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace twinkell::testbackend {

namespace {

// Parameters come from the query, or from a JSON object body (except for send-raw and publish, whose body is
// the frame or the file).
class ControlParameters
{
public:
    // A body that is not a JSON object gives an empty object, so its parameters count as missing
    // and cause no error of their own.
    ControlParameters(const HttpExchange& request, bool bodyIsParameters)
        : query_(request.query),
          body_(bodyIsParameters ? QJsonDocument::fromJson(request.body).object() : QJsonObject())
    {}

    std::optional<QString> text(const QString& name) const
    {
        // The query wins when a name is in both places. Full decoding turns %2F into a slash, so
        // paths and locations arrive as plain text.
        if (query_.hasQueryItem(name))
            return query_.queryItemValue(name, QUrl::FullyDecoded);
        const QJsonValue value = body_.value(name);
        if (value.isString())
            return value.toString();
        // Whole numbers and booleans become the text a query would carry, so 3 and "3" read alike
        // and `integer` and `flag` need a single source.
        if (value.isDouble())
            return QString::number(value.toInteger());
        if (value.isBool())
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // A JSON null, array or object counts as absent too.
        return std::nullopt;
    }

    // Absent when missing; `valid` turns false when present but not an integer.
    std::optional<qint64> integer(const QString& name, bool& valid) const
    {
        const std::optional<QString> raw = text(name);
        if (!raw)
            return std::nullopt;
        bool ok = false;
        // Text that is not a number yields 0, not an absent value, so a caller's `value_or`
        // default does not step in. The caller has to look at `valid` before trusting the result.
        const qint64 number = raw->toLongLong(&ok);
        // Once false it stays false, so one variable can gather the outcome of several calls and
        // be checked once after them.
        valid = valid && ok;
        return number;
    }

    bool flag(const QString& name) const
    {
        // Exactly "1" or "true" switches a flag on; a missing parameter, "True" or "yes" leaves it
        // off.
        const QString raw = text(name).value_or(QString());
        return raw == QLatin1String("1") || raw == QLatin1String("true");
    }

private:
    QUrlQuery query_;
    QJsonObject body_;
};

HttpReply badControlRequest(const QString& message)
{
    return errorReply({400, QStringLiteral("invalid_control_request"), message, {}});
}

HttpReply ok(QJsonObject body = {})
{
    // Inserted last, so the reply says true whatever the given body held.
    body.insert(QStringLiteral("ok"), true);
    return jsonReply(200, body);
}

} // namespace

HttpReply TestBackend::servePublished(const HttpExchange& request)
{
    // The path has to match the published one exactly. A method other than GET gets the same 404
    // as an unknown path and is not counted as a fetch.
    const auto file = published_.find(request.path);
    if (request.method != "GET" || file == published_.end())
        return errorReply({404, QStringLiteral("not_found"), QStringLiteral("Nothing published there."), {}});
    ++file->second.fetches;
    return {200, file->second.contentType, file->second.body, {}, {}, {}};
}

QJsonObject TestBackend::describeAccount(const Account& account) const
{
    QJsonObject object{{QStringLiteral("id"), account.id},
                       {QStringLiteral("email"), account.email},
                       {QStringLiteral("displayName"), account.displayName},
                       {QStringLiteral("credits"), account.credits},
                       {QStringLiteral("connections"), static_cast<qint64>(connectionsOf(account.id).size())},
                       {QStringLiteral("presence"), json::rawValue(presenceOf(account.id))}};
    // The key is left out for an account in no pair, so a reader tests for its presence, not for
    // null.
    if (account.roomCode)
        object.insert(QStringLiteral("roomCode"), *account.roomCode);
    return object;
}

// The order of the steps matters: the account is checked before any endpoint runs, GET endpoints
// come before the cut-off for unknown GETs, and the action type is read just ahead of the commands
// that use it. Reading and changing endpoints share the one flat list of names, and the method
// decides which half is searched.
HttpReply TestBackend::handleControl(const HttpExchange& request, const QStringList& segments)
{
    if (segments.size() != 1)
        return errorReply(
            {404, QStringLiteral("not_found"), QStringLiteral("No such control endpoint."), {}});
    const QString endpoint = segments.first();
    const bool isGet = request.method == "GET";
    if (!isGet && request.method != "POST")
        return errorReply(
            {405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET or POST."), {}});
    // For these endpoints the body is the payload to send or store. Their parameters therefore
    // come from the query alone, and a payload that happens to be a JSON object is not mistaken
    // for parameters.
    const bool bodyIsData = endpoint == QLatin1String("send-raw") || endpoint == QLatin1String("publish") ||
                            endpoint == QLatin1String("send-split") ||
                            endpoint == QLatin1String("send-raw-bytes");
    const ControlParameters params(request, !bodyIsData);

    const std::optional<QString> accountID = params.text(QStringLiteral("account"));
    // Checked once for all endpoints, even those that make no use of an account. Code further down
    // may therefore dereference what `accounts_.find` returns for this id.
    if (accountID && !accounts_.find(*accountID))
        return errorReply(
            {404, QStringLiteral("unknown_account"), QStringLiteral("No account with that id."), {}});
    // Shared by the `integer` calls below. Each command that reads numbers has to check it before
    // it stores or sends anything.
    bool numbersValid = true;

    if (isGet && endpoint == QLatin1String("frames")) {
        QJsonArray frames;
        // Without `sent` the log is that of the frames the backend received.
        const std::vector<LoggedFrame>& log = params.flag(QStringLiteral("sent")) ? sent_ : received_;
        for (const LoggedFrame& frame : log) {
            if (accountID && frame.accountID != *accountID)
                continue;
            QJsonObject entry{{QStringLiteral("sequence"), frame.sequence},
                              {QStringLiteral("account"), frame.accountID},
                              {QStringLiteral("connection"), static_cast<qint64>(frame.connection)},
                              {QStringLiteral("at"), DateCoding::format(frame.at)},
                              {QStringLiteral("binary"), frame.binary},
                              {QStringLiteral("text"), QString::fromUtf8(frame.payload)}};
            // The payload is given as text in any case, and as parsed JSON when it is an object. A
            // payload that is an array or not JSON has no "json" key.
            const QJsonDocument parsed = QJsonDocument::fromJson(frame.payload);
            if (parsed.isObject())
                entry.insert(QStringLiteral("json"), parsed.object());
            frames.append(entry);
        }
        return jsonReply(200, QJsonObject{{QStringLiteral("frames"), frames}});
    }
    if (isGet && endpoint == QLatin1String("handshakes")) {
        QJsonArray list;
        for (const HandshakeRecord& record : handshakes_) {
            QJsonObject entry{{QStringLiteral("path"), record.path},
                              {QStringLiteral("query"), record.query},
                              {QStringLiteral("status"), record.status}};
            // Left out when the handshake was not tied to an account.
            if (record.accountID)
                entry.insert(QStringLiteral("account"), *record.accountID);
            list.append(entry);
        }
        return jsonReply(200, QJsonObject{{QStringLiteral("handshakes"), list}});
    }
    if (isGet && endpoint == QLatin1String("streams")) {
        QJsonArray list;
        for (const StreamRecord& record : streams_)
            list.append(QJsonObject{{QStringLiteral("path"), record.path},
                                    {QStringLiteral("written"), record.writtenBytes},
                                    {QStringLiteral("finished"), record.finished},
                                    {QStringLiteral("clientLeft"), record.clientLeft}});
        return jsonReply(200, QJsonObject{{QStringLiteral("streams"), list}});
    }
    if (isGet && endpoint == QLatin1String("published")) {
        QJsonArray list;
        for (const auto& [path, file] : published_)
            list.append(QJsonObject{{QStringLiteral("path"), path},
                                    {QStringLiteral("bytes"), static_cast<qint64>(file.body.size())},
                                    {QStringLiteral("fetches"), file.fetches}});
        return jsonReply(200, QJsonObject{{QStringLiteral("published"), list}});
    }
    if (isGet && endpoint == QLatin1String("accounts")) {
        QJsonArray list;
        for (const Account* account : accounts_.all())
            list.append(describeAccount(*account));
        return jsonReply(200, QJsonObject{{QStringLiteral("accounts"), list}});
    }
    if (isGet && endpoint == QLatin1String("room")) {
        // The code is upper-cased before the lookup, so a test may write it in either case.
        auto room = rooms_.find(params.text(QStringLiteral("code")).value_or(QString()).toUpper());
        if (room == rooms_.end())
            return errorReply(
                {404, QStringLiteral("room_not_found"), QStringLiteral("That pair does not exist."), {}});
        // The clock endpoint may have moved the time since the room was last used, so the day is
        // brought up to date before the snapshot is built.
        engine_.rollDayIfNeeded(room->second);
        // The default is worked out even when a viewer is given, so the room must have at least
        // one member.
        const QString viewer = params.text(QStringLiteral("viewer")).value_or(room->second.memberIDs.first());
        return jsonReply(200, json::encode(engine_.snapshotFor(room->second, viewer)));
    }
    if (isGet && endpoint == QLatin1String("closes")) {
        QJsonArray list;
        for (const CloseRecord& record : closes_) {
            if (accountID && record.accountID != *accountID)
                continue;
            QJsonObject entry{{QStringLiteral("account"), record.accountID},
                              {QStringLiteral("connection"), static_cast<qint64>(record.connection)}};
            // A connection that ended without a close code is reported with a text in place of the
            // number, which keeps the key present in every entry.
            entry.insert(QStringLiteral("code"),
                         record.code ? QJsonValue(*record.code) : QJsonValue(QStringLiteral("none (cut)")));
            entry.insert(QStringLiteral("reason"), record.reason);
            list.append(entry);
        }
        return jsonReply(200, QJsonObject{{QStringLiteral("closes"), list}});
    }
    if (isGet && endpoint == QLatin1String("proxied")) {
        QJsonArray list;
        for (const ProxyRecord& record : proxied_)
            list.append(QJsonObject{{QStringLiteral("method"), QString::fromUtf8(record.method)},
                                    {QStringLiteral("target"), QString::fromUtf8(record.target)},
                                    {QStringLiteral("refused"), record.refused}});
        return jsonReply(200, QJsonObject{{QStringLiteral("proxied"), list}});
    }
    if (isGet && endpoint == QLatin1String("held-requests"))
        return jsonReply(200,
                         QJsonObject{{QStringLiteral("held"), static_cast<qint64>(heldRequests_.size())}});
    // Stops unmatched GETs before the commands, so a GET never changes a rule: GET on reset is a
    // 404, and so is POST on frames, at the very end.
    if (isGet)
        return errorReply(
            {404, QStringLiteral("not_found"), QStringLiteral("No such control endpoint."), {}});

    if (endpoint == QLatin1String("reset")) {
        reset();
        return ok();
    }
    if (endpoint == QLatin1String("refuse-handshake")) {
        const std::optional<QString> location = params.text(QStringLiteral("location"));
        // The default follows the location: 307 with one, 401 without.
        const int status = static_cast<int>(
            params.integer(QStringLiteral("status"), numbersValid).value_or(location ? 307 : 401));
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
        const bool redirect = status >= 300 && status <= 399;
        // A location and a 3xx status must come together. A location alone gives 307 and passes;
        // status 302 without a location, or 401 with one, is refused.
        if (!numbersValid || count < 1 || (redirect != location.has_value()) ||
            (!redirect && (status < 400 || status > 599)))
            return badControlRequest(
                QStringLiteral("status must be 400-599, or 300-399 with a location, and count at least 1."));
        // One entry for each handshake to refuse: a count of 3 on an empty queue makes "pending"
        // 3. The number reported covers the entries of other accounts as well.
        for (qint64 i = 0; i < count; ++i)
            refusals_.push_back({accountID, status, location});
        return ok({{QStringLiteral("pending"), static_cast<qint64>(refusals_.size())}});
    }
    if (endpoint == QLatin1String("answer-handshake")) {
        const std::optional<QString> extensions = params.text(QStringLiteral("extensions"));
        const std::optional<QString> protocol = params.text(QStringLiteral("protocol"));
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
        // An empty value still counts as given, since the test is for presence; with neither
        // parameter there would be no header to add.
        if (!numbersValid || count < 1 || (!extensions && !protocol))
            return badControlRequest(
                QStringLiteral("answer-handshake needs extensions or protocol, and count at "
                               "least 1."));
        // The headers asked for in one call stay together in one entry, so a single handshake gets
        // both of them. The list is then queued `count` times.
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (extensions)
            headers.append({QByteArrayLiteral("Sec-WebSocket-Extensions"), extensions->toUtf8()});
        if (protocol)
            headers.append({QByteArrayLiteral("Sec-WebSocket-Protocol"), protocol->toUtf8()});
        for (qint64 i = 0; i < count; ++i)
            answerHeaders_.push_back(headers);
        return ok({{QStringLiteral("pending"), static_cast<qint64>(answerHeaders_.size())}});
    }
    // These four differ in the reply they build but share `path` and `count`. Each ends as an
    // override in `httpOverrides_`, stored after its own numbers have been read.
    if (endpoint == QLatin1String("redirect") || endpoint == QLatin1String("drip") ||
        endpoint == QLatin1String("oversize") || endpoint == QLatin1String("slow")) {
        const QString path = params.text(QStringLiteral("path")).value_or(QString());
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
        // `numbersValid` is not looked at yet, since the branches below still read numbers. A
        // malformed count reads as 0 and is already refused here.
        if (!path.startsWith(QLatin1String("/api/")) || count < 1)
            return badControlRequest(QStringLiteral("path must start with /api/ and count be at least 1."));
        // The starting point for the streamed replies; the redirect branch replaces it whole,
        // content type included.
        HttpReply reply = emptyReply(200);
        reply.contentType = QByteArrayLiteral("application/json");
        if (endpoint == QLatin1String("redirect")) {
            const std::optional<QString> location = params.text(QStringLiteral("location"));
            const qint64 status = params.integer(QStringLiteral("status"), numbersValid).value_or(307);
            // A missing status has become 307 by now, while a malformed one reads as 0 and fails
            // the range.
            if (!location || status < 300 || status > 399)
                return badControlRequest(QStringLiteral("redirect needs a location and a 3xx status."));
            reply = emptyReply(static_cast<int>(status));
            reply.extraHeaders.emplace_back(QByteArrayLiteral("Location"), location->toUtf8());
        } else if (endpoint == QLatin1String("drip")) {
            // One byte at a time of a body that announces a megabyte: each byte comes well inside any
            // transfer time-out, and the whole never ends.
            const qint64 pause = params.integer(QStringLiteral("pauseMs"), numbersValid).value_or(100);
            if (pause < 1)
                return badControlRequest(QStringLiteral("pauseMs must be at least 1."));
            // At the default pause of 100 ms, the 1,048,576 bytes would take about 29 hours.
            reply.streamed = StreamedBody{1024 * 1024, 1, std::chrono::milliseconds(pause), true, {}, false};
        } else if (endpoint == QLatin1String("slow")) {
            // The real answer behind `padBytes` of white space, a piece at a time: slow, steady, complete.
            const qint64 pad = params.integer(QStringLiteral("padBytes"), numbersValid).value_or(256 * 1024);
            const qint64 piece = params.integer(QStringLiteral("pieceBytes"), numbersValid).value_or(4096);
            const qint64 pause = params.integer(QStringLiteral("pauseMs"), numbersValid).value_or(10);
            // Padding and pause may be 0, but a piece of 0 bytes would make no progress.
            if (pad < 0 || piece < 1 || pause < 0)
                return badControlRequest(
                    QStringLiteral("padBytes and pauseMs must not be negative, pieceBytes "
                                   "must be at least 1."));
            // With the defaults, 262,144 bytes of padding in pieces of 4096 make 64 pieces; at 10
            // ms apart they hold the real answer back for about 0.64 s.
            reply.streamed = StreamedBody{pad, piece, std::chrono::milliseconds(pause), true, {}, true};
        } else {
            // There is no default size, so a call without `bytes` is refused.
            const std::optional<qint64> bytes = params.integer(QStringLiteral("bytes"), numbersValid);
            if (!bytes || *bytes < 1)
                return badControlRequest(QStringLiteral("oversize needs bytes."));
            // Just the value "0" leaves the length unannounced; a missing parameter or any other
            // text announces it.
            const bool announce =
                params.text(QStringLiteral("length")).value_or(QStringLiteral("1")) != QLatin1String("0");
            const qint64 pause = params.integer(QStringLiteral("pauseMs"), numbersValid).value_or(0);
            // The body goes in pieces of 64 KiB: 200,000 bytes make three full pieces and a last
            // one of 3392.
            reply.streamed =
                StreamedBody{*bytes, 64 * 1024, std::chrono::milliseconds(pause), announce, {}, false};
        }
        // Catches malformed numbers that passed the range checks as 0, such as a `pauseMs` of "x"
        // for slow or oversize. It has to stay after the branches and before the override is
        // stored.
        if (!numbersValid)
            return badControlRequest(QStringLiteral("Numbers must be integers."));
        // One entry carries the count, unlike the handshake queues, which hold an entry for each
        // use.
        httpOverrides_.push_back({path, reply, static_cast<int>(count)});
        return ok();
    }
    if (endpoint == QLatin1String("unreadable-snapshots")) {
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(-1);
        if (!numbersValid || count < -1)
            return badControlRequest(QStringLiteral("count must be -1 (every one) or more."));
        // Replaces the number from an earlier call and does not add to it. Without a count, -1 is
        // stored.
        unreadableSnapshots_ = count;
        return ok();
    }
    if (endpoint == QLatin1String("burst") || endpoint == QLatin1String("send-large")) {
        // Checked ahead of the split, as both commands send to the sockets of one account.
        if (!accountID)
            return badControlRequest(endpoint + QStringLiteral(" needs an account."));
        if (endpoint == QLatin1String("burst")) {
            const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
            const qint64 pause = params.integer(QStringLiteral("pauseMs"), numbersValid).value_or(0);
            if (!numbersValid || count < 1 || pause < 0)
                return badControlRequest(
                    QStringLiteral("count must be at least 1 and pauseMs not negative."));
            // Both settings are optional: with neither given, there is no pause and `historyOnly`
            // is off.
            const BurstDelivery delivery{std::chrono::milliseconds(pause),
                                         params.flag(QStringLiteral("historyOnly"))};
            return ok({{QStringLiteral("sockets"), sendBurst(*accountID, count, delivery)}});
        }
        // Required, unlike the burst's numbers, so the missing case is tested along with malformed
        // and too small ones.
        const std::optional<qint64> bytes = params.integer(QStringLiteral("bytes"), numbersValid);
        if (!numbersValid || !bytes || *bytes < 1)
            return badControlRequest(QStringLiteral("send-large needs bytes."));
        return ok({{QStringLiteral("sockets"),
                    sendLargeMessage(*accountID, *bytes, params.flag(QStringLiteral("oneFrame")),
                                     params.flag(QStringLiteral("snapshot")))}});
    }
    if (endpoint == QLatin1String("drop")) {
        // An unknown mode is refused, so a misspelt one does not quietly fall back to the default
        // abort.
        const QString mode = params.text(QStringLiteral("mode")).value_or(QStringLiteral("abort"));
        if (mode != QLatin1String("abort") && mode != QLatin1String("close"))
            return badControlRequest(QStringLiteral("mode is abort or close."));
        const int dropped =
            dropConnections(accountID, mode == QLatin1String("close") ? CloseKind::normal : CloseKind::abort);
        return ok({{QStringLiteral("dropped"), dropped}});
    }
    if (endpoint == QLatin1String("swallow")) {
        const qint64 next = params.integer(QStringLiteral("next"), numbersValid).value_or(0);
        if (!numbersValid || next < 0)
            return badControlRequest(QStringLiteral("next must be a count of sockets, 0 for the open ones."));
        // 0 acts at once on the sockets that are open; a positive number is a rule for sockets
        // still to come.
        if (next == 0)
            return ok({{QStringLiteral("swallowed"), swallowOpenConnections(accountID)}});
        // One entry holds the whole number, so "pending" counts rules and not sockets: `next` of 3
        // on an empty list reports 1.
        swallowNext_.push_back({accountID, static_cast<int>(next)});
        return ok({{QStringLiteral("pending"), static_cast<qint64>(swallowNext_.size())}});
    }
    if (endpoint == QLatin1String("publish")) {
        const QString path = params.text(QStringLiteral("path")).value_or(QString());
        const QString folder = QStringLiteral("/updates/");
        // The folder itself is not enough; at least one character has to follow it.
        if (!path.startsWith(folder) || path.size() == folder.size())
            return badControlRequest(QStringLiteral("publish needs a path under /updates/."));
        const QByteArray type = params.text(QStringLiteral("contentType"))
                                    .value_or(QStringLiteral("application/octet-stream"))
                                    .toUtf8();
        // Publishing to the same path again replaces type and content and starts the fetch count
        // from 0.
        published_[path] = {type, request.body, 0};
        return ok({{QStringLiteral("bytes"), static_cast<qint64>(request.body.size())}});
    }
    if (endpoint == QLatin1String("send-raw")) {
        if (!accountID)
            return badControlRequest(QStringLiteral("send-raw needs an account."));
        // An account without open sockets is no error: nothing is sent and "sent" is 0. The body
        // goes out as it came, with no check that it is JSON.
        const std::vector<ConnectionId> targets = connectionsOf(*accountID);
        for (const ConnectionId connection : targets)
            sendFrame(connection, request.body, params.flag(QStringLiteral("binary")));
        return ok({{QStringLiteral("sent"), static_cast<qint64>(targets.size())}});
    }
    if (endpoint == QLatin1String("fragment")) {
        const std::optional<qint64> bytes = params.integer(QStringLiteral("bytes"), numbersValid);
        if (!numbersValid || !bytes || *bytes < 0)
            return badControlRequest(QStringLiteral("fragment needs bytes (0 lifts it)."));
        // Without an account the rule gets a key of its own, so it can stand beside the rules of
        // single accounts.
        const QString key = accountID.value_or(QString());
        if (*bytes == 0) {
            // Lifting it for every account lifts every account's own too.
            if (accountID)
                fragmentRules_.erase(key);
            else
                fragmentRules_.clear();
        } else {
            // A second call for the same key replaces the rule, including its ping setting.
            fragmentRules_[key] = {*bytes, params.flag(QStringLiteral("ping"))};
        }
        return ok();
    }
    if (endpoint == QLatin1String("send-split")) {
        if (!accountID)
            return badControlRequest(QStringLiteral("send-split needs an account."));
        OutgoingFrame frame;
        frame.payload = request.body;
        // The account's current snapshot takes the place of the body, so the cuts below are
        // measured against the snapshot's bytes.
        if (params.flag(QStringLiteral("snapshot"))) {
            const std::optional<QByteArray> snapshot = snapshotFrameFor(*accountID);
            if (!snapshot)
                return badControlRequest(QStringLiteral("The account is in no pair."));
            frame.payload = *snapshot;
        }
        // For a message of 10 bytes, "3,7" gives pieces of 3, 4 and 3 bytes. Without cuts the
        // message stays whole, and empty parts as in "3,,7" are skipped.
        for (const QString& cut : params.text(QStringLiteral("cuts"))
                                      .value_or(QString())
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool valid = false;
            const qsizetype offset = cut.trimmed().toLongLong(&valid);
            // Starts from 0, so a first cut at 0 is refused along with repeated or descending
            // ones; "7,3" fails at the 3. No piece can come out empty. Offsets count bytes, so a
            // cut may fall inside a multi-byte character.
            const qsizetype last = frame.cuts.empty() ? 0 : frame.cuts.back();
            if (!valid || offset <= last || offset >= frame.payload.size())
                return badControlRequest(
                    QStringLiteral("cuts must be ascending byte offsets inside the message, after 0."));
            frame.cuts.push_back(offset);
        }
        frame.binary = params.flag(QStringLiteral("binary"));
        frame.pingBetween = params.flag(QStringLiteral("ping"));
        return sendAndAnswerWhenWritten(connectionsOf(*accountID), frame);
    }
    if (endpoint == QLatin1String("send-raw-bytes")) {
        if (!accountID)
            return badControlRequest(QStringLiteral("send-raw-bytes needs an account."));
        // `simplified` first turns line breaks and tabs into spaces, so that removing the spaces
        // takes out all the white space.
        const QByteArray hex = request.body.simplified().replace(' ', QByteArray());
        const QByteArray bytes = QByteArray::fromHex(hex);
        // `fromHex` skips characters that are not hex digits and pads an odd digit, so encoding
        // the result again shows whether the input was well formed. "81 02 68 69" comes back as
        // 81026869 and passes; "818" comes back as 0818 and is refused.
        if (hex.isEmpty() || bytes.toHex() != hex.toLower())
            return badControlRequest(QStringLiteral("The body must be the bytes in hex (spaces allowed)."));
        OutgoingFrame frame;
        frame.payload = bytes;
        // Keeps these bytes apart from an ordinary payload; `binary`, `cuts` and `pingBetween` are
        // left at their defaults.
        frame.raw = true;
        return sendAndAnswerWhenWritten(connectionsOf(*accountID), frame);
    }
    if (endpoint == QLatin1String("proxy-auth")) {
        const std::optional<QString> user = params.text(QStringLiteral("user"));
        // A call without a user removes the credentials set before; a password given without a
        // user is ignored.
        if (!user) {
            proxyCredentials_.reset();
            return ok();
        }
        // User and password are joined by a colon, the form HTTP Basic authentication encodes. A
        // missing password leaves the colon at the end.
        proxyCredentials_ =
            (*user + QLatin1Char(':') + params.text(QStringLiteral("password")).value_or(QString())).toUtf8();
        return ok();
    }
    // Read once for the commands below. Text that names no action type is refused here, so a
    // typing mistake cannot pass for an absent type and widen a rule.
    std::optional<BackendActionType> type;
    if (const auto rawType = params.text(QStringLiteral("type"))) {
        type = json::fromRawValue<BackendActionType>(*rawType);
        if (!type)
            return badControlRequest(QStringLiteral("type is not an action type."));
    }
    if (endpoint == QLatin1String("hold-acks")) {
        // Account and type may both be missing; they are stored as empty optionals, not replaced
        // by a default.
        holds_.push_back({accountID, type});
        return ok();
    }
    if (endpoint == QLatin1String("close-on")) {
        // The rule stores a plain type and not an optional, so one must be given.
        if (!type)
            return badControlRequest(QStringLiteral("close-on needs a type."));
        chokes_.push_back({accountID, *type});
        return ok();
    }
    if (endpoint == QLatin1String("lift-close-on")) {
        // A filter left out matches everything, so a call with neither lifts all the rules. A rule
        // made without an account is not lifted by a call that names one, because an empty
        // optional never equals a filled one.
        const auto lifted = std::erase_if(chokes_, [&](const Choke& choke) {
            return (!accountID || choke.accountID == accountID) && (!type || choke.type == *type);
        });
        return ok({{QStringLiteral("lifted"), static_cast<qint64>(lifted)}});
    }
    if (endpoint == QLatin1String("hold-requests")) {
        const QString path = params.text(QStringLiteral("path")).value_or(QString());
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
        if (!path.startsWith(QLatin1String("/api/")) || !numbersValid || count < 1)
            return badControlRequest(QStringLiteral("path must start with /api/ and count be at least 1."));
        // The method is upper-cased to match the form HTTP uses, and is stored empty when none was
        // given. The count travels in the entry, as with the overrides above.
        requestHolds_.push_back({params.text(QStringLiteral("method")).value_or(QString()).toUpper().toUtf8(),
                                 path, params.flag(QStringLiteral("before")), static_cast<int>(count)});
        return ok();
    }
    if (endpoint == QLatin1String("ignore-heartbeats")) {
        // Every call adds an entry, so two calls for one account leave two.
        unansweredHeartbeats_.push_back(accountID);
        return ok();
    }
    if (endpoint == QLatin1String("release-requests"))
        return ok({{QStringLiteral("released"), releaseHeldRequests()}});
    // Takes the account along as an optional filter, which the release of held requests above does
    // not.
    if (endpoint == QLatin1String("release-acks"))
        return ok({{QStringLiteral("released"), releaseHeldAnswers(accountID)}});
    if (endpoint == QLatin1String("fail-next")) {
        // The status is fixed at 400; code, message and retry delay can be chosen. The delay is
        // read before the validity check below, which is why the error is not queued until after
        // it.
        ApiError error{400, params.text(QStringLiteral("code")).value_or(QStringLiteral("rejected")),
                       params.text(QStringLiteral("message")).value_or(QStringLiteral("The server said no.")),
                       params.integer(QStringLiteral("retryAfterSeconds"), numbersValid)};
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
        if (!numbersValid || count < 1)
            return badControlRequest(QStringLiteral("retryAfterSeconds and count must be integers."));
        // Account and type narrow the failure when given. The count is kept inside the one entry.
        failures_.push_back({accountID, type, error, static_cast<int>(count)});
        return ok();
    }
    if (endpoint == QLatin1String("delete-room")) {
        const QString code = params.text(QStringLiteral("code")).value_or(QString()).toUpper();
        auto room = rooms_.find(code);
        if (room == rooms_.end())
            return errorReply(
                {404, QStringLiteral("room_not_found"), QStringLiteral("That pair does not exist."), {}});
        const std::optional<QString> by = params.text(QStringLiteral("by"));
        // The general account check does not cover `by`, so it is tested here against the room's
        // own members. Leaving it out is allowed.
        if (by && !room->second.hasMember(*by))
            return badControlRequest(QStringLiteral("by must be a member of the pair."));
        deleteRoom(code, by);
        return ok();
    }
    if (endpoint == QLatin1String("expire-token")) {
        // The backend's own clock, which the clock endpoint can shift, so expiry agrees with the
        // time the test has set.
        const qint64 now = m_clock.nowMilliseconds();
        // A token takes precedence over an account given with it. An unknown token is no error and
        // reports 0.
        if (const auto token = params.text(QStringLiteral("token")))
            return ok({{QStringLiteral("expired"), accounts_.expireToken(*token, now)}});
        if (accountID)
            return ok({{QStringLiteral("expired"), accounts_.expireTokensOf(*accountID, now)}});
        return badControlRequest(QStringLiteral("expire-token needs a token or an account."));
    }
    if (endpoint == QLatin1String("clock")) {
        const auto offset = params.integer(QStringLiteral("offsetSeconds"), numbersValid);
        if (!numbersValid || !offset)
            return badControlRequest(QStringLiteral("clock needs offsetSeconds."));
        m_clock.setOffsetSeconds(*offset);
        // Read after the change, so the reply shows the time and the day key now in force.
        return ok({{QStringLiteral("now"), DateCoding::format(m_clock.now())},
                   {QStringLiteral("dayKey"), engine_.todayKey()}});
    }
    if (endpoint == QLatin1String("set-credits")) {
        const auto credits = params.integer(QStringLiteral("credits"), numbersValid);
        if (!accountID || !credits || !numbersValid)
            return badControlRequest(QStringLiteral("set-credits needs an account and credits."));
        // The check at the top has already found this id, so the pointer is not null.
        Account& account = *accounts_.find(*accountID);
        account.credits = *credits;
        // An account in no pair has its credits changed without an event.
        if (account.roomCode) {
            BackendEvent balance = eventOf(BackendEventType::balanceChanged);
            // Built after the credits are set, so the record carries the new balance. The account
            // itself is among the members told.
            balance.member = engine_.memberRecord(account.id);
            // `at` relies on an account's `roomCode` naming a room that still exists, so whatever
            // deletes a room has to clear it from the members.
            for (const QString& member : rooms_.at(*account.roomCode).memberIDs)
                notifyAccount(member, balance);
        }
        return ok();
    }
    if (endpoint == QLatin1String("grant-capsules")) {
        auto room = rooms_.find(params.text(QStringLiteral("code")).value_or(QString()).toUpper());
        const qint64 count = params.integer(QStringLiteral("count"), numbersValid).value_or(1);
        if (room == rooms_.end() || !numbersValid)
            return badControlRequest(QStringLiteral("grant-capsules needs the code of a pair."));
        // Comes before the grant, so a pending change of day is settled first and the capsules are
        // added to the current state.
        engine_.rollDayIfNeeded(room->second);
        room->second.collection.capsules += count;
        // Raised once for the grant and before the events are built, so the members receive the
        // same new version.
        ++room->second.stateVersion;
        for (const QString& member : room->second.memberIDs) {
            BackendEvent update = eventOf(BackendEventType::dailyUpdated);
            // The daily state is asked for per member, which is why the event is built inside the
            // loop; collection and version are the room's own.
            update.daily = engine_.dailyFor(room->second, member);
            update.stickerCollection = room->second.collection;
            update.stateVersion = room->second.stateVersion;
            notifyAccount(member, update);
        }
        return ok({{QStringLiteral("capsules"), room->second.collection.capsules}});
    }
    if (endpoint == QLatin1String("next-pull")) {
        // Ids are separated by commas and not trimmed: "a,,b" gives two ids, but "a, b" gives " b"
        // with its space, which the catalogue check refuses.
        const QStringList stickers = params.text(QStringLiteral("sticker"))
                                         .value_or(QString())
                                         .split(QLatin1Char(','), Qt::SkipEmptyParts);
        // All ids are checked before the engine gets any, so one unknown id leaves its pulls as
        // they were.
        for (const QString& sticker : stickers) {
            const bool known =
                std::any_of(stickerCatalog().cbegin(), stickerCatalog().cend(),
                            [&](const StickerCatalogItem& item) { return item.id == sticker; });
            if (!known)
                return badControlRequest(QStringLiteral("Unknown sticker: ") + sticker);
        }
        // The loop above passes an empty list without complaint, so that case needs its own
        // refusal.
        if (stickers.isEmpty())
            return badControlRequest(QStringLiteral("next-pull needs sticker ids."));
        engine_.forceNextPulls(stickers);
        return ok();
    }
    // Reached by a POST whose name matched no command, including the names that exist for GET
    // alone.
    return errorReply({404, QStringLiteral("not_found"), QStringLiteral("No such control endpoint."), {}});
}

} // namespace twinkell::testbackend
