#pragma once

#include "RoomFrame.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// The room socket's WebSocket (RFC 6455, by Boost.Beast), read and written on a thread of its own that runs
// Boost.Asio's event loop: started with the first connection, ended when none is left.
//
// What the protocol allows is read: a text message cut into fragments anywhere (inside a character too: only
// the whole message must be UTF-8), control frames between fragments; what it forbids fails the connection
// with the close code it names. Each message is decoded on the socket's thread as it is read.
//
// One connection is current at a time. What it reports waits in one queue, in the order it happened, and the
// owner takes it a report at a time (takeReport()), told by reportsWaiting() when the queue has something
// new. The queue is bounded by holding the reading, never by dropping: while the owner is behind, the socket
// thread reads nothing more and the server's frames wait in the network. Nothing of a connection is delivered
// once it has been retired or replaced.
class RoomSocketTransport : public QObject
{
    Q_OBJECT

public:
    // A connection's number; none is 0.
    using Connection = quint64;
    // What the socket thread and this object share; only the implementation knows it.
    struct Shared;

    struct Target
    {
        // ws or wss.
        QUrl url;
        // Sent with the opening handshake.
        QList<std::pair<QByteArray, QByteArray>> headers;
        // An HTTP proxy reached with a CONNECT tunnel, or none.
        QNetworkProxy proxy{QNetworkProxy::NoProxy};
        // A message above this is refused as its header announces it, unread, and fails the connection.
        qint64 maxMessageBytes = 0;
        // The room's messages held when the connection started: the first snapshot read shares them as far
        // as they match (readRoomFrame), and the connection lets go of them once it is read.
        QList<RorazodovMessage> heldMessages;
    };

    struct Report
    {
        enum class Kind {
            // The handshake completed.
            opened,
            // A whole message, decoded.
            frame,
            // The connection is gone (refused, cut, closed by the server, broken the protocol, or a message
            // above the bound); `errorString` says why.
            failed,
        };
        Kind kind = Kind::frame;
        RoomFrame frame;
        QString errorString;
        // The HTTP status with which the server refused the handshake.
        std::optional<int> handshakeStatus;
    };

    // What may wait in the queue before the socket thread stops reading: the owner is that far behind.
    static constexpr qsizetype maxQueuedReports = 2048;
    static constexpr qint64 maxQueuedBytes = 8 * 1024 * 1024;

    explicit RoomSocketTransport(QObject* parent = nullptr);
    // Closes every connection (with "going away" where one is open) and gives the socket thread a moment to
    // finish that; it is not waited on beyond.
    ~RoomSocketTransport() override;

    // Retires the current connection and opens a new one.
    Connection open(Target target);
    // Closes the current connection: with "going away" when it is open (cut if the server does not finish the
    // closing handshake soon), at once otherwise.
    void retire();
    // Writes one text message on the current connection, once its opening has been taken. A write that fails
    // on the socket's thread fails the connection, which is reported as any failure.
    bool sendText(QByteArray utf8);
    // The oldest report of the current connection not taken yet.
    std::optional<Report> takeReport();
    bool hasReports() const;

    Connection current() const { return m_current; }
    // The current connection's opening has been taken, and no failure.
    bool isOpen() const { return m_open; }

Q_SIGNALS:
    // New reports have come since the last time this was emitted: takeReport() has something.
    void reportsWaiting();

private:
    // The socket thread's word, through the hand-off (platform/HandOff.h), that the queue has something new.
    void wakeUp();

    std::shared_ptr<Shared> m_shared;
    Connection m_current = 0;
    Connection m_lastConnection = 0;
    bool m_open = false;
};
