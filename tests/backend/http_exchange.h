#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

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

struct HttpReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> extraHeaders;

    bool operator==(const HttpReply&) const = default;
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
    virtual void sendFrame(ConnectionId connection, const QByteArray& payload, bool binary) = 0;
    virtual void closeConnection(ConnectionId connection, CloseKind kind) = 0;
};

} // namespace twinkell::testbackend
