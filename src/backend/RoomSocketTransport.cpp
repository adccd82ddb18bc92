#include "RoomSocketTransport.h"

#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A socket we closed gets this long to finish the closing handshake before it is cut.
constexpr std::chrono::milliseconds closeGrace = 5s;

} // namespace

// What the socket thread has reported and the owner's thread has not taken yet.
struct RoomSocketTransport::Inbox
{
    std::mutex mutex;
    std::vector<std::pair<Connection, Report>> reports;
    // A hand-off is on its way to the owner's thread: later reports join it.
    bool handOffQueued = false;
    // The last connection that failed, known here before its report is handed over: a write on it is refused
    // at once, so the writer can keep what it meant to send and act.
    std::atomic<Connection> lastFailed = 0;
};

// The sockets, on the socket thread. Every socket is a child: it goes with the worker when the thread ends.
class RoomSocketTransport::Worker final : public QObject
{
public:
    Worker(std::shared_ptr<Inbox> inbox, RoomSocketTransport* transport)
        : m_inbox(std::move(inbox)), m_transport(transport)
    {}

    void open(Connection connection, const QNetworkRequest& request, qint64 maxMessageBytes)
    {
        auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        m_sockets.emplace(connection, socket);
        socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxMessageBytes));
        connect(socket, &QWebSocket::connected, this, [this, connection] {
            report(connection, {Report::Kind::opened, {}, {}});
        });
        // Turned into bytes here, so the owner's thread never pays for the text.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, connection](const QString& text) {
            report(connection, {Report::Kind::frame, text.toUtf8(), {}});
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, connection](const QByteArray& bytes) {
                    report(connection, {Report::Kind::frame, bytes, {}});
                });
        // A socket that failed is cut at once, not closed politely. Qt 6.4 also leaves a socket whose
        // handshake was refused (401 among others) connecting for ever unless aborted, with the status only
        // in the error text.
        const auto failed = [this, connection, socket] {
            const QString reason = socket->errorString();
            QObject::disconnect(socket, nullptr, this, nullptr);
            m_sockets.erase(connection);
            socket->abort();
            socket->deleteLater();
            m_inbox->lastFailed = connection;
            report(connection, {Report::Kind::failed, {}, reason});
        };
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, failed);
        connect(socket, &QWebSocket::disconnected, this, failed);
        socket->open(request);
    }

    void retire(Connection connection)
    {
        const auto found = m_sockets.find(connection);
        if (found == m_sockets.end())
            return;
        QWebSocket* socket = found->second;
        m_sockets.erase(found);
        QObject::disconnect(socket, nullptr, this, nullptr);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // Cleanup only, not a behaviour anyone waits for: a plain timer owned by the socket.
            QTimer::singleShot(closeGrace, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }

    void sendText(Connection connection, const QString& text)
    {
        const auto found = m_sockets.find(connection);
        if (found != m_sockets.end() && found->second->state() == QAbstractSocket::ConnectedState)
            found->second->sendTextMessage(text);
    }

private:
    void report(Connection connection, Report report)
    {
        bool queueHandOff = false;
        {
            const std::lock_guard locker(m_inbox->mutex);
            m_inbox->reports.emplace_back(connection, std::move(report));
            queueHandOff = !std::exchange(m_inbox->handOffQueued, true);
        }
        // The transport outlives the thread (it waits for it to end), so the call always finds it.
        if (queueHandOff)
            QMetaObject::invokeMethod(
                m_transport, [transport = m_transport] { transport->handOver(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<Inbox> m_inbox;
    RoomSocketTransport* m_transport;
    std::map<Connection, QWebSocket*> m_sockets;
};

RoomSocketTransport::RoomSocketTransport(QObject* parent)
    : QObject(parent), m_inbox(std::make_shared<Inbox>())
{}

RoomSocketTransport::~RoomSocketTransport()
{
    if (!m_thread)
        return;
    // The worker goes as the thread ends, and every socket with it, without waiting for any server. Reports
    // still on their way are dropped with this object.
    QMetaObject::invokeMethod(
        m_worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
}

void RoomSocketTransport::startThread()
{
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("room socket"));
    m_worker = new Worker(m_inbox, this);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

RoomSocketTransport::Connection RoomSocketTransport::open(const QNetworkRequest& request,
                                                          qint64 maxMessageBytes)
{
    retire();
    if (!m_thread)
        startThread();
    m_current = ++m_lastConnection;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, connection = m_current, request, maxMessageBytes] {
            worker->open(connection, request, maxMessageBytes);
        },
        Qt::QueuedConnection);
    return m_current;
}

void RoomSocketTransport::retire()
{
    const Connection connection = std::exchange(m_current, 0);
    m_open = false;
    if (connection == 0)
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, connection] { worker->retire(connection); }, Qt::QueuedConnection);
}

bool RoomSocketTransport::sendText(const QString& text)
{
    if (!m_open || m_inbox->lastFailed == m_current)
        return false;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, connection = m_current, text] { worker->sendText(connection, text); },
        Qt::QueuedConnection);
    return true;
}

void RoomSocketTransport::handOver()
{
    std::vector<std::pair<Connection, Report>> reports;
    {
        const std::lock_guard locker(m_inbox->mutex);
        reports.swap(m_inbox->reports);
        m_inbox->handOffQueued = false;
    }
    for (auto& [connection, report] : reports) {
        // Whoever heard the last report may have retired or replaced the connection.
        if (connection != m_current)
            continue;
        if (report.kind == Report::Kind::opened)
            m_open = true;
        else if (report.kind == Report::Kind::failed)
            m_open = false;
        Q_EMIT reported(report);
    }
}
