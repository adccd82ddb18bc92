/*
 * Carries one HTTP/1.1 request over a socket of its own and hands its outcome to a callback once.
 * A transfer is a child of the caller's context and is driven by socket signals: the connection
 * opens, the request is written, and arriving bytes gather in a buffer that a staged parser
 * consumes from status line to body. A redirect within the same origin replaces the socket and
 * runs the same path again on the same object. Two timers watch for silence and for too little
 * progress. Success, refusal, time-out and socket error all end in `finish`, which drops the
 * socket and lets the object go.
 */
#include "RestTransfer.h"

#include "BackendConfiguration.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace {

constexpr int httpPort = 80;
constexpr int httpsPort = 443;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// 304 is left out because it answers a conditional request and names no new place;
// `headersComplete` ends it as an answer without a body.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Puts socket errors into the error codes of QNetworkReply, so an outcome reads as if Qt's own
// HTTP client had reported it. Three TLS errors become the one handshake failure, and errors not
// listed become UnknownNetworkError.
QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        break;
    }
    return QNetworkReply::UnknownNetworkError;
}

TransportError unreadable()
{
    return {QNetworkReply::ProtocolFailure,
            QStringLiteral("The Twinkell server's answer could not be read.")};
}

} // namespace

// The transfer belongs to `context`: if that is destroyed first, the transfer goes with it and
// `done` is not called, since the destructor only drops the socket.
void RestTransfer::start(Request request, TimerFactory& timers, QObject* context, Done done)
{
    auto* transfer = new RestTransfer(std::move(request), timers, context, std::move(done));
    // Nothing happens inside the caller's call, not even a failure to begin.
    QMetaObject::invokeMethod(transfer, &RestTransfer::open, Qt::QueuedConnection);
}

// `m_url`, `m_verb` and `m_body` are working copies that a redirect may change, while `m_origin`
// keeps the first URL to compare each redirect with. The progress window starts here, before the
// queued `open`, so connecting counts against it too.
RestTransfer::RestTransfer(Request request, TimerFactory& timers, QObject* context, Done done)
    : QObject(context), m_request(std::move(request)), m_timers(timers), m_done(std::move(done)),
      m_origin(m_request.url), m_url(m_request.url), m_verb(m_request.verb), m_body(m_request.body)
{
    startProgressWindow();
}

// The idle timer starts anew with every few bytes, so a trickle could hold a transfer open without
// end; this check asks for a minimum amount per window. With `progressBytes` at 1000 and 5000
// bytes moved at the window's start, 5900 at its end is only 900 more and fails, while 6000 opens
// the next window. The count is not reset by redirects.
void RestTransfer::startProgressWindow()
{
    m_movedAtWindowStart = m_moved;
    m_progressCheck = m_timers.schedule(m_request.progressWindow, this, [this] {
        if (m_moved - m_movedAtWindowStart < m_request.progressBytes) {
            fail({QNetworkReply::TimeoutError,
                  QStringLiteral("The Twinkell server took too long to answer.")});
            return;
        }
        startProgressWindow();
    });
}

// Counts both directions: `bytesWritten` reports the upload here and `readAvailable` the download,
// so a long upload is not taken for a silent server.
void RestTransfer::moved(qint64 bytes)
{
    m_moved += bytes;
    rearmIdle();
}

RestTransfer::~RestTransfer()
{
    dropSocket();
}

// Runs once for the first URL and again for each redirect followed, so it relies on the former
// socket having been dropped already.
void RestTransfer::open()
{
    const QString scheme = m_url.scheme().toLower();
    const bool secure = scheme == u"https";
    if (!secure && scheme != u"http") {
        fail({QNetworkReply::ProtocolUnknownError,
              QStringLiteral("Protocol \"") + m_url.scheme() + QStringLiteral("\" is unknown")});
        return;
    }
    QAbstractSocket* socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    // Unless the caller named one, the desktop's: the same proxy the room socket goes through.
    socket->setProxy(m_request.proxy.type() == QNetworkProxy::DefaultProxy ? desktopProxyFor(m_url)
                                                                           : m_request.proxy);
    // What the server sends beyond this waits in the network until it is asked for.
    socket->setReadBufferSize(readChunkBytes);
    connect(socket, &QAbstractSocket::readyRead, this, &RestTransfer::readAvailable);
    connect(socket, &QAbstractSocket::bytesWritten, this, &RestTransfer::moved);
    connect(socket, &QAbstractSocket::disconnected, this, &RestTransfer::closedByServer);
    connect(socket, &QAbstractSocket::errorOccurred, this, &RestTransfer::socketFailed);
    rearmIdle();
    const quint16 port = static_cast<quint16>(m_url.port(secure ? httpsPort : httpPort));
    // Over TLS the request waits for `encrypted`, not `connected`: at `connected` the handshake is
    // still to come.
    if (secure) {
        auto* tls = static_cast<QSslSocket*>(socket);
        connect(tls, &QSslSocket::encrypted, this, &RestTransfer::sendRequest);
        tls->connectToHostEncrypted(m_url.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &RestTransfer::sendRequest);
        socket->connectToHost(m_url.host(), port);
    }
}

// Writes the request from the working verb, URL and body, so after a redirect it describes the new
// target, while the headers are the caller's each time.
void RestTransfer::sendRequest()
{
    const bool secure = m_url.scheme().toLower() == u"https";
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = secure ? httpsPort : httpPort;
    if (m_url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(m_url.port());

    QByteArray head = m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : std::as_const(m_request.headers)) {
        // A body dropped by a redirect takes its type with it.
        if (m_body.isEmpty() && name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    // A POST or PUT without a body still announces a length of 0, so the server does not have to
    // guess whether one follows. Other verbs send the header only with a body.
    if (!m_body.isEmpty() || m_verb == "POST" || m_verb == "PUT")
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    head += "\r\n";
    m_socket->write(head);
    if (!m_body.isEmpty())
        m_socket->write(m_body);
}

void RestTransfer::readAvailable()
{
    if (m_finished || !m_socket)
        return;
    const QByteArray read = m_socket->readAll();
    moved(read.size());
    m_pending += read;
    parse();
}

// Each turn lets the current stage consume what it can from `m_pending`. A stage that lacks bytes
// leaves `progressed` false, which ends the loop with its state kept until more arrives.
// `m_finished` is checked each turn because a stage may end the transfer.
void RestTransfer::parse()
{
    bool progressed = true;
    while (progressed && !m_finished) {
        progressed = false;
        switch (m_stage) {
        case Stage::statusLine:
            progressed = parseStatusLine();
            break;
        case Stage::headers:
            progressed = parseHeaders();
            break;
        case Stage::sizedBody:
        case Stage::chunkData: {
            // Takes no more than the body or chunk still lacks. With 10 bytes due and 4 pending, 4
            // are taken and 6 remain; the next turn finds nothing to take and waits.
            const qint64 take = std::min<qint64>(m_remaining, m_pending.size());
            if (take == 0 && m_remaining > 0)
                break;
            if (!takeBody(take))
                return;
            m_remaining -= take;
            progressed = true;
            if (m_remaining == 0) {
                if (m_stage == Stage::sizedBody)
                    bodyComplete();
                else
                    m_stage = Stage::chunkEnd;
            }
            break;
        }
        case Stage::chunkSize: {
            std::optional<QByteArray> line = takeLine();
            if (!line)
                break;
            // A chunk's size is hexadecimal and may carry extensions after a semicolon: "1a;x=1"
            // means 26 bytes. The sign is checked because `toLongLong` also accepts "-5".
            if (const qsizetype extension = line->indexOf(';'); extension >= 0)
                line->truncate(extension);
            bool ok = false;
            const qint64 size = line->trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                fail(unreadable());
                return;
            }
            m_remaining = size;
            m_stage = size == 0 ? Stage::trailers : Stage::chunkData;
            progressed = true;
            break;
        }
        // The line break after a chunk's data is not counted in its size, so it is removed here
        // before the next size line is read.
        case Stage::chunkEnd:
            if (m_pending.size() < 2)
                break;
            if (!m_pending.startsWith("\r\n")) {
                fail(unreadable());
                return;
            }
            m_pending.remove(0, 2);
            m_stage = Stage::chunkSize;
            progressed = true;
            break;
        // After the chunk of size 0 come optional trailer lines, which are read and discarded; the
        // empty line ends the body.
        case Stage::trailers: {
            const std::optional<QByteArray> line = takeLine();
            if (!line)
                break;
            if (line->isEmpty())
                bodyComplete();
            progressed = true;
            break;
        }
        case Stage::bodyUntilClose:
            if (m_pending.isEmpty())
                break;
            if (!takeBody(m_pending.size()))
                return;
            progressed = true;
            break;
        }
    }
}

// Returns the next line without its CRLF. Nothing comes back both when the line is still
// incomplete, which leaves the bytes pending, and when it has grown too long, which has already
// ended the transfer; callers just stop in either case.
std::optional<QByteArray> RestTransfer::takeLine()
{
    const qsizetype end = m_pending.indexOf("\r\n");
    if (end < 0) {
        // A line longer than this is no line of a server we talk to.
        if (m_pending.size() > readChunkBytes)
            fail(unreadable());
        return std::nullopt;
    }
    QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 2);
    return line;
}

bool RestTransfer::parseStatusLine()
{
    const std::optional<QByteArray> taken = takeLine();
    if (!taken)
        return false;
    const QByteArray& line = *taken;
    const QList<QByteArray> parts = line.split(' ');
    bool ok = false;
    // With fewer than two parts `ok` stays false, so the line is refused below. The reason phrase
    // after the code is ignored.
    const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
    if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(unreadable());
        return false;
    }
    m_status = status;
    // Headers of an interim answer must not mix with those of the final one.
    m_responseHeaders.clear();
    m_stage = Stage::headers;
    return true;
}

bool RestTransfer::parseHeaders()
{
    // The limit holds for all headers together, not only for one line, so a server cannot make the
    // list grow without end by sending many short ones.
    qsizetype headerBytes = 0;
    for (const auto& [name, value] : std::as_const(m_responseHeaders))
        headerBytes += name.size() + value.size();
    const std::optional<QByteArray> taken = takeLine();
    if (!taken)
        return false;
    const QByteArray& line = *taken;
    if (line.isEmpty()) {
        headersComplete();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || headerBytes + line.size() > readChunkBytes) {
        fail(unreadable());
        return false;
    }
    // Names are stored in lower case so that `header` can compare them exactly.
    m_responseHeaders.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    return true;
}

// With duplicates the first one sent wins.
std::optional<QByteArray> RestTransfer::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : m_responseHeaders)
        if (name == lowerName)
            return value;
    return std::nullopt;
}

void RestTransfer::headersComplete()
{
    // An interim answer has no body; the real status line follows on the same connection.
    if (m_status >= 100 && m_status <= 199) {
        m_stage = Stage::statusLine;
        return;
    }
    // A redirect status without a Location cannot be followed and is handed over as an ordinary
    // answer.
    if (isRedirect(m_status)) {
        if (const std::optional<QByteArray> location = header("location")) {
            redirectTo(*location);
            return;
        }
    }
    m_received.clear();
    // These answers have no body even when their headers announce a length, so waiting for one
    // would end in a time-out or a closed connection.
    if (m_verb == "HEAD" || m_status == 204 || m_status == 304) {
        bodyComplete();
        return;
    }
    // Checked before Content-Length because chunked encoding takes precedence when a server sends
    // both.
    if (header("transfer-encoding").value_or(QByteArray()).toLower().contains("chunked")) {
        m_stage = Stage::chunkSize;
        return;
    }
    if (const std::optional<QByteArray> length = header("content-length")) {
        bool ok = false;
        const qint64 announced = length->toLongLong(&ok);
        if (!ok || announced < 0) {
            fail(unreadable());
            return;
        }
        // Refused from its announced length alone: nothing of it is read.
        if (isSuccess(m_status) && announced > m_request.bodyLimit) {
            fail({}, true);
            return;
        }
        m_remaining = announced;
        m_stage = Stage::sizedBody;
        if (announced == 0)
            bodyComplete();
        return;
    }
    m_stage = Stage::bodyUntilClose;
}

// Returns false when the limit was passed, and then the transfer is already finished. A body of
// exactly `bodyLimit` bytes is accepted. With a limit of 100, a 200 answer of 150 bytes fails as
// oversized, while a 404 of that size is delivered with its first 100.
bool RestTransfer::takeBody(qint64 available)
{
    m_received.append(m_pending.constData(), available);
    m_pending.remove(0, available);
    if (m_received.size() <= m_request.bodyLimit)
        return true;
    if (isSuccess(m_status)) {
        fail({}, true);
    } else {
        // A refusal stays a refusal, read from as much of it as the limit lets in.
        m_received.truncate(m_request.bodyLimit);
        bodyComplete();
    }
    return false;
}

void RestTransfer::bodyComplete()
{
    finish({RestAnswer{m_status, std::move(m_received)}, std::nullopt, false});
}

void RestTransfer::closedByServer()
{
    if (m_finished || !m_socket)
        return;
    // What arrived before the close comes first.
    m_pending += m_socket->readAll();
    parse();
    if (m_finished)
        return;
    // Without a length or chunks, the server's close is the only mark of the body's end.
    if (m_stage == Stage::bodyUntilClose) {
        bodyComplete();
        return;
    }
    fail({QNetworkReply::RemoteHostClosedError,
          QStringLiteral("The Twinkell server closed the connection before its answer was complete.")});
}

void RestTransfer::socketFailed()
{
    if (m_finished || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // The request asks for "Connection: close", so the server hanging up is expected and may be
    // what completes the answer.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        closedByServer();
        return;
    }
    fail({networkError(error), m_socket->errorString()});
}

void RestTransfer::redirectTo(const QByteArray& location)
{
    // A relative Location is resolved against the current URL, but the origin is compared with the
    // first one: the caller's headers are sent again on each hop and must not reach another
    // server.
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!isSameOrigin(m_origin, target)) {
        fail({QNetworkReply::InsecureRedirectError,
              QStringLiteral("The Twinkell server sent Twinkell on to another server (") +
                  (target.host().isEmpty() ? target.toString() : target.host()) +
                  QStringLiteral("); Twinkell did not follow.")});
        return;
    }
    // Counts before comparing, so exactly `maxRedirects` redirects are followed and the next one
    // fails.
    if (++m_redirects > maxRedirects) {
        fail({QNetworkReply::TooManyRedirectsError,
              QStringLiteral("The Twinkell server redirected Twinkell too many times.")});
        return;
    }
    // As browsers do: "see other" always, and a moved POST, go on as a GET without the body.
    if (m_status == 303 || ((m_status == 301 || m_status == 302) && m_verb == "POST")) {
        if (m_verb != "HEAD")
            m_verb = "GET";
        m_body.clear();
    }
    // The old connection's unread bytes belong to the answer being left behind, so socket, buffer
    // and stage are reset before `open` starts on the new URL.
    dropSocket();
    m_stage = Stage::statusLine;
    m_pending.clear();
    m_received.clear();
    m_url = target;
    open();
}

void RestTransfer::rearmIdle()
{
    if (m_finished)
        return;
    m_idle = m_timers.schedule(m_request.idleTimeout, this, [this] {
        fail({QNetworkReply::TimeoutError, QStringLiteral("The Twinkell server stopped answering.")});
    });
}

// With `oversized` set, the given error is replaced by the one for too much data, so callers pass
// an empty one; the flag also travels in the outcome.
void RestTransfer::fail(TransportError error, bool oversized)
{
    if (oversized)
        error = {QNetworkReply::UnknownContentError,
                 QStringLiteral("The Twinkell server sent more than Twinkell can take in.")};
    finish({std::nullopt, std::move(error), oversized});
}

// The first outcome wins and later calls do nothing. `m_finished` is set before anything else so
// that handlers running during the teardown stop at once.
void RestTransfer::finish(RestOutcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_idle.reset();
    m_progressCheck.reset();
    dropSocket();
    // Whatever the callback does to the owner, this transfer is no longer its child and goes on its own.
    setParent(nullptr);
    deleteLater();
    // The callback is moved out and called last, when the transfer has nothing left to do, because
    // it may run any code, including the destruction of the context.
    Done done = std::move(m_done);
    done(std::move(outcome));
}

void RestTransfer::dropSocket()
{
    if (!m_socket)
        return;
    // The member is cleared and the signals are disconnected before `abort`, which can emit
    // `disconnected` at once and would otherwise look like the server closing. The socket is
    // deleted later because this may run inside one of its own signals.
    QAbstractSocket* socket = std::exchange(m_socket, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}
