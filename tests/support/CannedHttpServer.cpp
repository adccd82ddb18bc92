/*
 * Serves one configured reply to each complete HTTP request and keeps the request for the test to
 * inspect. accept() wires up each socket, readFrom() gathers its bytes until headers and body are
 * whole, and answer() writes m_reply with the chosen framing. Endless replies continue in
 * keepStreaming(), driven by the socket's own progress. Everything runs on signals, so the event
 * loop must be running.
 */
#include "CannedHttpServer.h"

#include <QTcpSocket>

namespace {

// Serves both as the smallest chunk written and as the backlog above which streaming pauses.
constexpr qint64 streamChunk = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

CannedHttpServer::CannedHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CannedHttpServer::accept);
}

bool CannedHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so url() is only useful after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl CannedHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void CannedHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Counts every connection that ends, including those closed from this side after a
            // reply.
            ++m_closed;
            m_pending.remove(socket);
            // Deleted later because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void CannedHttpServer::readFrom(QTcpSocket* socket)
{
    // A request may arrive in several pieces, so the bytes are kept per socket between calls.
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    const qint64 length = request.header("content-length").toLongLong();
    // With the blank line found at 40 and a Content-Length of 10, parsing waits for 54 bytes. A
    // missing header counts as length 0.
    if (buffer.size() - (headerEnd + 4) < length)
        return;
    // buffer refers into m_pending, so the body is copied out before the entry is removed.
    request.body = buffer.mid(headerEnd + 4, length);
    m_pending.remove(socket);
    m_requests.append(request);
    answer(socket);
}

void CannedHttpServer::answer(QTcpSocket* socket)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + reasonPhrase(m_reply.status) + "\r\n";
    for (const auto& [name, value] : m_reply.headers)
        head += name + ": " + value + "\r\n";
    switch (m_reply.framing) {
    case CannedReply::Framing::contentLength:
        head +=
            "Content-Length: " + QByteArray::number(m_reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + m_reply.body);
        // Closes only after the queued bytes have been sent.
        socket->disconnectFromHost();
        break;
    case CannedReply::Framing::declaredLength:
        head += "Content-Length: " + QByteArray::number(m_reply.declaredLength) + "\r\n\r\n";
        // A declared length of 100 with a 10-byte body leaves the client waiting for 90 more.
        socket->write(head + m_reply.body);
        break;
    case CannedReply::Framing::endlessStream:
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { keepStreaming(socket); });
        keepStreaming(socket);
        break;
    }
}

void CannedHttpServer::keepStreaming(QTcpSocket* socket)
{
    // Waiting for the backlog to drain keeps memory bounded when the client reads slowly.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > streamChunk)
        return;
    // m_streamed is shared by all connections, so once the cap is reached later streams end
    // without a body.
    if (m_streamed >= m_reply.streamCap) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray chunk;
    // Whole bodies are repeated: 1000 bytes become 66 copies, 66000 bytes.
    while (chunk.size() < streamChunk)
        chunk += m_reply.body.isEmpty() ? QByteArray(streamChunk, 'x') : m_reply.body;
    m_streamed += chunk.size();
    socket->write(chunk);
}
