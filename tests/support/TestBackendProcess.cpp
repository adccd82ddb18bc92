/*
 * Runs the test backend as a child process and talks to it over loopback HTTP. start() reads the
 * port from the child's first output line, and the address built from that port serves the
 * requests and the credentials, so start() must succeed before the other helpers are of use. The
 * HTTP helpers all end in request(), which blocks its caller in a local event loop. Registration
 * yields the token that the room helpers pass on. Failures come back as values: status 0, an empty
 * object, an empty optional or an invalid account.
 */
#include "TestBackendProcess.h"

#include "ChildProcess.h"

#include "domain/json/JsonReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QtEndian>

namespace {
const QString testPassword = QStringLiteral("correct horse battery");
} // namespace

QJsonObject HttpAnswer::json() const
{
    // A body that is not a JSON object gives an empty object, so callers read empty strings and
    // zeros from it instead of failing.
    return QJsonDocument::fromJson(body).object();
}

QString HttpAnswer::errorCode() const
{
    // A missing level turns into an empty object or string, so an answer without an error envelope
    // gives an empty code.
    return json().value(u"error").toObject().value(u"code").toString();
}

TestBackendProcess::TestBackendProcess()
{
    m_network.setProxy(QNetworkProxy::NoProxy);
}

TestBackendProcess::~TestBackendProcess()
{
    stop();
}

QString TestBackendProcess::executablePath()
{
    return QStringLiteral(TWINKELL_TEST_BACKEND);
}

bool TestBackendProcess::start(const QStringList& arguments)
{
    // A test that crashes must not leave its backend behind.
    ChildProcess::endWithParent(m_process);
    // Keeps standard error out of the stream whose first line must be the port, and available by
    // itself for the error message.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(executablePath(), arguments);
    if (!m_process.waitForStarted(waitMilliseconds)) {
        m_error = m_process.errorString();
        return false;
    }
    // One deadline covers all the reads, so output arriving in pieces does not renew the ten
    // seconds.
    const QDeadlineTimer deadline(waitMilliseconds);
    // A read may bring only part of a line, hence the loop. A child that exits early makes
    // waitForReadyRead() fail without using up the deadline.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() ||
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = QStringLiteral("the backend printed no port: ") +
                      QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
    }
    const QByteArray line = m_process.readLine().trimmed();
    bool ok = false;
    // "PORT 40123" gives 40123. Text that is no number or is above 65535 clears `ok`, and any
    // other first line leaves it false because toUShort() is not called.
    m_port = line.startsWith("PORT ") ? line.mid(5).toUShort(&ok) : 0;
    if (!ok || m_port == 0) {
        m_error = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line);
        return false;
    }
    return true;
}

bool TestBackendProcess::stop()
{
    // Nothing to end counts as success, so the destructor can call this after a test already has.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    if (!ChildProcess::end(m_process, waitMilliseconds))
        return false;
    // The exit code means something only after a normal exit, so both are checked.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QUrl TestBackendProcess::serverURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

HttpAnswer TestBackendProcess::request(const QByteArray& verb, const QString& path, const QByteArray& body,
                                       const QString& token, const QByteArray& contentType,
                                       const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    // `path` is appended as text and may carry a query, which the caller must have encoded
    // already.
    QNetworkRequest request(QUrl(serverURL().toString() + path));
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Set last, so a header given here replaces one of the same name set above, Authorization for
    // instance.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = m_network.sendCustomRequest(request, verb, body);
    // A reply that is already finished would not emit finished() again, and the loop would then
    // run until the timeout.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // On a timeout the reply has no status yet, so the answer carries status 0, as it does
        // when the connection is refused. With `loop` as its context, the timer cannot fire once
        // the loop is gone.
        QTimer::singleShot(answerMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

HttpAnswer TestBackendProcess::control(const QString& endpoint, const QJsonObject& parameters)
{
    // Without parameters the body stays empty rather than "{}", and request() then sends no
    // content type.
    return request("POST", QStringLiteral("/control/") + endpoint,
                   parameters.isEmpty() ? QByteArray()
                                        : QJsonDocument(parameters).toJson(QJsonDocument::Compact));
}

HttpAnswer TestBackendProcess::sendRawFrame(const QString& accountID, const QByteArray& frame, bool binary)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("account"), accountID);
    if (binary)
        query.addQueryItem(QStringLiteral("binary"), QStringLiteral("1"));
    // The frame need not be JSON, so the default content type is replaced.
    return request("POST", QStringLiteral("/control/send-raw?") + query.toString(QUrl::FullyEncoded), frame,
                   QString(), "application/octet-stream");
}

QJsonObject TestBackendProcess::inspect(const QString& endpoint, const QUrlQuery& query)
{
    QString path = QStringLiteral("/control/") + endpoint;
    if (!query.isEmpty())
        path += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    // The status is dropped here: an error answer shows only through the fields it lacks.
    return request("GET", path).json();
}

std::optional<RoomSnapshot> TestBackendProcess::roomSnapshot(const QString& roomCode, const QString& viewerID)
{
    const QJsonObject snapshot =
        inspect(QStringLiteral("room"),
                QUrlQuery{{QStringLiteral("code"), roomCode}, {QStringLiteral("viewer"), viewerID}});
    // The decoder takes JSON text, so the object is written out again. Decoding alone decides
    // whether the room could be read, as inspect() passes on no status.
    const Decoded<RoomSnapshot> decoded = json::decode<RoomSnapshot>(QJsonDocument(snapshot).toJson());
    if (!decoded)
        return std::nullopt;
    return decoded.value();
}

bool TestBackendProcess::reset()
{
    return control(QStringLiteral("reset")).status == 200;
}

TestAccount TestBackendProcess::registerAccount(const QString& displayName)
{
    TestAccount account;
    account.email = QStringLiteral("%1-%2@example.com").arg(displayName.toLower()).arg(++m_accountCounter);
    account.password = testPassword;
    account.displayName = displayName;
    const QJsonObject body{{QStringLiteral("email"), account.email},
                           {QStringLiteral("password"), account.password},
                           {QStringLiteral("displayName"), displayName}};
    const HttpAnswer answer = request("POST", QStringLiteral("/api/auth/register"),
                                      QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The status is not checked; a refused registration leaves the id and token empty, which
    // isValid() reports.
    const QJsonObject session = answer.json();
    account.id = session.value(u"account").toObject().value(u"id").toString();
    account.token = session.value(u"token").toString();
    account.expiresAtMs = session.value(u"expiresAtMs").toInteger();
    return account;
}

std::optional<QString> TestBackendProcess::createRoom(const TestAccount& account)
{
    const HttpAnswer answer = request("POST", QStringLiteral("/api/rooms"), {}, account.token);
    const QString code = answer.json().value(u"roomCode").toString();
    // Integer division accepts the whole 2xx range: 201 / 100 is 2, while a timeout's 0 stays 0.
    if (answer.status / 100 != 2 || code.isEmpty())
        return std::nullopt;
    return code;
}

bool TestBackendProcess::joinRoom(const TestAccount& account, const QString& roomCode)
{
    return request("POST", QStringLiteral("/api/rooms/%1/join").arg(roomCode), {}, account.token).status /
               100 ==
           2;
}

TestPair TestBackendProcess::makePair(const QString& creatorName, const QString& partnerName)
{
    // Braces evaluate from left to right, so the creator is registered first.
    TestPair pair{registerAccount(creatorName), registerAccount(partnerName), QString()};
    const std::optional<QString> code = createRoom(pair.creator);
    // A failed registration shows up here too, since its empty token sends no Authorization
    // header. The accounts already made stay on the backend.
    if (!code || !joinRoom(pair.partner, *code))
        return {};
    pair.roomCode = *code;
    return pair;
}

BackendCredentials TestBackendProcess::credentials(const TestAccount& account,
                                                   const std::optional<QString>& roomCode) const
{
    return {serverURL(), roomCode, account.id, account.email, account.token, account.expiresAtMs};
}

QList<QJsonObject> TestBackendProcess::receivedFrames(const QString& accountID)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("account"), accountID);
    QList<QJsonObject> frames;
    // An entry whose "json" is no object becomes an empty object, so the list keeps one element
    // per logged frame.
    for (const QJsonValue& entry : inspect(QStringLiteral("frames"), query).value(u"frames").toArray())
        frames.append(entry.toObject().value(u"json").toObject());
    return frames;
}

QList<QJsonObject> TestBackendProcess::receivedFrames(const QString& accountID, const QString& type)
{
    QList<QJsonObject> frames = receivedFrames(accountID);
    frames.removeIf([&](const QJsonObject& frame) { return frame.value(u"type").toString() != type; });
    return frames;
}

int TestBackendProcess::openConnections(const QString& accountID)
{
    for (const QJsonValue& entry : inspect(QStringLiteral("accounts")).value(u"accounts").toArray())
        if (entry.toObject().value(u"id").toString() == accountID)
            return entry.toObject().value(u"connections").toInt();
    // Tells an account the backend does not list from a listed one with 0 connections.
    return -1;
}

QList<QJsonObject> TestBackendProcess::handshakes()
{
    QList<QJsonObject> list;
    for (const QJsonValue& entry : inspect(QStringLiteral("handshakes")).value(u"handshakes").toArray())
        list.append(entry.toObject());
    return list;
}

QByteArray TestBackendProcess::pngBytes(quint32 width, quint32 height, qsizetype byteCount)
{
    QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    // The chunk length, 13: four bytes each of width and height, then the five bytes appended
    // last.
    bytes.append(QByteArray::fromHex("0000000d"));
    bytes.append("IHDR");
    char dimensions[8];
    // PNG stores numbers with the high byte first: a width of 640 becomes 00 00 02 80.
    qToBigEndian(width, dimensions);
    qToBigEndian(height, dimensions + 4);
    bytes.append(dimensions, sizeof dimensions);
    bytes.append(QByteArray::fromHex("0806000000"));
    // Signature and header take 29 bytes, so the default of 64 adds 35 zeros; a `byteCount` below
    // 29 does not shorten the result.
    if (bytes.size() < byteCount)
        bytes.append(QByteArray(byteCount - bytes.size(), '\0'));
    return bytes;
}
