#pragma once

#include "accounts.h"
#include "http_exchange.h"
#include "room_engine.h"
#include "test_clock.h"

#include <QJsonObject>
#include <QSet>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace twinkell::testbackend {

// Who an admitted room socket belongs to, decided before the upgrade.
struct SocketTicket
{
    QString accountID;
    QString roomCode;
    QString token;
    // The room was deleted while this former member was away: the socket opens only to say so.
    bool roomGone = false;
    // Headers the upgrade's answer carries besides its own (an extension or subprotocol never offered).
    QList<std::pair<QByteArray, QByteArray>> answerHeaders;
};

struct BackendOptions
{
    AccountDirectory::Limits limits;
    std::uint64_t seed = 0;
};

// The whole loopback peer of the backend service, without the network: the REST interface, the room socket's
// admission and frames, and the control interface tests use to steer it. The network layer (LoopbackServer)
// feeds it requests and frames and gives it a SocketTransport to answer through.
class TestBackend
{
public:
    explicit TestBackend(BackendOptions options);

    void setTransport(SocketTransport* transport) { transport_ = transport; }

    HttpReply handleHttp(const HttpExchange& request);
    HttpReply payloadTooLargeReply() const;

    // The network layer reports how a streamed body goes: started (an index for the updates), then its
    // progress.
    std::size_t streamStarted(const QString& path);
    void streamProgress(std::size_t index, qint64 writtenBytes, bool finished, bool clientLeft);

    bool isRoomSocketPath(const QString& path) const;
    std::variant<HttpReply, SocketTicket> admitSocket(const HttpExchange& request);
    void socketOpened(ConnectionId connection, const SocketTicket& ticket);
    void socketFrame(ConnectionId connection, const QByteArray& payload, bool binary);
    // `closeCode` is what the client's close frame carried; none when the connection was cut without one.
    void socketClosed(ConnectionId connection, std::optional<int> closeCode, const QString& closeReason);

    // The proxy side of the listener: a proxy request (CONNECT, or a request in absolute form) was seen;
    // `refused` when it lacked the credentials the proxy asks for.
    void proxyRequestSeen(const QByteArray& method, const QByteArray& target, bool refused);
    // The 407 to answer a proxy request with, when the proxy asks for credentials and these are not them.
    std::optional<HttpReply> proxyRefusal(const std::optional<QByteArray>& authorization) const;

private:
    struct Connection
    {
        QString accountID;
        QString roomCode;
        QString token;
    };

    struct LoggedFrame
    {
        qint64 sequence = 0;
        QString accountID;
        ConnectionId connection = 0;
        QDateTime at;
        QByteArray payload;
        bool binary = false;
    };

    struct HandshakeRecord
    {
        std::optional<QString> accountID;
        QString path;
        QString query;
        int status = 0;
    };

    struct HandshakeRefusal
    {
        std::optional<QString> accountID;
        int status = 401;
        // For a redirect (3xx): where it points.
        std::optional<QString> location;
    };

    // The next requests whose path starts with `pathPrefix` get `reply` instead of their real answer.
    struct HttpOverride
    {
        QString pathPrefix;
        HttpReply reply;
        int remaining = 1;
    };

    struct InjectedFailure
    {
        std::optional<QString> accountID;
        std::optional<BackendActionType> type;
        ApiError error;
        int remaining = 1;
    };

    // The server chokes on these actions: it closes the socket on receiving one, every time, without
    // answering.
    struct Choke
    {
        std::optional<QString> accountID;
        BackendActionType type = BackendActionType::send;
    };

    // The network under a socket died after the upgrade: nothing it sends arrives, nothing reaches it, and
    // it stays open. Applies to the next `remaining` sockets (of the account), after their opening snapshot.
    struct SwallowNext
    {
        std::optional<QString> accountID;
        int remaining = 1;
    };

    struct AckHold
    {
        std::optional<QString> accountID;
        std::optional<BackendActionType> type;
    };

    // The next `remaining` requests with this method (any, when empty) whose path starts with `pathPrefix`
    // are answered only when released; with `beforeEffect` they are not even carried out until then.
    struct RequestHold
    {
        QByteArray method;
        QString pathPrefix;
        bool beforeEffect = false;
        int remaining = 1;
    };

    struct HeldRequest
    {
        std::uint64_t ticket = 0;
        HttpExchange request;
        // Already carried out; otherwise it is carried out on release.
        std::optional<HttpReply> reply;
    };

    struct HeldAnswer
    {
        QString accountID;
        ConnectionId connection = 0;
        QByteArray frame;
    };

    // REST (rest_routes.cpp)
    HttpReply handleRest(const HttpExchange& request, const QStringList& segments);
    HttpReply authenticate(const HttpExchange& request, bool registering);
    HttpReply logout(const HttpExchange& request);
    HttpReply createRoom(const HttpExchange& request);
    HttpReply previewInvite(const QString& code);
    HttpReply joinRoom(const HttpExchange& request, const QString& code);
    HttpReply deleteRoom(const HttpExchange& request, const QString& code);
    HttpReply uploadMedia(const HttpExchange& request, const QString& code);
    HttpReply fetchMedia(const HttpExchange& request, const QString& code, const QString& imageID);
    HttpReply discardMedia(const HttpExchange& request, const QString& code, const QString& imageID);
    struct MemberAccess
    {
        QString accountID;
        Room* room = nullptr;
    };
    std::variant<QString, HttpReply> bearerAccount(const HttpExchange& request) const;
    // The bearer's account and the room it is a member of, or the refusal to answer with.
    std::variant<MemberAccess, HttpReply> memberAccess(const HttpExchange& request, const QString& code);

    // Published files (control_routes.cpp)
    HttpReply servePublished(const HttpExchange& request);
    // Control (control_routes.cpp)
    HttpReply handleControl(const HttpExchange& request, const QStringList& segments);
    QJsonObject describeAccount(const Account& account) const;
    std::optional<HttpReply> takeOverride(const QString& path);
    std::optional<RequestHold> takeRequestHold(const HttpExchange& request);
    // Carries out what is still to be done of the held requests and sends their answers, oldest first.
    int releaseHeldRequests();
    // How a burst reaches the account.
    struct BurstDelivery
    {
        // Between one frame and the next, as events that happen one after another; none: all at once.
        std::chrono::milliseconds pause{0};
        // Kept in the room only, sent to no socket, already read and spread over the days before now: the
        // history of a room that has lived for years, which the next snapshot carries.
        bool historyOnly = false;
    };
    // Messages from the account's partner (or the account itself without one), kept in the room and sent to
    // the account's sockets one frame each; answers how many sockets heard them.
    qint64 sendBurst(const QString& accountID, qint64 count, BurstDelivery delivery);
    // One messageReceived event whose text is padded until the frame holds at least `bytes`, or the account's
    // snapshot with that message added; the message is not kept.
    qint64 sendLargeMessage(const QString& accountID, qint64 bytes, bool oneFrame, bool inSnapshot);

    // Room socket and room life (test_backend.cpp)
    void handleAction(ConnectionId connection, const Connection& from, const QByteArray& payload);
    void handleHeartbeat(ConnectionId connection, const Connection& from, const BackendAction& action);
    void answer(ConnectionId connection, const QString& accountID, BackendActionType type,
                const QByteArray& frame);
    void sendEvent(ConnectionId connection, const BackendEvent& event);
    // A snapshot event; while unreadable snapshots are asked for, it carries a value no client knows.
    void sendSnapshot(ConnectionId connection, const RoomSnapshot& snapshot);
    void sendFrame(ConnectionId connection, const QByteArray& frame, bool binary, bool oneFrame = false,
                   std::chrono::milliseconds pauseBefore = std::chrono::milliseconds(0));
    // Logs the frame (raw bytes are not a frame) and hands it to the transport, cut into fragments as
    // `fragment` asked when the frame names no cuts of its own.
    void sendOutgoing(ConnectionId connection, OutgoingFrame frame);
    // Sends `frame` to every connection in `targets` and answers `answer` (with "sockets") once every copy is
    // on the wire, so a test that reads the answer knows the bytes went before it.
    HttpReply sendAndAnswerWhenWritten(const std::vector<ConnectionId>& targets, const OutgoingFrame& frame);
    // The snapshot event the account's socket would get now, or nothing without a room.
    std::optional<QByteArray> snapshotFrameFor(const QString& accountID);
    void notifyAccount(const QString& accountID, const BackendEvent& event);
    std::vector<ConnectionId> connectionsOf(const QString& accountID) const;
    PartnerPresence presenceOf(const QString& accountID) const;
    void announcePresenceChange(const QString& accountID, PartnerPresence before);
    void forgetConnection(ConnectionId connection);
    int dropConnections(const std::optional<QString>& accountID, CloseKind kind);
    int swallowOpenConnections(const std::optional<QString>& accountID);
    // Whether the next socket of the account swallows its traffic after its snapshot; takes that turn.
    bool takeSwallowTurn(const QString& accountID);
    void sendSnapshots(Room& room);
    // Tells every open socket of the room except the deleter's own (its client is forgetting the pair
    // already).
    void deleteRoom(const QString& code, const std::optional<QString>& deleterID);
    QString newRoomCode() const;
    bool isHolding(const QString& accountID, BackendActionType type) const;
    int releaseHeldAnswers(const std::optional<QString>& accountID);
    void reset();

    BackendOptions options_;
    SocketTransport* transport_ = nullptr;
    TestClock m_clock;
    AccountDirectory accounts_;
    RoomEngine engine_;
    std::map<QString, Room> rooms_;
    std::map<QString, QSet<QString>> deletedRooms_; // code -> former members
    std::map<ConnectionId, Connection> connections_;
    std::map<QString, PartnerPresence> declaredPresence_;

    std::deque<HandshakeRefusal> refusals_;
    // The next upgrades' answers carry these headers, one set each.
    std::deque<QList<std::pair<QByteArray, QByteArray>>> answerHeaders_;
    std::deque<HttpOverride> httpOverrides_;
    // Files served under /updates/ (an update feed and its downloads), and how often each was fetched.
    struct PublishedFile
    {
        QByteArray contentType;
        QByteArray body;
        qint64 fetches = 0;
    };
    std::map<QString, PublishedFile> published_;
    std::vector<StreamRecord> streams_;
    // Snapshots still to be sent with an unknown value in them (-1: every one until reset).
    qint64 unreadableSnapshots_ = 0;
    std::deque<InjectedFailure> failures_;
    std::vector<Choke> chokes_;
    std::deque<SwallowNext> swallowNext_;
    std::set<ConnectionId> swallowed_;
    std::vector<AckHold> holds_;
    std::vector<HeldAnswer> heldAnswers_;
    std::vector<RequestHold> requestHolds_;
    // Heartbeats of these accounts (every account when one entry is empty) get no answer.
    std::vector<std::optional<QString>> unansweredHeartbeats_;
    std::vector<HeldRequest> heldRequests_;
    std::uint64_t nextHeldTicket_ = 1;
    std::vector<LoggedFrame> received_;
    std::vector<LoggedFrame> sent_;
    std::vector<HandshakeRecord> handshakes_;

    // Messages to the sockets of an account (the empty key: of every account) go out in fragments of
    // `bytes`, with a ping between the first and the second when `ping`.
    struct FragmentRule
    {
        qint64 bytes = 0;
        bool ping = false;
    };
    std::map<QString, FragmentRule> fragmentRules_;
    struct CloseRecord
    {
        QString accountID;
        ConnectionId connection = 0;
        std::optional<int> code;
        QString reason;
    };
    std::vector<CloseRecord> closes_;
    // Whose every socket that opened was, for the close log of sockets already let go of.
    std::map<ConnectionId, QString> connectionAccounts_;
    struct ProxyRecord
    {
        QByteArray method;
        QByteArray target;
        bool refused = false;
    };
    std::vector<ProxyRecord> proxied_;
    // "user:password" the proxy asks for; none: it asks for nothing.
    std::optional<QByteArray> proxyCredentials_;
    qint64 m_nextSequence = 1;
};

} // namespace twinkell::testbackend
