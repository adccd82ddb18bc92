#pragma once

#include "BackendErrors.h"
#include "RoomSocketTransport.h"

#include "domain/records/BackendMessages.h"
#include "domain/records/StoredState.h"
#include "platform/Timers.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The paired room's one WebSocket. Sends actions as JSON text frames, turns every incoming frame (text or
// binary) into a BackendEvent, reports its ConnectionStatus, keeps the connection alive with heartbeats
// carrying this computer's presence, re-opens a failed connection after an exponential back-off with jitter,
// and stops for good when the server refuses the handshake with HTTP 401 (an expired session).
//
// The socket itself is read and written on a thread of its own (RoomSocketTransport); every decision is taken
// here, on the client's thread. Status and event signals are emitted synchronously from inside the client's
// own steps. The first event of a connection emits statusChanged(online), then sends a heartbeat with the
// current presence, then eventReceived. Frames are handled in the order they arrived, from the next turn of
// the event loop on, and no turn spends more than frameHandlingBudget on them (what else is due runs in
// between); a message larger than maxIncomingMessageBytes drops the connection unread.
class BackendSocketClient : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Where every wait comes from; the shared Qt timers when not given. Must outlive the client.
        TimerFactory* timers = nullptr;
        // Read before every heartbeat wait; low-power mode slows the heartbeat. Never when not given.
        std::function<bool()> isLowPowerMode;
        // A uniformly distributed number in [0, 1] for the back-off jitter; the system generator when not
        // given.
        std::function<double()> unitRandom;
    };

    static constexpr std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(45);
    static constexpr std::chrono::milliseconds lowPowerHeartbeatInterval = std::chrono::seconds(90);
    // A handshake that has not completed by then counts as a failed connection.
    static constexpr std::chrono::milliseconds handshakeTimeout = std::chrono::seconds(30);
    // On a connection whose server has answered a heartbeat before, a heartbeat that brings no frame at all
    // within this time means the connection died silently (a changed network, a forgetful NAT): it fails
    // like any other. A server that never answers heartbeats is not watched.
    static constexpr std::chrono::milliseconds heartbeatAnswerMargin = std::chrono::seconds(20);
    static constexpr int maxReconnectAttempt = 7;
    static constexpr std::chrono::seconds maxReconnectBaseDelay = std::chrono::seconds(60);
    static constexpr double reconnectJitterFraction = 0.2;
    // The server refused this many handshakes in a row with 403 or 404: the room is gone, or this account is
    // no longer in it (a deletion while the computer slept never arrives as an event). Retried all the same,
    // at the longest wait, in case the server is at fault.
    static constexpr int roomMissingRefusals = 3;
    // How long one turn of the event loop spends on received frames at most: a burst of thousands of events
    // is handled a slice at a time, and the application answers in between.
    static constexpr std::chrono::milliseconds frameHandlingBudget{25};

    explicit BackendSocketClient(QObject* parent = nullptr);
    BackendSocketClient(Options options, QObject* parent);
    ~BackendSocketClient() override;

    ConnectionStatus status() const { return m_status; }
    const std::optional<BackendCredentials>& credentials() const { return m_credentials; }
    bool shouldReconnect() const { return m_shouldReconnect; }
    // The current connection has answered a heartbeat, so its heartbeats are expected to bring a frame.
    bool answersHeartbeats() const { return m_answersHeartbeats; }
    // A heartbeat on the current connection has brought no frame yet.
    bool isAwaitingHeartbeatAnswer() const { return m_heartbeatUnanswered; }
    int reconnectAttempt() const { return m_reconnectAttempt; }
    // The room has refused roomMissingRefusals handshakes in a row as not found or forbidden, and no
    // connection has opened since.
    bool isRoomMissing() const { return m_refusedAsMissing >= roomMissingRefusals; }
    // Why the last connection ended or could not be made (a proxy that refused its credentials, a server that
    // cut it, a heartbeat left unanswered), worded for a person; nothing once a connection has opened since.
    // Each new reason is logged once (twinkell.backend), however often the back-off meets it again.
    const std::optional<QString>& failureReason() const { return m_failureReason; }

    PartnerPresence localPresence() const { return m_localPresence; }
    // Takes effect with the next heartbeat, or at once through sendCurrentPresence().
    void setLocalPresence(PartnerPresence presence) { m_localPresence = presence; }

    // Connects to the credentials' room (resetting the back-off); credentials without a room forget the
    // session.
    void connectUsing(const BackendCredentials& credentials);
    // Asked as each connection starts for the room's messages already held, which the server's snapshot,
    // decoded on the socket's thread, shares as far as they match: a room that did not change arrives as no
    // second copy of itself. The connection lets go of them once the snapshot is read.
    void setHeldMessages(std::function<QList<RorazodovMessage>()> heldMessages)
    {
        m_heldMessages = std::move(heldMessages);
    }
    // Opens a fresh connection at once (resetting the back-off) when a room is known; otherwise does nothing.
    void reconnectNow();
    // Writes the action as one text frame. Fails at once when not online; never changes the status or
    // schedules a reconnect: the caller keeps the action and decides.
    [[nodiscard]] std::optional<TransportError> send(const BackendAction& action);
    // Stops connecting and closes the connection: offline while a room is known, else unpaired.
    void disconnectSocket();
    // disconnectSocket(), then forgets the credentials: unpaired.
    void forgetSession();
    // Sends one heartbeat with the current presence, only while online.
    void sendCurrentPresence();
    // Stops connecting and reports expired; keeps the credentials, so reconnectNow() tries the old token
    // again.
    void markExpired();
    // While held, the events of a new connection do not reset the back-off, so a connection that keeps
    // failing soon after it opened waits longer each time, up to the cap. Released while online, the back-off
    // starts again from the shortest wait: that connection has stayed up.
    void setBackOffHeld(bool held);
    bool isBackOffHeld() const { return m_backOffHeld; }
    // The frame of an action: its JSON as text.
    static QByteArray message(const BackendAction& action);
    // Wait before reconnect attempt `attempt` (0-based): 2^attempt seconds capped at 60, plus up to 20 % of
    // that scaled by `unitRandom` in [0, 1].
    static std::chrono::milliseconds reconnectDelay(int attempt, double unitRandom);

Q_SIGNALS:
    void statusChanged(ConnectionStatus status);
    void eventReceived(const BackendEvent& event);
    // The room's snapshot failed to decode the same way on two connections in a row: this client cannot read
    // what the server now sends (a newer server, most likely). Emitted once until a snapshot decodes again;
    // the client keeps reconnecting on its back-off all the same.
    void snapshotUnreadable(const QString& reason);
    void roomMissingChanged(bool missing);

private:
    void setStatus(ConnectionStatus status);
    void startConnection();
    void cancelTransport();
    // The current connection failed for `reason`: offline, and a new one after the back-off.
    void connectionFailed(const QString& reason);
    // Keeps `reason` as failureReason(), and logs it when it is new.
    void noteFailure(const QString& reason);
    // Counts a handshake refused as not found or forbidden (or, with no status, resets the count).
    void countRefusal(std::optional<int> handshakeStatus);
    using Connection = RoomSocketTransport::Connection;
    // Handles what the current connection reported, in the order it happened, within the budget unless told
    // otherwise.
    void handleReports(bool withinBudget);
    void handleReport(const RoomSocketTransport::Report& report);
    void handleFrame(const RoomFrame& frame);
    void scheduleHeartbeat(Connection connection);
    void heartbeatDue(Connection connection);
    // A heartbeat went out on the current connection: once the server has shown it answers them, this one
    // must bring a frame within heartbeatAnswerMargin.
    void heartbeatSent(Connection connection);
    bool writeFrame(const BackendAction& action);
    // The current connection, while there is one.
    Connection connection() const { return m_transport->current(); }
    void snapshotFailed(const QString& reason);

    TimerFactory& m_timers;
    std::function<bool()> m_isLowPowerMode;
    std::function<double()> m_unitRandom;

    std::optional<BackendCredentials> m_credentials;
    std::function<QList<RorazodovMessage>()> m_heldMessages;
    // The socket and its thread. A retired or replaced connection is cut off from the client at once.
    std::unique_ptr<RoomSocketTransport> m_transport;
    std::unique_ptr<ScheduledCall> m_heartbeat;
    std::unique_ptr<ScheduledCall> m_handshakeDeadline;
    // Armed while a heartbeat waits for its answer on a connection that answers heartbeats.
    std::unique_ptr<ScheduledCall> m_heartbeatAnswerDeadline;
    // Per connection: a heartbeat was sent and no frame has arrived since; a frame has arrived after one.
    bool m_heartbeatUnanswered = false;
    bool m_answersHeartbeats = false;
    std::unique_ptr<ScheduledCall> m_reconnect;
    // The next slice of frames runs on a zero-interval timer rather than as a posted call: posted calls run
    // before the timers that came due meanwhile, so two slices in a row would keep everything timed waiting
    // twice the budget; a zero timer takes its turn with the others.
    QTimer* m_nextSlice = nullptr;
    // Why the last snapshot did not decode, while no snapshot has decoded since.
    std::optional<QString> m_lastSnapshotFailure;
    std::optional<QString> m_failureReason;
    bool m_snapshotFailureReported = false;
    // Bumped to cancel the failure handling of a presence send that is still pending.
    quint64 m_presenceGeneration = 0;
    bool m_shouldReconnect = false;
    int m_reconnectAttempt = 0;
    int m_refusedAsMissing = 0;
    bool m_backOffHeld = false;
    PartnerPresence m_localPresence = PartnerPresence::away;
    ConnectionStatus m_status = ConnectionStatus::unpaired;
};
