/*
 * Turns each backend call into one HTTP request and the answer into a typed result. A public
 * method fills a `Request`, `perform` adds headers and limits and hands it to `RestTransfer`, and
 * `outcomeOf` folds what comes back into an `Outcome`. The method's lambda then checks for a
 * transport failure first, the status second and, where one is wanted, the body last;
 * `discardImage` alone ignores all three. Answers that need no request are posted to the event
 * loop, so a callback never runs inside the call.
 */
#include "BackendAPIClient.h"

#include "BackendConfiguration.h"
#include "RestTransfer.h"

#include "domain/json/Json.h"

#include <QMetaObject>
#include <QNetworkReply>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Multiplied by the factor below, these give a progress window of 60 s for an ordinary call and 90
// s for an upload.
constexpr std::chrono::milliseconds standardTimeout = 20s;
constexpr std::chrono::milliseconds uploadTimeout = 30s;
// A request must move at least this much in every window of this many of its own time-outs (about 1 KiB/s):
// a server dripping a byte now and then is cut off, a slow but working link finishes a large body.
constexpr int progressWindowFactor = 3;
// 64 KiB in 60 s is about 1.07 KiB/s; the longer window of an upload lowers the floor to about
// 0.71 KiB/s.
constexpr qint64 progressBytesPerWindow = 64 * 1024;

// {"error": {"code": ..., "message": ...}}: how the server explains a refusal.
struct ErrorBody
{
    QString code;
    QString message;
};

struct ErrorEnvelope
{
    ErrorBody error;
};

struct BackendAccount
{
    QString id;
    QString email;
    QString displayName;
};

// What registration and sign-in answer; only the listed keys are read.
struct SessionResponse
{
    BackendAccount account;
    QString token;
    qint64 expiresAtMs = 0;
    std::optional<QString> roomCode;
};

} // namespace

// Response records are only ever read.
namespace json {

// The unnamed namespace is closed for these because `json::Codec` can only be specialised in a
// namespace that encloses it. Each specialisation must also stand before the first `json::decode`
// that needs it, in `validate` or `decodedResult`.
template <> struct Codec<ErrorBody>
{
    static ErrorBody read(const Value& value)
    {
        const ObjectReader in(value);
        // The values fill the fields by position, so they must keep the order of the struct: both
        // are strings, and a swap would still compile.
        return {in.required<QString>(u"code"), in.required<QString>(u"message")};
    }
};

template <> struct Codec<ErrorEnvelope>
{
    static ErrorEnvelope read(const Value& value)
    {
        // A body without "error" does not decode, which sends `validate` to its "http_error"
        // fallback.
        return {ObjectReader(value).required<ErrorBody>(u"error")};
    }
};

template <> struct Codec<BackendAccount>
{
    static BackendAccount read(const Value& value)
    {
        const ObjectReader in(value);
        return {in.required<QString>(u"id"), in.required<QString>(u"email"),
                in.required<QString>(u"displayName")};
    }
};

template <> struct Codec<SessionResponse>
{
    static SessionResponse read(const Value& value)
    {
        const ObjectReader in(value);
        return {in.required<BackendAccount>(u"account"), in.required<QString>(u"token"),
                in.required<qint64>(u"expiresAtMs"), in.optional<QString>(u"roomCode")};
    }
};

} // namespace json

namespace {

// One call as the public methods describe it, before `perform` copies it into the transfer's own
// request. An unset optional leaves its header out, which is how `previewInvite` goes without
// authorization.
struct Request
{
    QByteArray verb;
    QUrl url;
    std::optional<QString> bearerToken;
    QByteArray body;
    std::optional<QByteArray> contentType;
    std::optional<QString> idempotencyKey;
    // The longest silence the transfer may keep; progress is judged over `progressWindowFactor` times this.
    std::chrono::milliseconds timeout = standardTimeout;
    // A successful body above this size is refused as it arrives, never buffered whole.
    qint64 bodyLimit = maxIncomingMessageBytes;
    // How such a body is reported: an image download that is too large is an invalid response; anything
    // else a transfer that failed.
    bool oversizeIsInvalidResponse = false;
};

using Answer = RestAnswer;
using Outcome = BackendResult<Answer>;

// Whatever is not set here keeps its default: no optional headers, an empty body, 20 s of silence
// and a 64 MiB limit. Callers override only what differs.
Request makeRequest(QByteArray verb, QUrl url)
{
    Request request;
    request.verb = std::move(verb);
    request.url = std::move(url);
    return request;
}

// Both ends count: 200 and 299 pass, 300 does not, so a redirect status that gets this far is
// treated as a refusal.
bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Answers a call that needs no request. Queuing keeps the promise that callbacks run later, and Qt
// drops the queued call if `context` is destroyed first.
template <class Callback, class Result> void deliverLater(QObject* context, Callback done, Result result)
{
    // The lambda is `mutable` so that it can move the captured result on to `done`; this is sound
    // because a queued call runs at most once.
    QMetaObject::invokeMethod(
        context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
}

// Takes the form of a cancelled transfer, so callers meet it as an ordinary `TransportError` and
// need no extra case.
TransportError sessionGone()
{
    return {QNetworkReply::OperationCanceledError, QStringLiteral("The network session has ended.")};
}

// Takes the outcome by value so that its failure or answer can be moved out. The oversize test
// must come first: after the failure test, an image that is too large would be reported as a
// failed transfer.
Outcome outcomeOf(RestOutcome outcome, bool invalidWhenOversized)
{
    if (outcome.oversized && invalidWhenOversized)
        return BackendAPIError::invalidResponse();
    if (outcome.failure)
        return std::move(*outcome.failure);
    // Relies on an outcome without a failure holding an answer.
    return std::move(*outcome.answer);
}

// Starts the transfer and runs `finish` with its outcome. `outgoing` is a local of the caller and
// is gone by the time the answer arrives, so the callback captures the one flag it needs by value.
void perform(QNetworkAccessManager* session, TimerFactory& timers, const Request& outgoing, QObject* context,
             std::function<void(Outcome)> finish)
{
    // The client holds the manager in a `QPointer`, which turns null when the manager is
    // destroyed; the call then fails with an answer instead of using a dangling pointer.
    if (!session) {
        QMetaObject::invokeMethod(
            context, [finish = std::move(finish)] { finish(Outcome(sessionGone())); }, Qt::QueuedConnection);
        return;
    }
    RestTransfer::Request request;
    request.verb = outgoing.verb;
    request.url = outgoing.url;
    if (outgoing.bearerToken)
        request.headers.append({"Authorization", "Bearer " + outgoing.bearerToken->toUtf8()});
    if (outgoing.contentType)
        request.headers.append({"Content-Type", *outgoing.contentType});
    if (outgoing.idempotencyKey)
        request.headers.append({"X-Idempotency-Key", outgoing.idempotencyKey->toUtf8()});
    request.body = outgoing.body;
    request.idleTimeout = outgoing.timeout;
    // The time-out above only measures silence: a server that sends a byte now and then would keep the
    // request (and whoever waits for it) going for ever.
    request.progressWindow = outgoing.timeout * progressWindowFactor;
    request.progressBytes = progressBytesPerWindow;
    request.bodyLimit = outgoing.bodyLimit;
    // Only the manager's proxy setting is passed on; the transfer is not handed the manager
    // itself.
    request.proxy = session->proxy();
    RestTransfer::start(std::move(request), timers, context,
                        [finish = std::move(finish), invalid = outgoing.oversizeIsInvalidResponse](
                            RestOutcome outcome) { finish(outcomeOf(std::move(outcome), invalid)); });
}

// A refusal unless the status is a success (or an allowed 404): the server's own code and message when it
// sent its error envelope, else "http_error".
std::optional<BackendAPIError> validate(const Answer& answer, bool allowNotFound)
{
    // Lets the caller go on as if the call had succeeded. Only `deleteRoom` asks for this, so
    // deleting a room that is already gone is no error.
    if (allowNotFound && answer.status == 404)
        return std::nullopt;
    if (isSuccess(answer.status))
        return std::nullopt;
    // The status has already decided that this is a refusal; the decode only looks for better
    // words. An HTML page sent with status 502 gives the code "http_error" and a message ending in
    // "HTTP 502.".
    const Decoded<ErrorEnvelope> envelope = json::decode<ErrorEnvelope>(answer.body);
    if (envelope.ok())
        return BackendAPIError::server(envelope->error.code, answer.status, envelope->error.message);
    return BackendAPIError::server(QStringLiteral("http_error"), answer.status,
                                   QStringLiteral("The Twinkell server returned HTTP ") +
                                       QString::number(answer.status) + QLatin1Char('.'));
}

// Validates the answer and decodes its body as a T.
template <class T> BackendResult<T> decodedResult(const Outcome& outcome, bool allowNotFound = false)
{
    if (!outcome.ok())
        return outcome.error();
    // Must come before the decode: a refusal carries an error envelope, and reading that as a `T`
    // would bury the server's own code under a decode error.
    if (auto refusal = validate(outcome.value(), allowNotFound))
        return *refusal;
    Decoded<T> decoded = json::decode<T>(outcome.value().body);
    if (!decoded.ok())
        return decoded.error();
    return std::move(decoded).value();
}

// For calls whose success has nothing to read. The body is not decoded, so a malformed one cannot
// fail a call that the status says succeeded.
BackendResult<Done> emptyResult(const Outcome& outcome, bool allowNotFound)
{
    if (!outcome.ok())
        return outcome.error();
    if (auto refusal = validate(outcome.value(), allowNotFound))
        return *refusal;
    return Done{};
}

QUrl apiURL(const QUrl& serverURL, QStringList segments)
{
    segments.prepend(QStringLiteral("api"));
    return appendingPathComponents(serverURL, segments);
}

// Upper-cases the code, so "ab12" and "AB12" reach the same room. With `more` as {"media", "7"}
// the path ends in "api/rooms/AB12/media/7".
QUrl roomURL(const BackendCredentials& credentials, const QString& roomCode, const QStringList& more = {})
{
    return apiURL(credentials.serverURL, QStringList{QStringLiteral("rooms"), roomCode.toUpper()} + more);
}

} // namespace

QString accountAccessModeTitle(AccountAccessMode mode)
{
    // There is no `default`, so a compiler that checks enum switches can point here when a mode is
    // added. A mode not handled would read "Sign in".
    switch (mode) {
    case AccountAccessMode::registerAccount:
        return QStringLiteral("Create account");
    case AccountAccessMode::login:
        break;
    }
    return QStringLiteral("Sign in");
}

// `m_timers` is never null after this, so the calls dereference it unchecked. Timers passed in are
// not owned and must outlive the client and its copies.
BackendAPIClient::BackendAPIClient(QNetworkAccessManager* session, TimerFactory* timers)
    : m_session(session), m_timers(timers ? timers : &QtTimerFactory::shared())
{}

// Shaped like a refusal from the server, with status 400, so callers handle it on the same path
// although nothing was sent.
BackendAPIError BackendAPIClient::imageGuardError()
{
    return BackendAPIError::server(QStringLiteral("invalid_image"), 400,
                                   QStringLiteral("The prepared image is too large to upload."));
}

void BackendAPIClient::authenticate(const QUrl& serverURL, AccountAccessMode mode, const QString& email,
                                    const QString& password, const QString& displayName, QObject* context,
                                    BackendCallback<AuthenticatedSession> done) const
{
    // Chooses both the path and the fields; when signing in, `displayName` is ignored.
    const bool registering = mode == AccountAccessMode::registerAccount;
    json::Writer body;
    body.beginObject();
    body.field("email", email);
    body.field("password", password);
    if (registering)
        body.field("displayName", displayName);
    body.endObject();

    Request request = makeRequest(
        "POST", apiURL(serverURL, {QStringLiteral("auth"),
                                   registering ? QStringLiteral("register") : QStringLiteral("login")}));
    request.body = body.take();
    request.contentType = QByteArray("application/json");
    perform(m_session, *m_timers, request, context, [done = std::move(done)](const Outcome& outcome) {
        const BackendResult<SessionResponse> response = decodedResult<SessionResponse>(outcome);
        if (!response.ok()) {
            done(response.error());
            return;
        }
        const SessionResponse& session = response.value();
        // Flattens the nested answer into the public record by position. The first four values are
        // all strings, so their order must follow `AuthenticatedSession`.
        done(AuthenticatedSession{session.account.id, session.account.email, session.account.displayName,
                                  session.token, session.expiresAtMs, session.roomCode});
    });
}

void BackendAPIClient::createRoom(const QUrl& serverURL, const QString& token, QObject* context,
                                  BackendCallback<RoomSnapshot> done) const
{
    Request request = makeRequest("POST", apiURL(serverURL, {QStringLiteral("rooms")}));
    request.bearerToken = token;
    perform(m_session, *m_timers, request, context,
            [done = std::move(done)](const Outcome& outcome) { done(decodedResult<RoomSnapshot>(outcome)); });
}

void BackendAPIClient::previewInvite(const QUrl& serverURL, const QString& roomCode, QObject* context,
                                     BackendCallback<InvitePreview> done) const
{
    // The code goes out as given, unlike in `joinRoom` and `roomURL`, which upper-case it.
    const Request request = makeRequest("GET", apiURL(serverURL, {QStringLiteral("invites"), roomCode}));
    perform(m_session, *m_timers, request, context, [done = std::move(done)](const Outcome& outcome) {
        done(decodedResult<InvitePreview>(outcome));
    });
}

void BackendAPIClient::joinRoom(const QUrl& serverURL, const QString& roomCode, const QString& token,
                                QObject* context, BackendCallback<RoomSnapshot> done) const
{
    // There are no credentials to hand to `roomURL` yet, so the path is built here and must
    // upper-case the code in the same way.
    Request request = makeRequest(
        "POST", apiURL(serverURL, {QStringLiteral("rooms"), roomCode.toUpper(), QStringLiteral("join")}));
    request.bearerToken = token;
    perform(m_session, *m_timers, request, context,
            [done = std::move(done)](const Outcome& outcome) { done(decodedResult<RoomSnapshot>(outcome)); });
}

void BackendAPIClient::deleteRoom(const BackendCredentials& credentials, QObject* context,
                                  BackendCallback<Done> done) const
{
    if (!credentials.roomCode) {
        deliverLater(context, std::move(done), BackendResult<Done>(Done{}));
        return;
    }
    Request request = makeRequest("DELETE", roomURL(credentials, *credentials.roomCode));
    request.bearerToken = credentials.token;
    perform(m_session, *m_timers, request, context,
            [done = std::move(done)](const Outcome& outcome) { done(emptyResult(outcome, true)); });
}

void BackendAPIClient::logout(const BackendCredentials& credentials, QObject* context,
                              BackendCallback<Done> done) const
{
    Request request = makeRequest(
        "POST", apiURL(credentials.serverURL, {QStringLiteral("auth"), QStringLiteral("logout")}));
    request.bearerToken = credentials.token;
    perform(m_session, *m_timers, request, context,
            [done = std::move(done)](const Outcome& outcome) { done(emptyResult(outcome, false)); });
}

void BackendAPIClient::uploadImage(const QByteArray& png, const QString& requestID,
                                   const BackendCredentials& credentials, QObject* context,
                                   BackendCallback<RorazodovImage> done) const
{
    // The room test also protects the dereference below. An image of exactly 4 MiB (4194304 bytes)
    // passes; one byte more does not.
    if (!credentials.roomCode || png.isEmpty() || png.size() > imageSizeLimit) {
        deliverLater(context, std::move(done), BackendResult<RorazodovImage>(imageGuardError()));
        return;
    }
    Request request =
        makeRequest("POST", roomURL(credentials, *credentials.roomCode, {QStringLiteral("media")}));
    request.bearerToken = credentials.token;
    request.body = png;
    request.contentType = QByteArray("image/png");
    // Repeating the same ID on a retry lets a server that honours the key recognise the upload
    // instead of storing it twice.
    request.idempotencyKey = requestID;
    request.timeout = uploadTimeout;
    perform(m_session, *m_timers, request, context, [done = std::move(done)](const Outcome& outcome) {
        done(decodedResult<RorazodovImage>(outcome));
    });
}

void BackendAPIClient::discardImage(const QString& imageID, const BackendCredentials& credentials,
                                    QObject* context, std::function<void()> done) const
{
    // Shared by both paths below. The test is needed because `done` may be empty, and calling an
    // empty `std::function` throws.
    const auto finished = [done = std::move(done)](const Outcome&) {
        if (done)
            done();
    };
    if (!credentials.roomCode) {
        // The empty `Answer` is never looked at, since `finished` ignores its argument.
        QMetaObject::invokeMethod(
            context, [finished] { finished(Outcome(Answer{})); }, Qt::QueuedConnection);
        return;
    }
    Request request = makeRequest(
        "DELETE", roomURL(credentials, *credentials.roomCode, {QStringLiteral("media"), imageID}));
    request.bearerToken = credentials.token;
    perform(m_session, *m_timers, request, context, finished);
}

void BackendAPIClient::imageData(const RorazodovImage& image, const BackendCredentials& credentials,
                                 QObject* context, BackendCallback<QByteArray> done) const
{
    if (!credentials.roomCode) {
        deliverLater(context, std::move(done), BackendResult<QByteArray>(BackendAPIError::invalidResponse()));
        return;
    }
    Request request =
        makeRequest("GET", roomURL(credentials, *credentials.roomCode, {QStringLiteral("media"), image.id}));
    request.bearerToken = credentials.token;
    // Lowers the limit from 64 MiB to 4 MiB; with the flag below, `outcomeOf` reports an overrun
    // as an invalid response.
    request.bodyLimit = imageSizeLimit;
    request.oversizeIsInvalidResponse = true;
    perform(m_session, *m_timers, request, context, [done = std::move(done)](const Outcome& outcome) {
        // Repeats the checks of `decodedResult` by hand, in the same order, because the body is
        // raw bytes and not JSON.
        if (!outcome.ok()) {
            done(outcome.error());
            return;
        }
        if (auto refusal = validate(outcome.value(), false)) {
            done(*refusal);
            return;
        }
        const QByteArray& body = outcome.value().body;
        // The transfer already enforces the size, so that test is a second guard. Emptiness is
        // checked only here: a 200 without bytes is not an image.
        if (body.isEmpty() || body.size() > imageSizeLimit) {
            done(BackendAPIError::invalidResponse());
            return;
        }
        done(body);
    });
}
