// The pure rules of the backend connection: which server, which URLs, how long to wait, what the user reads.

#include "backend/BackendAPIClient.h"
#include "backend/BackendConfiguration.h"
#include "backend/BackendSocketClient.h"
#include "backend/CredentialsStore.h"

#include "domain/json/Json.h"
#include "domain/records/BackendMessages.h"

#include <QJsonValue>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

// Checks the backend client's side-effect-free rules by calling them directly and comparing what
// they return, so no server, socket or keyring is contacted. Most checks are table-driven: a
// function ending in _data fills typed columns, and Qt Test runs its namesake once per row, where
// QFETCH reads the columns back by name and type. The rest are single checks that build their own
// input, the largest being a worst-case room whose encoded size is measured against the client's
// limits. The checks share no state, so each can run alone or in another order.
Q_DECLARE_METATYPE(CredentialsReadProblem)

class BackendRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs these slots by name alone: X_data supplies the rows for X. Renaming one
    // without the other breaks the pairing, and QFETCH then finds no data to read.
    void sameOrigin_data();
    void sameOrigin();
    void keyringProblemsAreDescribed_data();
    void keyringProblemsAreDescribed();
    void theLargestLegitimateRoomFitsWellWithinTheBound();
    void serverAddressRule_data();
    void serverAddressRule();
    void bundleValueFeedsTheAddressRule();
    void pathComponentsAreAppended_data();
    void pathComponentsAreAppended();
    void roomSocketURL_data();
    void roomSocketURL();
    void reconnectDelayDoublesUpToAMinute_data();
    void reconnectDelayDoublesUpToAMinute();
    void errorDescriptions_data();
    void errorDescriptions();
    void unauthorizedRefusals_data();
    void unauthorizedRefusals();
    void keychainErrorDescription_data();
    void keychainErrorDescription();
    void accountAccessModeTitles();
    void actionFrameIsCompactJSONText();
};

// Each row gives a configured value and the address it must resolve to. Input that breaks the rule
// has to fall back to the production address, not to an error or an empty URL. The production
// address is asked for here and not spelled out, so these rows stay valid if it changes.
void BackendRulesTest::serverAddressRule_data()
{
    QTest::addColumn<QJsonValue>("configured");
    QTest::addColumn<QString>("expected");
    const QString production = BackendConfiguration::productionURL().toString();

    QTest::newRow("https with path kept") << QJsonValue(QStringLiteral("https://example.org/base"))
                                          << QStringLiteral("https://example.org/base");
    // QUrl lower-cases the scheme while parsing, so the expected text differs from the input.
    QTest::newRow("https upper-case scheme")
        << QJsonValue(QStringLiteral("HTTPS://example.org")) << QStringLiteral("https://example.org");
    // Plain http is accepted for the local machine only. The host is matched without regard to
    // case and comes back in lower case, with its port kept.
    QTest::newRow("http LOCALHOST with port")
        << QJsonValue(QStringLiteral("http://LOCALHOST:8080")) << QStringLiteral("http://localhost:8080");
    QTest::newRow("http 127.0.0.1") << QJsonValue(QStringLiteral("http://127.0.0.1:9000/x"))
                                    << QStringLiteral("http://127.0.0.1:9000/x");
    QTest::newRow("http ::1") << QJsonValue(QStringLiteral("http://[::1]:9000"))
                              << QStringLiteral("http://[::1]:9000");
    QTest::newRow("http remote host") << QJsonValue(QStringLiteral("http://example.org")) << production;
    QTest::newRow("http 127.0.0.2") << QJsonValue(QStringLiteral("http://127.0.0.2")) << production;
    // The scheme alone is not enough: without a host there is nothing to connect to, so this falls
    // back even though it is https and has a path.
    QTest::newRow("https without host") << QJsonValue(QStringLiteral("https:///path")) << production;
    QTest::newRow("https with empty authority") << QJsonValue(QStringLiteral("https://")) << production;
    QTest::newRow("no scheme") << QJsonValue(QStringLiteral("example.org")) << production;
    QTest::newRow("not a URL") << QJsonValue(QStringLiteral("not a url at all")) << production;
    QTest::newRow("ftp") << QJsonValue(QStringLiteral("ftp://example.org")) << production;
    QTest::newRow("ws") << QJsonValue(QStringLiteral("ws://localhost")) << production;
    QTest::newRow("number") << QJsonValue(42) << production;
    // Undefined is what QJsonObject gives for a key that is not there, so this row covers a bundle
    // without the setting.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << production;
    QTest::newRow("empty text") << QJsonValue(QString()) << production;
}

void BackendRulesTest::serverAddressRule()
{
    QFETCH(QJsonValue, configured);
    QFETCH(QString, expected);
    QCOMPARE(BackendConfiguration::resolveServerURL(configured).toString(), expected);
}

// Covers the step before the address rule: the value must be looked up under the right key of the
// bundle, and a bundle without it must yield the production address.
void BackendRulesTest::bundleValueFeedsTheAddressRule()
{
    const BundleInfo local(
        QJsonObject{{QStringLiteral("TwinkellAPIURL"), QStringLiteral("http://127.0.0.1:4000")}});
    QCOMPARE(BackendConfiguration::serverURL(local), QUrl(QStringLiteral("http://127.0.0.1:4000")));
    QCOMPARE(BackendConfiguration::serverURL(BundleInfo()), BackendConfiguration::productionURL());

    // The table above takes the production address as given, so its own shape is checked here:
    // https, a real host, and no path that would end up in front of the API paths.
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
    // The slash at the end of the base and the one put before the segment must merge into one, not
    // give base//api.
    QTest::newRow("trailing slash") << QStringLiteral("https://h/base/") << QStringList{"api"}
                                    << QStringLiteral("https://h/base/api");
    // A segment is data, not a piece of URL. The space, slash, question mark and hash become %20,
    // %2F, %3F and %23, so a value holding them can neither add a path level nor start a query or
    // fragment.
    QTest::newRow("segment escaped") << QStringLiteral("http://127.0.0.1:1")
                                     << QStringList{"api", "a b/c?d#e"}
                                     << QStringLiteral("http://127.0.0.1:1/api/a%20b%2Fc%3Fd%23e");
    // The two dots must stay as written. If the path were normalised, /base/api/.. would collapse
    // to /base/ and the request would go to another place.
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
    // Every URL that is built carries this same query, and the comparison is on the whole text, so
    // the order of the capabilities counts as well as their names.
    const QString query = QStringLiteral(
        "?capabilities=daily-zuv-v1,sticker-collection-v1,sticker-display-v1,play-state-version-v1,mood-v1");
    // https turns into wss while port and base path are kept. The room code goes in as given,
    // without being changed to capitals.
    QTest::newRow("https with path, code case kept")
        << QStringLiteral("https://example.org:8443/base") << QStringLiteral("ab12")
        << QStringLiteral("wss://example.org:8443/base/api/rooms/ab12/socket") + query;
    QTest::newRow("HTTP in capitals")
        << QStringLiteral("HTTP://127.0.0.1:5000") << QStringLiteral("ABCD2345")
        << QStringLiteral("ws://127.0.0.1:5000/api/rooms/ABCD2345/socket") + query;
    // Whatever query the server address carries must not reach the socket URL. The lone slash of
    // its path must not double the one before api either.
    QTest::newRow("existing query dropped") << QStringLiteral("https://h/?token=x&y=1") << QStringLiteral("C")
                                            << QStringLiteral("wss://h/api/rooms/C/socket") + query;
    // An empty expected text marks a server for which no URL may be built: only http and https
    // have a socket counterpart.
    QTest::newRow("ftp") << QStringLiteral("ftp://h") << QStringLiteral("C") << QString();
    QTest::newRow("no scheme") << QStringLiteral("h/base") << QStringLiteral("C") << QString();
}

void BackendRulesTest::roomSocketURL()
{
    QFETCH(QString, server);
    QFETCH(QString, roomCode);
    QFETCH(QString, expected);
    // The leading :: is needed because this test slot has the same name as the free function and
    // would hide it here.
    const std::optional<QUrl> url = ::roomSocketURL(QUrl(server), roomCode);
    // Whether there is a URL is compared first. QCOMPARE leaves the function on a mismatch, so the
    // text is compared only when a URL was both expected and returned.
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
}

void BackendRulesTest::reconnectDelayDoublesUpToAMinute_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<double>("random");
    QTest::addColumn<qint64>("expectedMilliseconds");
    // The base is one second doubled per attempt and cut at a minute: attempt 5 gives 32000 ms,
    // attempt 6 would give 64000 and is held at 60000, and attempt 7 stays there.
    const std::pair<int, qint64> bases[] = {{0, 1000},  {1, 2000},  {2, 4000},  {3, 8000},
                                            {4, 16000}, {5, 32000}, {6, 60000}, {7, 60000}};
    for (const auto& [attempt, base] : bases) {
        QTest::addRow("attempt %d, no jitter", attempt) << attempt << 0.0 << base;
        // Jitter adds up to a fifth of the base, and it is added after the cap: from attempt 6 on
        // the longest wait is 60000 * 12 / 10 = 72000 ms, more than the minute. Multiplying before
        // dividing keeps the expected value exact in integers.
        QTest::addRow("attempt %d, full jitter", attempt) << attempt << 1.0 << base * 12 / 10;
    }
    // Shows that the jitter grows evenly with the random number: attempt 2 has a base of 4000 ms,
    // half of its 800 ms of jitter is 400, and the sum is 4400.
    QTest::newRow("half jitter") << 2 << 0.5 << qint64(4400);
}

void BackendRulesTest::reconnectDelayDoublesUpToAMinute()
{
    QFETCH(int, attempt);
    QFETCH(double, random);
    QFETCH(qint64, expectedMilliseconds);
    QCOMPARE(BackendSocketClient::reconnectDelay(attempt, random).count(), expectedMilliseconds);
}

void BackendRulesTest::errorDescriptions_data()
{
    QTest::addColumn<BackendCallError>("error");
    QTest::addColumn<QString>("description");
    // The user reads the server's own sentence; the code and the status do not show up in the
    // text.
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
    // A decoding error names the place first and then the reason, joined by a colon and a space.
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
    // Either sign is enough by itself: the first row has status 401 with another code, the second
    // has the code unauthorized with status 403.
    QTest::newRow("status 401") << BackendCallError(BackendAPIError::server("http_error", 401, "x")) << true;
    QTest::newRow("code unauthorized")
        << BackendCallError(BackendAPIError::server("unauthorized", 403, "x")) << true;
    QTest::newRow("other refusal") << BackendCallError(BackendAPIError::server("room_full", 409, "x"))
                                   << false;
    // Errors that carry no refusal from the server must not count as unauthorized, or a dropped
    // connection would look like a rejected session.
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
    // The status is printed as a signed number, so the minus sign has to survive.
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
    // The order is part of the contract, since the entries are read by position below. The size
    // comes first because a mismatch ends the test before index 1 is used.
    QCOMPARE(allAccountAccessModes.size(), 2u);
    QCOMPARE(allAccountAccessModes[0], AccountAccessMode::registerAccount);
    QCOMPARE(accountAccessModeTitle(allAccountAccessModes[0]), QStringLiteral("Create account"));
    QCOMPARE(accountAccessModeTitle(allAccountAccessModes[1]), QStringLiteral("Sign in"));
}

void BackendRulesTest::actionFrameIsCompactJSONText()
{
    BackendAction heartbeat = BackendAction::heartbeat(PartnerPresence::online);
    // A fixed id replaces the action's own so that the whole frame can be compared byte for byte.
    heartbeat.id = QStringLiteral("00000000-0000-0000-0000-00000000000A");
    // The text is compact, the id is written under the key requestID, and the keys stand in a set
    // order. QJsonObject sorts its keys, so encoding through it would put presence first and fail
    // this check.
    QCOMPARE(
        BackendSocketClient::message(heartbeat),
        QByteArrayLiteral(
            R"({"requestID":"00000000-0000-0000-0000-00000000000A","type":"heartbeat","presence":"online"})"));
}

// Two URLs share an origin when scheme, host and effective port agree; path and user info play no
// part.
void BackendRulesTest::sameOrigin_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("same");
    QTest::newRow("same path") << "https://api.example.org/base/api/rooms"
                               << "https://api.example.org/base/x" << true;
    // A missing port counts as the scheme's default, so https without a port equals https with
    // 443.
    QTest::newRow("default port written out") << "https://api.example.org/a"
                                              << "https://api.example.org:443/b" << true;
    QTest::newRow("host in capitals") << "https://api.example.org/a"
                                      << "https://API.Example.org/b" << true;
    QTest::newRow("another host") << "https://api.example.org/a"
                                  << "https://evil.example.net/a" << false;
    // The host has to match in full: a sub-domain of the origin's host is a different origin.
    QTest::newRow("a sub-domain") << "https://example.org/a"
                                  << "https://api.example.org/a" << false;
    QTest::newRow("another port") << "http://127.0.0.1:8080/a"
                                  << "http://127.0.0.1:8081/a" << false;
    QTest::newRow("down to http") << "https://api.example.org/a"
                                  << "http://api.example.org/a" << false;
    // Both ports are the defaults of their schemes and the host is the same, yet a change of
    // scheme makes another origin even in the direction of https.
    QTest::newRow("up to https") << "http://localhost:80/a"
                                 << "https://localhost:443/a" << false;
    QTest::newRow("another scheme") << "https://api.example.org/a"
                                    << "ftp://api.example.org/a" << false;
    QTest::newRow("no host") << "https://api.example.org/a"
                             << "https:///a" << false;
    QTest::newRow("user info does not make another origin") << "https://api.example.org/a"
                                                            << "https://someone@api.example.org/b" << true;
}

void BackendRulesTest::sameOrigin()
{
    QFETCH(QString, origin);
    QFETCH(QString, target);
    QFETCH(bool, same);
    QCOMPARE(isSameOrigin(QUrl(origin), QUrl(target)), same);
}

void BackendRulesTest::keyringProblemsAreDescribed_data()
{
    using Kind = CredentialsReadProblem::Kind;
    // A type of our own can be a column only if Qt's meta-type system knows it, which is what the
    // Q_DECLARE_METATYPE at the top is for.
    QTest::addColumn<CredentialsReadProblem>("problem");
    QTest::addColumn<QString>("why");
    QTest::newRow("locked") << CredentialsReadProblem{Kind::locked, {}} << "it is locked";
    QTest::newRow("no service") << CredentialsReadProblem{Kind::noService, {}}
                                << "no keyring service is running";
    QTest::newRow("no answer") << CredentialsReadProblem{Kind::timedOut, {}} << "it did not answer in time";
    QTest::newRow("not a session") << CredentialsReadProblem{Kind::undecodable, {}}
                                   << "the session kept in it cannot be read";
    // Only the failed kind shows the text that came with it. When that text is empty, as in the
    // next row, a fixed phrase stands in so that the user never reads a blank reason.
    QTest::newRow("the keyring's words")
        << CredentialsReadProblem{Kind::failed, "Access denied"} << "Access denied";
    QTest::newRow("no words") << CredentialsReadProblem{Kind::failed, {}} << "it refused";
}

void BackendRulesTest::keyringProblemsAreDescribed()
{
    QFETCH(CredentialsReadProblem, problem);
    QFETCH(QString, why);
    QCOMPARE(problem.description(), why);
}

void BackendRulesTest::theLargestLegitimateRoomFitsWellWithinTheBound()
{
    // The largest room a pair can build within the service's rules, as this client would receive it: two
    // members with the longest names, the built-in definitions and two hundred custom ones with the longest
    // phrases and a picture each, and twenty thousand messages (eleven a day for five years), each with the
    // longest phrase of two-code-point characters, a picture, a sticker, an effect and a read time, plus the
    // whole sticker catalogue and collection, moods and each definition's statistics.
    const QString longPhrase = QString(QStringLiteral("🇫🇷")).repeated(48);
    // A letter outside ASCII takes at least two bytes in UTF-8, so the 24 letters weigh at least
    // 48 bytes, twice an ASCII name of that length.
    const QString longName = QString(QStringLiteral("é")).repeated(24);
    // The record is filled with an identifier, a type and numbers, not with image data, so a
    // picture adds little to the room even when it describes a large file.
    const RorazodovImage picture{QStringLiteral("img-00000000-0000-0000-0000-000000000000"),
                                 QStringLiteral("image/png"), 1024, 1024, 4 * 1024 * 1024};
    RoomSnapshot room;
    room.protocolVersion = 1;
    // Five entries, as many as the socket URL announces, each as long as the longest of those
    // names.
    room.capabilities = QList<QString>(5, QStringLiteral("play-state-version-v1"));
    // The largest value has the most digits, 19, and so the longest text in JSON.
    room.stateVersion = std::numeric_limits<qint64>::max();
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{QStringLiteral("acc-00000000-0000-0000-0000-000000000001"), longName, 1000000},
                    {QStringLiteral("acc-00000000-0000-0000-0000-000000000002"), longName, 1000000}};
    room.definitions = RorazodovDefinition::defaults();
    QMap<QString, DefinitionStats> stats;
    for (int i = 0; i < 200; ++i) {
        // A copy of a built-in definition, so the fields not replaced below keep realistic values.
        // This needs the list of defaults to have at least one entry.
        RorazodovDefinition custom = room.definitions.first();
        // The number is padded to twelve digits, 7 becoming 000000000007, so the ids are all of
        // one length and still distinct. The statistics are keyed by id, and repeated ids would
        // merge there and make the room smaller.
        custom.id = QStringLiteral("def-00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'));
        custom.text = longPhrase;
        custom.image = picture;
        room.definitions.append(custom);
    }
    // Runs after the custom definitions are added so that they get statistics too. as_const keeps
    // the loop from detaching the shared Qt list, which would copy it for nothing.
    for (const RorazodovDefinition& definition : std::as_const(room.definitions))
        stats.insert(definition.id, DefinitionStats{});
    room.definitionStats = stats;
    // The other times are this one plus whole seconds, so they all keep the 123 milliseconds and
    // none has a zero fraction.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC).addMSecs(123);
    for (int i = 0; i < 20000; ++i) {
        RorazodovMessage message;
        message.id = QStringLiteral("msg-00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'));
        message.idempotencyKey =
            QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'));
        message.definitionID = room.definitions.last().id;
        // The two members take turns: message 0 goes from the first to the second, message 1 the
        // other way.
        message.senderID = room.members.at(i % 2).id;
        message.recipientID = room.members.at((i + 1) % 2).id;
        message.text = longPhrase;
        message.emoji = QStringLiteral("👩🏽‍❤️‍👨🏿");
        message.image = picture;
        message.stickerID = QStringLiteral("sticker-legendary-comet");
        message.effectID = QStringLiteral("effect-confetti-burst");
        // Messages are two hours apart. The product is computed as an int: the last one, 19999 *
        // 7200 = 143992800, fits easily, but from about 298000 messages on it would overflow.
        message.sentAt = when.addSecs(i * 7200);
        message.readAt = message.sentAt.addSecs(60);
        room.messages.append(message);
    }
    BackendEvent event;
    event.type = BackendEventType::snapshot;
    event.snapshot = room;
    const qint64 bytes = json::encode(event).size();
    // The size is printed on success as well, so growth towards the bound can be seen before the
    // check fails.
    qInfo("The largest legitimate room comes to %lld bytes (%.1f MiB); the bound is %lld (%.0f MiB).", bytes,
          double(bytes) / (1024 * 1024), maxIncomingMessageBytes,
          double(maxIncomingMessageBytes) / (1024 * 1024));
    // Asks for a threefold margin, not a bare fit: the room must stay under a third of the bound.
    // A failure reports the byte count.
    QVERIFY2(bytes * 3 < maxIncomingMessageBytes, qPrintable(QString::number(bytes)));
    // One message as long as a legitimate one can be is far from the bound of an event.
    BackendEvent received;
    received.type = BackendEventType::messageReceived;
    received.message = room.messages.first();
    // Events have a bound of their own, and a single full message must stay below a hundredth of
    // it. The first message stands for all, as they are filled alike and their ids are padded to
    // one length.
    QVERIFY(json::encode(received).size() * 100 < maxEventBytes);
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BackendRulesTest)
#include "tst_backend_rules.moc"
