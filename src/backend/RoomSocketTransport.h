#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QThread;

// The room socket's reading and writing, on a thread of its own. Qt reads every frame waiting in the kernel's
// buffer in one go, and a burst of thousands of frames would keep the main thread inside that read for tens
// of milliseconds; here the socket thread pays for it, and what a connection reports reaches the main thread
// in batches: one hand-off pending at a time, whatever the number of frames.
//
// One connection is current at a time. Everything it reports is delivered in the order it happened, through
// reported(), synchronously from the hand-off on the owner's thread; nothing of a connection is delivered
// once it has been retired or replaced, even what was already on its way. Destroying the transport cuts every
// connection and ends the thread before it returns.
class RoomSocketTransport : public QObject
{
    Q_OBJECT

public:
    // A connection's number; none is 0.
    using Connection = quint64;

    struct Report
    {
        enum class Kind {
            // The handshake completed.
            opened,
            // A whole message: a text frame's UTF-8, or a binary frame's bytes.
            frame,
            // The connection is gone (refused, cut, closed by the server, or a message above the bound); the
            // socket's own words say why, a refused handshake's HTTP status among them.
            failed,
        };
        Kind kind = Kind::frame;
        QByteArray frame;
        QString errorString;

        bool operator==(const Report&) const = default;
    };

    explicit RoomSocketTransport(QObject* parent = nullptr);
    ~RoomSocketTransport() override;

    // Retires the current connection and opens a new one. A message above `maxMessageBytes` is refused as its
    // header announces it, unread, and fails the connection.
    Connection open(const QNetworkRequest& request, qint64 maxMessageBytes);
    // Closes the current connection: with "going away" when it is open (cut if the server does not finish the
    // closing handshake soon), at once otherwise.
    void retire();
    // Writes one text frame on the current connection, once it has reported being open. Refused when the
    // connection is known to have failed, even before that is reported; a write that fails on the socket's
    // thread fails the connection.
    bool sendText(const QString& text);

    Connection current() const { return m_current; }
    // The current connection has reported its handshake complete, and no failure.
    bool isOpen() const { return m_open; }

    // The current connection has failed on the socket's thread and its report has not been delivered yet.
    bool hasFailedUnreported() const;

    // For tests: while held, what the socket's thread reports waits, in order, and is delivered on a turn
    // after the release; a connection that failed meanwhile still refuses writes. Lets a test act while a
    // connection has died and its owner has not heard of it yet.
    void holdReportsForTesting(bool held);
    // For tests: how many writes were refused because their connection had failed.
    int refusedWritesForTesting() const { return m_refusedWrites; }

Q_SIGNALS:
    void reported(const RoomSocketTransport::Report& report);

protected:
    bool event(QEvent* event) override;

private:
    struct Command;
    struct Inbox;
    class Worker;
    void command(Command command);
    // Delivers what the socket thread reported, in order, while its connection is the current one.
    void handOver(std::vector<std::pair<Connection, Report>>& reports);
    void startThread();

    std::shared_ptr<Inbox> m_inbox;
    std::unique_ptr<QThread> m_thread;
    // Lives on the thread; deleted there when the thread ends, with the sockets it holds.
    Worker* m_worker = nullptr;
    Connection m_current = 0;
    Connection m_lastConnection = 0;
    bool m_open = false;
    bool m_reportsHeld = false;
    int m_refusedWrites = 0;
};
