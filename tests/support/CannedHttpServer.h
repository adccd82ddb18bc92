#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <utility>

class QTcpSocket;

// The answer a CannedHttpServer gives to every request.
struct CannedReply
{
    enum class Framing {
        // The body with its exact Content-Length.
        contentLength,
        // A Content-Length header as given in `declaredLength`, then only `body`, and the connection kept
        // open.
        declaredLength,
        // No length at all: the body repeated without end (until `streamCap` bytes), the end of the body
        // being
        // the end of the connection.
        endlessStream,
    };

    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::contentLength;
    qint64 declaredLength = 0;
    qint64 streamCap = 256 * 1024 * 1024;
};

// One request as it reached the server.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target;                    // path and query, as sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    bool hasHeader(const QByteArray& lowerName) const { return headers.contains(lowerName); }
};

// An HTTP/1.1 server on 127.0.0.1 that answers every request with one canned reply and records what it got:
// for answers the real backend never gives (an HTML 500, a body larger than announced or without end) and for
// looking at requests byte for byte.
class CannedHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit CannedHttpServer(QObject* parent = nullptr);

    bool listen();
    // http://127.0.0.1:<port><path>
    QUrl url(const QString& path = {}) const;

    void setReply(CannedReply reply) { m_reply = std::move(reply); }
    const QList<RecordedRequest>& requests() const { return m_requests; }
    // Bytes of body written for endless streams, across all connections.
    qint64 streamedBytes() const { return m_streamed; }
    // Connections the peer has closed or reset.
    int closedConnections() const { return m_closed; }

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket);
    void keepStreaming(QTcpSocket* socket);

    QTcpServer m_server;
    CannedReply m_reply;
    QList<RecordedRequest> m_requests;
    QMap<QTcpSocket*, QByteArray> m_pending;
    qint64 m_streamed = 0;
    int m_closed = 0;
};
