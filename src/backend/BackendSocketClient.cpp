/*
 * Runs one room connection at a time, from its opening through its heartbeats to its failure and
 * the wait before the next try. The transport queues reports, a zero timer brings them to
 * handleReports(), and handleReport() and handleFrame() turn them into status changes, events or a
 * failure. Failures worth another try go through connectionFailed(), which leads back to
 * startConnection() after the back-off; an HTTP 401 ends in markExpired() instead. Heartbeat and
 * deadline callbacks carry the connection they were made for and compare it with connection(), so
 * a late one does nothing to its successor.
 */
#include "BackendSocketClient.h"

#include "BackendConfiguration.h"
#include "BackendLog.h"

#include "domain/json/Json.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

TransportError notConnected()
{
    return {QNetworkReply::NetworkSessionFailedError, QStringLiteral("The room connection is not open.")};
}

} // namespace

BackendSocketClient::BackendSocketClient(QObject* parent) : BackendSocketClient(Options{}, parent) {}

// Empty members of `options` get working defaults here, so later code calls m_isLowPowerMode and
// m_unitRandom unchecked. m_heldMessages has no default and is tested before use.
BackendSocketClient::BackendSocketClient(Options options, QObject* parent)
    : QObject(parent), m_timers(options.timers ? *options.timers : QtTimerFactory::shared()),
      m_isLowPowerMode(options.isLowPowerMode ? std::move(options.isLowPowerMode) : [] { return false; }),
      m_unitRandom(options.unitRandom ? std::move(options.unitRandom)
                                      : [] { return QRandomGenerator::global()->generateDouble(); }),
      m_transport(std::make_unique<RoomSocketTransport>()), m_nextSlice(new QTimer(this))
{
    m_nextSlice->setSingleShot(true);
    m_nextSlice->setInterval(0);
    connect(m_nextSlice, &QTimer::timeout, this, [this] { handleReports(true); });
    // Handled on the slices' own timer, so that a slice never follows another without what came due between.
    connect(m_transport.get(), &RoomSocketTransport::reportsWaiting, this, [this] {
        if (!m_nextSlice->isActive())
            m_nextSlice->start();
    });
}

BackendSocketClient::~BackendSocketClient()
{
    // Nothing the connections say on the way out may reach the client.
    QObject::disconnect(m_transport.get(), nullptr, this, nullptr);
}

QByteArray BackendSocketClient::message(const BackendAction& action)
{
    return json::encode(action);
}

std::chrono::milliseconds BackendSocketClient::reconnectDelay(int attempt, double unitRandom)
{
    // Attempt 3 with unitRandom 0.5 gives a base of 8 s and a jitter of 0.5 * 0.2 * 8 = 0.8 s, so
    // 8800 ms. Attempt 6 would be 64 s and is capped at 60. The jitter is added after the cap, so
    // the longest wait is 72 s.
    const double cap = static_cast<double>(maxReconnectBaseDelay.count());
    const double base = std::min(std::pow(2.0, std::clamp(attempt, 0, 62)), cap);
    const double jitter = std::clamp(unitRandom, 0.0, 1.0) * reconnectJitterFraction * base;
    return std::chrono::milliseconds(std::llround((base + jitter) * 1000.0));
}

void BackendSocketClient::setStatus(ConnectionStatus status)
{
    if (status == m_status)
        return;
    // Stored before the signal, so that a slot reading status() sees the new value, and a slot
    // that calls back into the client starts from it.
    m_status = status;
    Q_EMIT statusChanged(status);
}

void BackendSocketClient::connectUsing(const BackendCredentials& credentials)
{
    if (!credentials.roomCode) {
        forgetSession();
        return;
    }
    // Refusals counted against one room say nothing about another. New credentials for the same
    // room keep the count.
    if (!m_credentials || m_credentials->roomCode != credentials.roomCode)
        countRefusal(std::nullopt);
    m_credentials = credentials;
    m_shouldReconnect = true;
    m_reconnectAttempt = 0;
    startConnection();
}

void BackendSocketClient::reconnectNow()
{
    if (!m_credentials || !m_credentials->roomCode)
        return;
    m_reconnect.reset();
    // The refusal count stays as it is: while the room counts as missing, the next failure still
    // waits the longest time.
    m_reconnectAttempt = 0;
    m_shouldReconnect = true;
    startConnection();
}

std::optional<TransportError> BackendSocketClient::send(const BackendAction& action)
{
    if (m_status != ConnectionStatus::online || !writeFrame(action))
        return notConnected();
    return std::nullopt;
}

void BackendSocketClient::disconnectSocket()
{
    m_shouldReconnect = false;
    cancelTransport();
    setStatus(m_credentials && m_credentials->roomCode ? ConnectionStatus::offline
                                                       : ConnectionStatus::unpaired);
}

void BackendSocketClient::forgetSession()
{
    // With a room known this reports offline first, and unpaired follows below once the
    // credentials are gone.
    disconnectSocket();
    m_credentials.reset();
    countRefusal(std::nullopt);
    setStatus(ConnectionStatus::unpaired);
}

void BackendSocketClient::markExpired()
{
    m_shouldReconnect = false;
    cancelTransport();
    setStatus(ConnectionStatus::expired);
}

void BackendSocketClient::setBackOffHeld(bool held)
{
    m_backOffHeld = held;
    if (!held && m_status == ConnectionStatus::online)
        m_reconnectAttempt = 0;
}

void BackendSocketClient::sendCurrentPresence()
{
    // Bumped even when nothing can be sent, so an earlier send's pending failure is dropped in
    // favour of this call.
    const quint64 generation = ++m_presenceGeneration;
    const Connection sentOn = connection();
    if (m_status != ConnectionStatus::online || sentOn == 0)
        return;
    if (writeFrame(BackendAction::heartbeat(m_localPresence))) {
        heartbeatSent(sentOn);
        return;
    }
    // Handled on the next turn of the event loop, as a failure of the connection it was sent on, so that a
    // caller in the middle of handling an event does not see the connection vanish under it.
    QMetaObject::invokeMethod(
        this,
        [this, sentOn, generation] {
            if (generation == m_presenceGeneration && sentOn == connection())
                connectionFailed(QStringLiteral("The presence could not be written on the room socket"));
        },
        Qt::QueuedConnection);
}

void BackendSocketClient::startConnection()
{
    // Checked again here because a statusChanged listener may stop the client while
    // connectionFailed() is still on its way to scheduling the retry.
    if (!m_shouldReconnect || !m_credentials)
        return;
    // This also resets m_reconnect, whose callback may be the caller, so a ScheduledCall has to
    // bear being destroyed while its function runs.
    cancelTransport();
    const std::optional<QUrl> url = m_credentials->roomCode
                                        ? roomSocketURL(m_credentials->serverURL, *m_credentials->roomCode)
                                        : std::nullopt;
    if (!url) {
        noteFailure(QStringLiteral("The server's address %1 gives no room socket address")
                        .arg(m_credentials->serverURL.toDisplayString()));
        // No retry is scheduled on this path; the next try comes from connectUsing() or
        // reconnectNow().
        setStatus(ConnectionStatus::offline);
        return;
    }
    RoomSocketTransport::Target target;
    target.url = *url;
    target.headers = {{"Authorization", "Bearer " + m_credentials->token.toUtf8()}};
    target.proxy = desktopProxyFor(*url);
    target.maxMessageBytes = maxIncomingMessageBytes;
    if (m_heldMessages)
        target.heldMessages = m_heldMessages();
    const Connection opened = m_transport->open(std::move(target));
    setStatus(ConnectionStatus::connecting);
    // Whoever heard about it may have closed this connection already.
    if (opened != connection())
        return;
    // The deadline is dropped when the opened report is handled, which may be later than the
    // opening itself, so isOpen() is asked too before this counts as a failure.
    m_handshakeDeadline = m_timers.schedule(handshakeTimeout, this, [this, opened] {
        if (opened == connection() && !m_transport->isOpen())
            connectionFailed(
                QStringLiteral("The room socket's opening did not finish within %1 s")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(handshakeTimeout).count()));
    });
    // The wait runs from the start of the handshake, not its end. At 45 s or more it outlasts the
    // 30 s handshake deadline, so the first heartbeat does not fall due during a handshake.
    scheduleHeartbeat(opened);
}

void BackendSocketClient::handleReports(bool withinBudget)
{
    m_nextSlice->stop();
    QElapsedTimer spent;
    spent.start();
    // Asked again on each round, because handling a report may retire the connection, and that
    // ends the loop.
    while (connection() != 0) {
        std::optional<RoomSocketTransport::Report> report = m_transport->takeReport();
        if (!report)
            return;
        handleReport(*report);
        // Checked after a report, so each turn gets at least one done. With reports of 10 ms each,
        // the turn stops after the third, at 30 ms against a budget of 25.
        if (withinBudget && spent.elapsed() >= frameHandlingBudget.count()) {
            // The rest on a later turn, after whatever else is waiting to run.
            if (m_transport->hasReports())
                m_nextSlice->start();
            return;
        }
    }
}

void BackendSocketClient::handleReport(const RoomSocketTransport::Report& report)
{
    switch (report.kind) {
    case RoomSocketTransport::Report::Kind::opened:
        // An open socket is not online yet: the status stays connecting, and the back-off is not
        // reset, until handleFrame() reads a first event.
        if (m_failureReason) {
            qCInfo(backendLog, "The room socket is open again");
            m_failureReason.reset();
        }
        m_handshakeDeadline.reset();
        countRefusal(std::nullopt);
        return;
    case RoomSocketTransport::Report::Kind::frame:
        // Whatever the frame is, the connection is alive, and it answers heartbeats when one was waiting.
        if (m_heartbeatUnanswered) {
            m_heartbeatUnanswered = false;
            m_answersHeartbeats = true;
        }
        m_heartbeatAnswerDeadline.reset();
        handleFrame(report.frame);
        return;
    case RoomSocketTransport::Report::Kind::failed:
        if (report.handshakeStatus == 401) {
            // Noted before the status changes, so that a listener told of the expiry can already
            // read failureReason().
            noteFailure(report.errorString);
            markExpired();
            return;
        }
        // Counted before connectionFailed(), which picks its wait by isRoomMissing(). A failure
        // without an HTTP status, such as a lost network, leaves the count alone: 403, no network,
        // 404, 403 makes three.
        if (report.handshakeStatus)
            countRefusal(report.handshakeStatus);
        connectionFailed(report.errorString);
        return;
    }
}

void BackendSocketClient::countRefusal(std::optional<int> handshakeStatus)
{
    // Compared before and after so that the signal marks crossings only: going from 2 to 3 emits
    // true, 3 to 4 emits nothing, and a reset from 4 emits false. A status other than 403 or 404
    // resets the count just as no status does.
    const bool wasMissing = isRoomMissing();
    if (handshakeStatus == 403 || handshakeStatus == 404)
        ++m_refusedAsMissing;
    else
        m_refusedAsMissing = 0;
    if (isRoomMissing() != wasMissing)
        Q_EMIT roomMissingChanged(isRoomMissing());
}

// Clears what belongs to one connection, along with any waiting retry. The back-off, the refusal
// count and the failure reason outlive it, since they span connections.
void BackendSocketClient::cancelTransport()
{
    m_heartbeat.reset();
    m_handshakeDeadline.reset();
    m_heartbeatAnswerDeadline.reset();
    m_heartbeatUnanswered = false;
    m_answersHeartbeats = false;
    ++m_presenceGeneration;
    m_reconnect.reset();
    m_transport->retire();
}

void BackendSocketClient::noteFailure(const QString& reason)
{
    // Only the latest reason is kept, and an opening clears it, so the same reason is logged again
    // after another one or after a working connection.
    if (m_failureReason == reason)
        return;
    m_failureReason = reason;
    // Passed as an argument, not as the format, because a reason may contain percent signs.
    qCInfo(backendLog, "%s", qPrintable(reason));
}

void BackendSocketClient::connectionFailed(const QString& reason)
{
    if (!m_shouldReconnect)
        return;
    noteFailure(reason);
    // Comes before the retry is scheduled, because it resets m_reconnect too.
    cancelTransport();
    setStatus(ConnectionStatus::offline);
    // A room that is missing is asked after again at the longest wait only.
    const int attempt = isRoomMissing() ? maxReconnectAttempt : m_reconnectAttempt;
    // Without jitter, failures in a row wait 1, 2, 4, 8, 16, 32 and then 60 s. A missing room
    // starts at attempt 7 and leaves the counter there until an event or a new request resets it.
    m_reconnectAttempt = std::min(attempt + 1, maxReconnectAttempt);
    m_reconnect =
        m_timers.schedule(reconnectDelay(attempt, m_unitRandom()), this, [this] { startConnection(); });
}

void BackendSocketClient::handleFrame(const RoomFrame& frame)
{
    if (frame.oversized) {
        connectionFailed(
            QStringLiteral("The server sent a message larger than %1 bytes").arg(maxIncomingMessageBytes));
        return;
    }
    const Decoded<BackendEvent>& event = frame.event;
    if (!event.ok()) {
        if (frame.snapshot)
            snapshotFailed(event.error().describe());
        // Nothing of a frame we cannot read is applied; the connection starts over after the back-off.
        connectionFailed(QStringLiteral("The server sent a frame this version cannot read: ") +
                         event.error().describe());
        return;
    }
    if (event.value().type == BackendEventType::snapshot) {
        m_lastSnapshotFailure.reset();
        m_snapshotFailureReported = false;
    }
    if (!m_backOffHeld)
        m_reconnectAttempt = 0;
    // The first readable event is what makes the connection online. The status must change before
    // the presence is sent, since sendCurrentPresence() does nothing unless online.
    if (m_status != ConnectionStatus::online) {
        setStatus(ConnectionStatus::online);
        sendCurrentPresence();
    }
    // The event lives in the report that handleReports() holds, so a slot may close the connection
    // and go on reading it.
    Q_EMIT eventReceived(event.value());
}

void BackendSocketClient::snapshotFailed(const QString& reason)
{
    // The same room comes back on every connection: the same failure twice in a row will not go away by
    // itself. Said once, until a snapshot reads again.
    const bool repeated = m_lastSnapshotFailure == reason;
    m_lastSnapshotFailure = reason;
    // Reasons A, A emit on the second; a third A stays silent, and so does B, B after it, until a
    // snapshot decodes.
    if (repeated && !m_snapshotFailureReported) {
        m_snapshotFailureReported = true;
        Q_EMIT snapshotUnreadable(reason);
    }
}

void BackendSocketClient::scheduleHeartbeat(Connection connection)
{
    // The mode is read once per wait, so a change of mode shows from the following heartbeat on.
    const std::chrono::milliseconds wait = m_isLowPowerMode() ? lowPowerHeartbeatInterval : heartbeatInterval;
    m_heartbeat = m_timers.schedule(wait, this, [this, connection] { heartbeatDue(connection); });
}

void BackendSocketClient::heartbeatDue(Connection due)
{
    if (due != connection())
        return;
    if (!writeFrame(BackendAction::heartbeat(m_localPresence))) {
        connectionFailed(QStringLiteral("A heartbeat could not be written on the room socket"));
        return;
    }
    heartbeatSent(due);
    scheduleHeartbeat(due);
}

void BackendSocketClient::heartbeatSent(Connection sentOn)
{
    m_heartbeatUnanswered = true;
    // Learnt per connection: a server that has never answered is not held to it, and costs no wake-up. An
    // earlier heartbeat's wait keeps running.
    if (!m_answersHeartbeats || m_heartbeatAnswerDeadline)
        return;
    // The first heartbeat sets no deadline; a frame after it sets m_answersHeartbeats, and later
    // heartbeats then have 20 s. Any frame drops the deadline, not just a reply to the heartbeat.
    // With heartbeats at 0 s and 5 s, it still falls at 20 s.
    m_heartbeatAnswerDeadline = m_timers.schedule(heartbeatAnswerMargin, this, [this, sentOn] {
        if (sentOn == connection() && m_heartbeatUnanswered)
            connectionFailed(
                QStringLiteral("The server answered no heartbeat within %1 s")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(heartbeatAnswerMargin).count()));
    });
}

bool BackendSocketClient::writeFrame(const BackendAction& action)
{
    return m_transport->sendText(message(action));
}
