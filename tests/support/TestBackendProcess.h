#pragma once

#include "domain/records/StoredState.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <utility>

// One account made on the test backend, with the session its registration returned.
struct TestAccount
{
    QString id;
    QString email;
    QString password;
    QString displayName;
    QString token;
    qint64 expiresAtMs = 0;

    bool isValid() const { return !id.isEmpty() && !token.isEmpty(); }
};

// Two accounts in one room: `creator` made it, `partner` joined.
struct TestPair
{
    TestAccount creator;
    TestAccount partner;
    QString roomCode;
};

struct HttpAnswer
{
    int status = 0;
    QByteArray body;

    QJsonObject json() const;
    // The "code" of the error envelope, when the body is one.
    QString errorCode() const;
};

// The loopback test backend (tests/backend, twinkell-test-backend) in a child process, with blocking helpers
// for the requests tests make to set things up and to look inside: accounts, rooms, the control interface.
// The helpers spin a local event loop while they wait, so clients under test keep working meanwhile.
class TestBackendProcess
{
public:
    static constexpr int waitMilliseconds = 10000;
    // How long a request waits for its answer: the backend builds some answers whole first (a message of tens
    // of megabytes for `send-large`), which a sanitizer's build on a busy machine makes many times slower.
    static constexpr int answerMilliseconds = 60000;

    TestBackendProcess();
    ~TestBackendProcess();

    TestBackendProcess(const TestBackendProcess&) = delete;
    TestBackendProcess& operator=(const TestBackendProcess&) = delete;

    // The executable the build made; TWINKELL_TEST_BACKEND names it.
    static QString executablePath();

    // Starts the backend on a free port; false, with errorString(), when it did not come up.
    bool start(const QStringList& arguments = {});
    // Ends the backend; true when it exited cleanly.
    bool stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    // http://127.0.0.1:<port>, the server URL a client is given.
    QUrl serverURL() const;

    HttpAnswer request(const QByteArray& verb, const QString& path, const QByteArray& body = {},
                       const QString& token = {}, const QByteArray& contentType = "application/json",
                       const QList<std::pair<QByteArray, QByteArray>>& headers = {});

    // POST /control/<endpoint> with the parameters as a JSON object.
    HttpAnswer control(const QString& endpoint, const QJsonObject& parameters = {});
    // POST /control/send-raw?account=<id>[&binary=1] with `frame` as the body: a frame for every open socket
    // of the account, as it is.
    HttpAnswer sendRawFrame(const QString& accountID, const QByteArray& frame, bool binary = false);
    // GET /control/<endpoint>?<query>.
    QJsonObject inspect(const QString& endpoint, const QUrlQuery& query = {});
    // The room as the backend holds it, seen by the account `viewerID`; nothing when it cannot be read.
    std::optional<RoomSnapshot> roomSnapshot(const QString& roomCode, const QString& viewerID);
    // Forgets every account, room, socket and injected behaviour.
    bool reset();

    // A new account with a unique e-mail address; invalid when registration failed.
    TestAccount registerAccount(const QString& displayName);
    // The room code, or nothing.
    std::optional<QString> createRoom(const TestAccount& account);
    bool joinRoom(const TestAccount& account, const QString& roomCode);
    // Two new accounts paired in a new room; invalid accounts when that failed.
    TestPair makePair(const QString& creatorName = QStringLiteral("Ada"),
                      const QString& partnerName = QStringLiteral("Bo"));

    // The session a client would keep for `account` on this backend.
    BackendCredentials credentials(const TestAccount& account,
                                   const std::optional<QString>& roomCode = std::nullopt) const;

    // The frames the backend received from an account's sockets, oldest first, as JSON objects ("json" of the
    // log).
    QList<QJsonObject> receivedFrames(const QString& accountID);
    // The frames received from the account whose "type" is `type`.
    QList<QJsonObject> receivedFrames(const QString& accountID, const QString& type);
    // Open room sockets of the account.
    int openConnections(const QString& accountID);
    // Every socket handshake the backend saw: "path", "query", "status", "account".
    QList<QJsonObject> handshakes();

    // Bytes the backend accepts as a PNG of that size (signature and IHDR header), padded with zeros to
    // `byteCount`.
    static QByteArray pngBytes(quint32 width, quint32 height, qsizetype byteCount = 64);

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    QString m_error;
    int m_accountCounter = 0;
};
