// The room socket over TLS against a secure WebSocket server on loopback: it trusts what the system trusts
// (OpenSSL's default store, which SSL_CERT_FILE names here) and checks the server's name against its
// certificate; a certificate it does not trust or one for another name fails the connection before anything
// is sent.

#include "backend/RoomSocketTransport.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

constexpr int waitMilliseconds = 10000;

} // namespace

class RoomSocketTlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void theServerIsCheckedAsTheSystemWould_data();
    void theServerIsCheckedAsTheSystemWould();

private:
    QString m_certificatePath;
    std::unique_ptr<QWebSocketServer> m_server;
};

void RoomSocketTlsTest::initTestCase()
{
    m_certificatePath = QFINDTESTDATA("tls/localhost.pem");
    QVERIFY(!m_certificatePath.isEmpty());
}

void RoomSocketTlsTest::cleanup()
{
    m_server.reset();
    qunsetenv("SSL_CERT_FILE");
}

void RoomSocketTlsTest::theServerIsCheckedAsTheSystemWould_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("opens");
    QTest::newRow("trusted, its own name") << true << QStringLiteral("localhost") << true;
    QTest::newRow("not trusted") << false << QStringLiteral("localhost") << false;
    QTest::newRow("trusted, another name") << true << QStringLiteral("127.0.0.1") << false;
}

void RoomSocketTlsTest::theServerIsCheckedAsTheSystemWould()
{
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(bool, opens);

    QFile certificateFile(m_certificatePath);
    QFile keyFile(QFINDTESTDATA("tls/localhost.key"));
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certificateFile));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("room"), QWebSocketServer::SecureMode);
    m_server->setSslConfiguration(tls);
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    QList<QByteArray> authorizations;
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [&] {
        QWebSocket* socket = m_server->nextPendingConnection();
        // The server hands its sockets over: they go with it.
        socket->setParent(m_server.get());
        authorizations.append(socket->request().rawHeader("Authorization"));
        socket->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
    });

    // Read by the transport when its socket thread starts, as the system's store is.
    if (trusted)
        qputenv("SSL_CERT_FILE", m_certificatePath.toUtf8());
    RoomSocketTransport transport;
    QList<RoomSocketTransport::Report> reports;
    connect(&transport, &RoomSocketTransport::reportsWaiting, this, [&] {
        while (std::optional<RoomSocketTransport::Report> report = transport.takeReport())
            reports.append(*report);
    });
    RoomSocketTransport::Target target;
    target.url =
        QUrl(QStringLiteral("wss://%1:%2/api/rooms/ROOM/socket").arg(host).arg(m_server->serverPort()));
    target.headers = {{"Authorization", "Bearer token"}};
    target.maxMessageBytes = 1024 * 1024;
    transport.open(target);

    using Kind = RoomSocketTransport::Report::Kind;
    if (opens) {
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, waitMilliseconds);
        QCOMPARE(reports.at(0).kind, Kind::opened);
        QCOMPARE(reports.at(1).kind, Kind::frame);
        QCOMPARE(reports.at(1).frame.bytes, 15);
        QCOMPARE(authorizations, QList<QByteArray>{"Bearer token"});
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, waitMilliseconds);
        QCOMPARE(reports.at(0).kind, Kind::failed);
        QVERIFY2(reports.at(0).errorString.contains(u"certificate", Qt::CaseInsensitive),
                 qPrintable(reports.at(0).errorString));
        QVERIFY(!reports.at(0).handshakeStatus);
        // Nothing reached the server: no request, no token.
        QVERIFY(authorizations.isEmpty());
    }
}

QTEST_GUILESS_MAIN(RoomSocketTlsTest)
#include "tst_room_socket_tls.moc"
