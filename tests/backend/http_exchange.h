#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <cstdint>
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
// at a time with `pause` between pieces, for answers that are too large or never seem to end.
struct StreamedBody
{
    qint64 totalBytes = 0;
    qint64 pieceBytes = 1;
    std::chrono::milliseconds pause{0};
    // A Content-Length of `totalBytes` up front; otherwise chunked, so the size is only known by counting.
    bool announceLength = true;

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

// What the backend logic needs from the network layer.
class SocketTransport
{
public:
    virtual ~SocketTransport() = default;
    // `oneFrame` sends the message as a single frame however large; otherwise large messages go out in
    // fragments. `pauseBefore` holds the frame back that long once the frames queued before it are written,
    // as a server sends events that happen one after another.
    virtual void sendFrame(ConnectionId connection, const QByteArray& payload, bool binary, bool oneFrame,
                           std::chrono::milliseconds pauseBefore) = 0;
    virtual void closeConnection(ConnectionId connection, CloseKind kind) = 0;
};

} // namespace twinkell::testbackend
