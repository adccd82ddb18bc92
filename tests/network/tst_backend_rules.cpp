// The pure rules of the backend connection: which server, which URLs, how long to wait, what the user reads.

#include "BackendAPIClient.h"
#include "BackendConfiguration.h"
#include "BackendSocketClient.h"

#include <QJsonValue>
#include <QTest>

using namespace std::chrono_literals;

class BackendRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverAddressRule_data();
    void serverAddressRule();
    void bundleValueFeedsTheAddressRule();
    void pathComponentsAreAppended_data();
    void pathComponentsAreAppended();
    void roomSocketURL_data();
    void roomSocketURL();
    void reconnectDelayDoublesUpToAMinute_data();
    void reconnectDelayDoublesUpToAMinute();
    void handshakeStatusIsReadFromQtsErrorText_data();
    void handshakeStatusIsReadFromQtsErrorText();
    void errorDescriptions_data();
    void errorDescriptions();
    void unauthorizedRefusals_data();
    void unauthorizedRefusals();
    void keychainErrorDescription_data();
    void keychainErrorDescription();
    void accountAccessModeTitles();
    void actionFrameIsCompactJSONText();
};

void BackendRulesTest::serverAddressRule_data()
{
    QTest::addColumn<QJsonValue>("configured");
    QTest::addColumn<QString>("expected");
    const QString production = BackendConfiguration::productionURL().toString();

    QTest::newRow("https with path kept") << QJsonValue(QStringLiteral("https://example.org/base"))
                                          << QStringLiteral("https://example.org/base");
    QTest::newRow("https upper-case scheme")
        << QJsonValue(QStringLiteral("HTTPS://example.org")) << QStringLiteral("https://example.org");
    QTest::newRow("http LOCALHOST with port")
        << QJsonValue(QStringLiteral("http://LOCALHOST:8080")) << QStringLiteral("http://localhost:8080");
    QTest::newRow("http 127.0.0.1") << QJsonValue(QStringLiteral("http://127.0.0.1:9000/x"))
                                    << QStringLiteral("http://127.0.0.1:9000/x");
    QTest::newRow("http ::1") << QJsonValue(QStringLiteral("http://[::1]:9000"))
                              << QStringLiteral("http://[::1]:9000");
    QTest::newRow("http remote host") << QJsonValue(QStringLiteral("http://example.org")) << production;
    QTest::newRow("http 127.0.0.2") << QJsonValue(QStringLiteral("http://127.0.0.2")) << production;
    QTest::newRow("https without host") << QJsonValue(QStringLiteral("https:///path")) << production;
    QTest::newRow("https with empty authority") << QJsonValue(QStringLiteral("https://")) << production;
    QTest::newRow("no scheme") << QJsonValue(QStringLiteral("example.org")) << production;
    QTest::newRow("not a URL") << QJsonValue(QStringLiteral("not a url at all")) << production;
    QTest::newRow("ftp") << QJsonValue(QStringLiteral("ftp://example.org")) << production;
    QTest::newRow("ws") << QJsonValue(QStringLiteral("ws://localhost")) << production;
    QTest::newRow("number") << QJsonValue(42) << production;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << production;
    QTest::newRow("empty text") << QJsonValue(QString()) << production;
}

void BackendRulesTest::serverAddressRule()
{
    QFETCH(QJsonValue, configured);
    QFETCH(QString, expected);
    QCOMPARE(BackendConfiguration::resolveServerURL(configured).toString(), expected);
}

void BackendRulesTest::bundleValueFeedsTheAddressRule()
{
    const BundleInfo local(
        QJsonObject{{QStringLiteral("TwinkellAPIURL"), QStringLiteral("http://127.0.0.1:4000")}});
    QCOMPARE(BackendConfiguration::serverURL(local), QUrl(QStringLiteral("http://127.0.0.1:4000")));
    QCOMPARE(BackendConfiguration::serverURL(BundleInfo()), BackendConfiguration::productionURL());

    const QUrl production = BackendConfiguration::productionURL();
    QCOMPARE(production.scheme(), QStringLiteral("https"));
    QVERIFY(!production.host().isEmpty());
    QVERIFY(production.path().isEmpty());
}

void BackendRulesTest::pathComponentsAreAppended_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare host") << QStringLiteral("https://h") << QStringList{"api", "auth", "login"}
                               << QStringLiteral("https://h/api/auth/login");
    QTest::newRow("path kept in front") << QStringLiteral("https://h/base") << QStringList{"api", "rooms"}
                                        << QStringLiteral("https://h/base/api/rooms");
    QTest::newRow("trailing slash") << QStringLiteral("https://h/base/") << QStringList{"api"}
                                    << QStringLiteral("https://h/base/api");
    QTest::newRow("segment escaped") << QStringLiteral("http://127.0.0.1:1")
                                     << QStringList{"api", "a b/c?d#e"}
                                     << QStringLiteral("http://127.0.0.1:1/api/a%20b%2Fc%3Fd%23e");
    QTest::newRow("dot segment stays one component")
        << QStringLiteral("https://h/base") << QStringList{"api", ".."}
        << QStringLiteral("https://h/base/api/..");
}

void BackendRulesTest::pathComponentsAreAppended()
{
    QFETCH(QString, base);
    QFETCH(QStringList, segments);
    QFETCH(QString, expected);
    QCOMPARE(appendingPathComponents(QUrl(base), segments).toString(QUrl::FullyEncoded), expected);
}

void BackendRulesTest::roomSocketURL_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("roomCode");
    QTest::addColumn<QString>("expected");
    const QString query = QStringLiteral(
        "?capabilities=daily-zuv-v1,sticker-collection-v1,sticker-display-v1,play-state-version-v1,mood-v1");
    QTest::newRow("https with path, code case kept")
        << QStringLiteral("https://example.org:8443/base") << QStringLiteral("ab12")
        << QStringLiteral("wss://example.org:8443/base/api/rooms/ab12/socket") + query;
    QTest::newRow("HTTP in capitals")
        << QStringLiteral("HTTP://127.0.0.1:5000") << QStringLiteral("ABCD2345")
        << QStringLiteral("ws://127.0.0.1:5000/api/rooms/ABCD2345/socket") + query;
    QTest::newRow("existing query dropped") << QStringLiteral("https://h/?token=x&y=1") << QStringLiteral("C")
                                            << QStringLiteral("wss://h/api/rooms/C/socket") + query;
    QTest::newRow("ftp") << QStringLiteral("ftp://h") << QStringLiteral("C") << QString();
    QTest::newRow("no scheme") << QStringLiteral("h/base") << QStringLiteral("C") << QString();
}

void BackendRulesTest::roomSocketURL()
{
    QFETCH(QString, server);
    QFETCH(QString, roomCode);
    QFETCH(QString, expected);
    const std::optional<QUrl> url = ::roomSocketURL(QUrl(server), roomCode);
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
}

void BackendRulesTest::reconnectDelayDoublesUpToAMinute_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<double>("random");
    QTest::addColumn<qint64>("expectedMilliseconds");
    const std::pair<int, qint64> bases[] = {{0, 1000},  {1, 2000},  {2, 4000},  {3, 8000},
                                            {4, 16000}, {5, 32000}, {6, 60000}, {7, 60000}};
    for (const auto& [attempt, base] : bases) {
        QTest::addRow("attempt %d, no jitter", attempt) << attempt << 0.0 << base;
        QTest::addRow("attempt %d, full jitter", attempt) << attempt << 1.0 << base * 12 / 10;
    }
    QTest::newRow("half jitter") << 2 << 0.5 << qint64(4400);
}

void BackendRulesTest::reconnectDelayDoublesUpToAMinute()
{
    QFETCH(int, attempt);
    QFETCH(double, random);
    QFETCH(qint64, expectedMilliseconds);
    QCOMPARE(BackendSocketClient::reconnectDelay(attempt, random).count(), expectedMilliseconds);
}

void BackendRulesTest::handshakeStatusIsReadFromQtsErrorText_data()
{
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<int>("status");
    QTest::newRow("Qt 6.4 refusal")
        << QStringLiteral(
               "QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized).")
        << 401;
    QTest::newRow("server error")
        << QStringLiteral(
               "QWebSocketPrivate::processHandshake: Unhandled http status code: 503 (Service Unavailable).")
        << 503;
    QTest::newRow("connection refused") << QStringLiteral("Connection refused") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void BackendRulesTest::handshakeStatusIsReadFromQtsErrorText()
{
    QFETCH(QString, errorString);
    QFETCH(int, status);
    QCOMPARE(BackendSocketClient::handshakeStatus(errorString).value_or(0), status);
}

void BackendRulesTest::errorDescriptions_data()
{
    QTest::addColumn<BackendCallError>("error");
    QTest::addColumn<QString>("description");
    QTest::newRow("server message") << BackendCallError(
                                           BackendAPIError::server("room_full", 409, "That pair is full."))
                                    << QStringLiteral("That pair is full.");
    QTest::newRow("invalid response") << BackendCallError(BackendAPIError::invalidResponse())
                                      << QStringLiteral("The Twinkell server sent an invalid response.");
    QTest::newRow("image guard") << BackendCallError(BackendAPIClient::imageGuardError())
                                 << QStringLiteral("The prepared image is too large to upload.");
    QTest::newRow("transport, Qt's own text")
        << BackendCallError(
               TransportError{QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")})
        << QStringLiteral("Connection refused");
    QTest::newRow("decoding") << BackendCallError(DecodeError{QStringLiteral("token"),
                                                              QStringLiteral("missing required key")})
                              << QStringLiteral("token: missing required key");
}

void BackendRulesTest::errorDescriptions()
{
    QFETCH(BackendCallError, error);
    QFETCH(QString, description);
    QCOMPARE(error.description(), description);
}

void BackendRulesTest::unauthorizedRefusals_data()
{
    QTest::addColumn<BackendCallError>("error");
    QTest::addColumn<bool>("unauthorized");
    QTest::newRow("status 401") << BackendCallError(BackendAPIError::server("http_error", 401, "x")) << true;
    QTest::newRow("code unauthorized")
        << BackendCallError(BackendAPIError::server("unauthorized", 403, "x")) << true;
    QTest::newRow("other refusal") << BackendCallError(BackendAPIError::server("room_full", 409, "x"))
                                   << false;
    QTest::newRow("invalid response") << BackendCallError(BackendAPIError::invalidResponse()) << false;
    QTest::newRow("transport") << BackendCallError(TransportError{}) << false;
}

void BackendRulesTest::unauthorizedRefusals()
{
    QFETCH(BackendCallError, error);
    QFETCH(bool, unauthorized);
    QCOMPARE(error.isUnauthorized(), unauthorized);
}

void BackendRulesTest::keychainErrorDescription_data()
{
    QTest::addColumn<qint32>("status");
    QTest::addColumn<QString>("description");
    QTest::newRow("negative") << qint32(-25300) << QStringLiteral("Keychain error (-25300)");
    QTest::newRow("positive") << qint32(24) << QStringLiteral("Keychain error (24)");
    QTest::newRow("zero") << qint32(0) << QStringLiteral("Keychain error (0)");
}

void BackendRulesTest::keychainErrorDescription()
{
    QFETCH(qint32, status);
    QFETCH(QString, description);
    QCOMPARE(CredentialsStoreError::keychain(status).description(), description);
}

void BackendRulesTest::accountAccessModeTitles()
{
    QCOMPARE(allAccountAccessModes.size(), 2u);
    QCOMPARE(allAccountAccessModes[0], AccountAccessMode::registerAccount);
    QCOMPARE(accountAccessModeTitle(allAccountAccessModes[0]), QStringLiteral("Create account"));
    QCOMPARE(accountAccessModeTitle(allAccountAccessModes[1]), QStringLiteral("Sign in"));
}

void BackendRulesTest::actionFrameIsCompactJSONText()
{
    BackendAction heartbeat = BackendAction::heartbeat(PartnerPresence::online);
    heartbeat.id = QStringLiteral("00000000-0000-0000-0000-00000000000A");
    QCOMPARE(
        BackendSocketClient::message(heartbeat),
        QStringLiteral(
            R"({"requestID":"00000000-0000-0000-0000-00000000000A","type":"heartbeat","presence":"online"})"));
}

QTEST_GUILESS_MAIN(BackendRulesTest)
#include "tst_backend_rules.moc"
