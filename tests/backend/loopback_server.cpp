#include "loopback_server.h"

#include "http_replies.h"
#include "test_backend.h"

#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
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
// Counts a whole incoming message over all its fragments; a larger one makes the read fail.
constexpr std::size_t frameSizeLimit = 4 * 1024 * 1024;
constexpr auto handshakeTimeout = std::chrono::seconds(30);
// Set anew for each request, so it also bounds how long a kept-alive connection may sit idle.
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
    // Decoded after the split at the first '?', so an encoded %3F stays in the path: "/a%20b?x=1"
    // gives the path "/a b" and the query "x=1".
    exchange.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    if (question >= 0)
        exchange.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));
    // Assigning into the map means that the last of several fields with one name wins.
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
    // `set` replaces, so an extra header overrides a field of the same name set above, and of
    // repeated extras only the last goes out.
    for (const auto& [name, value] : reply.extraHeaders)
        response.set(name.toStdString(), value.toStdString());
    response.body() = reply.body.toStdString();
    response.keep_alive(keepAlive);
    // Comes after the body is set, because the Content-Length is worked out from it.
    response.prepare_payload();
    return response;
}

// Where a proxy request points: "host:port" of a CONNECT, or the authority of an absolute-form target.
struct ProxyTarget
{
    std::string host;
    unsigned short port = 80;
    std::string pathAndQuery; // absolute form only
};

// "a.test:8080" gives host "a.test" and port 8080, "a.test" gives the default port. An empty host
// or a port that is not a whole number from 1 to 65535 gives nullopt.
std::optional<ProxyTarget> parseAuthority(std::string_view authority, unsigned short defaultPort)
{
    ProxyTarget target;
    const std::size_t colon = authority.rfind(':');
    // Without a colon, `colon` is npos and substr takes the whole text as the host.
    target.host = std::string(authority.substr(0, colon));
    target.port = defaultPort;
    if (colon != std::string_view::npos) {
        const std::string port(authority.substr(colon + 1));
        char* end = nullptr;
        // `end` stops at the first character that is no digit, so "80x" is refused; a number too
        // large for the type comes back as its maximum and fails the range check.
        const unsigned long number = std::strtoul(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || number == 0 || number > 65535)
            return std::nullopt;
        target.port = static_cast<unsigned short>(number);
    }
    if (target.host.empty())
        return std::nullopt;
    return target;
}

std::optional<ProxyTarget> parseAbsoluteTarget(std::string_view url)
{
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    const std::size_t slash = url.find('/');
    auto target = parseAuthority(url.substr(0, slash), 80);
    if (target)
        target->pathAndQuery = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    return target;
}

// Names under .test and localhost are this machine, so tests can name hosts no resolver knows.
std::optional<asio::ip::address> fixedAddress(const std::string& host)
{
    // The length test leaves out a bare ".test", which has no name before the dot.
    if (host == "localhost" || (host.size() > 5 && host.ends_with(".test")))
        return asio::ip::make_address("127.0.0.1");
    beast::error_code error;
    const asio::ip::address literal = asio::ip::make_address(host, error);
    // No address here is not a failure: it means the name still has to go through the resolver.
    if (error)
        return std::nullopt;
    return literal;
}

// Carries bytes both ways between two connections until both sides have finished sending; a failed write
// cuts both.
class Tunnel : public std::enable_shared_from_this<Tunnel>
{
public:
    Tunnel(tcp::socket client, tcp::socket upstream) : sides_{std::move(client), std::move(upstream)} {}

    // `early`: what the client sent behind its request before the tunnel stood, for the upstream side.
    void start(std::string early)
    {
        // The way back to the client opens at once, but the client's side is read only after the
        // early bytes are written. Otherwise later bytes could overtake them, and two writes would
        // overlap on one socket.
        pump(1);
        if (early.empty()) {
            pump(0);
            return;
        }
        // Shared with the handler, because the write still reads the text after this method has
        // returned.
        auto bytes = std::make_shared<std::string>(std::move(early));
        asio::async_write(sides_[1], asio::buffer(*bytes),
                          [self = shared_from_this(), bytes](beast::error_code error, std::size_t) {
                              if (error)
                                  self->cut();
                              else
                                  self->pump(0);
                          });
    }

private:
    // Reads one piece from a side and writes all of it to the other before reading again. So a
    // slow receiver holds back the sender, and the buffer is not overwritten while a write still
    // uses it.
    void pump(int from)
    {
        sides_[from].async_read_some(
            asio::buffer(buffers_[from]),
            [self = shared_from_this(), from](beast::error_code error, std::size_t n) {
                tcp::socket& to = self->sides_[1 - from];
                // When one side stops sending, only the sending half towards the other is shut, so
                // an answer can still come back. The sockets are closed once both directions have
                // ended.
                if (error) {
                    beast::error_code ignored;
                    to.shutdown(tcp::socket::shutdown_send, ignored);
                    if (--self->open_ == 0)
                        self->cut();
                    return;
                }
                asio::async_write(to, asio::buffer(self->buffers_[from].data(), n),
                                  [self, from](beast::error_code writeError, std::size_t) {
                                      if (writeError)
                                          self->cut();
                                      else
                                          self->pump(from);
                                  });
            });
    }

    // Closing fails the operations still pending on either socket; their handlers then let go of
    // the tunnel. It may run twice, as closing a closed socket does nothing.
    void cut()
    {
        beast::error_code ignored;
        for (tcp::socket& side : sides_)
            side.close(ignored);
    }

    // Index 0 is the client and 1 the upstream, so `1 - from` is the opposite side.
    std::array<tcp::socket, 2> sides_;
    std::array<std::array<char, 16 * 1024>, 2> buffers_{};
    // Directions that have not ended yet.
    int open_ = 2;
};

} // namespace

class WebSocketSession;
class HttpSession;

// State shared by the listener and its sessions. Sessions hold it by shared_ptr, so it can outlive
// the LoopbackServer while handlers are pending; `io` and `backend` are plain references and must
// live at least as long as their users.
struct LoopbackServer::Impl : std::enable_shared_from_this<LoopbackServer::Impl>
{
    Impl(asio::io_context& io, TestBackend& backend) : io(io), backend(backend), acceptor(io) {}

    void listen(unsigned short port);
    void acceptNext();
    // Tells whoever waits for the frame to be written that it is done with, after the current handler.
    void settle(OutgoingFrame& frame)
    {
        // Emptying `done` while posting it makes a second settle of the same frame do nothing.
        // Posting also keeps the callback from changing the queue in the middle of the caller's
        // work on it.
        if (frame.done)
            asio::post(io, std::exchange(frame.done, {}));
    }

    asio::io_context& io;
    TestBackend& backend;
    tcp::acceptor acceptor;
    // Counts up and is not reused; an id is taken on admission, so a failed handshake leaves a
    // gap.
    ConnectionId nextConnection = 1;
    // Weak, so an entry does not keep its session alive. Entries are added after the handshake and
    // removed in WebSocketSession::finish.
    std::map<ConnectionId, std::weak_ptr<WebSocketSession>> sockets;
    // Requests whose answer the backend keeps back, by ticket; held here, since nothing else waits on them.
    std::map<std::uint64_t, std::shared_ptr<HttpSession>> heldRequests;
    // Set by the LoopbackServer destructor. Handlers that run later check it to stop accepting, to
    // end streams and to skip reporting closed sockets.
    bool stopped = false;
};

// One room connection, with a read loop and a write queue running side by side. Reading goes on
// until an error leads to `finish`; frames wait in `outgoing_` and are written one at a time from
// its front.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession>
{
public:
    WebSocketSession(std::shared_ptr<LoopbackServer::Impl> server, beast::tcp_stream stream, ConnectionId id,
                     SocketTicket ticket)
        : server_(std::move(server)), ws_(std::move(stream)), id_(id), ticket_(std::move(ticket))
    {}

    void accept(http::request<http::string_body> request)
    {
        // HttpSession had set this timer for reading the request; from here the WebSocket stream's
        // own timeouts apply.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = handshakeTimeout;
        // A quiet room stays open, and with keep-alive pings off the only pings sent are those
        // asked for by `pingBetween`.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.read_message_max(frameSizeLimit);
        // The decorator runs later, while the handshake answer is built, so it holds its own copy
        // of the headers.
        ws_.set_option(websocket::stream_base::decorator(
            [headers = ticket_.answerHeaders](websocket::response_type& response) {
                response.set(http::field::server, "twinkell-test-backend");
                for (const auto& [name, value] : headers)
                    response.set(beast::string_view(name.constData(), std::size_t(name.size())),
                                 beast::string_view(value.constData(), std::size_t(value.size())));
            }));
        // Takes the parsed request, because HttpSession has already read it off the socket.
        ws_.async_accept(request,
                         [self = shared_from_this()](beast::error_code error) { self->onAccept(error); });
    }

    void send(OutgoingFrame frame)
    {
        // A frame that comes after the close is dropped, but whoever waits for it is still told.
        if (closing_) {
            server_->settle(frame);
            return;
        }
        // Braced initialisers run from left to right, so the payload is copied before the frame is
        // moved.
        outgoing_.push_back({frame.payload.toStdString(), std::move(frame), 0});
        // A size of 1 means that no write or pause was under way; otherwise onWrite gets to this
        // frame in its turn.
        if (outgoing_.size() == 1)
            writeNext();
    }

    // Only the first call has an effect.
    void close(CloseKind kind)
    {
        if (closing_)
            return;
        closing_ = true;
        // Cutting the socket fails the pending read, which leads to `finish` and a report to the
        // backend without a close code.
        if (kind == CloseKind::abort) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(ws_).socket().close(ignored);
            return;
        }
        // A normal close waits for the frames already queued, so a final event reaches the client first.
        closeAfterWrites_ = true;
        // With frames still queued, onWrite sends the close after the last of them.
        if (outgoing_.empty())
            sendClose();
    }

private:
    struct Outgoing
    {
        // Must stay in the queue until its write has completed, as asio::buffer only points at it.
        std::string bytes;
        OutgoingFrame frame;
        // How many of the fragments at `frame.cuts` are written.
        std::size_t fragmentsWritten = 0;
    };

    void onAccept(beast::error_code error)
    {
        // `opened_` is still false here, so `finish` does not report the end of a connection the
        // backend never saw open.
        if (error) {
            finish();
            return;
        }
        opened_ = true;
        // Registered before socketOpened, so the backend can already send to this id from within
        // that call.
        server_->sockets[id_] = weak_from_this();
        server_->backend.socketOpened(id_, ticket_);
        readNext();
    }

    void readNext()
    {
        // The pending read keeps an open session alive, since the server's map holds only a weak
        // pointer.
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRead(error);
        });
    }

    void onRead(beast::error_code error)
    {
        if (error) {
            // A close frame from the client ends the read with `closed`; anything else is a cut connection.
            if (error == websocket::error::closed)
                closeCode_ = static_cast<int>(ws_.reason().code);
            finish();
            return;
        }
        const auto data = buffer_.data();
        // A copy, taken before `consume` gives the buffer space back for the next message.
        const QByteArray payload(static_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        const bool binary = !ws_.got_text();
        buffer_.consume(buffer_.size());
        // Reading goes on after a close so that the end of the connection is still noticed, but
        // messages no longer reach the backend.
        if (!closing_)
            server_->backend.socketFrame(id_, payload, binary);
        readNext();
    }

    void writeNext()
    {
        Outgoing& next = outgoing_.front();
        // The pause is set to 0 as the timer starts, so the second call passes this branch and
        // writes. The frame stays at the front meanwhile, which keeps later frames behind it.
        if (next.frame.pauseBefore.count() > 0) {
            pauseTimer_.expires_after(std::exchange(next.frame.pauseBefore, std::chrono::milliseconds(0)));
            pauseTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
                if (error || self->outgoing_.empty())
                    return;
                self->writeNext();
            });
            return;
        }
        auto written = [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onWrite(error);
        };
        if (next.frame.raw) {
            // Beneath Beast's framing: only ever between two whole writes of ours, so no frame of Beast's is
            // cut by these bytes.
            asio::async_write(beast::get_lowest_layer(ws_), asio::buffer(next.bytes), std::move(written));
            return;
        }
        // Message kind and fragmenting are settings of the stream that outlast a write, so they
        // are set again for each message.
        ws_.binary(next.frame.binary);
        if (next.frame.cuts.empty()) {
            ws_.auto_fragment(!next.frame.oneFrame);
            ws_.async_write(asio::buffer(next.bytes), std::move(written));
            return;
        }
        writeFragment();
    }

    // One fragment of a message cut at `cuts`: each write_some with auto-fragmenting off is exactly one
    // frame, the first a text or binary frame, the others continuations, the last with FIN.
    void writeFragment()
    {
        Outgoing& next = outgoing_.front();
        const std::vector<qsizetype>& cuts = next.frame.cuts;
        const std::size_t index = next.fragmentsWritten;
        // `index` is still 1 when the ping is done; `pinged_` makes the second call go on to the
        // fragment instead of pinging again.
        if (index == 1 && next.frame.pingBetween && !pinged_) {
            pinged_ = true;
            ws_.async_ping({}, [self = shared_from_this()](beast::error_code error) {
                if (error)
                    self->onWrite(error);
                else
                    self->writeFragment();
            });
            return;
        }
        // For 10 bytes with cuts {3, 7}: index 0 covers bytes 0 to 2, index 1 covers 3 to 6, and
        // index 2, equal to cuts.size(), covers 7 to 9 and is the last.
        const auto begin = static_cast<std::size_t>(index == 0 ? 0 : cuts[index - 1]);
        const std::size_t end =
            index < cuts.size() ? static_cast<std::size_t>(cuts[index]) : next.bytes.size();
        const bool last = index == cuts.size();
        ws_.auto_fragment(false);
        ws_.async_write_some(last, asio::buffer(next.bytes.data() + begin, end - begin),
                             [self = shared_from_this(), last](beast::error_code error, std::size_t) {
                                 // Only the last fragment or an error goes to onWrite, which takes
                                 // the whole message off the queue.
                                 if (error || last) {
                                     self->onWrite(error);
                                     return;
                                 }
                                 ++self->outgoing_.front().fragmentsWritten;
                                 self->writeFragment();
                             });
    }

    // Ends the write of one whole message, then starts the next or sends a close that was waiting.
    void onWrite(beast::error_code error)
    {
        pinged_ = false;
        // None of the queued frames can go out any more, so all their waiters are told, not just
        // the one whose write failed.
        if (error) {
            for (Outgoing& left : outgoing_)
                server_->settle(left.frame);
            outgoing_.clear();
            return; // the read side notices the broken connection and finishes the session
        }
        // The callback is only posted, so it runs when this frame has left the queue and the next
        // write has begun.
        server_->settle(outgoing_.front().frame);
        outgoing_.pop_front();
        if (!outgoing_.empty())
            writeNext();
        else if (closeAfterWrites_)
            sendClose();
    }

    // Called only with an empty queue, because Beast does not allow a close to overlap another
    // write.
    void sendClose()
    {
        closeAfterWrites_ = false;
        // The handler only keeps the session alive; cleaning up is left to the read loop.
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
    }

    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        // Removed before the backend hears of it, so a frame sent from within socketClosed finds
        // no session and is settled at once.
        server_->sockets.erase(id_);
        if (opened_ && !server_->stopped)
            server_->backend.socketClosed(
                id_, closeCode_,
                QString::fromUtf8(ws_.reason().reason.data(),
                                  static_cast<qsizetype>(ws_.reason().reason.size())));
    }

    std::shared_ptr<LoopbackServer::Impl> server_;
    websocket::stream<beast::tcp_stream> ws_;
    ConnectionId id_;
    SocketTicket ticket_;
    beast::flat_buffer buffer_;
    // A deque, since push_back leaves the front element in place while a write still reads its
    // bytes.
    std::deque<Outgoing> outgoing_;
    // Takes its executor from `ws_`, so it has to be declared after it.
    asio::steady_timer pauseTimer_{ws_.get_executor()};
    // Stays empty unless a close frame ended the connection, which lets the backend tell a close
    // from a cut.
    std::optional<int> closeCode_;
    bool pinged_ = false;
    bool opened_ = false;
    bool closing_ = false;
    // A normal close is waiting for `outgoing_` to run empty.
    bool closeAfterWrites_ = false;
    bool finished_ = false;
};

// One client connection as long as it speaks HTTP. readNext, onRead and respond take turns while
// it is kept alive; a streamed or forwarded answer closes it, and a tunnel or a WebSocket takes
// its socket away.
class HttpSession : public std::enable_shared_from_this<HttpSession>
{
public:
    HttpSession(std::shared_ptr<LoopbackServer::Impl> server, tcp::socket socket)
        : server_(std::move(server)), stream_(std::move(socket))
    {}

    void readNext()
    {
        // A parser takes in a single message, so each request needs a new one. `buffer_` is kept,
        // as it may already hold the start of the next request.
        parser_.emplace();
        parser_->body_limit(requestBodyLimit);
        stream_.expires_after(requestReadTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

    // Uses the version and keep-alive choice noted when the request was parked; a kept-alive
    // connection then reads on as usual.
    void deliverHeld(const HttpReply& reply) { respond(reply, heldVersion_, heldKeepAlive_); }

private:
    void onRead(beast::error_code error)
    {
        // A client that closes between requests and a read that takes too long both end without an
        // answer.
        if (error == http::error::end_of_stream || error == beast::error::timeout) {
            shutdown();
            return;
        }
        // The rest of the body is still unread, and what follows on the connection would not be a
        // new request, so it is not kept alive.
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
        if (request.method() == http::verb::connect || !request.target().starts_with("/")) {
            if (!proxy(request))
                return;
        }
        const HttpExchange exchange = exchangeFrom(request);
        // An upgrade request for some other path goes on to handleHttp like an ordinary one.
        if (websocket::is_upgrade(request) && server_->backend.isRoomSocketPath(exchange.path)) {
            auto admission = server_->backend.admitSocket(exchange);
            if (auto* refusal = std::get_if<HttpReply>(&admission)) {
                respond(*refusal, request.version(), false);
                return;
            }
            const ConnectionId id = server_->nextConnection++;
            // `stream_` is moved from here on, so this session must start nothing more; it ends
            // once this handler returns.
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
            // The limit set for reading also covers later operations on the stream, so an answer
            // let go after more than 60 seconds would time out.
            stream_.expires_never();
            server_->heldRequests[*reply.heldTicket] = shared_from_this();
            return;
        }
        // Streams and closes, whatever the request said about keep-alive.
        if (reply.streamed) {
            stream(reply, exchange.path);
            return;
        }
        respond(reply, request.version(), request.keep_alive());
    }

    // A request to the proxy: a CONNECT opens a tunnel, an absolute-form request is forwarded, or served here
    // when it names this backend (then the caller goes on with it, in origin form, and this answers true).
    bool proxy(http::request<http::string_body>& request)
    {
        const bool connect = request.method() == http::verb::connect;
        const std::string target(request.target());
        std::optional<QByteArray> authorization;
        if (auto field = request.find(http::field::proxy_authorization); field != request.end())
            authorization = toQByteArray(field->value());
        // Worked out before the request is recorded, so the backend's record also covers refused
        // requests and says which they were.
        const std::optional<HttpReply> refusal = server_->backend.proxyRefusal(authorization);
        server_->backend.proxyRequestSeen(toQByteArray(request.method_string()),
                                          QByteArray::fromStdString(target), refusal.has_value());
        if (refusal) {
            respond(*refusal, request.version(), request.keep_alive());
            return false;
        }
        const std::optional<ProxyTarget> parsed =
            connect ? parseAuthority(target, 443) : parseAbsoluteTarget(target);
        const std::optional<asio::ip::address> address = parsed ? fixedAddress(parsed->host) : std::nullopt;
        if (!parsed) {
            respond(proxyFailure(400, "The proxy cannot read that target."), request.version(), false);
            return false;
        }
        const bool self =
            address && address->is_loopback() && parsed->port == server_->acceptor.local_endpoint().port();
        // A CONNECT that names this very server still gets a real connection, because a tunnel
        // passes on bytes without reading requests from them.
        if (!connect && self) {
            request.target(parsed->pathAndQuery);
            return true;
        }
        stream_.expires_never();
        auto upstream = std::make_shared<tcp::socket>(server_->io);
        // The request moves into the handler, so the caller must not use it again; the `false`
        // returned below makes onRead stop.
        auto connected = [self = shared_from_this(), upstream, request = std::move(request),
                          connect](beast::error_code error) mutable {
            if (error) {
                self->respond(proxyFailure(502, "The proxy could not reach the target."), request.version(),
                              false);
                return;
            }
            if (connect)
                self->tunnel(std::move(*upstream));
            else
                self->forward(std::move(*upstream), std::move(request));
        };
        if (address) {
            upstream->async_connect({*address, parsed->port}, std::move(connected));
            return false;
        }
        // Held by its own handler, since destroying a resolver cancels the lookup.
        auto resolver = std::make_shared<tcp::resolver>(server_->io);
        resolver->async_resolve(
            parsed->host, std::to_string(parsed->port),
            [resolver, upstream, connected = std::move(connected)](
                beast::error_code error, const tcp::resolver::results_type& results) mutable {
                if (error) {
                    connected(error);
                    return;
                }
                // Tries the resolved addresses in turn until one connects.
                asio::async_connect(*upstream, results,
                                    [connected = std::move(connected)](beast::error_code connectError,
                                                                       const tcp::endpoint&) mutable {
                                        connected(connectError);
                                    });
            });
        return false;
    }

    static HttpReply proxyFailure(int status, const char* message)
    {
        return errorReply({status, QStringLiteral("proxy_failed"), QString::fromLatin1(message), {}});
    }

    void tunnel(tcp::socket upstream)
    {
        // Not sent through respond, which would then read another HTTP request or close the
        // socket.
        auto established = std::make_shared<std::string>("HTTP/1.1 200 Connection established\r\n\r\n");
        asio::async_write(stream_, asio::buffer(*established),
                          [self = shared_from_this(), established,
                           upstream = std::make_shared<tcp::socket>(std::move(upstream))](
                              beast::error_code error, std::size_t) mutable {
                              if (error) {
                                  self->shutdown();
                                  return;
                              }
                              // Bytes that the client sent right behind its CONNECT were read
                              // together with it and sit in `buffer_`; they would be lost if the
                              // tunnel did not pass them on.
                              const auto early = self->buffer_.data();
                              std::string bytes(static_cast<const char*>(early.data()), early.size());
                              self->buffer_.consume(self->buffer_.size());
                              // The Tunnel now owns both sockets and keeps itself alive through
                              // its handlers, so this session can end.
                              std::make_shared<Tunnel>(self->stream_.release_socket(), std::move(*upstream))
                                  ->start(std::move(bytes));
                          });
    }

    // Sends the request on in origin form, reads the whole answer and hands it back; the connection closes
    // after it.
    void forward(tcp::socket upstream, http::request<http::string_body> request)
    {
        auto target = std::make_shared<beast::tcp_stream>(std::move(upstream));
        auto outgoing = std::make_shared<http::request<http::string_body>>(std::move(request));
        // Cannot be empty here: `proxy` has parsed the same target successfully before connecting.
        const std::optional<ProxyTarget> parsed = parseAbsoluteTarget(std::string(outgoing->target()));
        outgoing->target(parsed->pathAndQuery);
        // These two fields are meant for the proxy, not for the target.
        outgoing->erase(http::field::proxy_authorization);
        outgoing->erase(http::field::proxy_connection);
        // Asks the target to close after its answer, as the connection serves just this one
        // request.
        outgoing->keep_alive(false);
        http::async_write(
            *target, *outgoing,
            [self = shared_from_this(), target, outgoing](beast::error_code error, std::size_t) {
                if (error) {
                    self->respond(proxyFailure(502, "The target went away."), outgoing->version(), false);
                    return;
                }
                auto answer = std::make_shared<http::response_parser<http::string_body>>();
                // Gives answers the same 16 MiB as requests; a larger one fails the read and
                // becomes a 502.
                answer->body_limit(requestBodyLimit);
                auto answerBuffer = std::make_shared<beast::flat_buffer>();
                http::async_read(
                    *target, *answerBuffer, *answer,
                    [self, target, outgoing, answer, answerBuffer](beast::error_code readError, std::size_t) {
                        if (readError) {
                            self->respond(proxyFailure(502, "The target gave no answer."),
                                          outgoing->version(), false);
                            return;
                        }
                        auto response =
                            std::make_shared<http::response<http::string_body>>(answer->release());
                        response->keep_alive(false);
                        // The body is complete by now, so an answer that came in chunks goes on
                        // with a Content-Length instead.
                        response->prepare_payload();
                        http::async_write(
                            self->stream_, *response,
                            [self, response](beast::error_code, std::size_t) { self->shutdown(); });
                    });
            });
    }

    // Writes the head, then the made-up body piece by piece, until it is all out or the client has gone;
    // the connection closes afterwards.
    void stream(const HttpReply& reply, const QString& path)
    {
        const StreamedBody& body = *reply.streamed;
        // Copied, because the reply is gone when onRead returns, long before the last piece is
        // written.
        streamBody_ = body;
        streamIndex_ = server_->backend.streamStarted(path);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\n";
        if (!reply.contentType.isEmpty())
            head += "Content-Type: " + reply.contentType.toStdString() + "\r\n";
        head += body.announceLength ? "Content-Length: " + std::to_string(body.totalBytes) + "\r\n"
                                    : std::string("Transfer-Encoding: chunked\r\n");
        head += "Connection: close\r\n\r\n";
        // A slow body may well take longer than the limit set for reading the request.
        stream_.expires_never();
        auto buffer = std::make_shared<std::string>(std::move(head));
        asio::async_write(stream_, asio::buffer(*buffer),
                          [self = shared_from_this(), buffer](beast::error_code error, std::size_t) {
                              // The head does not count as body bytes, hence 0.
                              self->onStreamed(error, 0);
                          });
    }

    void onStreamed(beast::error_code error, qint64 justWritten)
    {
        streamWritten_ += justWritten;
        // True at once for a body of 0 bytes, for which no piece is written.
        const bool done = streamWritten_ >= streamBody_.totalBytes;
        // Reported before any of the exits below, so the backend also hears of a client that has
        // left.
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
            // The empty chunk ends a chunked body; without it the client would take the body as
            // cut off.
            auto last = std::make_shared<std::string>("0\r\n\r\n");
            asio::async_write(
                stream_, asio::buffer(*last),
                [self = shared_from_this(), last](beast::error_code, std::size_t) { self->shutdown(); });
            return;
        }
        // The head also leads here, so there is a pause before the first piece, but none after the
        // last.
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
        // The last piece is cut to what is left: 10 bytes in pieces of 4 go out as 4, 4 and 2.
        // `pieceBytes` must be above 0, or the count would never reach the total.
        const qint64 size = std::min(streamBody_.pieceBytes, streamBody_.totalBytes - streamWritten_);
        auto piece = std::make_shared<std::string>();
        if (!streamBody_.announceLength) {
            char prefix[24];
            // The chunk size is hexadecimal and leaves out the line breaks around the data: 16
            // bytes are announced as "10".
            std::snprintf(prefix, sizeof prefix, "%llx\r\n", static_cast<unsigned long long>(size));
            *piece = prefix;
        }
        const qint64 fillerBytes = streamBody_.totalBytes - streamBody_.tail.size();
        // With 10 bytes in all, a tail of 3 and pieces of 4, the filler is 7 bytes. The first
        // piece is 4 spaces; the second, at 4, is 3 spaces and tail byte 0; the third, at 8, is
        // tail bytes 1 and 2.
        const qint64 spaces = std::clamp<qint64>(fillerBytes - streamWritten_, 0, size);
        piece->append(static_cast<std::size_t>(spaces), ' ');
        // A tail longer than the whole body loses its beginning: of 5 tail bytes with a total of
        // 2, the offset starts at 3, so the last 2 are sent.
        if (size > spaces)
            piece->append(streamBody_.tail.constData() + (streamWritten_ + spaces - fillerBytes),
                          static_cast<std::size_t>(size - spaces));
        if (!streamBody_.announceLength)
            piece->append("\r\n");
        asio::async_write(stream_, asio::buffer(*piece),
                          [self = shared_from_this(), piece, size](beast::error_code error, std::size_t) {
                              // Counts body bytes without the chunk framing, and nothing of a
                              // piece whose write failed.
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
                // This call of readNext is what carries a kept-alive connection to its next
                // request.
                if (error || !keepAlive)
                    self->shutdown();
                else
                    self->readNext();
            });
    }

    // Errors are ignored because the client may already be gone. No new operation follows, so the
    // session ends with its last handler.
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
    // Handed out by streamStarted and passed back with each progress report, so the backend knows
    // which stream is meant.
    std::size_t streamIndex_ = 0;
    qint64 streamWritten_ = 0;
    asio::steady_timer pauseTimer_{stream_.get_executor()};
    // Beast's number for HTTP/1.1.
    unsigned heldVersion_ = 11;
    bool heldKeepAlive_ = false;
};

void LoopbackServer::Impl::listen(unsigned short port)
{
    const tcp::endpoint endpoint{asio::ip::make_address("127.0.0.1"), port};
    acceptor.open(endpoint.protocol());
    // Has to be set before `bind` to count; it lets a new server take a port on which old
    // connections are still winding down.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    // With port 0 the system picks a free one, which `port` then reports. These calls throw on
    // failure, so a port in use shows up as an exception from the constructor.
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    acceptNext();
}

void LoopbackServer::Impl::acceptNext()
{
    acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error; without this check the
        // loop would start another.
        if (self->stopped)
            return;
        // A failed accept loses that one connection, and the loop goes on.
        if (!error)
            std::make_shared<HttpSession>(self, std::move(socket))->readNext();
        self->acceptNext();
    });
}

LoopbackServer::LoopbackServer(asio::io_context& io, TestBackend& backend, unsigned short port)
    : impl_(std::make_shared<Impl>(io, backend))
{
    // Not done in Impl's constructor, as shared_from_this works only once a shared_ptr owns the
    // object.
    impl_->listen(port);
}

// Stops accepting but does not close open sessions; these share the Impl and go on until their own
// operations end.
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

void LoopbackServer::send(ConnectionId connection, OutgoingFrame frame)
{
    auto found = impl_->sockets.find(connection);
    std::shared_ptr<WebSocketSession> session =
        found == impl_->sockets.end() ? nullptr : found->second.lock();
    // For an unknown or finished connection the frame is settled at once, so its sender is not
    // left waiting.
    if (session)
        session->send(std::move(frame));
    else
        impl_->settle(frame);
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
    // An unknown ticket, or one already answered, is ignored.
    if (found == impl_->heldRequests.end())
        return;
    // Holds the session across the erase, since the map may have had the only pointer to it.
    const std::shared_ptr<HttpSession> session = found->second;
    impl_->heldRequests.erase(found);
    session->deliverHeld(reply);
}

} // namespace twinkell::testbackend
