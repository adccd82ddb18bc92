// Drives the loopback test backend as a client would: real HTTP requests, real WebSockets, strict decoding of
// every answer with the client's own wire coders.

#include "CannedHttpServer.h"
#include "TestBackendProcess.h"
#include "domain/json/Json.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/StoredState.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

namespace {

// Limit in milliseconds for a single blocking wait, not for a whole test. A wait ends as soon as
// its signal or data comes, so a passing run does not spend this time; loops such as
// RawRoomSocket::read start it afresh for each chunk.
constexpr int waitMilliseconds = 10000;
const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");

// One room socket as the client holds it. Frames are decoded with the client's strict decoder as they arrive;
// a frame it would refuse is remembered and fails the next expectation.
class RoomSocket : public QObject
{
public:
    // The handlers are connected before open() is called, so a snapshot that arrives while no test
    // is waiting is still stored. Storing happens in the event loop, which runs while a test waits
    // on a QSignalSpy; next() then reads from the stored lists.
    explicit RoomSocket(QObject* parent = nullptr) : QObject(parent)
    {
        // Keeps a proxy configured for the application or system out of loopback traffic. A test
        // that wants a proxy sets its own through socket() before open(), which leaves the setting
        // alone.
        socket_.setProxy(QNetworkProxy::NoProxy);
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            // The strict result is used here just to record a refusal with the decoder's reason.
            // The frame is stored either way, so a test that sends a malformed frame on purpose
            // can still read it and then look at undecodable().
            const Decoded<BackendEvent> decoded = json::decode<BackendEvent>(text.toUtf8());
            if (!decoded)
                undecodable_.append(text + QStringLiteral(" -> ") + decoded.error().describe());
            // This parse is lenient: a known frame with an unknown value keeps its type, and text
            // that is no JSON object becomes an empty object. Both lists grow by one per message,
            // so an index means the same message in frames_ and texts_.
            frames_.append(QJsonDocument::fromJson(text.toUtf8()).object());
            texts_.append(text);
        });
        // QWebSocket has both a getter and a signal called error, so the overload that takes a
        // SocketError has to be named for the connection to compile.
        QObject::connect(&socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                         [this](QAbstractSocket::SocketError) {
                             // The text is copied before the abort below. A refused upgrade
                             // carries its HTTP status in this text, and that is how the handshake
                             // tests tell a 401 from a 307 or a 404.
                             lastError_ = socket_.errorString();
                             // Qt 6.4.2 leaves a refused handshake in ConnectingState for ever unless
                             // aborted.
                             if (socket_.state() != QAbstractSocket::ConnectedState)
                                 socket_.abort();
                         });
    }

    // Starts the handshake and returns at once; the outcome shows later through waitConnected(),
    // waitRefused() or the first frame. Another host than the loopback address makes sense with a
    // proxy set, which then gets the name to reach.
    void open(quint16 port, const QString& code, const QString& token,
              const QString& host = QStringLiteral("127.0.0.1"))
    {
        QUrl url(QStringLiteral("ws://%1:%2/api/rooms/%3/socket").arg(host).arg(port).arg(code));
        // The capabilities travel in the query of the upgrade request, so the backend has them
        // before the first frame. handshakeIsRefusedWith401 finds this query again in the
        // handshake log.
        url.setQuery(QStringLiteral("capabilities=daily-zuv-v1,sticker-collection-v1,sticker-display-v1,"
                                    "play-state-version-v1,mood-v1"));
        QNetworkRequest request(url);
        // The token goes into the upgrade request itself, so admission is decided by an HTTP
        // status before a socket exists.
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket_.open(request);
    }

    bool waitConnected()
    {
        // The signal may have fired during an earlier wait, and a spy sees just what is emitted
        // after its creation. Without this check an already open socket would run into the timeout
        // and count as failed.
        if (socket_.state() == QAbstractSocket::ConnectedState)
            return true;
        QSignalSpy connected(&socket_, &QWebSocket::connected);
        return connected.wait(waitMilliseconds);
    }

    bool waitRefused()
    {
        // An error that came earlier is found in lastError_, a later one by the spy; no event loop
        // runs between the two looks, so none slips through. A socket error of another kind counts
        // as well, which is why callers also look for the status in lastError().
        QSignalSpy failed(&socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error));
        return !lastError_.isEmpty() || failed.wait(waitMilliseconds);
    }

    bool waitDisconnected()
    {
        // A socket that has already closed gives no further signal, so its state is asked first. A
        // socket that was not opened yet is in the same state, so call this after a connection was
        // up.
        if (socket_.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy disconnected(&socket_, &QWebSocket::disconnected);
        return disconnected.wait(waitMilliseconds);
    }

    void sendText(const QByteArray& frame) { socket_.sendTextMessage(QString::fromUtf8(frame)); }
    // Encodes with the client's own coder. The action keeps its id, so passing the same object
    // twice repeats the same request rather than making a new one.
    void sendAction(const BackendAction& action) { sendText(json::encode(action)); }

    // The next frame of `type`, in arrival order. Presence announcements (pongs without a request id) arrive
    // whenever the partner connects or leaves; they are passed over unless a pong is asked for.
    QJsonObject next(const QString& type)
    {
        // The frame is handed out even when its type differs from the one asked for, so the caller
        // has to check it. `type` decides whether announcements are passed over and names the wait
        // in the timeout frame.
        while (true) {
            // Serves what is already stored before waiting. read_ moves on for skipped
            // announcements too, so a later call that asks for a pong does not get them.
            while (read_ < frames_.size()) {
                const QJsonObject frame = frames_.at(read_++);
                // The request id separates the two kinds of pong: the answer to a heartbeat
                // repeats the heartbeat's id, while an announcement about the partner has none.
                const bool announcement =
                    frame.value(QStringLiteral("type")).toString() == QLatin1String("pong") &&
                    !frame.contains(QStringLiteral("requestID"));
                if (announcement && type != QLatin1String("pong"))
                    continue;
                return frame;
            }
            // Reached when all stored frames are used up. No event loop runs between that check
            // and this spy, so no frame can fall in between. Each arriving frame starts the time
            // limit again, also one that is then skipped.
            QSignalSpy arrived(&socket_, &QWebSocket::textMessageReceived);
            // A timeout comes back as a frame whose type starts with '<', for example "<timeout
            // waiting for pong>". A comparison of types then fails with a telling text, and
            // drainWithHeartbeat() knows the mark.
            if (!arrived.wait(waitMilliseconds))
                return {{QStringLiteral("type"),
                         QString(QStringLiteral("<timeout waiting for ") + type + QLatin1Char('>'))}};
        }
    }

    BackendEvent nextEvent(const QString& type)
    {
        // Decodes a compact re-encoding of the parsed object, not the text as it arrived, so key
        // order and spacing may differ from the wire. Tests that compare bytes use texts()
        // instead. The frame must be one the strict decoder takes.
        return json::decode<BackendEvent>(rawOf(next(type))).value();
    }

    // Proves that nothing else is pending: a heartbeat's pong comes back after every frame sent before it.
    QList<QJsonObject> drainWithHeartbeat()
    {
        // The fresh id of this heartbeat marks the end of the drain. The backend must be answering
        // heartbeats for this to come back, and the heartbeat also declares the account online.
        const BackendAction heartbeat = BackendAction::heartbeat(PartnerPresence::online);
        sendAction(heartbeat);
        QList<QJsonObject> before;
        while (true) {
            // Asking for a pong turns off the skipping in next(), so each pending frame passes
            // through here in order of arrival.
            const QJsonObject frame = next(QStringLiteral("pong"));
            if (frame.value(QStringLiteral("requestID")).toString() == heartbeat.id)
                return before;
            // On a timeout the placeholder is the single entry returned. A caller that expects an
            // empty list then fails and shows the reason, and the loop comes to an end.
            if (frame.value(QStringLiteral("type")).toString().startsWith(QLatin1Char('<')))
                return {frame};
            // Pongs with another id or none are dropped, since the partner's comings and goings
            // can put them at this point at any time. All other frames are reported to the caller.
            if (frame.value(QStringLiteral("type")).toString() != QLatin1String("pong"))
                before.append(frame);
        }
    }

    const QStringList& undecodable() const { return undecodable_; }
    const QStringList& texts() const { return texts_; }
    QString lastError() const { return lastError_; }
    // Gives tests the Qt socket for what this class does not wrap: its proxy, its close code, its
    // state and the signal for single frames.
    QWebSocket& socket() { return socket_; }

private:
    static QByteArray rawOf(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    QWebSocket socket_;
    QList<QJsonObject> frames_;
    // The texts as they arrived, one for each entry of frames_. The last entry is the newest
    // arrival, which is the frame next() just returned as long as nothing has come in after it.
    QStringList texts_;
    QStringList undecodable_;
    // Index of the first stored frame not yet handed out. It lies between 0 and frames_.size() and
    // only grows, so a frame is returned at most once.
    qsizetype read_ = 0;
    QString lastError_;
};

// Builds the body through QJsonObject, so quotes or backslashes in a password are escaped
// properly. The same body serves right and wrong passwords.
QByteArray loginBody(const QString& email, const QString& password)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("displayName"), QString()}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// A frame without a type gives an empty string, so a comparison with the expected type fails
// cleanly instead of needing a check first.
QString typeOf(const QJsonObject& frame)
{
    return frame.value(QStringLiteral("type")).toString();
}

// One HTTP exchange that follows no redirect, so the answer is seen as the backend gave it.
struct RawAnswer
{
    // Stays 0 when no HTTP answer came within the time limit, which no expected status equals.
    int status = 0;
    QByteArray location;
    QByteArray body;
};

// Sends without a body and blocks until the answer is complete. `reply` is declared after
// `network`, so it is destroyed first, before the manager that made it.
RawAnswer rawExchange(quint16 port, const QByteArray& method, const QString& path)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    // Qt 6 follows redirects by default. Without the manual policy a 307 would be chased to its
    // Location and the test would see the outcome of that instead of the backend's answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The reply may already be done, and the spy would not see a signal from before its creation.
    // On a timeout the default RawAnswer with status 0 is returned.
    if (!reply->isFinished() && !finished.wait(waitMilliseconds))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Location"),
            reply->readAll()};
}

// A room socket read frame by frame off a plain TCP connection, to see how the backend cuts its messages and
// which bytes it writes; optionally opened through the backend's own CONNECT proxy.
class RawRoomSocket
{
public:
    struct Frame
    {
        bool fin = false;
        // The WebSocket opcode: 0 continuation, 1 text, 2 binary, 8 and above control frames (8
        // close, 9 ping). nextFrame() uses -1, which the protocol does not have, for a frame that
        // did not arrive.
        int opcode = 0;
        QByteArray payload;
    };

    // Uses the blocking calls of QTcpSocket, so it needs no running event loop. It returns true
    // once the upgrade was answered with 101; a failure at an earlier step returns false at once.
    bool open(quint16 port, const QString& code, const QString& token, bool throughProxy = false)
    {
        socket_.setProxy(QNetworkProxy::NoProxy);
        socket_.connectToHost(QHostAddress::LocalHost, port);
        if (!socket_.waitForConnected(waitMilliseconds))
            return false;
        // The name appears in the request texts alone: the TCP connection goes to the loopback
        // address in either case, so nothing has to resolve it.
        const QByteArray authority = "room.test:" + QByteArray::number(port);
        if (throughProxy) {
            // The tunnel is set up first, and the upgrade then travels on the same TCP connection.
            socket_.write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n");
            // readHead() also takes the proxy's answer out of the buffer. If it stayed there, the
            // check for 101 further down would read this 200 instead.
            if (!readHead().startsWith("HTTP/1.1 200"))
                return false;
        }
        // The request offers neither an extension nor a subprotocol, so frames come uncompressed
        // and their bytes can be compared directly.
        socket_.write("GET /api/rooms/" + code.toUtf8() + "/socket HTTP/1.1\r\nHost: " + authority +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer " +
                      token.toUtf8() + "\r\n\r\n");
        // Bytes behind the blank line stay in buffer_. The snapshot may arrive together with the
        // 101, and nextFrame() then finds it there.
        return readHead().startsWith("HTTP/1.1 101");
    }

    // Exactly `count` bytes, or fewer when they did not come.
    QByteArray read(qsizetype count)
    {
        // Takes what has already arrived before waiting, because waitForReadyRead() reports new
        // data only. The time limit applies to each chunk, so a slow peer can keep the loop going
        // longer than one limit.
        while (buffer_.size() < count &&
               (socket_.bytesAvailable() > 0 || socket_.waitForReadyRead(waitMilliseconds)))
            buffer_ += socket_.readAll();
        // left() gives fewer bytes when the wait ran out, which nextFrame() uses to notice a
        // missing head. Surplus bytes remain for the next call.
        const QByteArray bytes = buffer_.left(count);
        buffer_.remove(0, bytes.size());
        return bytes;
    }

    Frame nextFrame()
    {
        // A frame starts with two bytes: the final flag with the opcode, then the length. No mask
        // follows the length, since frames from a server to a client are unmasked.
        const QByteArray head = read(2);
        if (head.size() < 2)
            return {false, -1, {}};
        // The top bit is the final flag and the low four bits are the opcode: 0x81 gives fin true
        // and opcode 1, a whole text message, while 0x01 is the first fragment of one.
        Frame frame{(quint8(head[0]) & 0x80) != 0, quint8(head[0]) & 0x0f, {}};
        quint64 length = quint8(head[1]) & 0x7f;
        // A length up to 125 stands in the seven bits themselves. 126 says that the next two bytes
        // hold it, 127 that the next eight do.
        const int extended = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extended > 0) {
            // The marker is not part of the length, so counting starts at 0. The bytes come most
            // significant first: 0x01 0x2C gives 1 * 256 + 44 = 300.
            length = 0;
            for (const char byte : read(extended))
                length = (length << 8) | quint8(byte);
        }
        frame.payload = read(static_cast<qsizetype>(length));
        return frame;
    }

    // Every frame up to the one that ends the next data message (control frames in between included).
    QList<Frame> nextMessage()
    {
        // The loop goes on past control frames and past fragments without the final flag. For "1-
        // 9+ 0- 0+" the ping is final but has an opcode of 8 or more, so reading continues up to
        // "0+". A missing frame (-1) ends it too.
        QList<Frame> frames;
        do
            frames.append(nextFrame());
        while (frames.last().opcode >= 0 && (frames.last().opcode >= 8 || !frames.last().fin));
        return frames;
    }

    // A close frame with `code`, masked as a client's must be.
    void sendClose(quint16 code)
    {
        // The values are arbitrary, as the receiver undoes the masking with the same four bytes
        // taken from the frame. A server has to reject an unmasked client frame, so leaving the
        // mask out would test something else.
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        // The code goes high byte first: 1002 is 0x03EA, sent as 0x03 and 0xEA.
        const char payload[2] = {char(code >> 8), char(code & 0xff)};
        // 0x88 is the final flag with opcode 8 (close), and 0x82 is the mask flag with a payload
        // length of 2. The mask comes next, then the payload.
        QByteArray frame("\x88\x82", 2);
        frame.append(mask, 4);
        // Each payload byte is combined with the mask byte at its position: for 1002 that is 0x03
        // ^ 0x11 = 0x12 and 0xEA ^ 0x22 = 0xC8.
        for (int i = 0; i < 2; ++i)
            frame.append(char(payload[i] ^ mask[i]));
        socket_.write(frame);
        // Pushes the frame out without waiting for an event loop, which the tests of this class do
        // not run while they read.
        socket_.flush();
    }

    QTcpSocket& socket() { return socket_; }

private:
    QByteArray readHead()
    {
        // An HTTP head may come in several pieces, so data is collected until the blank line shows
        // up or a wait runs out.
        while (!buffer_.contains("\r\n\r\n") && socket_.waitForReadyRead(waitMilliseconds))
            buffer_ += socket_.readAll();
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        // Without a complete head the result is empty, so the status check in open() fails and
        // reports false.
        if (end < 0)
            return {};
        const QByteArray head = buffer_.left(end);
        // Removes the head and the four bytes of the blank line, and nothing after them: what
        // follows is already the next protocol layer.
        buffer_.remove(0, end + 4);
        return head;
    }

    QTcpSocket socket_;
    // Bytes received but not yet consumed, shared by readHead() and read(). Because both take from
    // its front, the switch from HTTP to WebSocket frames loses nothing.
    QByteArray buffer_;
};

// "1-" per frame: the opcode, then + for the last fragment of a message, - otherwise.
QString shapeOf(const QList<RawRoomSocket::Frame>& frames)
{
    // A text message in three fragments with a ping after the first reads "1- 9+ 0- 0+"; a whole
    // text message reads "1+". The string lets one comparison check order, kinds and message end
    // together.
    QStringList parts;
    for (const RawRoomSocket::Frame& frame : frames)
        parts.append(QString::number(frame.opcode) + (frame.fin ? QLatin1Char('+') : QLatin1Char('-')));
    return parts.join(QLatin1Char(' '));
}

// Joins the payloads of one message and leaves out those of control frames, which may lie between
// its fragments. A character cut in two by a fragment border is whole again in the result.
QByteArray dataOf(const QList<RawRoomSocket::Frame>& frames)
{
    QByteArray data;
    for (const RawRoomSocket::Frame& frame : frames)
        if (frame.opcode < 8)
            data += frame.payload;
    return data;
}

} // namespace

// Qt Test runs the private slots in order of declaration against one backend process. The tests
// steer it over /control/, act through real sockets and HTTP requests, and compare what the
// sockets, the room and the backend's logs show. Since init() resets the backend before each run,
// a test may count log entries and rooms from zero. Members of the fixture open accounts, pairs
// and sockets; the slots must not depend on one another.
class TestBackendTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // A slot ending in _data is no test: it fills the table for the slot of the same name, which
    // then runs once for each row.
    void registrationIsValidated_data();
    void registrationIsValidated();
    void loginChecksTheStoredHash();
    void pairingOverRest();
    void authenticatedCallsRefuseBadTokens_data();
    void authenticatedCallsRefuseBadTokens();
    void socketSendsSnapshotThenAcknowledgesAndNotifies();
    void resentActionIsAnsweredAgainWithoutRepeatingIt();
    void handshakeIsRefusedWith401();
    void heldAcknowledgementsAreReleased();
    void injectedFailures_data();
    void injectedFailures();
    void chokingOnAnActionClosesTheSocketEveryTime();
    void liftingTheChokeAnswersAgain();
    void swallowedTrafficVanishesBothWays();
    void undecodableActionIsRejectedByRequestID();
    void dailyAnswersRevealAndEarnACapsule();
    void pullingSpendsACapsule();
    void customDefinitionsCostCredits();
    void readMarksReachBothMembers();
    void moodsCarryIncreasingRevisions();
    void heartbeatsCarryPresence();
    void deletingThePairTellsThePartner_data();
    void deletingThePairTellsThePartner();
    void expiredTokenIsRefusedEverywhere();
    void mediaUploadIsIdempotentAndBounded();
    void rawFramesAndDropsAndTheFrameLog();
    void redirectsAnswerInPlaceOfTheRoute();
    void drippingBodyNeverEnds();
    void oversizedBodies_data();
    void oversizedBodies();
    void handshakeRedirect();
    void burstOfMessagesArrivesAndStays();
    void pacedBurstWaitsBetweenFrames();
    void historyBurstOnlyFillsTheRoom();
    void largeMessage_data();
    void largeMessage();
    void unreadableSnapshots();
    void handshakeRefusalStatuses_data();
    void handshakeRefusalStatuses();
    void splitMessagesArriveInTheAskedFragments_data();
    void splitMessagesArriveInTheAskedFragments();
    void fragmentingEveryMessageIncludesTheSnapshot();
    void rawBytesArriveAsTheyAreAndTheCloseIsLogged_data();
    void rawBytesArriveAsTheyAreAndTheCloseIsLogged();
    void webSocketThroughTheConnectProxy_data();
    void webSocketThroughTheConnectProxy();
    void plainProxyServesAbsoluteFormRequests_data();
    void plainProxyServesAbsoluteFormRequests();
    void plainProxyForwardsToAnotherServer();

private:
    // Sends a request to the backend and waits for the answer. The content type defaults to JSON;
    // control endpoints that take raw bytes and the picture uploads pass their own.
    HttpAnswer request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                       const QString& token = {}, const QByteArray& contentType = "application/json",
                       const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        return backend_.request(method, path, body, token, contentType, headers);
    }
    // A control request with its parameters in the query: GET for the read-only endpoints, POST otherwise.
    HttpAnswer control(const QString& endpointAndQuery);
    // The list a read-only control endpoint answers with under its own name, of one account when given.
    QJsonArray listed(const QString& endpoint, const QString& accountID = {})
    {
        // The endpoint's name is also the key of the list in its answer, for example "proxied".
        // Without an account the query is left out and the list is not narrowed down.
        const QString query = accountID.isEmpty() ? QString() : QStringLiteral("?account=") + accountID;
        return control(endpoint + query).json().value(endpoint).toArray();
    }
    // Two accounts in one room: the first created it, the second joined.
    QString pair(TestAccount& first, TestAccount& second);
    // Returns as soon as the handshake has started, so a test goes on with next() or
    // waitRefused(). The name hides QObject::connect inside this class; signals need the qualified
    // form here.
    std::unique_ptr<RoomSocket> connect(const QString& code, const TestAccount& account);
    // A pair with Ada's socket (and Bo's, unless told otherwise) open and the first snapshot read.
    struct LivePair
    {
        // The order of the fields matters: tests unpack the struct as [ada, bo, code, adaSocket,
        // boSocket], so a new or moved field changes what those names refer to.
        TestAccount ada;
        TestAccount bo;
        QString code;
        std::unique_ptr<RoomSocket> adaSocket;
        // Null when the partner was not to be connected. Bo is a member of the room in that case
        // too, and a test may connect him later, as heartbeatsCarryPresence does.
        std::unique_ptr<RoomSocket> boSocket;
    };
    LivePair livePair(bool connectPartner = true);

    // One process for the whole run, started in initTestCase() and stopped in cleanupTestCase();
    // its state is cleared in init().
    TestBackendProcess backend_;
};

void TestBackendTest::initTestCase()
{
    // Each run starts with the same seed. If the start fails, Qt Test skips the tests, and the
    // message shows why the process did not come up.
    QVERIFY2(backend_.start({QStringLiteral("--seed"), QStringLiteral("7")}),
             qPrintable(backend_.errorString()));
}

void TestBackendTest::init()
{
    // Runs before each test and before each row of a data table. Exact counts such as one close or
    // four handshakes hold because the logs start empty here; if the reset fails, the test does
    // not run.
    QVERIFY(backend_.reset());
}

void TestBackendTest::cleanupTestCase()
{
    QVERIFY(backend_.stop());
}

HttpAnswer TestBackendTest::control(const QString& endpointAndQuery)
{
    // The part before the question mark is the endpoint: "frames?sent=1&account=X" gives "frames",
    // which is read with GET, while "burst?account=X" gives "burst" and is sent with POST.
    const QString endpoint = endpointAndQuery.section(QLatin1Char('?'), 0, 0);
    // A new endpoint that only reads has to be added to this list, or it will be asked with POST.
    const bool isGet =
        QStringList{QStringLiteral("frames"),     QStringLiteral("room"),    QStringLiteral("accounts"),
                    QStringLiteral("handshakes"), QStringLiteral("streams"), QStringLiteral("closes"),
                    QStringLiteral("proxied")}
            .contains(endpoint);
    return request(isGet ? "GET" : "POST", QStringLiteral("/control/") + endpointAndQuery);
}

QString TestBackendTest::pair(TestAccount& first, TestAccount& second)
{
    // The creator comes first and the partner second, and tests rely on it: Ada is members.at(0)
    // of the room and Bo members.at(1).
    const TestPair made = backend_.makePair();
    first = made.creator;
    second = made.partner;
    return made.roomCode;
}

std::unique_ptr<RoomSocket> TestBackendTest::connect(const QString& code, const TestAccount& account)
{
    auto socket = std::make_unique<RoomSocket>();
    // The token is taken from the account passed in, so a copy of an account with a changed token
    // is enough to try a handshake with a bad one.
    socket->open(backend_.port(), code, account.token);
    return socket;
}

TestBackendTest::LivePair TestBackendTest::livePair(bool connectPartner)
{
    LivePair live;
    live.code = pair(live.ada, live.bo);
    live.adaSocket = connect(live.code, live.ada);
    // Reading the snapshot here leaves the queue at the first event of the test itself, and shows
    // that the socket is open before the partner joins.
    live.adaSocket->next(QStringLiteral("snapshot"));
    if (connectPartner) {
        // Bo connects after Ada, so Ada's socket may hear an announcement about him. next() skips
        // it, which lets tests ignore this order.
        live.boSocket = connect(live.code, live.bo);
        live.boSocket->next(QStringLiteral("snapshot"));
    }
    return live;
}

void TestBackendTest::registrationIsValidated_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The error code expected in the answer. The accepted row has none, and the test uses that to
    // choose between its two halves.
    QTest::addColumn<QString>("code");

    // The spaces and the capitals in the address are part of the case: the account has to come
    // back with the address trimmed and in lower case.
    QTest::newRow("accepted")
        << QByteArray(R"({"email":" New@Example.com ","password":"long enough","displayName":"Nia"})") << 201
        << QString();
    QTest::newRow("taken, in another case")
        << QByteArray(R"({"email":"TAKEN@example.com","password":"long enough","displayName":"Tia"})") << 409
        << QStringLiteral("email_taken");
    QTest::newRow("no at sign") << QByteArray(
                                       R"({"email":"nobody","password":"long enough","displayName":"N"})")
                                << 400 << QStringLiteral("invalid_email");
    QTest::newRow("short password") << QByteArray(R"({"email":"a@b.c","password":"short","displayName":"N"})")
                                    << 400 << QStringLiteral("weak_password");
    // A name of spaces counts as present but invalid. The next row leaves the field out
    // altogether, and that is a malformed request with a different code.
    QTest::newRow("blank name") << QByteArray(
                                       R"({"email":"a@b.c","password":"long enough","displayName":"  "})")
                                << 400 << QStringLiteral("invalid_display_name");
    QTest::newRow("no name") << QByteArray(R"({"email":"a@b.c","password":"long enough"})") << 400
                             << QStringLiteral("invalid_request");
    QTest::newRow("not json") << QByteArray("email=a@b.c") << 400 << QStringLiteral("invalid_request");
}

void TestBackendTest::registrationIsValidated()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    // Creates the account the "taken" row runs into. It happens in each row, since the reset
    // before the row removed the previous one.
    request("POST", QStringLiteral("/api/auth/register"),
            R"({"email":"taken@example.com","password":"long enough","displayName":"First"})");

    const HttpAnswer result = request("POST", QStringLiteral("/api/auth/register"), body);
    QCOMPARE(result.status, status);
    if (!code.isEmpty()) {
        QCOMPARE(result.errorCode(), code);
        // Clients show this text to people, so it must be there; its wording is left open.
        QVERIFY(!result.json()
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString()
                     .isEmpty());
        // The rest checks a session, which a refused registration does not have.
        return;
    }
    const QJsonObject session = result.json();
    const QJsonObject account = session.value(QStringLiteral("account")).toObject();
    QCOMPARE(account.value(QStringLiteral("email")).toString(), QStringLiteral("new@example.com"));
    QCOMPARE(account.value(QStringLiteral("displayName")).toString(), QStringLiteral("Nia"));
    QVERIFY(!account.value(QStringLiteral("id")).toString().isEmpty());
    QVERIFY(session.value(QStringLiteral("token")).toString().size() >= 32);
    QVERIFY(session.value(QStringLiteral("expiresAtMs")).toInteger() > QDateTime::currentMSecsSinceEpoch());
    // Without a room the key is absent altogether, not present with a null value.
    QVERIFY(!session.contains(QStringLiteral("roomCode")));
}

void TestBackendTest::loginChecksTheStoredHash()
{
    const TestAccount registered = backend_.registerAccount(QStringLiteral("Ada"));
    // The address is right and the password wrong, so the refusal comes from the password check
    // and not from an unknown account.
    const HttpAnswer wrong = request("POST", QStringLiteral("/api/auth/login"),
                                     loginBody(registered.email, QStringLiteral("not it")));
    QCOMPARE(wrong.status, 401);
    QCOMPARE(wrong.errorCode(), QStringLiteral("invalid_credentials"));

    // The address is sent in capitals and still finds the account, in line with the comparison at
    // registration.
    const HttpAnswer right = request("POST", QStringLiteral("/api/auth/login"),
                                     loginBody(registered.email.toUpper(), registered.password));
    QCOMPARE(right.status, 200);
    QCOMPARE(right.json().value(QStringLiteral("account")).toObject().value(QStringLiteral("id")).toString(),
             registered.id);
    // Each sign-in hands out a token of its own. The logout further down depends on this, as it
    // ends one session and leaves the other.
    QVERIFY(right.json().value(QStringLiteral("token")).toString() != registered.token);

    // The password is kept only as a salted hash: nothing the backend reports contains it.
    const HttpAnswer accounts = control(QStringLiteral("accounts"));
    QVERIFY(!accounts.body.contains(registered.password.toUtf8()));

    // After logging out the old token no longer works; the new one still does.
    QCOMPARE(request("POST", QStringLiteral("/api/auth/logout"), {}, registered.token).status, 204);
    // The revoked token gets 401 here, and the same call with the newer token creates a room. The
    // difference can therefore come from the token alone.
    QCOMPARE(request("POST", QStringLiteral("/api/rooms"), {}, registered.token).status, 401);
    QCOMPARE(request("POST", QStringLiteral("/api/rooms"), {},
                     right.json().value(QStringLiteral("token")).toString())
                 .status,
             201);
}

void TestBackendTest::pairingOverRest()
{
    const TestAccount ada = backend_.registerAccount(QStringLiteral("Ada"));
    const TestAccount bo = backend_.registerAccount(QStringLiteral("Bo"));
    // The third account is there for the attempt to join a room that already has two members.
    const TestAccount cy = backend_.registerAccount(QStringLiteral("Cy"));

    const HttpAnswer created = request("POST", QStringLiteral("/api/rooms"), {}, ada.token);
    QCOMPARE(created.status, 201);
    const Decoded<RoomSnapshot> snapshot = json::decode<RoomSnapshot>(created.body);
    // The message argument can be evaluated on success too, so error() is asked for only when
    // decoding failed.
    QVERIFY2(snapshot.ok(), snapshot.ok() ? "" : qPrintable(snapshot.error().describe()));
    const QString code = snapshot->roomCode;
    QCOMPARE(code.size(), 8);
    // Goes through the code character by character, as a length of eight alone would also accept
    // letters that the alphabet leaves out.
    for (const QChar c : code)
        QVERIFY(alphabet.contains(c));
    QCOMPARE(snapshot->members.size(), 1);
    QCOMPARE(snapshot->members.first().id, ada.id);
    QCOMPARE(snapshot->definitions, RorazodovDefinition::defaults());
    QVERIFY(snapshot->capabilities->contains(QStringLiteral("mood-v1")));
    QCOMPARE(snapshot->stickerCatalog->size(), 12);
    // Looks for at least one catalog entry of each rarity, so a pull of any rarity has something
    // to give.
    for (const StickerRarity rarity : allStickerRarities)
        QVERIFY(std::any_of(snapshot->stickerCatalog->cbegin(), snapshot->stickerCatalog->cend(),
                            [&](const StickerCatalogItem& item) { return item.rarity == rarity; }));
    // The upper and lower bounds are three and four choices. The daily test picks the first two,
    // so it needs at least that many.
    QVERIFY(snapshot->daily->prompt.choices.size() >= 3 && snapshot->daily->prompt.choices.size() <= 4);
    QCOMPARE(snapshot->daily->capsules, 0);
    QCOMPARE(*snapshot->stickerCollection, StickerCollection::empty);

    // A second room for the same account is refused.
    QCOMPARE(request("POST", QStringLiteral("/api/rooms"), {}, ada.token).errorCode(),
             QStringLiteral("already_paired"));

    // No token is passed: an invitation can be looked up before signing in. The preview names the
    // creator and says whether a place is free.
    const HttpAnswer preview = request("GET", QStringLiteral("/api/invites/") + code);
    QCOMPARE(preview.status, 200);
    QCOMPARE(json::decode<InvitePreview>(preview.body).value(),
             (InvitePreview{code, QStringLiteral("Ada"), true}));
    // The code uses only letters and digits of the alphabet, so it has the right form and simply
    // belongs to no room.
    QCOMPARE(request("GET", QStringLiteral("/api/invites/ZZZZ2222")).errorCode(),
             QStringLiteral("invite_not_found"));

    // Sent in lower case on purpose: a code typed by hand has to find the room just the same.
    const HttpAnswer joined =
        request("POST", QStringLiteral("/api/rooms/%1/join").arg(code.toLower()), {}, bo.token);
    QCOMPARE(joined.status, 200);
    const RoomSnapshot bosView = json::decode<RoomSnapshot>(joined.body).value();
    QCOMPARE(bosView.members.size(), 2);
    QCOMPARE(bosView.members.at(1).id, bo.id);
    // The starting balance is 6 credits. Later tests count from it: 6 - 2 = 4 after one
    // definition, and 6 + 1 = 7 after a revealed daily question.
    QCOMPARE(bosView.members.at(1).credits, 6);

    QCOMPARE(
        json::decode<InvitePreview>(request("GET", QStringLiteral("/api/invites/") + code).body)->available,
        false);
    const HttpAnswer third = request("POST", QStringLiteral("/api/rooms/%1/join").arg(code), {}, cy.token);
    QCOMPARE(third.status, 409);
    QCOMPARE(third.errorCode(), QStringLiteral("room_full"));

    // Signing in again restores the pair.
    const HttpAnswer login =
        request("POST", QStringLiteral("/api/auth/login"), loginBody(bo.email, bo.password));
    // The sign-in answer names the room, so a client on a new computer can go straight to its
    // socket.
    QCOMPARE(login.json().value(QStringLiteral("roomCode")).toString(), code);
}

void TestBackendTest::authenticatedCallsRefuseBadTokens_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");

    // No such room exists after the reset. Since 401 is expected and not 404, the table also shows
    // that the token is checked before the room is looked up.
    const QString code = QStringLiteral("ABCD2345");
    const QList<std::pair<QByteArray, QString>> calls{
        {"POST", QStringLiteral("/api/auth/logout")},
        {"POST", QStringLiteral("/api/rooms")},
        {"POST", QStringLiteral("/api/rooms/%1/join")},
        {"DELETE", QStringLiteral("/api/rooms/%1")},
        {"POST", QStringLiteral("/api/rooms/%1/media")},
        {"GET", QStringLiteral("/api/rooms/%1/media/img-1")},
        {"DELETE", QStringLiteral("/api/rooms/%1/media/img-1")},
    };
    for (const auto& [method, path] : calls) {
        // Only paths with a placeholder go through arg(), which warns at run time when there is
        // nothing to replace.
        const QString resolved = path.contains(QLatin1String("%1")) ? path.arg(code) : path;
        QTest::addRow("%s %s without token", method.constData(), qPrintable(resolved))
            << method << resolved << QString();
        // The second row for the same call has a token that is present but unknown, which must be
        // refused in the same way as a missing one.
        QTest::addRow("%s %s with unknown token", method.constData(), qPrintable(resolved))
            << method << resolved << QStringLiteral("not-a-token");
    }
}

void TestBackendTest::authenticatedCallsRefuseBadTokens()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, token);
    const HttpAnswer result = request(method, path, {}, token);
    QCOMPARE(result.status, 401);
    QCOMPARE(result.errorCode(), QStringLiteral("unauthorized"));
}

void TestBackendTest::socketSendsSnapshotThenAcknowledgesAndNotifies()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    auto adaSocket = connect(code, ada);
    auto boSocket = connect(code, bo);

    // The snapshot has to be the first thing on a new socket. nextEvent() would hand over another
    // frame as it is, and the type check would fail.
    const BackendEvent adaSnapshot = adaSocket->nextEvent(QStringLiteral("snapshot"));
    QCOMPARE(adaSnapshot.type, BackendEventType::snapshot);
    QCOMPARE(adaSnapshot.snapshot->roomCode, code);
    QCOMPARE(adaSnapshot.snapshot->members.size(), 2);
    QVERIFY(adaSnapshot.snapshot->stateVersion.has_value());
    QCOMPARE(boSocket->nextEvent(QStringLiteral("snapshot")).snapshot->roomCode, code);

    // The id names one of the default definitions, so sending works without creating one first.
    const BackendAction send = BackendAction::send(QStringLiteral("builtin-tiny-win"));
    adaSocket->sendAction(send);
    const BackendEvent ack = adaSocket->nextEvent(QStringLiteral("sendAck"));
    QCOMPARE(ack.type, BackendEventType::sendAck);
    QCOMPARE(ack.requestID, send.id);
    QVERIFY(ack.message.has_value());
    // The action's id serves twice: as request id it matches the answer to the action, and as
    // idempotency key it stays with the message, so a repeat can be recognised.
    QCOMPARE(ack.message->idempotencyKey, send.id);
    QCOMPARE(ack.message->senderID, ada.id);
    QCOMPARE(ack.message->recipientID, bo.id);
    QCOMPARE(ack.message->text, QStringLiteral("tiny win!!"));
    QVERIFY(!ack.message->readAt);

    // Bo gets the identical message, but without a request id, because the event answers nothing
    // that he sent.
    const BackendEvent received = boSocket->nextEvent(QStringLiteral("messageReceived"));
    QCOMPARE(received.type, BackendEventType::messageReceived);
    QCOMPARE(received.message, ack.message);
    QVERIFY(!received.requestID);

    // Bo's snapshot now counts Ada's use of the definition; Ada's does not.
    const RoomSnapshot bosView =
        json::decode<RoomSnapshot>(control(QStringLiteral("room?code=%1&viewer=%2").arg(code, bo.id)).body)
            .value();
    QCOMPARE(bosView.definitionStats->value(QStringLiteral("builtin-tiny-win")).partnerUseCount, 1);
    const RoomSnapshot adasView =
        json::decode<RoomSnapshot>(control(QStringLiteral("room?code=%1&viewer=%2").arg(code, ada.id)).body)
            .value();
    // The statistics belong to the viewer and count what the partner sent. Ada used the definition
    // and Bo did not, so her own view has no entry.
    QVERIFY(adasView.definitionStats->isEmpty());

    const BackendAction unknown = BackendAction::send(QStringLiteral("builtin-nope"));
    adaSocket->sendAction(unknown);
    // A refused action is answered on the same socket with the id it came with, and the connection
    // remains usable.
    const BackendEvent refused = adaSocket->nextEvent(QStringLiteral("error"));
    QCOMPARE(refused.requestID, unknown.id);
    QCOMPARE(refused.code, QStringLiteral("unknown_template"));
    QVERIFY(adaSocket->undecodable().isEmpty());
    QVERIFY(boSocket->undecodable().isEmpty());
}

void TestBackendTest::resentActionIsAnsweredAgainWithoutRepeatingIt()
{
    LivePair live = livePair();
    // The names refer to the fields of `live`, not to copies. Assigning to adaSocket later
    // therefore replaces live.adaSocket and destroys the old socket.
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // One action leaves a message and one costs credits, so a repetition would show in the message
    // list and in the balance.
    const QList<BackendAction> actions{
        BackendAction::send(QStringLiteral("builtin-cozy")),
        BackendAction::createTemplate(QStringLiteral("ping pong"), QStringLiteral("🏓"))};
    QStringList firstAnswers;
    for (const BackendAction& action : actions) {
        adaSocket->sendAction(action);
        const QJsonObject answer =
            adaSocket->next(action.type == BackendActionType::send ? QStringLiteral("sendAck")
                                                                   : QStringLiteral("templateCreated"));
        QCOMPARE(answer.value(QStringLiteral("requestID")).toString(), action.id);
        // The raw text is kept, so the second answer can be compared as a whole, with its message
        // id and time, and not just by its request id.
        firstAnswers.append(adaSocket->texts().last());
    }
    // Bo's two notifications are read here. What is left on his socket afterwards would have to
    // come from a repeated action.
    QCOMPARE(typeOf(boSocket->next(QStringLiteral("messageReceived"))), QStringLiteral("messageReceived"));
    QCOMPARE(typeOf(boSocket->next(QStringLiteral("templateCreated"))), QStringLiteral("templateCreated"));

    // The connection fails before the client saw the answers; it reconnects and sends the same actions again.
    QCOMPARE(
        control(QStringLiteral("drop?account=") + ada.id).json().value(QStringLiteral("dropped")).toInt(), 1);
    QVERIFY(adaSocket->waitDisconnected());
    // The new socket takes the place of the dropped one, with an empty list of frames; the room in
    // the backend goes on as before.
    adaSocket = connect(code, ada);
    adaSocket->next(QStringLiteral("snapshot"));
    // The same action objects are sent, so their ids are unchanged, and the ids are what marks
    // them as repeats.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        adaSocket->sendAction(actions.at(i));
        adaSocket->next(i == 0 ? QStringLiteral("sendAck") : QStringLiteral("templateCreated"));
        QCOMPARE(adaSocket->texts().last(), firstAnswers.at(i));
    }

    // Nothing happened twice: Bo heard of nothing new, one message exists, one definition was paid for once.
    QVERIFY(boSocket->drainWithHeartbeat().isEmpty());
    const RoomSnapshot room =
        json::decode<RoomSnapshot>(control(QStringLiteral("room?code=") + code).body).value();
    QCOMPARE(room.messages.size(), 1);
    QCOMPARE(room.definitions.size(), RorazodovDefinition::defaults().size() + 1);
    // One definition costs 2 credits, so 6 - 2 = 4 are left; paying twice would leave 2.
    QCOMPARE(room.member(ada.id)->credits, 6 - 2);
}

void TestBackendTest::handshakeIsRefusedWith401()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);

    // A copy of Ada with another token: the room code is right, so nothing but the token can cause
    // the refusal.
    TestAccount impostor = ada;
    impostor.token = QStringLiteral("wrong");
    auto wrongToken = connect(code, impostor);
    QVERIFY(wrongToken->waitRefused());
    QVERIFY2(wrongToken->lastError().contains(QLatin1String("401")), qPrintable(wrongToken->lastError()));

    // Without a status the refusal is a 401, and it serves for one handshake. Limited to Ada, it
    // is not used up by Bo's attempt in between.
    QCOMPARE(control(QStringLiteral("refuse-handshake?account=") + ada.id).status, 200);
    auto boFirst = connect(code, bo);
    QVERIFY(boFirst->waitConnected()); // the refusal was for Ada only
    auto refused = connect(code, ada);
    QVERIFY(refused->waitRefused());
    QVERIFY2(refused->lastError().contains(QLatin1String("401")), qPrintable(refused->lastError()));
    // The same call as just before now succeeds, so the refusal was spent by the first attempt and
    // her token was valid throughout.
    auto accepted = connect(code, ada);
    QCOMPARE(typeOf(accepted->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));

    const QJsonArray handshakes =
        control(QStringLiteral("handshakes")).json().value(QStringLiteral("handshakes")).toArray();
    // The four attempts in order: the wrong token (401), Bo (101), Ada refused on request (401)
    // and Ada accepted (101). Refused handshakes are logged like accepted ones.
    QCOMPARE(handshakes.size(), 4);
    QCOMPARE(handshakes.at(0).toObject().value(QStringLiteral("status")).toInt(), 401);
    QCOMPARE(handshakes.at(2).toObject().value(QStringLiteral("status")).toInt(), 401);
    QCOMPARE(handshakes.at(3).toObject().value(QStringLiteral("status")).toInt(), 101);
    QVERIFY(handshakes.at(3)
                .toObject()
                .value(QStringLiteral("query"))
                .toString()
                .contains(QLatin1String("mood-v1")));
}

void TestBackendTest::heldAcknowledgementsAreReleased()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // The hold covers one account and one type of action; other answers to Ada pass, among them
    // the pong that the drain below needs.
    QCOMPARE(control(QStringLiteral("hold-acks?account=%1&type=send").arg(ada.id)).status, 200);
    const BackendAction send = BackendAction::send(QStringLiteral("builtin-raisin"));
    const BackendAction mood = BackendAction::coalescingMood(MoodKind::chill, {}, {}, newRequestID()).first();
    adaSocket->sendAction(send);
    adaSocket->sendAction(mood);
    // Bo receives the message while Ada's acknowledgement is held, so the action was carried out
    // and just its answer waits.
    QCOMPARE(typeOf(boSocket->next(QStringLiteral("messageReceived"))), QStringLiteral("messageReceived"));

    // Only the mood's answer came back: the send's acknowledgement is held.
    const QList<QJsonObject> before = adaSocket->drainWithHeartbeat();
    // Sent after the held action and yet answered first: a held answer does not block the ones
    // behind it.
    QCOMPARE(before.size(), 1);
    QCOMPARE(typeOf(before.first()), QStringLiteral("moodUpdated"));

    const HttpAnswer released = control(QStringLiteral("release-acks?account=") + ada.id);
    // Counts the answers let go. The acknowledgement then arrives with the original request id, so
    // the client can still match it.
    QCOMPARE(released.json().value(QStringLiteral("released")).toInt(), 1);
    const BackendEvent ack = adaSocket->nextEvent(QStringLiteral("sendAck"));
    QCOMPARE(ack.requestID, send.id);
}

void TestBackendTest::injectedFailures_data()
{
    // The control request that arms the failure, with its whole query.
    QTest::addColumn<QString>("setup");
    // True for a failure that asks the client to try again later, which the backend must not
    // remember as the final answer to the action.
    QTest::addColumn<bool>("retryLater");

    QTest::newRow("rejection") << QStringLiteral("fail-next?type=send&code=slow_down_no&message=Nope")
                               << false;
    QTest::newRow("rejection of any action")
        << QStringLiteral("fail-next?code=slow_down_no&message=Nope") << false;
    QTest::newRow("retry after")
        << QStringLiteral("fail-next?type=send&code=rate_limited&message=Nope&retryAfterSeconds=30") << true;
}

void TestBackendTest::injectedFailures()
{
    QFETCH(QString, setup);
    QFETCH(bool, retryLater);
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    QCOMPARE(control(setup).status, 200);

    // A heartbeat is not "the next action" unless asked for by type.
    QVERIFY(adaSocket->drainWithHeartbeat().isEmpty());
    // The heartbeat before did not use the failure up, so this action meets it, both with a type
    // named and without one.
    const BackendAction send = BackendAction::send(QStringLiteral("builtin-cheemi"));
    adaSocket->sendAction(send);
    const BackendEvent failure = adaSocket->nextEvent(QStringLiteral("error"));
    QCOMPARE(failure.type, BackendEventType::error);
    QCOMPARE(failure.requestID, send.id);
    QCOMPARE(failure.error, QStringLiteral("Nope"));
    // A plain rejection has no waiting time at all; the one with retryAfterSeconds=30 has to bring
    // exactly that number.
    QCOMPARE(failure.retryAfterSeconds, retryLater ? std::optional<qint64>(30) : std::nullopt);

    // Sent again: a retry-after is not an answer, so the action goes through; a rejection stays a rejection.
    adaSocket->sendAction(send);
    const QJsonObject again =
        adaSocket->next(retryLater ? QStringLiteral("sendAck") : QStringLiteral("error"));
    QCOMPARE(typeOf(again), retryLater ? QStringLiteral("sendAck") : QStringLiteral("error"));
    const RoomSnapshot room =
        json::decode<RoomSnapshot>(control(QStringLiteral("room?code=") + code).body).value();
    // The retried action leaves one message. The rejected one leaves none, because the second
    // attempt got the remembered rejection and was not carried out.
    QCOMPARE(room.messages.size(), retryLater ? 1 : 0);
}

void TestBackendTest::chokingOnAnActionClosesTheSocketEveryTime()
{
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    // An unknown type and a missing type are both refused, so neither leaves a rule behind that
    // would close sockets in the part below.
    QCOMPARE(control(QStringLiteral("close-on?type=nothing")).status, 400);
    QCOMPARE(control(QStringLiteral("close-on")).status, 400);
    QCOMPARE(control(QStringLiteral("close-on?type=updateMood&account=") + ada.id).status, 200);

    // Other actions are answered as usual.
    const BackendAction send = BackendAction::send(QStringLiteral("builtin-cheemi"));
    // The rule names updateMood, so a send is answered and the socket stays open for the attempt
    // that follows.
    adaSocket->sendAction(send);
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("sendAck")).requestID, send.id);

    const BackendAction mood = BackendAction::coalescingMood(MoodKind::happy, {}, {}, newRequestID()).first();
    // Two rounds with the same action on two sockets: the rule is not used up by the first one, as
    // a counted failure would be.
    for (int attempt = 0; attempt < 2; ++attempt) {
        adaSocket->sendAction(mood);
        QVERIFY(adaSocket->waitDisconnected());
        // The socket is closed in an orderly way with the normal code 1000, so the client cannot
        // tell from the code that its action was the cause.
        QCOMPARE(adaSocket->socket().closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QVERIFY(adaSocket->undecodable().isEmpty());
        QCOMPARE(backend_.openConnections(ada.id), 0);
        // Nothing of the action was done, and it was never answered.
        const RoomSnapshot room =
            json::decode<RoomSnapshot>(control(QStringLiteral("room?code=") + code).body).value();
        // The field may be missing or hold an empty list; both mean that no mood was stored.
        QVERIFY(!room.moods || room.moods->isEmpty());
        adaSocket = connect(code, ada);
        QCOMPARE(typeOf(adaSocket->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
    }
    // The frames were logged although the action was not carried out, so the log shows what a
    // client sent even if it got no answer.
    QCOMPARE(backend_.receivedFrames(ada.id, QStringLiteral("updateMood")).size(), 2);
    for (const QJsonObject& frame : backend_.receivedFrames(ada.id, QStringLiteral("updateMood")))
        QCOMPARE(frame.value(QStringLiteral("requestID")).toString(), mood.id);

    // A reset forgets the choke.
    QVERIFY(backend_.reset());
    // A new pair is made after the reset, and the old sockets and tokens are not used again.
    LivePair fresh = livePair(false);
    // The action with the id that was choked on twice is now answered, so neither the rule nor a
    // memory of that id is left.
    fresh.adaSocket->sendAction(mood);
    QCOMPARE(typeOf(fresh.adaSocket->next(QStringLiteral("moodUpdated"))), QStringLiteral("moodUpdated"));
}

void TestBackendTest::liftingTheChokeAnswersAgain()
{
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    QCOMPARE(control(QStringLiteral("close-on?type=updateMood&account=") + ada.id).status, 200);
    // An unknown type is an error, while a valid type or account without a matching rule is fine
    // and simply lifts 0 rules.
    QCOMPARE(control(QStringLiteral("lift-close-on?type=dance")).status, 400);
    QCOMPARE(control(QStringLiteral("lift-close-on?type=send")).json().value(u"lifted").toInt(), 0);
    QCOMPARE(control(QStringLiteral("lift-close-on?account=") + bo.id).json().value(u"lifted").toInt(), 0);
    // Naming the account alone is enough to lift its rule for updateMood. The answer counts the
    // rules removed.
    QCOMPARE(control(QStringLiteral("lift-close-on?account=") + ada.id).json().value(u"lifted").toInt(), 1);

    const BackendAction mood = BackendAction::coalescingMood(MoodKind::happy, {}, {}, newRequestID()).first();
    adaSocket->sendAction(mood);
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("moodUpdated")).requestID, mood.id);
    QVERIFY(adaSocket->socket().isValid());
}

void TestBackendTest::swallowedTrafficVanishesBothWays()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    // Counts what the backend has logged as sent to Ada. It is asked again after the swallow, so
    // it has to be a call and not a stored value.
    const auto sentToAda = [&] {
        return control(QStringLiteral("frames?sent=1&account=") + ada.id)
            .json()
            .value(QStringLiteral("frames"))
            .toArray()
            .size();
    };
    // The baseline: the snapshot and whatever else reached Ada before the swallow. Both the log
    // and her socket must still show this number later.
    const qsizetype heardBefore = sentToAda();
    QCOMPARE(control(QStringLiteral("swallow?next=-1")).status, 400);
    QCOMPARE(control(QStringLiteral("swallow?account=") + ada.id).json().value(u"swallowed").toInt(), 1);

    // Ada's action never reaches the room; Bo's does, and what it says to Ada never reaches her.
    const BackendAction lost = BackendAction::send(QStringLiteral("builtin-cheemi"));
    // Goes out on a connection that looks healthy to the client. The same action is sent again on
    // later sockets, which works since the room has not seen its id.
    adaSocket->sendAction(lost);
    const BackendAction heard = BackendAction::send(QStringLiteral("builtin-raisin"));
    boSocket->sendAction(heard);
    // Bo's acknowledgement proves that the backend has handled his action, so its notification to
    // Ada would have been logged by now.
    QCOMPARE(boSocket->nextEvent(QStringLiteral("sendAck")).requestID, heard.id);
    QVERIFY(adaSocket->socket().isValid());
    // Swallowed frames are missing from both logs, in line with a network that delivers nothing:
    // the backend has not seen them.
    QVERIFY(backend_.receivedFrames(ada.id, QStringLiteral("send")).isEmpty());
    QCOMPARE(sentToAda(), heardBefore);
    // mode=close ends the socket in an orderly way even though its traffic is swallowed, which
    // gives the test a definite end to wait for.
    QCOMPARE(control(QStringLiteral("drop?mode=close&account=") + ada.id).json().value(u"dropped").toInt(),
             1);
    // The close comes after anything sent before it: Ada's socket heard only what came before the swallow.
    QVERIFY(adaSocket->waitDisconnected());
    // Compares the client's count with the backend's log from before the swallow. They match
    // because one logged frame arrives as one message.
    QCOMPARE(adaSocket->texts().size(), heardBefore);
    QVERIFY(!adaSocket->texts().join(QLatin1Char('\n')).contains(QStringLiteral("messageReceived")));
    RoomSnapshot room = json::decode<RoomSnapshot>(control(QStringLiteral("room?code=") + code).body).value();
    QCOMPARE(room.messages.size(), 1);

    // The next socket hears its snapshot and then nothing; the one after it is whole again.
    QCOMPARE(control(QStringLiteral("swallow?next=1&account=") + ada.id).json().value(u"pending").toInt(), 1);
    // This socket takes the pending turn. The swallowing starts behind its snapshot, so it looks
    // like a normal connection at first.
    auto deaf = connect(code, ada);
    QCOMPARE(typeOf(deaf->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
    deaf->sendAction(lost);
    // A second socket of the same account while the deaf one is still open. Having the room's
    // answers on one does not bring the other back.
    auto whole = connect(code, ada);
    QCOMPARE(typeOf(whole->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
    whole->sendAction(lost);
    QCOMPARE(whole->nextEvent(QStringLiteral("sendAck")).requestID, lost.id);
    // Three attempts were made with this action, and the log holds the one that came through.
    QCOMPARE(backend_.receivedFrames(ada.id, QStringLiteral("send")).size(), 1);
    room = json::decode<RoomSnapshot>(control(QStringLiteral("room?code=") + code).body).value();
    // Bo's message from before and Ada's, which counts once in spite of her three attempts.
    QCOMPARE(room.messages.size(), 2);

    // A reset forgets every swallowed socket and every pending turn.
    QCOMPARE(control(QStringLiteral("swallow?next=3")).json().value(u"pending").toInt(), 1);
    // The request for three sockets was reported as one pending entry. After the reset that entry
    // is gone, and the next socket is answered normally.
    QVERIFY(backend_.reset());
    LivePair fresh = livePair(false);
    fresh.adaSocket->sendAction(lost);
    QCOMPARE(fresh.adaSocket->nextEvent(QStringLiteral("sendAck")).requestID, lost.id);
}

void TestBackendTest::undecodableActionIsRejectedByRequestID()
{
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // The JSON is well formed and just the type is unknown, so the request id can still be read
    // and the refusal can name it.
    adaSocket->sendText(R"({"requestID":"R-1","type":"dance"})");
    const BackendEvent named = adaSocket->nextEvent(QStringLiteral("error"));
    QCOMPARE(named.code, QStringLiteral("invalid_action"));
    QCOMPARE(named.requestID, QStringLiteral("R-1"));

    // Without readable JSON there is no id to return, so the error comes without one. The socket
    // stays open in both cases.
    adaSocket->sendText("not json");
    const BackendEvent anonymous = adaSocket->nextEvent(QStringLiteral("error"));
    QCOMPARE(anonymous.code, QStringLiteral("invalid_action"));
    QVERIFY(!anonymous.requestID);
    QVERIFY(adaSocket->socket().isValid());
}

void TestBackendTest::dailyAnswersRevealAndEarnACapsule()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    auto adaSocket = connect(code, ada);
    auto boSocket = connect(code, bo);
    const DailyZuvState today = *adaSocket->nextEvent(QStringLiteral("snapshot")).snapshot->daily;
    // Taken from the snapshot before either member has answered; each later version in this test
    // is compared with an earlier one and must be larger.
    const qint64 startVersion = *boSocket->nextEvent(QStringLiteral("snapshot")).snapshot->stateVersion;
    // The two members choose differently, so a mix-up of the answers would show in the reveal.
    const QString adaChoice = today.prompt.choices.at(0).id;
    const QString boChoice = today.prompt.choices.at(1).id;

    const BackendAction adaAnswer = BackendAction::answerDaily(adaChoice);
    adaSocket->sendAction(adaAnswer);
    const BackendEvent adaAck = adaSocket->nextEvent(QStringLiteral("dailyUpdated"));
    QCOMPARE(adaAck.requestID, adaAnswer.id);
    // Ada sees her own choice at once, but no revealed answers: these appear after both have
    // answered.
    QCOMPARE(adaAck.daily->ownChoiceID, adaChoice);
    QCOMPARE(adaAck.daily->partnerResponded, false);
    QVERIFY(!adaAck.daily->revealedAnswers);
    QVERIFY(*adaAck.stateVersion > startVersion);

    // The same event looks different to Bo. He learns that his partner has answered, not what, and
    // his own choice is still missing.
    const BackendEvent boSees = boSocket->nextEvent(QStringLiteral("dailyUpdated"));
    QVERIFY(!boSees.requestID);
    QVERIFY(!boSees.daily->ownChoiceID);
    QCOMPARE(boSees.daily->partnerResponded, true);
    QVERIFY(!boSees.daily->revealedAnswers);

    const BackendAction boAnswer = BackendAction::answerDaily(boChoice);
    boSocket->sendAction(boAnswer);
    const BackendEvent revealed = boSocket->nextEvent(QStringLiteral("dailyUpdated"));
    QCOMPARE(revealed.requestID, boAnswer.id);
    // The second answer triggers the reveal within its own acknowledgement, so Bo needs no further
    // event to see both choices.
    QCOMPARE(revealed.daily->revealedAnswers,
             (QList<DailyZuvAnswer>{{ada.id, adaChoice}, {bo.id, boChoice}}));
    QCOMPARE(revealed.daily->capsules, 1);
    // The number of capsules is reported in the daily state and in the sticker collection, and the
    // two have to agree.
    QCOMPARE(revealed.stickerCollection->capsules, 1);
    QVERIFY(*revealed.stateVersion > *adaAck.stateVersion);
    const BackendEvent adaSeesReveal = adaSocket->nextEvent(QStringLiteral("dailyUpdated"));
    QCOMPARE(adaSeesReveal.daily->ownChoiceID, adaChoice);
    QCOMPARE(adaSeesReveal.daily->revealedAnswers, revealed.daily->revealedAnswers);

    // Both members earn a creation credit with the reveal.
    for (RoomSocket* socket : {adaSocket.get(), boSocket.get()}) {
        // Each socket gets two of these events, one for each member. Both balances are 6 + 1 = 7,
        // so the order in which they come does not matter.
        QList<ZuvMember> balances{*socket->nextEvent(QStringLiteral("balanceChanged")).member,
                                  *socket->nextEvent(QStringLiteral("balanceChanged")).member};
        QCOMPARE(balances.at(0).credits, 7);
        QCOMPARE(balances.at(1).credits, 7);
    }

    // A new day brings the next question with nobody's answer.
    QCOMPARE(control(QStringLiteral("clock?offsetSeconds=86400")).status, 200);
    // The clock was moved by 86400 seconds, which is 24 hours, so the backend's date is the
    // following day without any waiting.
    const RoomSnapshot tomorrow =
        json::decode<RoomSnapshot>(control(QStringLiteral("room?code=") + code).body).value();
    QVERIFY(tomorrow.daily->dayKey != today.dayKey);
    QVERIFY(tomorrow.daily->prompt.id != today.prompt.id);
    QVERIFY(!tomorrow.daily->ownChoiceID);
    // The capsule belongs to the pair and not to the day, so it outlives the change of question.
    QCOMPARE(tomorrow.daily->capsules, 1);
    // No member did anything in between: the new day alone has to raise the version, or a client
    // would take the new state for an old one.
    QVERIFY(*tomorrow.stateVersion > *revealed.stateVersion);
}

void TestBackendTest::pullingSpendsACapsule()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // A pull with no capsule is refused, which sets the starting point at zero before the grant
    // below.
    const BackendAction tooEarly = BackendAction::pullSticker();
    adaSocket->sendAction(tooEarly);
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("error")).code, QStringLiteral("no_capsules"));

    QCOMPARE(control(QStringLiteral("grant-capsules?code=%1&count=2").arg(code)).status, 200);
    // Granting over the control interface reaches the open sockets as an ordinary event. Bo's copy
    // is read in the next line, so it does not get in the way later.
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("dailyUpdated")).stickerCollection->capsules, 2);
    boSocket->next(QStringLiteral("dailyUpdated"));
    QCOMPARE(control(QStringLiteral("next-pull?sticker=sticker-moon,sticker-moon")).status, 200);

    // Both pulls give the same sticker, as arranged above, so the first is a new one and the
    // second a duplicate.
    for (const bool first : {true, false}) {
        const BackendAction pull = BackendAction::pullSticker();
        adaSocket->sendAction(pull);
        const BackendEvent pulled = adaSocket->nextEvent(QStringLiteral("stickerPulled"));
        QCOMPARE(pulled.requestID, pull.id);
        QCOMPARE(pulled.pull->sticker.id, QStringLiteral("sticker-moon"));
        QCOMPARE(pulled.pull->isNew, first);
        // The copies go from 1 to 2 while the capsules go from 2 to 1 and then 0. The finish
        // changes from paper to glossy with the second copy.
        QCOMPARE(pulled.pull->copies, first ? 1 : 2);
        QCOMPARE(pulled.pull->finish, first ? QStringLiteral("paper") : QStringLiteral("glossy"));
        QCOMPARE(pulled.stickerCollection->capsules, first ? 1 : 0);
        QCOMPARE(pulled.stickerCollection->pullsSinceRare, 0);
        // A sticker brings its definition along with the first copy; a duplicate adds none.
        QCOMPARE(pulled.definition.has_value(), first);
        if (first)
            QCOMPARE(pulled.definition->stickerID, QStringLiteral("sticker-moon"));
        const BackendEvent partner = boSocket->nextEvent(QStringLiteral("stickerPulled"));
        QVERIFY(!partner.requestID);
        QCOMPARE(partner.pull, pulled.pull);
        // Both members get the same state version for the same pull, so their clients agree on
        // which state is newer.
        QCOMPARE(partner.stateVersion, pulled.stateVersion);
    }

    // Pins and the mascot must be owned stickers; six spots at most.
    const BackendAction pin =
        BackendAction::updateStickerDisplay({QStringLiteral("sticker-moon")}, QStringLiteral("sticker-moon"));
    adaSocket->sendAction(pin);
    const BackendEvent pinned = adaSocket->nextEvent(QStringLiteral("stickerDisplayUpdated"));
    // The partner hears of the new display as well, with the same collection, since the pins
    // belong to the pair.
    QCOMPARE(pinned.requestID, pin.id);
    QCOMPARE(pinned.stickerCollection->pinnedStickerIDs, QList<QString>{QStringLiteral("sticker-moon")});
    QCOMPARE(pinned.stickerCollection->mascotStickerID, QStringLiteral("sticker-moon"));
    QCOMPARE(boSocket->nextEvent(QStringLiteral("stickerDisplayUpdated")).stickerCollection,
             pinned.stickerCollection);
    const BackendAction notOwned =
        BackendAction::updateStickerDisplay({QStringLiteral("sticker-comet")}, std::nullopt);
    // The comet was not pulled in this test, so pinning it has to be refused.
    adaSocket->sendAction(notOwned);
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("error")).code, QStringLiteral("invalid_sticker_display"));
}

void TestBackendTest::customDefinitionsCostCredits()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // The phrase is used again below in capital letters to provoke the refusal of a duplicate.
    const BackendAction create =
        BackendAction::createTemplate(QStringLiteral("brb snack"), QStringLiteral("🥨"));
    adaSocket->sendAction(create);
    const BackendEvent created = adaSocket->nextEvent(QStringLiteral("templateCreated"));
    QCOMPARE(created.requestID, create.id);
    QCOMPARE(created.definition->creatorID, ada.id);
    QCOMPARE(created.definition->text, QStringLiteral("brb snack"));
    // The acknowledgement carries the new balance: 6 - 2 = 4.
    QCOMPARE(created.member->credits, 4);
    const BackendEvent partner = boSocket->nextEvent(QStringLiteral("templateCreated"));
    QVERIFY(!partner.requestID);
    QCOMPARE(partner.definition, created.definition);

    struct Refusal
    {
        BackendAction action;
        QString code;
    };
    // One case for each rule: the same phrase in another case, two emoji in place of one, a phrase
    // of 49 characters, and a picture that was not uploaded.
    const QList<Refusal> refusals{
        {BackendAction::createTemplate(QStringLiteral("BRB SNACK"), QStringLiteral("🥨")),
         QStringLiteral("duplicate_definition")},
        {BackendAction::createTemplate(QStringLiteral("two"), QStringLiteral("🥨🥨")),
         QStringLiteral("invalid_emoji")},
        {BackendAction::createTemplate(QString(49, QLatin1Char('x')), QStringLiteral("🥨")),
         QStringLiteral("invalid_phrase")},
        {BackendAction::createImageTemplate(QStringLiteral("pic"), QStringLiteral("img-missing"),
                                            newRequestID()),
         QStringLiteral("unknown_image")},
    };
    for (const Refusal& refusal : refusals) {
        adaSocket->sendAction(refusal.action);
        const BackendEvent error = adaSocket->nextEvent(QStringLiteral("error"));
        QCOMPARE(error.requestID, refusal.action.id);
        // Each refusal repeats the id of its own action and names the broken rule by its code, so
        // the four cases cannot be taken for one another.
        QCOMPARE(error.code, refusal.code);
    }

    // One credit is just below the price of 2, the closest balance that must still be refused.
    QCOMPARE(control(QStringLiteral("set-credits?account=%1&credits=1").arg(ada.id)).status, 200);
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("balanceChanged")).member->credits, 1);
    QCOMPARE(boSocket->nextEvent(QStringLiteral("balanceChanged")).member->credits, 1);
    const BackendAction broke =
        BackendAction::createTemplate(QStringLiteral("so broke"), QStringLiteral("💸"));
    adaSocket->sendAction(broke);
    // Checks the text rather than the code, because the number in it has to match the price.
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("error")).error, QStringLiteral("You need 2 credits"));
}

void TestBackendTest::readMarksReachBothMembers()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    adaSocket->sendAction(BackendAction::send(QStringLiteral("builtin-thinking")));
    const QString messageID = adaSocket->nextEvent(QStringLiteral("sendAck")).message->id;
    boSocket->next(QStringLiteral("messageReceived"));

    const BackendAction read = BackendAction::markRead({messageID, messageID, QStringLiteral("msg-unknown")});
    // Three ids went in, two of them equal. The action drops the repetition when it is built, so
    // two are sent.
    QCOMPARE(read.messageIDs->size(), 2);
    boSocket->sendAction(read);
    const BackendEvent ack = boSocket->nextEvent(QStringLiteral("messagesRead"));
    QCOMPARE(ack.requestID, read.id);
    // The unknown id is left out of the answer without an error; just the message that was really
    // marked is listed.
    QCOMPARE(ack.messageIDs, QList<QString>{messageID});
    QVERIFY(ack.readAt.has_value());
    const BackendEvent seen = adaSocket->nextEvent(QStringLiteral("messagesRead"));
    QVERIFY(!seen.requestID);
    QCOMPARE(seen.messageIDs, ack.messageIDs);
    // Sender and reader get the same time, so both show the same moment and not the moment each of
    // them heard of it.
    QCOMPARE(seen.readAt, ack.readAt);

    // The sender cannot mark its own message read.
    const BackendAction own = BackendAction::markRead({messageID});
    adaSocket->sendAction(own);
    // Marking nothing is not an error: the action is acknowledged with an empty list, so the
    // client is not left waiting.
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("messagesRead")).messageIDs, QList<QString>{});
}

void TestBackendTest::moodsCarryIncreasingRevisions()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    qint64 lastRevision = 0;
    for (const MoodKind mood : {MoodKind::happy, MoodKind::sad}) {
        const BackendAction action = BackendAction::coalescingMood(mood, {}, {}, newRequestID()).first();
        adaSocket->sendAction(action);
        const BackendEvent updated = adaSocket->nextEvent(QStringLiteral("moodUpdated"));
        QCOMPARE(updated.requestID, action.id);
        // The second mood replaces the first, so there is one entry for Ada in both rounds.
        QCOMPARE(updated.moods->size(), 1);
        QCOMPARE(updated.moods->first().memberID, ada.id);
        QCOMPARE(updated.moods->first().mood, mood);
        // The revision has to grow with each change, as it lets a client put two updates for the
        // same member in order.
        QVERIFY(updated.moods->first().revision > lastRevision);
        lastRevision = updated.moods->first().revision;
        QCOMPARE(boSocket->nextEvent(QStringLiteral("moodUpdated")).moods, updated.moods);
    }
}

void TestBackendTest::heartbeatsCarryPresence()
{
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    const BackendAction lonely = BackendAction::heartbeat(PartnerPresence::online);
    adaSocket->sendAction(lonely);
    BackendEvent pong = adaSocket->nextEvent(QStringLiteral("pong"));
    // The pong carries Ada's request id but speaks of her partner: accountID and presence are
    // Bo's.
    QCOMPARE(pong.requestID, lonely.id);
    QCOMPARE(pong.accountID, bo.id);
    // Bo is a member without an open socket, and that alone makes him offline.
    QCOMPARE(pong.presence, PartnerPresence::offline);

    boSocket = connect(code, bo);
    boSocket->next(QStringLiteral("snapshot"));
    // Asking for a pong makes next() return the announcement that other tests skip.
    pong = adaSocket->nextEvent(QStringLiteral("pong"));
    QCOMPARE(pong.accountID, bo.id);
    // A socket that has not yet sent a heartbeat counts as away: Bo is connected but has declared
    // nothing.
    QCOMPARE(pong.presence, PartnerPresence::away);

    boSocket->sendAction(BackendAction::heartbeat(PartnerPresence::online));
    const BackendEvent boHears = boSocket->nextEvent(QStringLiteral("pong"));
    QCOMPARE(boHears.accountID, ada.id);
    // Ada is online because of the heartbeat she sent at the start; what an account declares stays
    // in force while it is connected.
    QCOMPARE(boHears.presence, PartnerPresence::online);
    pong = adaSocket->nextEvent(QStringLiteral("pong"));
    QCOMPARE(pong.accountID, bo.id);
    QCOMPARE(pong.presence, PartnerPresence::online);

    boSocket->socket().close();
    pong = adaSocket->nextEvent(QStringLiteral("pong"));
    QCOMPARE(pong.accountID, bo.id);
    // Closing his socket turns Bo offline although he last declared himself online.
    QCOMPARE(pong.presence, PartnerPresence::offline);
}

void TestBackendTest::deletingThePairTellsThePartner_data()
{
    QTest::addColumn<bool>("viaControl");
    QTest::newRow("the creator deletes over REST") << false;
    QTest::newRow("the control deletes as the creator") << true;
}

void TestBackendTest::deletingThePairTellsThePartner()
{
    QFETCH(bool, viaControl);
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // Both ways must have the same effect on the partner and on the deleter. The REST call uses
    // the code in lower case, which has to be accepted here too.
    if (viaControl)
        QCOMPARE(control(QStringLiteral("delete-room?code=%1&by=%2").arg(code, ada.id)).status, 200);
    else
        QCOMPARE(request("DELETE", QStringLiteral("/api/rooms/") + code.toLower(), {}, ada.token).status,
                 204);
    QCOMPARE(boSocket->nextEvent(QStringLiteral("roomDeleted")).type, BackendEventType::roomDeleted);
    // The event comes first and the close after it, so the partner's client knows the reason
    // before it would try to reconnect.
    QVERIFY(boSocket->waitDisconnected());
    // The deleter's own socket is left to its client, which is forgetting the pair; a frame on it is told
    // anyway.
    QCOMPARE(adaSocket->socket().state(), QAbstractSocket::ConnectedState);
    // The heartbeat serves as the frame that makes the backend answer. Instead of a pong it brings
    // the event, and then the socket closes.
    adaSocket->sendAction(BackendAction::heartbeat(PartnerPresence::online));
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("roomDeleted")).type, BackendEventType::roomDeleted);
    QVERIFY(adaSocket->waitDisconnected());

    // The token is still valid, so the answer is 404 for the missing room and not 401.
    QCOMPARE(request("DELETE", QStringLiteral("/api/rooms/") + code, {}, ada.token).status, 404);
    QCOMPARE(request("GET", QStringLiteral("/api/invites/") + code).status, 404);
    const HttpAnswer login =
        request("POST", QStringLiteral("/api/auth/login"), loginBody(bo.email, bo.password));
    QVERIFY(!login.json().contains(QStringLiteral("roomCode")));

    // Bo's computer was away: its next connection to the old pair learns that it is gone.
    auto late = connect(code, bo);
    // The handshake of a former member is accepted although the room is gone, because the news can
    // only be given on an open socket.
    QCOMPARE(late->nextEvent(QStringLiteral("roomDeleted")).type, BackendEventType::roomDeleted);
    QVERIFY(late->waitDisconnected());
    // Both can pair anew.
    QCOMPARE(request("POST", QStringLiteral("/api/rooms"), {}, bo.token).status, 201);
}

void TestBackendTest::expiredTokenIsRefusedEverywhere()
{
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // One token was expired, as Ada has signed in once. The answer counts tokens and does not
    // close her socket.
    QCOMPARE(control(QStringLiteral("expire-token?account=") + ada.id)
                 .json()
                 .value(QStringLiteral("expired"))
                 .toInt(),
             1);
    const BackendAction send = BackendAction::send(QStringLiteral("builtin-cozy"));
    // The socket was opened with a valid token and remains open, so the token has to be checked
    // again for each action for this refusal to come.
    adaSocket->sendAction(send);
    const BackendEvent error = adaSocket->nextEvent(QStringLiteral("error"));
    QCOMPARE(error.code, QStringLiteral("unauthorized"));
    QCOMPARE(error.requestID, send.id);
    QCOMPARE(request("DELETE", QStringLiteral("/api/rooms/") + code, {}, ada.token).errorCode(),
             QStringLiteral("unauthorized"));
    auto again = connect(code, ada);
    QVERIFY(again->waitRefused());
    QVERIFY(again->lastError().contains(QLatin1String("401")));
}

void TestBackendTest::mediaUploadIsIdempotentAndBounded()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    const QString media = QStringLiteral("/api/rooms/%1/media").arg(code);
    const QString key = newRequestID();
    const QByteArray png = TestBackendProcess::pngBytes(120, 80);
    // Uploads as Ada. The key travels in a header, as the body is the picture itself.
    const auto upload = [&](const QByteArray& bytes, const QString& idempotencyKey,
                            const QByteArray& type = "image/png") {
        return request("POST", media, bytes, ada.token, type,
                       {{"X-Idempotency-Key", idempotencyKey.toUtf8()}});
    };

    const HttpAnswer first = upload(png, key);
    QCOMPARE(first.status, 201);
    const RorazodovImage image = json::decode<RorazodovImage>(first.body).value();
    // The id is taken from the answer because the backend chooses it; the other four values are
    // known from the generated picture.
    QCOMPARE(image, (RorazodovImage{image.id, QStringLiteral("image/png"), 120, 80, png.size()}));
    // The same key with the same bytes gives back the first picture, so an upload whose answer was
    // lost can be repeated.
    QCOMPARE(json::decode<RorazodovImage>(upload(png, key).body).value(), image);
    // The same key with other bytes is a conflict: answering with the first picture would hide
    // that the second was not stored.
    QCOMPARE(upload(TestBackendProcess::pngBytes(1, 1), key).errorCode(),
             QStringLiteral("idempotency_conflict"));
    // The limit lies at 4 * 1024 * 1024 = 4194304 bytes. This size is still accepted, and one byte
    // more is answered with 413.
    QCOMPARE(upload(TestBackendProcess::pngBytes(2, 2, 4 * 1024 * 1024), newRequestID()).status, 201);
    const HttpAnswer tooLarge =
        upload(TestBackendProcess::pngBytes(2, 2, 4 * 1024 * 1024 + 1), newRequestID());
    QCOMPARE(tooLarge.status, 413);
    QCOMPARE(tooLarge.errorCode(), QStringLiteral("image_too_large"));
    QCOMPARE(upload("GIF89a", newRequestID(), "image/gif").status, 415);
    // The declared type is fine here and the content is not, so the bytes are looked at as well as
    // the header.
    QCOMPARE(upload("not a png", newRequestID(), "image/png").errorCode(), QStringLiteral("invalid_image"));

    // The partner can fetch it too; a stranger cannot.
    const HttpAnswer fetched = request("GET", media + QLatin1Char('/') + image.id, {}, bo.token);
    QCOMPARE(fetched.status, 200);
    // The picture has to come back unchanged, byte for byte.
    QCOMPARE(fetched.body, png);
    const TestAccount cy = backend_.registerAccount(QStringLiteral("Cy"));
    // Cy has a valid account but is no member, so the answer is 403; without a valid token it
    // would have been 401.
    QCOMPARE(request("GET", media + QLatin1Char('/') + image.id, {}, cy.token).status, 403);

    // An image definition made from the upload keeps the picture from being discarded.
    auto adaSocket = connect(code, ada);
    adaSocket->next(QStringLiteral("snapshot"));
    const BackendAction create = BackendAction::createImageTemplate(QStringLiteral("look"), image.id, key);
    adaSocket->sendAction(create);
    // The definition has the same description of the picture that the upload returned, including
    // its size.
    QCOMPARE(adaSocket->nextEvent(QStringLiteral("templateCreated")).definition->image, image);
    QCOMPARE(request("DELETE", media + QLatin1Char('/') + image.id, {}, ada.token).errorCode(),
             QStringLiteral("media_in_use"));

    // A picture that no definition uses, as the counterpart to the refused deletion above.
    const RorazodovImage orphan =
        json::decode<RorazodovImage>(upload(TestBackendProcess::pngBytes(3, 3), newRequestID()).body).value();
    QCOMPARE(request("DELETE", media + QLatin1Char('/') + orphan.id, {}, ada.token).status, 204);
    QCOMPARE(request("GET", media + QLatin1Char('/') + orphan.id, {}, ada.token).status, 404);
    // Deleting it a second time gives 404 like the fetch before, so the first deletion has really
    // removed it.
    QCOMPARE(request("DELETE", media + QLatin1Char('/') + orphan.id, {}, ada.token).status, 404);
}

void TestBackendTest::rawFramesAndDropsAndTheFrameLog()
{
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;

    // A known type with an unknown presence: the lenient parse keeps it readable for the test, and
    // the strict decoder refuses it.
    const QByteArray raw = R"({"type":"pong","presence":"sideways"})";
    const HttpAnswer sent =
        request("POST", QStringLiteral("/control/send-raw?account=") + ada.id, raw, {}, "text/plain");
    QCOMPARE(sent.json().value(QStringLiteral("sent")).toInt(), 1);
    // The frame has no request id and looks like an announcement, so it would be skipped if
    // another type were asked for.
    QCOMPARE(typeOf(adaSocket->next(QStringLiteral("pong"))), QStringLiteral("pong"));
    QCOMPARE(adaSocket->texts().last(), QString::fromUtf8(raw));
    QCOMPARE(adaSocket->undecodable().size(), 1); // the client would drop the connection over it

    const BackendAction first = BackendAction::send(QStringLiteral("builtin-cozy"));
    const BackendAction second = BackendAction::pullSticker();
    adaSocket->sendAction(first);
    adaSocket->sendAction(second);
    adaSocket->next(QStringLiteral("sendAck"));
    adaSocket->next(QStringLiteral("error"));
    const QJsonArray frames =
        control(QStringLiteral("frames?account=") + ada.id).json().value(QStringLiteral("frames")).toArray();
    // Without sent=1 the list holds what the account sent, so the snapshot and the raw frame from
    // above are not in it.
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0)
                 .toObject()
                 .value(QStringLiteral("json"))
                 .toObject()
                 .value(QStringLiteral("requestID"))
                 .toString(),
             first.id);
    QCOMPARE(frames.at(1)
                 .toObject()
                 .value(QStringLiteral("json"))
                 .toObject()
                 .value(QStringLiteral("requestID"))
                 .toString(),
             second.id);
    // The sequence numbers give the order in which frames were received, which times in whole
    // seconds could not do.
    QVERIFY(frames.at(0).toObject().value(QStringLiteral("sequence")).toInteger() <
            frames.at(1).toObject().value(QStringLiteral("sequence")).toInteger());
    QVERIFY(control(QStringLiteral("frames?account=") + bo.id)
                .json()
                .value(QStringLiteral("frames"))
                .toArray()
                .isEmpty());

    // Without an account the drop applies to all open sockets, and Ada's is the only one here.
    QCOMPARE(control(QStringLiteral("drop")).json().value(QStringLiteral("dropped")).toInt(), 1);
    QVERIFY(adaSocket->waitDisconnected());
}

void TestBackendTest::redirectsAnswerInPlaceOfTheRoute()
{
    // No status is given, and 307 is expected. The order counts down with each request and is
    // meant for two.
    QCOMPARE(
        control(QStringLiteral("redirect?path=/api/auth/login&location=http://127.0.0.1:9/elsewhere&count=2"))
            .status,
        200);
    for (int i = 0; i < 2; ++i) {
        const RawAnswer redirected = rawExchange(backend_.port(), "POST", QStringLiteral("/api/auth/login"));
        QCOMPARE(redirected.status, 307);
        QCOMPARE(redirected.location, QByteArray("http://127.0.0.1:9/elsewhere"));
    }
    // Used up: the route answers again (a sign-in without a body is refused as such).
    const RawAnswer routed = rawExchange(backend_.port(), "POST", QStringLiteral("/api/auth/login"));
    // The 400 can only come from the sign-in route, as the redirect would have answered 307 with a
    // location.
    QCOMPARE(routed.status, 400);
    QVERIFY(routed.location.isEmpty());
    // Other paths were never affected, and a bad request changes nothing.
    QCOMPARE(control(QStringLiteral("redirect?path=/api/invites/&status=200&location=x")).status, 400);
    // The control paths cannot be redirected, so a test keeps its means of steering the backend.
    QCOMPARE(control(QStringLiteral("redirect?path=/control/&location=x")).status, 400);
    // The invite route answers by itself, so the refused order for its path has left nothing
    // behind.
    QCOMPARE(rawExchange(backend_.port(), "GET", QStringLiteral("/api/invites/ABCDEFGH")).status, 404);
}

void TestBackendTest::drippingBodyNeverEnds()
{
    QCOMPARE(control(QStringLiteral("drip?path=/api/invites/&pauseMs=20")).status, 200);
    // A plain socket shows the bytes as they come in, while the body is still far from complete.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, backend_.port());
    QVERIFY(socket.waitForConnected(waitMilliseconds));
    socket.write("GET /api/invites/ABCDEFGH HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    // Reads until the blank line and at least five bytes of the body are there. The 4 is the
    // length of the blank line itself, which is not part of the body.
    while (!received.contains("\r\n\r\n") || received.size() - received.indexOf("\r\n\r\n") - 4 < 5) {
        QVERIFY(socket.waitForReadyRead(waitMilliseconds));
        received += socket.readAll();
    }
    QVERIFY2(received.startsWith("HTTP/1.1 200"), received.constData());
    // The announced length is 1024 * 1024 bytes, so the client goes on waiting for the rest.
    QVERIFY(received.contains("Content-Length: 1048576"));
    // Byte by byte: far from the announced megabyte, and not finished.
    const QJsonObject stream = control(QStringLiteral("streams"))
                                   .json()
                                   .value(QStringLiteral("streams"))
                                   .toArray()
                                   .first()
                                   .toObject();
    QCOMPARE(stream.value(QStringLiteral("path")).toString(), QStringLiteral("/api/invites/ABCDEFGH"));
    // With a pause of 20 ms per byte, 1000 bytes would take about 20 seconds, far longer than this
    // test needs to get here.
    QVERIFY(stream.value(QStringLiteral("written")).toInteger() < 1000);
    QVERIFY(!stream.value(QStringLiteral("finished")).toBool());
    socket.abort();
    // The backend learns of the abort a little later, so the log is asked repeatedly until it
    // shows that the client left.
    QTRY_VERIFY_WITH_TIMEOUT(control(QStringLiteral("streams"))
                                 .json()
                                 .value(QStringLiteral("streams"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("clientLeft"))
                                 .toBool(),
                             waitMilliseconds);
}

void TestBackendTest::oversizedBodies_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("chunked") << false;
}

void TestBackendTest::oversizedBodies()
{
    QFETCH(bool, announced);
    // 300007 bytes, a size that does not end on a round block, so a lost or repeated last piece
    // would change the count.
    const qint64 bytes = 300 * 1000 + 7;
    QCOMPARE(control(QStringLiteral("oversize?path=/api/auth/login&bytes=%1&length=%2")
                         .arg(bytes)
                         .arg(announced ? 1 : 0))
                 .status,
             200);
    // The request is a sign-in without a body. The 200 shows that the arranged answer came in
    // place of the route.
    const RawAnswer answer = rawExchange(backend_.port(), "POST", QStringLiteral("/api/auth/login"));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body.size(), bytes);
    // The body consists of spaces only: as many spaces as bytes, in both forms of transfer.
    QCOMPARE(answer.body.count(' '), bytes);
    const QJsonObject stream = control(QStringLiteral("streams"))
                                   .json()
                                   .value(QStringLiteral("streams"))
                                   .toArray()
                                   .first()
                                   .toObject();
    // The backend's own record has to agree with what the client received, and the stream has to
    // be marked as complete.
    QCOMPARE(stream.value(QStringLiteral("written")).toInteger(), bytes);
    QVERIFY(stream.value(QStringLiteral("finished")).toBool());
}

void TestBackendTest::handshakeRedirect()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    QCOMPARE(control(QStringLiteral("refuse-handshake?status=307")).status, 400); // a redirect needs a place
    // The status is left out here, and a location on its own makes it a 307.
    QCOMPARE(control(QStringLiteral("refuse-handshake?location=ws://127.0.0.1:9/x")).status, 200);
    auto redirected = connect(code, ada);
    QVERIFY(redirected->waitRefused());
    QVERIFY2(redirected->lastError().contains(QLatin1String("307")), qPrintable(redirected->lastError()));
    const QJsonArray handshakes =
        control(QStringLiteral("handshakes")).json().value(QStringLiteral("handshakes")).toArray();
    // One entry: the order refused with 400 caused no handshake, and the client did not come back
    // by itself.
    QCOMPARE(handshakes.size(), 1);
    QCOMPARE(handshakes.at(0).toObject().value(QStringLiteral("status")).toInt(), 307);
    // The redirect was meant for one handshake, so the next attempt reaches the room.
    auto next = connect(code, ada);
    QCOMPARE(typeOf(next->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
}

void TestBackendTest::burstOfMessagesArrivesAndStays()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    const int count = 40;
    QCOMPARE(control(QStringLiteral("burst?account=%1&count=%2").arg(ada.id).arg(count))
                 .json()
                 .value(QStringLiteral("sockets"))
                 .toInt(),
             1);
    // A set, so a message that arrived twice would leave fewer ids than events.
    QSet<QString> ids;
    for (int i = 0; i < count; ++i) {
        const BackendEvent event = adaSocket->nextEvent(QStringLiteral("messageReceived"));
        QCOMPARE(event.type, BackendEventType::messageReceived);
        // The messages are sent in the partner's name, although Bo's client did nothing.
        QCOMPARE(event.message->senderID, bo.id);
        QCOMPARE(event.message->recipientID, ada.id);
        ids.insert(event.message->id);
    }
    QCOMPARE(ids.size(), count);
    QVERIFY(adaSocket->undecodable().isEmpty());
    // Kept in the room: the next snapshot has them.
    const RoomSnapshot room =
        json::decode<RoomSnapshot>(backend_.request("GET", QStringLiteral("/control/room?code=") + code).body)
            .value();
    // Counts the messages of the burst by id, so other messages in the room would not disturb the
    // result.
    qsizetype kept = 0;
    for (const RorazodovMessage& message : room.messages)
        kept += ids.contains(message.id) ? 1 : 0;
    QCOMPARE(kept, count);
    QVERIFY(boSocket->drainWithHeartbeat().isEmpty()); // the partner heard nothing of it
}

void TestBackendTest::pacedBurstWaitsBetweenFrames()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    const int count = 4;
    const int pauseMs = 120;
    // Started before the request goes out, so the measured time contains all the pauses; other
    // delays can make it longer but not shorter.
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    QCOMPARE(
        control(QStringLiteral("burst?account=%1&count=%2&pauseMs=%3").arg(ada.id).arg(count).arg(pauseMs))
            .json()
            .value(QStringLiteral("sockets"))
            .toInt(),
        1);
    // Four frames have three pauses between them, so at least 3 * 120 = 360 ms must have passed by
    // the time the last one is read.
    QSet<QString> ids;
    for (int i = 0; i < count; ++i)
        ids.insert(adaSocket->nextEvent(QStringLiteral("messageReceived")).message->id);
    // The last frame cannot have left before every pause between the frames was over.
    QCOMPARE_GE(sinceAsked.elapsed(), qint64((count - 1) * pauseMs));
    QCOMPARE(ids.size(), count);
    // Nothing follows the four messages: the pacing neither repeats nor adds a frame.
    QVERIFY(adaSocket->drainWithHeartbeat().isEmpty());
}

void TestBackendTest::historyBurstOnlyFillsTheRoom()
{
    LivePair live = livePair();
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    // Reads the room anew with each call, as it is needed before and after the burst.
    const auto roomNow = [&] {
        return json::decode<RoomSnapshot>(
                   backend_.request("GET", QStringLiteral("/control/room?code=") + code).body)
            .value();
    };
    const qsizetype before = roomNow().messages.size();
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    const int count = 30;
    // The answer counts the sockets that heard the messages, and for pure history that has to be
    // 0.
    QCOMPARE(control(QStringLiteral("burst?account=%1&count=%2&historyOnly=1").arg(ada.id).arg(count))
                 .json()
                 .value(QStringLiteral("sockets"))
                 .toInt(),
             0);
    QVERIFY(adaSocket->drainWithHeartbeat().isEmpty());
    const QList<RorazodovMessage> messages = roomNow().messages;
    QCOMPARE(messages.size(), before + count);
    // Starts behind the messages that were there before. The new ones must be addressed to Ada,
    // already read, more than a day old and in ascending order of time.
    for (qsizetype i = before; i < messages.size(); ++i) {
        const RorazodovMessage& message = messages.at(i);
        QCOMPARE(message.recipientID, ada.id);
        QVERIFY(message.readAt.has_value());
        QVERIFY(message.sentAt.secsTo(asked) > 24 * 60 * 60);
        if (i > before)
            QVERIFY(messages.at(i - 1).sentAt < message.sentAt);
    }
}

void TestBackendTest::largeMessage_data()
{
    QTest::addColumn<bool>("oneFrame");
    QTest::newRow("one frame") << true;
    QTest::newRow("fragmented") << false;
}

void TestBackendTest::largeMessage()
{
    QFETCH(bool, oneFrame);
    LivePair live = livePair(false);
    auto& [ada, bo, code, adaSocket, boSocket] = live;
    // 3 * 1024 * 1024 = 3145728 bytes, the least size the whole frame must have.
    const qint64 bytes = 3 * 1024 * 1024;
    // Counts single frames, where textMessageReceived reports whole messages. It is created after
    // the snapshot was read, and Bo has no socket whose announcements could add to the count.
    QSignalSpy frames(&adaSocket->socket(), &QWebSocket::textFrameReceived);
    QCOMPARE(control(QStringLiteral("send-large?account=%1&bytes=%2&oneFrame=%3")
                         .arg(ada.id)
                         .arg(bytes)
                         .arg(oneFrame ? 1 : 0))
                 .json()
                 .value(QStringLiteral("sockets"))
                 .toInt(),
             1);
    const BackendEvent event = adaSocket->nextEvent(QStringLiteral("messageReceived"));
    QVERIFY(adaSocket->texts().last().toUtf8().size() >= bytes);
    // Nearly the whole size is the text itself: less than 1024 bytes are left for the rest of the
    // event.
    QVERIFY(event.message->text.size() > bytes - 1024);
    if (oneFrame)
        QCOMPARE(frames.size(), 1);
    else
        QVERIFY(frames.size() > 1);
    // The log keeps the size of such a frame, not its bytes.
    const QJsonArray sent = control(QStringLiteral("frames?sent=1&account=") + ada.id)
                                .json()
                                .value(QStringLiteral("frames"))
                                .toArray();
    QVERIFY(
        sent.last().toObject().value(QStringLiteral("json")).toObject().contains(QStringLiteral("omitted")));
}

void TestBackendTest::unreadableSnapshots()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    QCOMPARE(control(QStringLiteral("unreadable-snapshots?count=2")).status, 200);
    for (int i = 0; i < 2; ++i) {
        // Each round opens a socket of its own, as the snapshot comes once per connection; the
        // socket is destroyed at the end of the round.
        auto socket = connect(code, ada);
        QCOMPARE(typeOf(socket->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
        // The type is still readable and the test gets its snapshot, but the strict decoder has
        // recorded it as refused.
        QCOMPARE(socket->undecodable().size(), 1);
        QVERIFY2(socket->undecodable().first().contains(QLatin1String("mythic")),
                 qPrintable(socket->undecodable().first()));
    }
    auto readable = connect(code, ada);
    QCOMPARE(typeOf(readable->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
    // Two snapshots were ordered and two have gone out, so the third is intact.
    QVERIFY(readable->undecodable().isEmpty());
    // Without a count: every snapshot until a reset.
    QCOMPARE(control(QStringLiteral("unreadable-snapshots")).status, 200);
    // Three rounds, one more than the count used above, so a leftover limit of two would show.
    for (int i = 0; i < 3; ++i) {
        auto socket = connect(code, ada);
        socket->next(QStringLiteral("snapshot"));
        QCOMPARE(socket->undecodable().size(), 1);
    }
}

void TestBackendTest::handshakeRefusalStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("403") << 403;
    QTest::newRow("404") << 404;
}

void TestBackendTest::handshakeRefusalStatuses()
{
    QFETCH(int, status);
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    // No account is named, so the refusal applies to whoever connects next.
    QCOMPARE(control(QStringLiteral("refuse-handshake?status=%1").arg(status)).status, 200);
    auto refused = connect(code, ada);
    QVERIFY(refused->waitRefused());
    QVERIFY2(refused->lastError().contains(QString::number(status)), qPrintable(refused->lastError()));
    auto accepted = connect(code, ada);
    QCOMPARE(typeOf(accepted->next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
    // The requested status stands in the log as well as in the client's error text, followed by
    // the 101 of the second attempt.
    const QList<QJsonObject> handshakes = backend_.handshakes();
    QCOMPARE(handshakes.size(), 2);
    QCOMPARE(handshakes.at(0).value(QStringLiteral("status")).toInt(), status);
    QCOMPARE(handshakes.at(1).value(QStringLiteral("status")).toInt(), 101);
}

void TestBackendTest::splitMessagesArriveInTheAskedFragments_data()
{
    QTest::addColumn<QString>("parameters");
    // The expected frames in the notation of shapeOf().
    QTest::addColumn<QString>("shape");
    // The payload size of each frame, pings included; a ping without payload has an entry of 0.
    QTest::addColumn<QList<int>>("sizes");
    // "a", a four-byte emoji, "b": cuts at 2 and 4 fall inside the emoji.
    QTest::newRow("cut inside an emoji")
        << QStringLiteral("cuts=2,4") << QStringLiteral("1- 0- 0+") << QList<int>{2, 2, 2};
    // The ping is a frame of its own between the first two fragments and takes nothing from the
    // message, so the sizes 2, 2 and 2 remain around its 0.
    QTest::newRow("ping between") << QStringLiteral("cuts=2,4&ping=1") << QStringLiteral("1- 9+ 0- 0+")
                                  << QList<int>{2, 0, 2, 2};
    // The single cut after one byte leaves 5 of the 6 bytes, and the first frame has opcode 2 in
    // place of 1.
    QTest::newRow("binary") << QStringLiteral("cuts=1&binary=1") << QStringLiteral("2- 0+")
                            << QList<int>{1, 5};
    QTest::newRow("no cuts") << QString() << QStringLiteral("1+") << QList<int>{6};
}

void TestBackendTest::splitMessagesArriveInTheAskedFragments()
{
    QFETCH(QString, parameters);
    QFETCH(QString, shape);
    QFETCH(QList<int>, sizes);
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    RawRoomSocket socket;
    QVERIFY(socket.open(backend_.port(), code, ada.token));
    // The snapshot is read first, so that the next message on the connection is the one sent
    // below.
    QCOMPARE(shapeOf(socket.nextMessage()), QStringLiteral("1+")); // the snapshot, whole

    // The text is written as two literals, because b is a hexadecimal digit and would otherwise be
    // read as part of the escape \x80. It has 1 + 4 + 1 = 6 bytes.
    const QByteArray text = "a\xF0\x9F\x98\x80"
                            "b";
    const HttpAnswer answer =
        request("POST", QStringLiteral("/control/send-split?account=%1&%2").arg(ada.id, parameters), text, {},
                "text/plain");
    QCOMPARE(answer.json().value(QStringLiteral("sockets")).toInt(), 1);
    const QList<RawRoomSocket::Frame> frames = socket.nextMessage();
    QCOMPARE(shapeOf(frames), shape);
    QList<int> arrivedSizes;
    for (const RawRoomSocket::Frame& frame : frames)
        arrivedSizes.append(static_cast<int>(frame.payload.size()));
    QCOMPARE(arrivedSizes, sizes);
    // Joined together, the fragments have to give the original bytes, also where a cut went
    // through the emoji.
    QCOMPARE(dataOf(frames), text);
    const QJsonArray sent = control(QStringLiteral("frames?sent=1&account=") + ada.id)
                                .json()
                                .value(QStringLiteral("frames"))
                                .toArray();
    // The log has the message once and whole, however it was cut on the way.
    QCOMPARE(sent.last().toObject().value(QStringLiteral("text")).toString(), QString::fromUtf8(text));
}

void TestBackendTest::fragmentingEveryMessageIncludesTheSnapshot()
{
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    // Set before the socket opens, so that even its first message is cut. Bo's rule with 3 bytes
    // must leave Ada's with 1 byte alone.
    QCOMPARE(control(QStringLiteral("fragment?bytes=1&ping=1&account=") + ada.id).status, 200);
    QCOMPARE(control(QStringLiteral("fragment?bytes=3&account=") + bo.id).status, 200);
    RawRoomSocket socket;
    QVERIFY(socket.open(backend_.port(), code, ada.token));
    const QList<RawRoomSocket::Frame> snapshot = socket.nextMessage();
    // The ping comes once, between the first and the second fragment; after it there are just
    // continuations.
    QVERIFY2(shapeOf(snapshot).startsWith(QLatin1String("1- 9+ 0- 0- ")),
             qPrintable(shapeOf(snapshot).left(40)));
    QVERIFY(shapeOf(snapshot).endsWith(QLatin1String(" 0- 0+")));
    // Each ping is empty and each other frame holds a single byte, as the rule for Ada asks.
    for (const RawRoomSocket::Frame& frame : snapshot)
        QCOMPARE(frame.payload.size(), frame.opcode == 9 ? 0 : 1);
    QCOMPARE(typeOf(QJsonDocument::fromJson(dataOf(snapshot)).object()), QStringLiteral("snapshot"));

    // Lifted for every account: whole again.
    QCOMPARE(control(QStringLiteral("fragment?bytes=0")).status, 200);
    // Lifting the rule works on the open socket too: the next message arrives in one piece without
    // a new connection.
    QCOMPARE(backend_.sendRawFrame(ada.id, R"({"type":"pong"})").status, 200);
    QCOMPARE(shapeOf(socket.nextMessage()), QStringLiteral("1+"));
}

void TestBackendTest::rawBytesArriveAsTheyAreAndTheCloseIsLogged_data()
{
    QTest::addColumn<int>("closeCode"); // 0: the client cuts the connection
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("protocol error") << 1002 << false;
    QTest::newRow("invalid text") << 1007 << false;
    QTest::newRow("cut") << 0 << false;
    QTest::newRow("protocol error through the tunnel") << 1002 << true;
    QTest::newRow("cut through the tunnel") << 0 << true;
}

void TestBackendTest::rawBytesArriveAsTheyAreAndTheCloseIsLogged()
{
    QFETCH(int, closeCode);
    QFETCH(bool, throughProxy);
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    RawRoomSocket socket;
    QVERIFY(socket.open(backend_.port(), code, ada.token, throughProxy));
    // Reads the snapshot away, so the raw bytes are the next thing in the buffer.
    QCOMPARE(shapeOf(socket.nextMessage()), QStringLiteral("1+"));

    // A continuation with no message started, then a text frame "hello".
    const QByteArray bytes = QByteArray::fromHex("800178810568656c6c6f");
    // The body is hexadecimal text. Spaces and line breaks between the bytes are ignored, so 3 and
    // 7 bytes on two lines make 10 on the wire.
    const HttpAnswer answer = request("POST", QStringLiteral("/control/send-raw-bytes?account=") + ada.id,
                                      "80 01 78\n81 05 68 65 6c 6c 6f", {}, "text/plain");
    QCOMPARE(answer.json().value(QStringLiteral("sockets")).toInt(), 1);
    // Read by number of bytes and not with nextMessage(), since these frames do not form a proper
    // message.
    QCOMPARE(socket.read(bytes.size()), bytes);
    // A single hexadecimal digit is half a byte, and the request is refused.
    QCOMPARE(
        request("POST", QStringLiteral("/control/send-raw-bytes?account=") + ada.id, "8", {}, "text/plain")
            .status,
        400);

    // A code stands for an orderly end, where the backend has to return a close frame; without one
    // the connection is simply cut.
    if (closeCode > 0) {
        socket.sendClose(static_cast<quint16>(closeCode));
        QCOMPARE(socket.nextFrame().opcode, 8); // the backend answers the close
    } else {
        socket.socket().abort();
    }
    // A cut connection has no close code, so the log says so in words instead of giving a number.
    const QJsonValue expected =
        closeCode > 0 ? QJsonValue(closeCode) : QJsonValue(QStringLiteral("none (cut)"));
    const auto closes = [&] {
        return control(QStringLiteral("closes?account=") + ada.id)
            .json()
            .value(QStringLiteral("closes"))
            .toArray();
    };
    // The end of the connection reaches the backend a moment later, so the log is polled until its
    // one entry is there.
    QTRY_COMPARE_WITH_TIMEOUT(closes().size(), 1, waitMilliseconds);
    QCOMPARE(closes().first().toObject().value(QStringLiteral("code")), expected);
    // A closed or cut socket must also be gone from the list of open ones, not just be written to
    // the log.
    QCOMPARE(backend_.openConnections(ada.id), 0);
}

void TestBackendTest::webSocketThroughTheConnectProxy_data()
{
    QTest::addColumn<bool>("credentialsAsked");
    QTest::newRow("open proxy") << false;
    QTest::newRow("proxy asking for credentials") << true;
}

void TestBackendTest::webSocketThroughTheConnectProxy()
{
    QFETCH(bool, credentialsAsked);
    TestAccount ada, bo;
    const QString code = pair(ada, bo);
    if (credentialsAsked)
        QCOMPARE(control(QStringLiteral("proxy-auth?user=pat&password=secret")).status, 200);
    RoomSocket socket;
    // Replaces the setting made in the constructor. The credentials are given in both rows; they
    // are needed just where the proxy asks for them.
    socket.socket().setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                           backend_.port(), QStringLiteral("pat"), QStringLiteral("secret")));
    // The host name reaches the proxy as it stands, and the log below shows it as the target of
    // the tunnel.
    socket.open(backend_.port(), code, ada.token, QStringLiteral("room.test"));
    QCOMPARE(typeOf(socket.next(QStringLiteral("snapshot"))), QStringLiteral("snapshot"));
    QVERIFY(socket.drainWithHeartbeat().isEmpty()); // both ways through the tunnel

    const QJsonArray proxied = listed(QStringLiteral("proxied"));
    QVERIFY(!proxied.isEmpty());
    // The last entry is the successful one: when credentials are asked for, a refused attempt
    // stands before it.
    const QJsonObject last = proxied.last().toObject();
    QCOMPARE(last.value(QStringLiteral("method")).toString(), QStringLiteral("CONNECT"));
    QCOMPARE(last.value(QStringLiteral("target")).toString(),
             QStringLiteral("room.test:%1").arg(backend_.port()));
    QCOMPARE(last.value(QStringLiteral("refused")).toBool(), false);
    // Without credentials the first try is turned away with 407 and answered with them.
    QCOMPARE(proxied.size(), credentialsAsked ? 2 : 1);
}

void TestBackendTest::plainProxyServesAbsoluteFormRequests_data()
{
    QTest::addColumn<bool>("credentialsAsked");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::newRow("open proxy") << false << QString() << 200;
    QTest::newRow("right credentials") << true << QStringLiteral("secret") << 200;
    QTest::newRow("wrong credentials") << true << QStringLiteral("guess") << 407;
}

void TestBackendTest::plainProxyServesAbsoluteFormRequests()
{
    QFETCH(bool, credentialsAsked);
    QFETCH(QString, password);
    QFETCH(int, status);
    // The one account that the request through the proxy has to find in its list.
    backend_.registerAccount(QStringLiteral("Ada"));
    if (credentialsAsked)
        QCOMPARE(control(QStringLiteral("proxy-auth?user=pat&password=secret")).status, 200);
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), backend_.port(),
                                   QStringLiteral("pat"), password));
    // The host differs from the proxy's address, so the request is sent to the proxy with the full
    // URL in its first line.
    const QString url = QStringLiteral("http://room.test:%1/control/accounts").arg(backend_.port());
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(waitMilliseconds));
    if (status == 200) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // The answer is the backend's real account list, so the request was served and not merely
        // accepted by the proxy.
        QCOMPARE(QJsonDocument::fromJson(reply->readAll())
                     .object()
                     .value(QStringLiteral("accounts"))
                     .toArray()
                     .size(),
                 1);
    } else {
        // With wrong credentials Qt ends in this error after the 407, as it has no others to
        // offer.
        QCOMPARE(reply->error(), QNetworkReply::ProxyAuthenticationRequiredError);
    }
    const QJsonArray proxied = listed(QStringLiteral("proxied"));
    QVERIFY(!proxied.isEmpty());
    const QJsonObject last = proxied.last().toObject();
    QCOMPARE(last.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    // The log has the whole URL as it came, and a refused request is logged just like a served
    // one.
    QCOMPARE(last.value(QStringLiteral("target")).toString(), url);
    QCOMPARE(last.value(QStringLiteral("refused")).toBool(), status == 407);
}

void TestBackendTest::plainProxyForwardsToAnotherServer()
{
    // A second server on a port of its own, so the request has to be passed on instead of being
    // answered by the backend.
    CannedHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setReply({200, {{"Content-Type", "text/plain"}}, "from elsewhere", {}, 0, 0});
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), backend_.port()));
    const QUrl url = elsewhere.url(QStringLiteral("/feed?channel=beta"));
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(waitMilliseconds));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("from elsewhere"));
    QCOMPARE(elsewhere.requests().size(), 1);
    // The server sees the path and the query without the host, the form used when a server is
    // addressed directly; the query must survive.
    QCOMPARE(elsewhere.requests().first().target, QByteArray("/feed?channel=beta"));
    const QJsonArray proxied = listed(QStringLiteral("proxied"));
    QCOMPARE(proxied.size(), 1);
    // The proxy's own log has the full URL, so both sides of the forwarding are checked.
    QCOMPARE(proxied.first().toObject().value(QStringLiteral("target")).toString(), url.toString());
}

// Runs the tests with an event loop but without a GUI, which sockets and signal spies need. The
// include below brings in the generated meta-object code, as the class with Q_OBJECT is declared
// in this source file.
QTEST_GUILESS_MAIN(TestBackendTest)
#include "tst_test_backend.moc"
