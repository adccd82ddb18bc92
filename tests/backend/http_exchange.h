#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Transport-neutral request and reply records: the Beast server fills and sends them, the backend logic
// works on them without knowing about sockets.
namespace twinkell::testbackend {

struct HttpExchange
{
    QByteArray method;
    QString path; // percent-decoded, without query
    QUrlQuery query;
    std::map<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& lowerName) const
    {
        auto found = headers.find(lowerName);
        if (found == headers.end())
            return std::nullopt;
        return found->second;
    }

    bool operator==(const HttpExchange&) const = default;
};

// A body the server makes up as it goes instead of holding it: `totalBytes` of filler, written `pieceBytes`
// at a time with `pause` between pieces, for answers that are too large, never seem to end or come slowly.
struct StreamedBody
{
    qint64 totalBytes = 0;
    qint64 pieceBytes = 1;
    std::chrono::milliseconds pause{0};
    // A Content-Length of `totalBytes` up front; otherwise chunked, so the size is only known by counting.
    bool announceLength = true;
    // The last bytes of the body instead of filler (the filler is spaces, so a JSON answer here stays valid).
    QByteArray tail;
    // The backend puts its real answer to the request in `tail` (the body counts `totalBytes` of filler).
    bool endsWithRealAnswer = false;

    bool operator==(const StreamedBody&) const = default;
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> extraHeaders;
    // When present, replaces `body`.
    std::optional<StreamedBody> streamed;
    // When present, nothing is sent now: the answer is kept back under this ticket until the backend hands it
    // to SocketTransport::deliverHeldReply.
    std::optional<std::uint64_t> heldTicket;

    bool operator==(const HttpReply&) const = default;
};

// How one streamed body went: what the server wrote before it finished or the client went away.
struct StreamRecord
{
    QString path;
    qint64 writtenBytes = 0;
    bool finished = false;   // every byte was written
    bool clientLeft = false; // the client closed the connection first
};

using ConnectionId = std::uint64_t;

enum class CloseKind {
    // A WebSocket close frame with 1000 (normal closure), as the server ending a room does.
    normal,
    // The TCP connection is cut without a close frame, as a network failure looks to the client.
    abort,
};

// One message for a room socket, and how it goes onto the wire.
struct OutgoingFrame
{
    QByteArray payload;
    bool binary = false;
    // The message as a single frame however large; otherwise large messages go out in fragments.
    bool oneFrame = false;
    // Held back that long once the frames queued before it are written, as a server sends events that happen
    // one after another.
    std::chrono::milliseconds pauseBefore{0};
    // Byte offsets (ascending, inside the payload) where the message is cut into fragments, whatever
    // `oneFrame` says; a cut may fall inside a UTF-8 character.
    std::vector<qsizetype> cuts;
    // A ping frame between the first fragment and the second.
    bool pingBetween = false;
    // The payload goes onto the TCP stream as it is, outside any WebSocket framing.
    bool raw = false;
    // Called once, when the bytes are handed to the system or the connection can no longer take them.
    std::function<void()> done;
};

// What the backend logic needs from the network layer.
class SocketTransport
{
public:
    virtual ~SocketTransport() = default;
    virtual void send(ConnectionId connection, OutgoingFrame frame) = 0;
    virtual void closeConnection(ConnectionId connection, CloseKind kind) = 0;
    // Sends the answer of a request that was kept back (HttpReply::heldTicket).
    virtual void deliverHeldReply(std::uint64_t ticket, const HttpReply& reply) = 0;
};

} // namespace twinkell::testbackend
