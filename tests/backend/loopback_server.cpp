#include "loopback_server.h"

#include "test_backend.h"

#include <QUrl>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

namespace twinkell::testbackend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Large enough to read an over-limit upload completely and answer it with 413 instead of cutting it off.
constexpr std::uint64_t requestBodyLimit = 16 * 1024 * 1024;
constexpr std::size_t frameSizeLimit = 4 * 1024 * 1024;
constexpr auto handshakeTimeout = std::chrono::seconds(30);
constexpr auto requestReadTimeout = std::chrono::seconds(60);

QByteArray toQByteArray(beast::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

HttpExchange exchangeFrom(const http::request<http::string_body>& request)
{
    HttpExchange exchange;
    exchange.method = toQByteArray(request.method_string());
    const QByteArray target = toQByteArray(request.target());
    const qsizetype question = target.indexOf('?');
    exchange.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    if (question >= 0)
        exchange.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
    for (const auto& field : request)
        exchange.headers[toQByteArray(field.name_string()).toLower()] = toQByteArray(field.value());
    exchange.body = QByteArray::fromStdString(request.body());
    return exchange;
}

http::response<http::string_body> responseFrom(const HttpReply& reply, unsigned version, bool keepAlive)
{
    http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
    response.set(http::field::server, "twinkell-test-backend");
    if (!reply.contentType.isEmpty())
        response.set(http::field::content_type, reply.contentType.toStdString());
    for (const auto& [name, value] : reply.extraHeaders)
        response.set(name.toStdString(), value.toStdString());
    response.body() = reply.body.toStdString();
    response.keep_alive(keepAlive);
    response.prepare_payload();
    return response;
}

} // namespace

class WebSocketSession;
class HttpSession;

struct LoopbackServer::Impl : std::enable_shared_from_this<LoopbackServer::Impl>
{
    Impl(asio::io_context& io, TestBackend& backend) : io(io), backend(backend), acceptor(io) {}

    void listen(unsigned short port);
    void acceptNext();

    asio::io_context& io;
    TestBackend& backend;
    tcp::acceptor acceptor;
    ConnectionId nextConnection = 1;
    std::map<ConnectionId, std::weak_ptr<WebSocketSession>> sockets;
    // Requests whose answer the backend keeps back, by ticket; held here, since nothing else waits on them.
    std::map<std::uint64_t, std::shared_ptr<HttpSession>> heldRequests;
    bool stopped = false;
};

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession>
{
public:
    WebSocketSession(std::shared_ptr<LoopbackServer::Impl> server, beast::tcp_stream stream, ConnectionId id,
                     SocketTicket ticket)
        : server_(std::move(server)), ws_(std::move(stream)), id_(id), ticket_(std::move(ticket))
    {}

    void accept(http::request<http::string_body> request)
    {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = handshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.read_message_max(frameSizeLimit);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "twinkell-test-backend");
        }));
        ws_.async_accept(request,
                         [self = shared_from_this()](beast::error_code error) { self->onAccept(error); });
    }

    void send(const QByteArray& payload, bool binary, bool oneFrame, std::chrono::milliseconds pauseBefore)
    {
        if (closing_)
            return;
        outgoing_.push_back({payload.toStdString(), binary, oneFrame, pauseBefore});
        if (outgoing_.size() == 1)
            writeNext();
    }

    void close(CloseKind kind)
    {
        if (closing_)
            return;
        closing_ = true;
        if (kind == CloseKind::abort) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        // A normal close waits for the frames already queued, so a final event reaches the client first.
        closeAfterWrites_ = true;
        if (outgoing_.empty())
            sendClose();
    }

private:
    struct Outgoing
    {
        std::string payload;
        bool binary = false;
        bool oneFrame = false;
        std::chrono::milliseconds pauseBefore{0};
    };

    void onAccept(beast::error_code error)
    {
        if (error) {
            finish();
            return;
        }
        opened_ = true;
        server_->sockets[id_] = weak_from_this();
        server_->backend.socketOpened(id_, ticket_);
        readNext();
    }

    void readNext()
    {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRead(error);
        });
    }

    void onRead(beast::error_code error)
    {
        if (error) {
            finish();
            return;
        }
        const auto data = buffer_.data();
        const QByteArray payload(static_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        const bool binary = !ws_.got_text();
        buffer_.consume(buffer_.size());
        if (!closing_)
            server_->backend.socketFrame(id_, payload, binary);
        readNext();
    }

    void writeNext()
    {
        if (outgoing_.front().pauseBefore.count() > 0) {
            pauseTimer_.expires_after(
                std::exchange(outgoing_.front().pauseBefore, std::chrono::milliseconds(0)));
            pauseTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
                if (error || self->outgoing_.empty())
                    return;
                self->writeNext();
            });
            return;
        }
        ws_.binary(outgoing_.front().binary);
        ws_.auto_fragment(!outgoing_.front().oneFrame);
        ws_.async_write(
            asio::buffer(outgoing_.front().payload),
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onWrite(error); });
    }

    void onWrite(beast::error_code error)
    {
        if (error) {
            outgoing_.clear();
            return; // the read side notices the broken connection and finishes the session
        }
        outgoing_.pop_front();
        if (!outgoing_.empty())
            writeNext();
        else if (closeAfterWrites_)
            sendClose();
    }

    void sendClose()
    {
        closeAfterWrites_ = false;
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        server_->sockets.erase(id_);
        if (opened_ && !server_->stopped)
            server_->backend.socketClosed(id_);
    }

    std::shared_ptr<LoopbackServer::Impl> server_;
    websocket::stream<beast::tcp_stream> ws_;
    ConnectionId id_;
    SocketTicket ticket_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> outgoing_;
    asio::steady_timer pauseTimer_{ws_.get_executor()};
    bool opened_ = false;
    bool closing_ = false;
    bool closeAfterWrites_ = false;
    bool finished_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    HttpSession(std::shared_ptr<LoopbackServer::Impl> server, tcp::socket socket)
        : server_(std::move(server)), stream_(std::move(socket))
    {}

    void readNext()
    {
        parser_.emplace();
        parser_->body_limit(requestBodyLimit);
        stream_.expires_after(requestReadTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

    void deliverHeld(const HttpReply& reply) { respond(reply, heldVersion_, heldKeepAlive_); }

private:
    void onRead(beast::error_code error)
    {
        if (error == http::error::end_of_stream || error == beast::error::timeout) {
            shutdown();
            return;
        }
        if (error == http::error::body_limit) {
            HttpReply reply = server_->backend.payloadTooLargeReply();
            respond(reply, parser_->get().version(), false);
            return;
        }
        if (error) {
            shutdown();
            return;
        }

        http::request<http::string_body>& request = parser_->get();
        const HttpExchange exchange = exchangeFrom(request);
        if (websocket::is_upgrade(request) && server_->backend.isRoomSocketPath(exchange.path)) {
            auto admission = server_->backend.admitSocket(exchange);
            if (auto* refusal = std::get_if<HttpReply>(&admission)) {
                respond(*refusal, request.version(), false);
                return;
            }
            const ConnectionId id = server_->nextConnection++;
            auto session = std::make_shared<WebSocketSession>(server_, std::move(stream_), id,
                                                              std::get<SocketTicket>(std::move(admission)));
            session->accept(parser_->release());
            return;
        }
        const HttpReply reply = server_->backend.handleHttp(exchange);
        if (reply.heldTicket) {
            // The connection waits, unread, until the backend lets the answer go.
            heldVersion_ = request.version();
            heldKeepAlive_ = request.keep_alive();
            stream_.expires_never();
            server_->heldRequests[*reply.heldTicket] = shared_from_this();
            return;
        }
        if (reply.streamed) {
            stream(reply, exchange.path);
            return;
        }
        respond(reply, request.version(), request.keep_alive());
    }

    // Writes the head, then the made-up body piece by piece, until it is all out or the client has gone;
    // the connection closes afterwards.
    void stream(const HttpReply& reply, const QString& path)
    {
        const StreamedBody& body = *reply.streamed;
        streamBody_ = body;
        streamIndex_ = server_->backend.streamStarted(path);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\n";
        if (!reply.contentType.isEmpty())
            head += "Content-Type: " + reply.contentType.toStdString() + "\r\n";
        head += body.announceLength ? "Content-Length: " + std::to_string(body.totalBytes) + "\r\n"
                                    : std::string("Transfer-Encoding: chunked\r\n");
        head += "Connection: close\r\n\r\n";
        stream_.expires_never();
        auto buffer = std::make_shared<std::string>(std::move(head));
        asio::async_write(stream_, asio::buffer(*buffer),
                          [self = shared_from_this(), buffer](beast::error_code error, std::size_t) {
                              self->onStreamed(error, 0);
                          });
    }

    void onStreamed(beast::error_code error, qint64 justWritten)
    {
        streamWritten_ += justWritten;
        const bool done = streamWritten_ >= streamBody_.totalBytes;
        server_->backend.streamProgress(streamIndex_, streamWritten_, done && !error, bool(error));
        if (error || server_->stopped) {
            shutdown();
            return;
        }
        if (done) {
            if (streamBody_.announceLength) {
                shutdown();
                return;
            }
            auto last = std::make_shared<std::string>("0\r\n\r\n");
            asio::async_write(
                stream_, asio::buffer(*last),
                [self = shared_from_this(), last](beast::error_code, std::size_t) { self->shutdown(); });
            return;
        }
        if (streamBody_.pause.count() > 0) {
            pauseTimer_.expires_after(streamBody_.pause);
            pauseTimer_.async_wait([self = shared_from_this()](beast::error_code waitError) {
                if (waitError)
                    self->shutdown();
                else
                    self->writePiece();
            });
            return;
        }
        writePiece();
    }

    void writePiece()
    {
        const qint64 size = std::min(streamBody_.pieceBytes, streamBody_.totalBytes - streamWritten_);
        auto piece = std::make_shared<std::string>();
        if (!streamBody_.announceLength) {
            char prefix[24];
            std::snprintf(prefix, sizeof prefix, "%llx\r\n", static_cast<unsigned long long>(size));
            *piece = prefix;
        }
        const qint64 fillerBytes = streamBody_.totalBytes - streamBody_.tail.size();
        const qint64 spaces = std::clamp<qint64>(fillerBytes - streamWritten_, 0, size);
        piece->append(static_cast<std::size_t>(spaces), ' ');
        if (size > spaces)
            piece->append(streamBody_.tail.constData() + (streamWritten_ + spaces - fillerBytes),
                          static_cast<std::size_t>(size - spaces));
        if (!streamBody_.announceLength)
            piece->append("\r\n");
        asio::async_write(stream_, asio::buffer(*piece),
                          [self = shared_from_this(), piece, size](beast::error_code error, std::size_t) {
                              self->onStreamed(error, error ? 0 : size);
                          });
    }

    void respond(const HttpReply& reply, unsigned version, bool keepAlive)
    {
        auto response =
            std::make_shared<http::response<http::string_body>>(responseFrom(reply, version, keepAlive));
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response, keepAlive](beast::error_code error, std::size_t) {
                if (error || !keepAlive)
                    self->shutdown();
                else
                    self->readNext();
            });
    }

    void shutdown()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    std::shared_ptr<LoopbackServer::Impl> server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    StreamedBody streamBody_;
    std::size_t streamIndex_ = 0;
    qint64 streamWritten_ = 0;
    asio::steady_timer pauseTimer_{stream_.get_executor()};
    unsigned heldVersion_ = 11;
    bool heldKeepAlive_ = false;
};

void LoopbackServer::Impl::listen(unsigned short port)
{
    const tcp::endpoint endpoint{asio::ip::make_address("127.0.0.1"), port};
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    acceptNext();
}

void LoopbackServer::Impl::acceptNext()
{
    acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (self->stopped)
            return;
        if (!error)
            std::make_shared<HttpSession>(self, std::move(socket))->readNext();
        self->acceptNext();
    });
}

LoopbackServer::LoopbackServer(asio::io_context& io, TestBackend& backend, unsigned short port)
    : impl_(std::make_shared<Impl>(io, backend))
{
    impl_->listen(port);
}

LoopbackServer::~LoopbackServer()
{
    impl_->stopped = true;
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
}

unsigned short LoopbackServer::port() const
{
    return impl_->acceptor.local_endpoint().port();
}

void LoopbackServer::sendFrame(ConnectionId connection, const QByteArray& payload, bool binary, bool oneFrame,
                               std::chrono::milliseconds pauseBefore)
{
    auto found = impl_->sockets.find(connection);
    if (found == impl_->sockets.end())
        return;
    if (auto session = found->second.lock())
        session->send(payload, binary, oneFrame, pauseBefore);
}

void LoopbackServer::closeConnection(ConnectionId connection, CloseKind kind)
{
    auto found = impl_->sockets.find(connection);
    if (found == impl_->sockets.end())
        return;
    if (auto session = found->second.lock())
        session->close(kind);
}

void LoopbackServer::deliverHeldReply(std::uint64_t ticket, const HttpReply& reply)
{
    auto found = impl_->heldRequests.find(ticket);
    if (found == impl_->heldRequests.end())
        return;
    const std::shared_ptr<HttpSession> session = found->second;
    impl_->heldRequests.erase(found);
    session->deliverHeld(reply);
}

} // namespace twinkell::testbackend
