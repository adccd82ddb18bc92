#include "RoomSocketTransport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A socket we closed gets this long to finish the closing handshake before it is cut.
constexpr std::chrono::milliseconds closeGrace = 5s;

} // namespace

struct RoomSocketTransport::Command
{
    enum class Kind {
        open,
        retire,
        sendText,
    };
    Kind kind = Kind::open;
    Connection connection = 0;
    QNetworkRequest request;
    qint64 maxMessageBytes = 0;
    QString text;
};

// Both ways between the two threads, each a locked queue with one wake-up pending at most. A wake-up carries
// nothing: it is made and read under the lock, so every hand-off is ordered by the lock alone.
struct RoomSocketTransport::Inbox
{
    // One way between the two threads: what waits to be taken, and whether a wake-up is on its way to the
    // taker.
    template <typename Item> struct Waiting
    {
        std::vector<Item> items;
        bool wakeUpPending = false;
    };

    template <typename Item>
    void put(Waiting<Item>& waiting, Item item, QObject* taker, QEvent::Type wakeUpType)
    {
        QEvent* wakeUp = nullptr;
        {
            const std::lock_guard locker(mutex);
            waiting.items.push_back(std::move(item));
            if (!std::exchange(waiting.wakeUpPending, true))
                wakeUp = new QEvent(wakeUpType);
        }
        if (wakeUp)
            QCoreApplication::postEvent(taker, wakeUp);
    }

    // Everything waiting, when `event` is the wake-up of that kind.
    template <typename Item>
    std::optional<std::vector<Item>> take(Waiting<Item>& waiting, QEvent* event, QEvent::Type wakeUpType)
    {
        const std::lock_guard locker(mutex);
        if (event->type() != wakeUpType)
            return std::nullopt;
        waiting.wakeUpPending = false;
        return std::exchange(waiting.items, {});
    }

    std::mutex mutex;
    // From the socket thread to the owner's thread.
    Waiting<std::pair<Connection, Report>> reports;
    // From the owner's thread, in the order they were given.
    Waiting<Command> commands;
    // The last connection that failed, known here before its report is handed over: a write on it is refused
    // at once, so the writer can keep what it meant to send and act.
    std::atomic<Connection> lastFailed = 0;
};

namespace {

QEvent::Type commandsWaiting()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type reportsWaiting()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

class RoomSocketTransport::Worker final : public QObject
{
public:
    Worker(std::shared_ptr<Inbox> inbox, RoomSocketTransport* transport)
        : m_inbox(std::move(inbox)), m_transport(transport)
    {}

    bool event(QEvent* event) override
    {
        const std::optional<std::vector<Command>> commands =
            m_inbox->take(m_inbox->commands, event, commandsWaiting());
        if (!commands)
            return QObject::event(event);
        for (const Command& command : *commands) {
            switch (command.kind) {
            case Command::Kind::open:
                open(command.connection, command.request, command.maxMessageBytes);
                break;
            case Command::Kind::retire:
                retire(command.connection);
                break;
            case Command::Kind::sendText:
                sendText(command.connection, command.text);
                break;
            }
        }
        return true;
    }

private:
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

    void report(Connection connection, Report report)
    {
        // The transport outlives the thread (it waits for it to end), so the wake-up always finds it.
        m_inbox->put(m_inbox->reports, std::pair(connection, std::move(report)), m_transport,
                     reportsWaiting());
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
    // The worker goes as the thread ends, and every socket with it, without waiting for any server or for the
    // commands not run yet. Reports still on their way are dropped with this object.
    m_thread->quit();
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
    command({Command::Kind::open, m_current, request, maxMessageBytes, {}});
    return m_current;
}

void RoomSocketTransport::retire()
{
    const Connection connection = std::exchange(m_current, 0);
    m_open = false;
    if (connection == 0)
        return;
    command({Command::Kind::retire, connection, {}, 0, {}});
}

bool RoomSocketTransport::sendText(const QString& text)
{
    if (!m_open)
        return false;
    if (hasFailedUnreported()) {
        ++m_refusedWrites;
        return false;
    }
    command({Command::Kind::sendText, m_current, {}, 0, text});
    return true;
}

bool RoomSocketTransport::hasFailedUnreported() const
{
    // A delivered failure clears m_open, so a match here is one still on its way.
    return m_open && m_inbox->lastFailed == m_current;
}

void RoomSocketTransport::command(Command command)
{
    m_inbox->put(m_inbox->commands, std::move(command), m_worker, commandsWaiting());
}

void RoomSocketTransport::holdReportsForTesting(bool held)
{
    m_reportsHeld = held;
    // A wake-up that came while held was left untaken, and the socket's thread posts no other while it is
    // pending: this one takes its place.
    if (!held)
        QCoreApplication::postEvent(this, new QEvent(reportsWaiting()));
}

bool RoomSocketTransport::event(QEvent* event)
{
    if (m_reportsHeld && event->type() == reportsWaiting())
        return true;
    std::optional<std::vector<std::pair<Connection, Report>>> reports =
        m_inbox->take(m_inbox->reports, event, reportsWaiting());
    if (!reports)
        return QObject::event(event);
    handOver(*reports);
    return true;
}

void RoomSocketTransport::handOver(std::vector<std::pair<Connection, Report>>& reports)
{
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
