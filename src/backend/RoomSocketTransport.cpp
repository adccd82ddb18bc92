#include "RoomSocketTransport.h"
#include "TlsLibrary.h"

#include "platform/HandOff.h"
#include "platform/SerialWorker.h"

#include <QPointer>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

using namespace std::chrono_literals;

// A socket we close gets this long to finish the closing handshake before it is cut.
constexpr std::chrono::milliseconds closeGrace = 5s;
// When the transport goes (the application quits), open sockets get this long to close politely.
constexpr std::chrono::milliseconds closeGraceOnQuit = 500ms;
// How long the transport's end waits for the socket thread to finish those closes.
constexpr std::chrono::milliseconds threadEndWait = 1s;
// The socket thread takes its reading up again once the queue has come down to this fraction of its bounds.
constexpr qsizetype resumeFraction = 2;

QString describe(const ErrorCode& error)
{
    return QString::fromStdString(error.message());
}

std::string authority(const QUrl& url, int defaultPort)
{
    const int port = url.port(defaultPort);
    std::string host = url.host(QUrl::FullyEncoded).toStdString();
    if (url.host().contains(u':'))
        host = "[" + host + "]";
    return port == defaultPort ? host : host + ":" + std::to_string(port);
}

} // namespace

class SocketSession;

// Everything both threads reach, owned by whoever lives longer: the transport, or the socket thread's last
// handler.
struct RoomSocketTransport::Shared : std::enable_shared_from_this<Shared>
{
    using Connection = RoomSocketTransport::Connection;

    explicit Shared(RoomSocketTransport* transport) : owner(transport), answers(transport) {}

    // The TLS settings, made by the first secure connection on the socket thread: loading the system's
    // certificate store parses every certificate in it, which the start of the application must not wait for.
    asio::ssl::context& tlsContext()
    {
        if (!tls) {
            tls.emplace(asio::ssl::context::tls_client);
            // The same trust as the rest of the system: its certificate store, the peer's name checked per
            // session.
            tls->set_default_verify_paths();
            tls->set_verify_mode(asio::ssl::verify_peer);
        }
        return *tls;
    }

    // Runs `work` on the socket thread, starting Asio's loop there when it is not running.
    void dispatch(std::function<void()> work);
    // Asio's loop, as a job of the socket thread: until no connection, timer or handed-over work is left.
    void runLoop();

    // From the socket thread: adds a report for the owner. Returns whether the reading may go on.
    bool report(Connection connection, Report report);
    bool queueIsFull() const { return queued.size() >= maxQueuedReports || queuedBytes >= maxQueuedBytes; }

    asio::io_context context;

    std::mutex mutex;
    // Guarded by `mutex`.
    bool loopRunning = false;
    int pendingWork = 0;
    RoomSocketTransport* owner = nullptr;
    // Wakes the owner when the queue gets its first report since the owner last looked.
    const HandOff answers;
    std::deque<std::pair<Connection, Report>> queued;
    qint64 queuedBytes = 0;
    bool wakeUpPending = false;
    // A connection that stopped reading because the queue was full; taken up again as it empties.
    Connection held = 0;

    // The socket thread's own.
    std::map<Connection, std::shared_ptr<SocketSession>> sessions;
    std::optional<asio::ssl::context> tls;

    // The thread Asio's loop runs on: started by work, ended a moment after the loop has run dry.
    SerialWorker worker{QStringLiteral("room socket")};
};

// One connection: resolve, connect (through the proxy's tunnel), TLS, the opening handshake, then reading and
// writing until it fails or is closed. Lives on the socket thread only.
class SocketSession : public std::enable_shared_from_this<SocketSession>
{
public:
    using Connection = RoomSocketTransport::Connection;
    using Report = RoomSocketTransport::Report;

    SocketSession(RoomSocketTransport::Shared& shared, Connection connection,
                  RoomSocketTransport::Target target)
        : m_shared(shared), m_connection(connection), m_target(std::move(target)), m_resolver(shared.context),
          m_timer(shared.context)
    {}
    virtual ~SocketSession() = default;

    void start()
    {
        const bool viaProxy = m_target.proxy.type() == QNetworkProxy::HttpProxy;
        const std::string host = (viaProxy ? m_target.proxy.hostName() : m_target.url.host()).toStdString();
        const int port = viaProxy ? m_target.proxy.port() : m_target.url.port(isSecure() ? 443 : 80);
        // Looked up here, on the socket thread, and not by Asio's asynchronous resolver, which keeps a thread
        // of its own for as long as the transport lives. The lookup holds the socket thread for its moment:
        // what else it serves then is at most a connection closing.
        ErrorCode error;
        const tcp::resolver::results_type found = m_resolver.resolve(host, std::to_string(port), error);
        if (error)
            return fail(error);
        connect(found, viaProxy);
    }

    void send(std::string text)
    {
        m_writes.push_back(std::move(text));
        if (!m_writing && m_opened && !m_closing)
            writeNext();
    }

    // Closes politely when open (cut after `grace`), at once otherwise. Nothing more is reported.
    void close(std::chrono::milliseconds grace)
    {
        m_retired = true;
        if (!m_opened || m_failed) {
            cut();
            return;
        }
        m_closing = true;
        m_timer.expires_after(grace);
        m_timer.async_wait([self = shared_from_this()](const ErrorCode& error) {
            if (!error)
                self->cut();
        });
        if (!m_writing)
            closeNow();
    }

    void resumeReading()
    {
        if (m_readingHeld && !m_failed && !m_retired) {
            m_readingHeld = false;
            readNext();
        }
    }

protected:
    virtual bool isSecure() const = 0;
    virtual beast::tcp_stream& tcp() = 0;
    // From a connected (tunnelled) TCP stream to an open WebSocket.
    virtual void secureAndUpgrade() = 0;
    virtual void cutLayers() = 0;
    virtual void asyncRead(std::function<void(const ErrorCode&, std::size_t)> done) = 0;
    virtual void asyncWrite(const std::string& text,
                            std::function<void(const ErrorCode&, std::size_t)> done) = 0;
    virtual void asyncClose(std::function<void(const ErrorCode&)> done) = 0;
    virtual websocket::close_reason closeReason() = 0;

    // The opening handshake, the same on either stream.
    template <typename Stream> void upgrade(websocket::stream<Stream>& socket)
    {
        socket.read_message_max(static_cast<std::size_t>(m_target.maxMessageBytes));
        socket.auto_fragment(false);
        // Our own heartbeats watch the connection; the closing handshake is bounded by our own grace.
        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = std::chrono::seconds(30);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        socket.set_option(timeouts);
        socket.set_option(
            websocket::stream_base::decorator([headers = m_target.headers](websocket::request_type& request) {
                for (const auto& [name, value] : headers)
                    request.set(beast::string_view(name.constData(), std::size_t(name.size())),
                                beast::string_view(value.constData(), std::size_t(value.size())));
            }));
        QByteArray path = m_target.url.path(QUrl::FullyEncoded).toUtf8();
        if (path.isEmpty())
            path = "/";
        if (m_target.url.hasQuery())
            path += "?" + m_target.url.query(QUrl::FullyEncoded).toUtf8();
        socket.async_handshake(m_handshakeAnswer, authority(m_target.url, isSecure() ? 443 : 80),
                               path.toStdString(), [self = shared_from_this()](const ErrorCode& error) {
                                   if (error)
                                       return self->handshakeFailed(error);
                                   if (const QString refusal = self->unofferedAnswer(); !refusal.isEmpty())
                                       return self->fail({}, std::nullopt, refusal);
                                   self->opened();
                               });
    }

    void fail(const ErrorCode& error, std::optional<int> status = std::nullopt, QString reason = {})
    {
        if (m_failed)
            return;
        m_failed = true;
        m_timer.cancel();
        cutLayers();
        if (!m_retired) {
            if (reason.isEmpty())
                reason = describe(error);
            m_shared.report(m_connection, Report{Report::Kind::failed, {}, reason, status});
        }
        m_shared.sessions.erase(m_connection);
    }

private:
    void connect(const tcp::resolver::results_type& found, bool viaProxy)
    {
        tcp().async_connect(
            found, [self = shared_from_this(), viaProxy](const ErrorCode& error, const tcp::endpoint&) {
                if (error)
                    return self->fail(error);
                if (viaProxy)
                    self->tunnel();
                else
                    self->secureAndUpgrade();
            });
    }

    // Asks the proxy for a tunnel to the server (CONNECT), then goes on through it.
    void tunnel()
    {
        const std::string target = authority(m_target.url, isSecure() ? 443 : 80);
        m_tunnelRequest = {http::verb::connect, target, 11};
        m_tunnelRequest.set(http::field::host, target);
        if (!m_target.proxy.user().isEmpty()) {
            const QByteArray credentials =
                (m_target.proxy.user() + u':' + m_target.proxy.password()).toUtf8().toBase64();
            m_tunnelRequest.set(http::field::proxy_authorization, "Basic " + credentials.toStdString());
        }
        http::async_write(
            tcp(), m_tunnelRequest, [self = shared_from_this()](const ErrorCode& error, std::size_t) {
                if (error)
                    return self->fail(error);
                // A tunnel's answer has no body, whatever its headers say.
                self->m_tunnelAnswer.emplace();
                self->m_tunnelAnswer->skip(true);
                http::async_read(
                    self->tcp(), self->m_tunnelBuffer, *self->m_tunnelAnswer,
                    [self](const ErrorCode& readError, std::size_t) {
                        if (readError)
                            return self->fail(readError);
                        const auto& answer = self->m_tunnelAnswer->get();
                        if (answer.result_int() != 200)
                            return self->fail(
                                {}, std::nullopt,
                                self->tunnelRefusal(answer.result_int(),
                                                    QString::fromStdString(std::string(answer.reason()))));
                        self->secureAndUpgrade();
                    });
            });
    }

    // Why the proxy gave no tunnel, naming it: a proxy that wants credentials (407) is told apart, as the
    // person can mend that in the desktop's settings.
    QString tunnelRefusal(int status, const QString& reason) const
    {
        const QString proxy = m_target.proxy.hostName() + u':' + QString::number(m_target.proxy.port());
        const QString answer = QStringLiteral("HTTP %1 %2").arg(status).arg(reason).trimmed();
        if (status != 407)
            return QStringLiteral("The proxy %1 refused the tunnel to the room socket (%2)")
                .arg(proxy, answer);
        if (m_target.proxy.user().isEmpty())
            return QStringLiteral("The proxy %1 asks for credentials, and none are set for it (%2)")
                .arg(proxy, answer);
        return QStringLiteral("The proxy %1 refused the credentials set for it (%2)").arg(proxy, answer);
    }

    void handshakeFailed(const ErrorCode& error)
    {
        if (error == websocket::error::upgrade_declined) {
            const int status = m_handshakeAnswer.result_int();
            return fail(error, status,
                        QStringLiteral("The server refused the room socket: HTTP %1 %2")
                            .arg(status)
                            .arg(QString::fromStdString(std::string(m_handshakeAnswer.reason()))));
        }
        fail(error);
    }

    // What the server's opening answer takes up that this side never offered, worded for the log; empty when
    // nothing. No extension is offered (the frames of one, compressed say, could not be read), and a
    // subprotocol only when the headers ask for one: a connection that goes on with either would fail at
    // the first such frame, with the reason lost.
    QString unofferedAnswer() const
    {
        const auto field = [&](http::field name) {
            const auto found = m_handshakeAnswer.find(name);
            return found == m_handshakeAnswer.end()
                       ? QByteArray()
                       : QByteArray(found->value().data(), qsizetype(found->value().size())).trimmed();
        };
        const QByteArray extensions = field(http::field::sec_websocket_extensions);
        if (!extensions.isEmpty())
            return QStringLiteral("The server answered the room socket with an extension it was not offered "
                                  "(%1)")
                .arg(QString::fromLatin1(extensions));
        const QByteArray protocol = field(http::field::sec_websocket_protocol);
        if (protocol.isEmpty())
            return {};
        for (const auto& [name, value] : m_target.headers) {
            if (name.compare("Sec-WebSocket-Protocol", Qt::CaseInsensitive) != 0)
                continue;
            for (const QByteArray& offered : value.split(','))
                if (offered.trimmed() == protocol)
                    return {};
        }
        return QStringLiteral(
                   "The server answered the room socket with a subprotocol it was not offered (%1)")
            .arg(QString::fromLatin1(protocol));
    }

    void opened()
    {
        m_opened = true;
        if (m_retired) {
            closeNow();
            return;
        }
        m_shared.report(m_connection, Report{Report::Kind::opened, {}, {}, {}});
        readNext();
        if (!m_writes.empty())
            writeNext();
    }

    void readNext()
    {
        {
            const std::lock_guard locker(m_shared.mutex);
            if (m_shared.queueIsFull()) {
                m_readingHeld = true;
                m_shared.held = m_connection;
                return;
            }
        }
        asyncRead([self = shared_from_this()](const ErrorCode& error, std::size_t) { self->read(error); });
    }

    void read(const ErrorCode& error)
    {
        if (error) {
            if (m_retired) {
                cut();
                return;
            }
            if (error == websocket::error::closed) {
                const websocket::close_reason reason = closeReason();
                return fail(error, std::nullopt,
                            QStringLiteral("The server closed the room socket (%1%2)")
                                .arg(reason.code)
                                .arg(reason.reason.empty()
                                         ? QString()
                                         : QStringLiteral(": ") +
                                               QString::fromUtf8(reason.reason.data(),
                                                                 qsizetype(reason.reason.size()))));
            }
            return fail(error);
        }
        // Read where the buffer holds it: a room's snapshot is never copied whole.
        std::optional<RoomFrame> frame;
        if (!m_retired) {
            frame = readRoomFrame(QByteArray::fromRawData(static_cast<const char*>(m_buffer.data().data()),
                                                          static_cast<qsizetype>(m_buffer.size())),
                                  m_target.heldMessages);
            if (frame->snapshot)
                m_target.heldMessages = {};
        }
        m_buffer.consume(m_buffer.size());
        // A snapshot's room is given back once read; the buffer starts small again.
        if (m_buffer.capacity() > 64 * 1024)
            m_buffer.shrink_to_fit();
        if (m_retired)
            return;
        const bool goOn =
            m_shared.report(m_connection, Report{Report::Kind::frame, *std::move(frame), {}, {}});
        if (goOn)
            readNext();
        else
            m_readingHeld = true;
    }

    void writeNext()
    {
        m_writing = true;
        asyncWrite(m_writes.front(), [self = shared_from_this()](const ErrorCode& error, std::size_t) {
            self->m_writing = false;
            self->m_writes.pop_front();
            if (error)
                return self->fail(error);
            if (self->m_closing)
                self->closeNow();
            else if (!self->m_writes.empty() && !self->m_failed)
                self->writeNext();
        });
    }

    void closeNow()
    {
        if (m_closeSent || m_failed)
            return;
        m_closeSent = true;
        asyncClose([self = shared_from_this()](const ErrorCode&) { self->cut(); });
    }

    void cut()
    {
        m_failed = true;
        m_timer.cancel();
        cutLayers();
        m_shared.sessions.erase(m_connection);
    }

protected:
    RoomSocketTransport::Shared& m_shared;
    const Connection m_connection;
    RoomSocketTransport::Target m_target;
    tcp::resolver m_resolver;
    asio::steady_timer m_timer;
    beast::flat_buffer m_buffer;
    websocket::response_type m_handshakeAnswer;
    http::request<http::empty_body> m_tunnelRequest;
    std::optional<http::response_parser<http::empty_body>> m_tunnelAnswer;
    beast::flat_buffer m_tunnelBuffer;
    std::deque<std::string> m_writes;
    bool m_writing = false;
    bool m_opened = false;
    bool m_closing = false;
    bool m_closeSent = false;
    bool m_retired = false;
    bool m_failed = false;
    bool m_readingHeld = false;
};

namespace {

// The two streams a room socket runs on. Everything but the TLS step is the same.
template <bool Secure> class Session final : public SocketSession
{
    using Lowest = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    Session(RoomSocketTransport::Shared& shared, Connection connection, RoomSocketTransport::Target target)
        : SocketSession(shared, connection, std::move(target)), m_socket(makeStream(shared))
    {}

private:
    static websocket::stream<Lowest> makeStream(RoomSocketTransport::Shared& shared)
    {
        if constexpr (Secure)
            return websocket::stream<Lowest>(shared.context, shared.tlsContext());
        else
            return websocket::stream<Lowest>(shared.context);
    }

    bool isSecure() const override { return Secure; }
    beast::tcp_stream& tcp() override { return beast::get_lowest_layer(m_socket); }

    void secureAndUpgrade() override
    {
        if constexpr (Secure) {
            auto& tls = m_socket.next_layer();
            const std::string host = m_target.url.host().toStdString();
            // The server's name: for the certificate it picks, and checked against the one it shows.
            if (!SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
                return fail(ErrorCode(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            tls.set_verify_callback(asio::ssl::host_name_verification(host));
            tls.async_handshake(asio::ssl::stream_base::client,
                                [self = shared_from_this(), this](const ErrorCode& error) {
                                    if (error)
                                        return fail(error);
                                    upgrade(m_socket);
                                });
        } else {
            upgrade(m_socket);
        }
    }

    void cutLayers() override
    {
        ErrorCode ignored;
        beast::get_lowest_layer(m_socket).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_socket).socket().close(ignored);
    }

    void asyncRead(std::function<void(const ErrorCode&, std::size_t)> done) override
    {
        m_socket.async_read(m_buffer, std::move(done));
    }

    void asyncWrite(const std::string& text, std::function<void(const ErrorCode&, std::size_t)> done) override
    {
        m_socket.text(true);
        m_socket.async_write(asio::buffer(text), std::move(done));
    }

    void asyncClose(std::function<void(const ErrorCode&)> done) override
    {
        m_socket.async_close(websocket::close_code::going_away, std::move(done));
    }

    websocket::close_reason closeReason() override { return m_socket.reason(); }

    websocket::stream<Lowest> m_socket;
};

} // namespace

void RoomSocketTransport::Shared::dispatch(std::function<void()> work)
{
    const std::lock_guard locker(mutex);
    ++pendingWork;
    asio::post(context, [this, work = std::move(work)] {
        {
            const std::lock_guard locker(mutex);
            --pendingWork;
        }
        work();
    });
    if (loopRunning)
        return;
    loopRunning = true;
    // The job keeps what it runs on alive; nobody joins it.
    worker.post([self = shared_from_this()] { self->runLoop(); });
}

void RoomSocketTransport::Shared::runLoop()
{
    for (;;) {
        context.restart();
        context.run();
        const std::lock_guard locker(mutex);
        // Work handed over just as the loop ran dry waits in it: run again.
        if (pendingWork == 0) {
            loopRunning = false;
            return;
        }
    }
}

bool RoomSocketTransport::Shared::report(Connection connection, Report report)
{
    const std::lock_guard locker(mutex);
    if (!owner)
        return false;
    queuedBytes += report.frame.bytes;
    queued.emplace_back(connection, std::move(report));
    // Runs only while the owner is there: the hand-off's part on its side is its child.
    if (!std::exchange(wakeUpPending, true))
        answers.post([owner = owner] { owner->wakeUp(); });
    if (!queueIsFull())
        return true;
    held = connection;
    return false;
}

RoomSocketTransport::RoomSocketTransport(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>(this))
{}

void RoomSocketTransport::wakeUp()
{
    std::unique_lock locker(m_shared->mutex);
    m_shared->wakeUpPending = false;
    const bool waiting = !m_shared->queued.empty();
    locker.unlock();
    if (waiting)
        Q_EMIT reportsWaiting();
}

RoomSocketTransport::~RoomSocketTransport()
{
    {
        // Nothing reaches this object any more.
        const std::lock_guard locker(m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->queued.clear();
    }
    if (m_lastConnection == 0)
        return;
    m_shared->dispatch([shared = m_shared.get()] {
        // Copied: a close may end a session, which leaves the map.
        const auto sessions = shared->sessions;
        for (const auto& [connection, session] : sessions)
            session->close(closeGraceOnQuit);
    });
    // The one wait on the socket thread, when the application quits: its last closes, bounded.
    m_shared->worker.waitUntilDone(threadEndWait);
}

RoomSocketTransport::Connection RoomSocketTransport::open(Target target)
{
    retire();
    const Connection connection = ++m_lastConnection;
    m_current = connection;
    m_shared->dispatch([shared = m_shared.get(), connection, target = std::move(target)]() mutable {
        const bool secure = target.url.scheme().compare(u"wss", Qt::CaseInsensitive) == 0;
        if (secure) {
            if (const QString missing = tls_library::openError(); !missing.isEmpty()) {
                shared->report(connection, Report{Report::Kind::failed, {}, missing, {}});
                return;
            }
        }
        std::shared_ptr<SocketSession> session;
        if (secure)
            session = std::make_shared<Session<true>>(*shared, connection, std::move(target));
        else
            session = std::make_shared<Session<false>>(*shared, connection, std::move(target));
        shared->sessions.emplace(connection, session);
        session->start();
    });
    return connection;
}

void RoomSocketTransport::retire()
{
    const Connection connection = std::exchange(m_current, 0);
    m_open = false;
    if (connection == 0)
        return;
    {
        // Nothing of it is delivered any more; what waited for the owner goes, and so does a hold on reading.
        const std::lock_guard locker(m_shared->mutex);
        m_shared->queued.clear();
        m_shared->queuedBytes = 0;
        m_shared->wakeUpPending = false;
        m_shared->held = 0;
    }
    m_shared->dispatch([shared = m_shared.get(), connection] {
        const auto found = shared->sessions.find(connection);
        if (found != shared->sessions.end()) {
            // Kept here: the close may end the session, which leaves the map.
            const std::shared_ptr<SocketSession> session = found->second;
            session->close(closeGrace);
        }
    });
}

bool RoomSocketTransport::sendText(QByteArray utf8)
{
    if (!m_open)
        return false;
    m_shared->dispatch(
        [shared = m_shared.get(), connection = m_current, text = utf8.toStdString()]() mutable {
            const auto found = shared->sessions.find(connection);
            if (found != shared->sessions.end())
                found->second->send(std::move(text));
        });
    return true;
}

std::optional<RoomSocketTransport::Report> RoomSocketTransport::takeReport()
{
    std::unique_lock locker(m_shared->mutex);
    while (!m_shared->queued.empty()) {
        auto [connection, report] = std::move(m_shared->queued.front());
        m_shared->queued.pop_front();
        m_shared->queuedBytes -= report.frame.bytes;
        Connection resume = 0;
        if (m_shared->held != 0 && m_shared->queued.size() <= maxQueuedReports / resumeFraction &&
            m_shared->queuedBytes <= maxQueuedBytes / resumeFraction)
            resume = std::exchange(m_shared->held, 0);
        locker.unlock();
        if (resume != 0) {
            m_shared->dispatch([shared = m_shared.get(), resume] {
                const auto found = shared->sessions.find(resume);
                if (found != shared->sessions.end())
                    found->second->resumeReading();
            });
        }
        // Whoever took the last report may have retired or replaced the connection.
        if (connection == m_current) {
            if (report.kind == Report::Kind::opened)
                m_open = true;
            else if (report.kind == Report::Kind::failed)
                m_open = false;
            return std::move(report);
        }
        locker.lock();
    }
    return std::nullopt;
}

bool RoomSocketTransport::hasReports() const
{
    const std::lock_guard locker(m_shared->mutex);
    return !m_shared->queued.empty();
}
