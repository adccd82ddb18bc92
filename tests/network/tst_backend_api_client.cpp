// The REST client over real loopback HTTP: every operation against the test backend, and the answers the
// backend never gives (HTML errors, oversized or endless bodies) from a canned server that also shows each
// request as sent.

#include "backend/BackendAPIClient.h"

#include "CannedHttpServer.h"
#include "EventWaiting.h"
#include "TestBackendProcess.h"

#include "ManualTimers.h"
#include "backend/BackendConfiguration.h"
#include "backend/RestTransfer.h"
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A ceiling, not a delay: the waits below return as soon as their condition holds, so a generous
// value costs time only when something has already gone wrong.
constexpr int waitMilliseconds = 10000;
// For an answer read to the client's limit on a slow build.
constexpr int readingWaitMilliseconds = 60000;

// Collects the one answer of a call.
template <class T> struct Answer
{
    // Empty until the callback has run, then either the value or the error of the call. The
    // accessors below read through it unchecked, so a test waits for the answer first.
    std::optional<BackendResult<T>> result;
    // Counted apart from `result`, so that a test can tell a call that never answered, or answered
    // twice, from one that answered once.
    int calls = 0;
    // The loop of a wait() in progress, null the rest of the time. It points at a local of wait(),
    // so it must not outlast that function.
    QEventLoop* waiting = nullptr;

    // The returned function holds a bare pointer to this Answer. The Answer must therefore stay
    // where it is, neither copied nor moved, until the call has answered or the call's context is
    // destroyed.
    BackendCallback<T> callback()
    {
        return [this](BackendResult<T> outcome) {
            ++calls;
            result.emplace(std::move(outcome));
            // The answer may also come in while a test spins the event loop through QTRY_* or
            // qWait(); then there is no loop of ours to end.
            if (waiting)
                waiting->quit();
        };
    }
    // Runs the event loop until the answer is in, at most `timeoutMilliseconds`.
    bool wait(int timeoutMilliseconds = waitMilliseconds)
    {
        // An answer that is already in has had its chance to quit a loop; running one now would
        // sit out the full time-out for nothing.
        if (result)
            return true;
        QEventLoop loop;
        waiting = &loop;
        // The loop is also the timer's context object, so when the answer comes first and the loop
        // is destroyed, the pending shot goes with it. When the time runs out first, `result` is
        // still empty and wait() returns false.
        QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        // Cleared before the loop goes out of scope: an answer that comes after a time-out would
        // otherwise call quit() on a destroyed loop.
        waiting = nullptr;
        return result.has_value();
    }
    // For use after wait() has returned true and the result is ok.
    const T& value() const { return result->value(); }
    // Why the call failed, for failure messages; empty when it did not.
    QString describe() const { return result && !result->ok() ? result->error().description() : QString(); }
    // For use after wait() has returned true and the result is a failure.
    const BackendCallError& error() const { return result->error(); }
};

// Gives the failure as an answer of the server's kind, with code, status and message. Failures of
// the connection and of decoding are asked for through transportError() and decodeError() instead,
// so a test that expects one kind learns from the pointer whether it got it.
const BackendAPIError* apiError(const BackendCallError& error)
{
    return error.apiError();
}

} // namespace

// Each test starts a call on a client, lets an Answer or a flag collect the outcome while the
// event loop runs, then checks what the caller was told and often what the server saw. One network
// manager and both servers are shared by the whole run; init() resets the backend and the canned
// reply. Counts on the canned server are compared with a value taken earlier in the same test, not
// with zero. Tests about time-outs build their own client over the same network manager, with
// ManualTimers whose clock moves only when the test advances it.
class BackendAPIClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Against the test backend.
    void registersAndSignsIn();
    void requestsGoThroughTheDesktopsProxy();
    void signInRefusalKeepsTheServersWords();
    void createsPreviewsAndJoinsARoom();
    void unknownInviteIsAnError();
    void deletingARoomTwiceSucceeds();
    void logoutRevokesTheToken();
    void imageOfExactlyTheLimitGoesUpAndComesBack();
    void discardedImageIsGoneAndDiscardingAgainIsQuiet();
    void uploadGuardSendsNothing_data();
    void uploadGuardSendsNothing();
    void imageCallsWithoutARoom();

    // Against the canned server.
    void requestsAsSent_data();
    void requestsAsSent();
    void errorMapping_data();
    void errorMapping();
    void notFoundCountsAsSuccessOnlyForDeletes();
    void sessionAnswerDecoding_data();
    void sessionAnswerDecoding();
    void downloadBounds_data();
    void downloadBounds();
    void endlessDownloadIsCutShort_data();
    void endlessDownloadIsCutShort();
    void transportFailureReachesTheCaller();
    void callbackOfAGoneContextNeverRuns();
    void answersNeverArriveInsideTheCall();
    void redirectWithinTheOriginIsFollowed();
    void redirectToAnotherOriginIsNotFollowed_data();
    void redirectToAnotherOriginIsNotFollowed();
    void drippingAnswerEndsAtTheDeadline_data();
    void drippingAnswerEndsAtTheDeadline();
    void slowSteadyAnswerCompletes();
    void oversizedAnswerIsRefusedUnread_data();
    void oversizedAnswerIsRefusedUnread();
    void answerAtTheBoundIsRead();
    void bodiesOfEveryFramingAreRead_data();
    void bodiesOfEveryFramingAreRead();
    void silentServerTimesOut();

private:
    // The loopback backend's record of the dripping or oversized answers it gave.
    QJsonArray streams()
    {
        // Asks the backend anew on each call, so it can be polled inside QTRY_*. Without a record
        // the array is empty, and the polls that may run that early check for this before they
        // take first().
        return m_backend.inspect(QStringLiteral("streams")).value(QStringLiteral("streams")).toArray();
    }

    // Passing std::nullopt gives the credentials of someone signed in without a room, as the
    // logout test needs.
    BackendCredentials credentialsFor(const TestAccount& account, const std::optional<QString>& room) const
    {
        return m_backend.credentials(account, room);
    }
    // Credentials whose parts are recognisable in a recorded request. The path "/base" shows that
    // a server URL with a path of its own keeps it ("/base" and "/api/rooms" give
    // "/base/api/rooms"), and the lower-case room code shows where the client upper-cases it.
    BackendCredentials
    cannedCredentials(const std::optional<QString>& room = QStringLiteral("abcd2345")) const
    {
        return {m_canned.url(QStringLiteral("/base")),
                room,
                QStringLiteral("acct-1"),
                QStringLiteral("a@b.c"),
                QStringLiteral("tok-en"),
                0};
    }

    TestBackendProcess m_backend;
    QNetworkAccessManager m_network;
    // Declared after m_network, whose address it is given, so that it is destroyed before the
    // manager it works with.
    BackendAPIClient m_client{&m_network};
    CannedHttpServer m_canned;
    // The context of each test's calls, made anew for every test and destroyed after it: a call still running
    // when its test ends (one whose wait gave up) is cut there, and never calls back into a test that is gone
    // or schedules on its timers.
    std::unique_ptr<QObject> m_context;
};

void BackendAPIClientTest::initTestCase()
{
    // Keeps a proxy configured on the machine that runs the tests from taking the loopback
    // requests. requestsGoThroughTheDesktopsProxy() lifts this for its own run and puts it back.
    m_network.setProxy(QNetworkProxy::NoProxy);
    // A failed check in initTestCase() makes Qt Test skip the test functions, so without a backend
    // the run ends here with the reason rather than with a row of time-outs.
    QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
    QVERIFY(m_canned.listen());
}

void BackendAPIClientTest::init()
{
    // Qt Test calls init() before each data row as well as before each plain test, so rows of one
    // test do not share a context, accounts or a canned reply either.
    m_context = std::make_unique<QObject>();
    QVERIFY(m_backend.reset());
    // Back to the default reply, so that an endless or half-sent answer chosen by one test is not
    // served to the next.
    m_canned.setReply({});
}

void BackendAPIClientTest::cleanup()
{
    m_context.reset();
}

// Follows one account through the client twice: registration gives a session without a room, then
// signing in again gives the same account, a new token and the room made in between.
void BackendAPIClientTest::registersAndSignsIn()
{
    Answer<AuthenticatedSession> registered;
    // The address goes in with capitals and is expected back in lower case; the sign-in further
    // down uses the lower-case form.
    m_client.authenticate(m_backend.serverURL(), AccountAccessMode::registerAccount,
                          QStringLiteral("Ada@Example.com"), QStringLiteral("long enough"),
                          QStringLiteral("Ada"), m_context.get(), registered.callback());
    QVERIFY(registered.wait());
    QVERIFY2(registered.result->ok(), qPrintable(registered.describe()));
    const AuthenticatedSession session = registered.value();
    QVERIFY(!session.accountID.isEmpty());
    QCOMPARE(session.email, QStringLiteral("ada@example.com"));
    QCOMPARE(session.displayName, QStringLiteral("Ada"));
    QVERIFY(!session.token.isEmpty());
    // The expiry is an absolute time in milliseconds since the epoch, not a lifetime, so it can be
    // compared with the clock directly.
    QVERIFY(session.expiresAtMs > QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(session.roomCode, std::nullopt);

    const TestAccount account{session.accountID, session.email, {}, session.displayName, session.token, 0};
    // The room is made through the backend helper rather than the client, to give the sign-in
    // below a room code to report.
    const std::optional<QString> code = m_backend.createRoom(account);
    QVERIFY(code);

    Answer<AuthenticatedSession> signedIn;
    // The display name is an argument of both access modes but plays no part in a login: the
    // session still says "Ada", and requestsAsSent() shows that the name is not even sent.
    m_client.authenticate(m_backend.serverURL(), AccountAccessMode::login, QStringLiteral("ada@example.com"),
                          QStringLiteral("long enough"), QStringLiteral("ignored"), m_context.get(),
                          signedIn.callback());
    QVERIFY(signedIn.wait());
    QVERIFY2(signedIn.result->ok(), qPrintable(signedIn.describe()));
    QCOMPARE(signedIn.value().accountID, session.accountID);
    QCOMPARE(signedIn.value().displayName, QStringLiteral("Ada"));
    // Each sign-in gets a token of its own; the one from the registration is not handed out again.
    QVERIFY(signedIn.value().token != session.token);
    QCOMPARE(signedIn.value().roomCode, code);
}

void BackendAPIClientTest::requestsGoThroughTheDesktopsProxy()
{
    // The backend is the proxy too, and "api.test" a name only it resolves: the answer can only come through
    // it.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(m_backend.port()));
    // The other tests name no proxy; the application names none, so the desktop's is used.
    m_network.setProxy(QNetworkProxy::DefaultProxy);
    // The checks below leave the function early when they fail, so the environment variable and
    // the proxy setting are put back by a guard. Left behind, they would send the requests of
    // later tests through the backend as a proxy.
    const auto unset = qScopeGuard([this] {
        qunsetenv("http_proxy");
        m_network.setProxy(QNetworkProxy::NoProxy);
    });
    QUrl server = m_backend.serverURL();
    // Only the host is replaced; the port stays the backend's, which is why the recorded target is
    // "api.test" with that same port.
    server.setHost(QStringLiteral("api.test"));
    Answer<AuthenticatedSession> registered;
    m_client.authenticate(server, AccountAccessMode::registerAccount, QStringLiteral("proxied@example.com"),
                          QStringLiteral("long enough"), QStringLiteral("Ada"), m_context.get(),
                          registered.callback());
    QVERIFY(registered.wait());
    QVERIFY2(registered.result->ok(), qPrintable(registered.describe()));
    const QJsonArray proxied = m_backend.inspect(QStringLiteral("proxied")).value(u"proxied").toArray();
    // One request, one entry: the registration went through the proxy once, with no further
    // attempt beside it.
    QCOMPARE(proxied.size(), 1);
    QCOMPARE(proxied.first().toObject().value(u"target").toString(),
             QStringLiteral("api.test:%1").arg(m_backend.port()));
}

void BackendAPIClientTest::signInRefusalKeepsTheServersWords()
{
    const TestAccount account = m_backend.registerAccount(QStringLiteral("Ada"));
    QVERIFY(account.isValid());

    Answer<AuthenticatedSession> refused;
    m_client.authenticate(m_backend.serverURL(), AccountAccessMode::login, account.email,
                          QStringLiteral("wrong one"), {}, m_context.get(), refused.callback());
    QVERIFY(refused.wait());
    QVERIFY(!refused.result->ok());
    // Compares code, status and message in one go. The next check makes sure that the text shown
    // to the user is the server's own message and not a general one.
    QCOMPARE(*apiError(refused.error()),
             BackendAPIError::server("invalid_credentials", 401, "Wrong email or password."));
    QCOMPARE(refused.error().description(), QStringLiteral("Wrong email or password."));

    // The other refusal around an existing account: registering an address that is already taken.
    // It is a 409 with a code of its own, not a sign-in failure.
    Answer<AuthenticatedSession> taken;
    m_client.authenticate(m_backend.serverURL(), AccountAccessMode::registerAccount, account.email,
                          QStringLiteral("long enough"), QStringLiteral("Ada"), m_context.get(),
                          taken.callback());
    QVERIFY(taken.wait());
    QVERIFY(!taken.result->ok());
    QCOMPARE(apiError(taken.error())->code, QStringLiteral("email_taken"));
    QCOMPARE(apiError(taken.error())->status, 409);
}

// Takes a room through its life as an invite: created with one member it is open to join, and once
// the second member is in, the preview of the same code reports it as no longer available.
void BackendAPIClientTest::createsPreviewsAndJoinsARoom()
{
    const TestAccount ada = m_backend.registerAccount(QStringLiteral("Ada"));
    const TestAccount bo = m_backend.registerAccount(QStringLiteral("Bo"));

    Answer<RoomSnapshot> created;
    m_client.createRoom(m_backend.serverURL(), ada.token, m_context.get(), created.callback());
    QVERIFY(created.wait());
    QVERIFY2(created.result->ok(), qPrintable(created.describe()));
    const QString code = created.value().roomCode;
    QCOMPARE(code.size(), 8);
    QCOMPARE(created.value().members.size(), 1);
    QCOMPARE(created.value().members.first().id, ada.id);

    Answer<InvitePreview> preview;
    m_client.previewInvite(m_backend.serverURL(), code, m_context.get(), preview.callback());
    QVERIFY(preview.wait());
    QVERIFY2(preview.result->ok(), qPrintable(preview.describe()));
    // The parentheses around the braces are needed: the preprocessor would otherwise take the
    // commas inside them as separators between macro arguments.
    QCOMPARE(preview.value(), (InvitePreview{code, QStringLiteral("Ada"), true}));

    Answer<RoomSnapshot> joined;
    // The code is passed in lower case on purpose. joinRoom() upper-cases it before sending, and
    // the snapshot comes back with the code as it was issued.
    m_client.joinRoom(m_backend.serverURL(), code.toLower(), bo.token, m_context.get(), joined.callback());
    QVERIFY(joined.wait());
    QVERIFY2(joined.result->ok(), qPrintable(joined.describe()));
    QCOMPARE(joined.value().roomCode, code);
    QCOMPARE(joined.value().members.size(), 2);

    Answer<InvitePreview> full;
    m_client.previewInvite(m_backend.serverURL(), code, m_context.get(), full.callback());
    QVERIFY(full.wait());
    QCOMPARE(full.value().available, false);
}

void BackendAPIClientTest::unknownInviteIsAnError()
{
    Answer<InvitePreview> preview;
    m_client.previewInvite(m_backend.serverURL(), QStringLiteral("ZZZZ2345"), m_context.get(),
                           preview.callback());
    QVERIFY(preview.wait());
    QVERIFY(!preview.result->ok());
    // A 404 stays an error for a lookup. Only the deleting calls may read "not there" as done; see
    // notFoundCountsAsSuccessOnlyForDeletes().
    QCOMPARE(apiError(preview.error())->status, 404);
    QCOMPARE(apiError(preview.error())->code, QStringLiteral("invite_not_found"));
    // Not finding an invite must not look like a lost sign-in: isUnauthorized() answers to status
    // 401 alone.
    QVERIFY(!preview.error().isUnauthorized());
}

void BackendAPIClientTest::deletingARoomTwiceSucceeds()
{
    const TestPair pair = m_backend.makePair();
    QVERIFY(pair.creator.isValid() && !pair.roomCode.isEmpty());
    // The room code is lower-cased here too, so the deletion depends on the client turning it back
    // into upper case.
    const BackendCredentials credentials = credentialsFor(pair.creator, pair.roomCode.toLower());

    // In the second round the room is already gone. A caller that repeats a deletion, for instance
    // because the first answer got lost, must still be told that it succeeded.
    for (int round = 0; round < 2; ++round) {
        Answer<Done> deleted;
        m_client.deleteRoom(credentials, m_context.get(), deleted.callback());
        QVERIFY(deleted.wait());
        QVERIFY2(deleted.result->ok(), qPrintable(deleted.describe()));
    }
    // Two successes alone would not prove that anything was deleted; the invite of the room must
    // now be unknown to the server.
    Answer<InvitePreview> preview;
    m_client.previewInvite(m_backend.serverURL(), pair.roomCode, m_context.get(), preview.callback());
    QVERIFY(preview.wait());
    QCOMPARE(apiError(preview.error())->status, 404);
}

void BackendAPIClientTest::logoutRevokesTheToken()
{
    const TestAccount account = m_backend.registerAccount(QStringLiteral("Ada"));
    Answer<Done> loggedOut;
    m_client.logout(credentialsFor(account, std::nullopt), m_context.get(), loggedOut.callback());
    QVERIFY(loggedOut.wait());
    QVERIFY2(loggedOut.result->ok(), qPrintable(loggedOut.describe()));

    // The token is tried on another operation, which shows that the server has dropped it and not
    // just that the logout was answered.
    Answer<RoomSnapshot> refused;
    m_client.createRoom(m_backend.serverURL(), account.token, m_context.get(), refused.callback());
    QVERIFY(refused.wait());
    QVERIFY(!refused.result->ok());
    QVERIFY(refused.error().isUnauthorized());
    QCOMPARE(apiError(refused.error())->code, QStringLiteral("unauthorized"));

    // Unlike a second deletion, a second logout is reported as a failure: the token it would
    // present is no longer valid, so the caller gets an unauthorized error to deal with.
    Answer<Done> again;
    m_client.logout(credentialsFor(account, std::nullopt), m_context.get(), again.callback());
    QVERIFY(again.wait());
    QVERIFY(again.error().isUnauthorized());
}

void BackendAPIClientTest::imageOfExactlyTheLimitGoesUpAndComesBack()
{
    const TestPair pair = m_backend.makePair();
    const BackendCredentials credentials = credentialsFor(pair.creator, pair.roomCode);
    // A picture of 640 by 480 made up to exactly the size limit, the largest the upload guard lets
    // through; uploadGuardSendsNothing() covers the next byte.
    const QByteArray png = TestBackendProcess::pngBytes(640, 480, BackendAPIClient::imageSizeLimit);
    // Made once and kept, because the repeated upload below has to carry the same id.
    const QString requestID = newRequestID();

    Answer<RorazodovImage> uploaded;
    m_client.uploadImage(png, requestID, credentials, m_context.get(), uploaded.callback());
    QVERIFY(uploaded.wait());
    QVERIFY2(uploaded.result->ok(), qPrintable(uploaded.describe()));
    const RorazodovImage image = uploaded.value();
    QCOMPARE(image.contentType, QStringLiteral("image/png"));
    QCOMPARE(image.width, 640);
    QCOMPARE(image.height, 480);
    QCOMPARE(image.byteCount, BackendAPIClient::imageSizeLimit);

    // The same request id is the same upload.
    Answer<RorazodovImage> repeated;
    m_client.uploadImage(png, requestID, credentials, m_context.get(), repeated.callback());
    QVERIFY(repeated.wait());
    // The whole description of the image is compared, so a repeat that had made a second image
    // with another id would fail here.
    QCOMPARE(repeated.value(), image);

    // The partner fetches it through the room.
    Answer<QByteArray> fetched;
    m_client.imageData(image, credentialsFor(pair.partner, pair.roomCode), m_context.get(),
                       fetched.callback());
    QVERIFY(fetched.wait());
    QVERIFY2(fetched.result->ok(), qPrintable(fetched.describe()));
    QCOMPARE(fetched.value().size(), BackendAPIClient::imageSizeLimit);
    // Checked with == inside QVERIFY, after the sizes have been compared, so that a mismatch does
    // not make the test print image data.
    QVERIFY(fetched.value() == png);
}

// discardImage() reports only that it has finished, never a result. The test therefore shows its
// effect from outside, by fetching the image afterwards.
void BackendAPIClientTest::discardedImageIsGoneAndDiscardingAgainIsQuiet()
{
    const TestPair pair = m_backend.makePair();
    const BackendCredentials credentials = credentialsFor(pair.creator, pair.roomCode);
    Answer<RorazodovImage> uploaded;
    m_client.uploadImage(TestBackendProcess::pngBytes(8, 8), newRequestID(), credentials, m_context.get(),
                         uploaded.callback());
    QVERIFY(uploaded.wait());
    QVERIFY2(uploaded.result->ok(), qPrintable(uploaded.describe()));

    // The second round discards an image that no longer exists and must finish in the same way as
    // the first.
    for (int round = 0; round < 2; ++round) {
        bool finished = false;
        m_client.discardImage(uploaded.value().id, credentials, m_context.get(),
                              [&finished] { finished = true; });
        // `finished` lives for one round and the callback refers to it, so the round does not end
        // before the callback has run.
        QTRY_VERIFY_WITH_TIMEOUT(finished, waitMilliseconds);
    }
    Answer<QByteArray> fetched;
    m_client.imageData(uploaded.value(), credentials, m_context.get(), fetched.callback());
    QVERIFY(fetched.wait());
    QVERIFY(!fetched.result->ok());
    // The code names the image and not the room, so the room is still there and only the image has
    // gone.
    QCOMPARE(apiError(fetched.error())->code, QStringLiteral("media_not_found"));
    QCOMPARE(apiError(fetched.error())->status, 404);
}

void BackendAPIClientTest::uploadGuardSendsNothing_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("withRoom");
    // The limit itself is allowed, as imageOfExactlyTheLimitGoesUpAndComesBack() shows, so the
    // refusal must begin at one byte more.
    QTest::newRow("one byte over the limit") << qsizetype(BackendAPIClient::imageSizeLimit + 1) << true;
    QTest::newRow("no bytes") << qsizetype(0) << true;
    // 64 bytes would be an acceptable size, which leaves the missing room as the one reason for
    // the refusal.
    QTest::newRow("no room") << qsizetype(64) << false;
}

// These uploads are refused inside the client. The credentials point at the canned server, whose
// count of requests shows whether anything left the client after all.
void BackendAPIClientTest::uploadGuardSendsNothing()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, withRoom);
    const qsizetype before = m_canned.requests().size();
    // Size zero means no bytes at all, so no picture is made for that row.
    const QByteArray bytes = size > 0 ? TestBackendProcess::pngBytes(4, 4, size) : QByteArray();
    Answer<RorazodovImage> refused;
    m_client.uploadImage(
        bytes, newRequestID(),
        cannedCredentials(withRoom ? std::optional(QStringLiteral("abcd2345")) : std::nullopt),
        m_context.get(), refused.callback());
    QVERIFY(refused.wait());
    QVERIFY(!refused.result->ok());
    // The three causes share one answer, including the wording about size: callers cannot tell a
    // missing room from an oversized image by it.
    QCOMPARE(*apiError(refused.error()),
             BackendAPIError::server("invalid_image", 400, "The prepared image is too large to upload."));
    // A request sent by mistake would need a moment to reach the server; counting at once could
    // miss it.
    QTest::qWait(50);
    QCOMPARE(m_canned.requests().size(), before);
}

// Without a room there is no address to ask, and each call settles that in its own way: fetching
// an image fails, deleting the room counts as done, and discarding an image simply finishes. None
// of them may contact the server.
void BackendAPIClientTest::imageCallsWithoutARoom()
{
    const qsizetype before = m_canned.requests().size();
    const BackendCredentials roomless = cannedCredentials(std::nullopt);

    Answer<QByteArray> fetched;
    m_client.imageData(RorazodovImage{QStringLiteral("img-1"), QStringLiteral("image/png"), 1, 1, 1},
                       roomless, m_context.get(), fetched.callback());
    QVERIFY(fetched.wait());
    QCOMPARE(*apiError(fetched.error()), BackendAPIError::invalidResponse());

    Answer<Done> deleted;
    m_client.deleteRoom(roomless, m_context.get(), deleted.callback());
    QVERIFY(deleted.wait());
    // There is no room to delete, so the state the caller asked for already holds.
    QVERIFY(deleted.result->ok());

    bool discarded = false;
    m_client.discardImage(QStringLiteral("img-1"), roomless, m_context.get(),
                          [&discarded] { discarded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(discarded, waitMilliseconds);
    QCOMPARE(m_canned.requests().size(), before);
}

using Call = std::function<void(BackendAPIClient&, const BackendCredentials&, QObject*, bool& done)>;

void BackendAPIClientTest::requestsAsSent_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    // Makes a callback that accepts a result of whatever type, since the rows call operations with
    // different answers. It only marks the call as finished; the outcome does not matter to this
    // test. `done` is held by reference and belongs to the test function.
    const auto finish = [](bool& done) { return [&done](auto) { done = true; }; };
    // A display name is passed but must not show up in the body of a login, and the quotes in the
    // password must be escaped as JSON requires. There is no authorization header, because there
    // is no token yet.
    QTest::newRow("sign in") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                              QObject* context, bool& done) {
        client.authenticate(c.serverURL, AccountAccessMode::login, "a@b.c", "pw \"x\"", "Ada", context,
                            finish(done));
    }) << QByteArray("POST") << QByteArray("/base/api/auth/login")
                             << QByteArray() << QByteArray("application/json")
                             << QByteArray(R"({"email":"a@b.c","password":"pw \"x\""})");
    QTest::newRow("register") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                               QObject* context, bool& done) {
        client.authenticate(c.serverURL, AccountAccessMode::registerAccount, "a@b.c", "pw", "Åda", context,
                            finish(done));
    }) << QByteArray("POST") << QByteArray("/base/api/auth/register")
                              << QByteArray() << QByteArray("application/json")
                              << QByteArray(R"({"email":"a@b.c","password":"pw","displayName":"Åda"})");
    // A POST without a body. The empty content type in a row means that this header is not
    // checked, not that it must be absent.
    QTest::newRow("create room") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                                  QObject* context, bool& done) {
        client.createRoom(c.serverURL, "tok-en", context, finish(done));
    }) << QByteArray("POST") << QByteArray("/base/api/rooms")
                                 << QByteArray("Bearer tok-en") << QByteArray() << QByteArray();
    // Previewing sends the code just as it was given, where joining changes it: the next row turns
    // "abcd2345" into "ABCD2345".
    QTest::newRow("preview keeps the code's case")
        << Call(
               [finish](BackendAPIClient& client, const BackendCredentials& c, QObject* context, bool& done) {
                   client.previewInvite(c.serverURL, "abCD2345", context, finish(done));
               })
        << QByteArray("GET") << QByteArray("/base/api/invites/abCD2345") << QByteArray() << QByteArray()
        << QByteArray();
    QTest::newRow("join upper-cases the code")
        << Call(
               [finish](BackendAPIClient& client, const BackendCredentials& c, QObject* context, bool& done) {
                   client.joinRoom(c.serverURL, "abcd2345", "tok-en", context, finish(done));
               })
        << QByteArray("POST") << QByteArray("/base/api/rooms/ABCD2345/join") << QByteArray("Bearer tok-en")
        << QByteArray() << QByteArray();
    // The room comes from the credentials here, in lower case, and must be upper-cased on its way
    // into the path.
    QTest::newRow("delete room") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                                  QObject* context, bool& done) {
        client.deleteRoom(c, context, finish(done));
    }) << QByteArray("DELETE") << QByteArray("/base/api/rooms/ABCD2345")
                                 << QByteArray("Bearer tok-en") << QByteArray() << QByteArray();
    QTest::newRow("logout") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                             QObject* context, bool& done) {
        client.logout(c, context, finish(done));
    }) << QByteArray("POST") << QByteArray("/base/api/auth/logout")
                            << QByteArray("Bearer tok-en") << QByteArray() << QByteArray();
    // The image goes up as its raw bytes with its own content type, not wrapped in JSON. "REQ-1"
    // is expected back in the idempotency header, which the test function checks.
    QTest::newRow("upload") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                             QObject* context, bool& done) {
        client.uploadImage("\x89PNG-bytes", "REQ-1", c, context, finish(done));
    }) << QByteArray("POST") << QByteArray("/base/api/rooms/ABCD2345/media")
                            << QByteArray("Bearer tok-en") << QByteArray("image/png")
                            << QByteArray("\x89PNG-bytes");
    // The space becomes %20 and the slash %2F, so the id remains a single segment of the path; an
    // unescaped slash would address something else. This callback takes no argument, so `finish`
    // does not fit it.
    QTest::newRow("discard escapes the id")
        << Call([](BackendAPIClient& client, const BackendCredentials& c, QObject* context, bool& done) {
               client.discardImage("img 1/2", c, context, [&done] { done = true; });
           })
        << QByteArray("DELETE") << QByteArray("/base/api/rooms/ABCD2345/media/img%201%2F2")
        << QByteArray("Bearer tok-en") << QByteArray() << QByteArray();
    // The address is made from the room and the image's id alone; the type and the dimensions have
    // no place in the request.
    QTest::newRow("image data") << Call([finish](BackendAPIClient& client, const BackendCredentials& c,
                                                 QObject* context, bool& done) {
        client.imageData(RorazodovImage{"img-7", "image/png", 1, 1, 1}, c, context, finish(done));
    }) << QByteArray("GET") << QByteArray("/base/api/rooms/ABCD2345/media/img-7")
                                << QByteArray("Bearer tok-en") << QByteArray() << QByteArray();
}

void BackendAPIClientTest::requestsAsSent()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // An empty object is not a valid answer for several of these calls. That is fine here: the
    // call still finishes, and only the request is looked at.
    m_canned.setReply({200, {{"Content-Type", "application/json"}}, "{}"});
    const qsizetype before = m_canned.requests().size();
    bool done = false;
    call(m_client, cannedCredentials(), m_context.get(), done);
    QTRY_VERIFY_WITH_TIMEOUT(done, waitMilliseconds);
    // Exactly one more: neither a second attempt nor a preliminary request may go along with the
    // call.
    QCOMPARE(m_canned.requests().size(), before + 1);
    const RecordedRequest& request = m_canned.requests().last();
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, target);
    // Presence is checked apart from the value, since reading a missing header and reading an
    // empty one would both compare equal to an empty string.
    QCOMPARE(request.hasHeader("authorization"), !authorization.isEmpty());
    QCOMPARE(request.header("authorization"), authorization);
    if (!contentType.isEmpty())
        QCOMPARE(request.header("content-type"), contentType);
    QCOMPARE(request.body, body);
    // Only the upload may carry the key. The test tells it by a POST whose target ends in
    // "/media"; fetching and discarding an image go to "/media/" plus an id and do not match.
    QCOMPARE(request.hasHeader("x-idempotency-key"), method == "POST" && target.endsWith("/media"));
    if (request.hasHeader("x-idempotency-key"))
        QCOMPARE(request.header("x-idempotency-key"), QByteArray("REQ-1"));
}

// The rule behind these rows: an error body that gives both a code and a message is passed on as
// it is, and anything else becomes "http_error" with a general sentence naming the status.
void BackendAPIClientTest::errorMapping_data()
{
    QTest::addColumn<CannedReply>("reply");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QList<std::pair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};

    QTest::newRow("500 with envelope")
        << CannedReply{500, json, R"({"error":{"code":"boom","message":"It broke."}})"} << "boom" << 500
        << "It broke.";
    QTest::newRow("500 with HTML") << CannedReply{500, {{"Content-Type", "text/html"}}, "<html>oops</html>"}
                                   << "http_error" << 500 << "The Twinkell server returned HTTP 500.";
    // Half an envelope is not used in part: the code "nope" is dropped along with it, and the
    // caller sees the general error for status 400.
    QTest::newRow("envelope without message")
        << CannedReply{400, json, R"({"error":{"code":"nope"}})"} << "http_error" << 400
        << "The Twinkell server returned HTTP 400.";
    // Unknown keys, inside the error object or beside it, do not spoil an envelope that is
    // otherwise complete.
    QTest::newRow("envelope with extra keys")
        << CannedReply{409, json, R"({"error":{"code":"room_full","message":"Full.","hint":1},"x":[]})"}
        << "room_full" << 409 << "Full.";
    QTest::newRow("404 is an error here")
        << CannedReply{404, json, R"({"error":{"code":"gone","message":"Gone."}})"} << "gone" << 404
        << "Gone.";
    // With no body to go by, the status alone must be enough both for the message and for
    // recognising that the sign-in is no longer valid.
    QTest::newRow("401 without body")
        << CannedReply{401, {}, {}} << "http_error" << 401 << "The Twinkell server returned HTTP 401.";
    QTest::newRow("418 with plain text") << CannedReply{418, {{"Content-Type", "text/plain"}}, "teapot"}
                                         << "http_error" << 418 << "The Twinkell server returned HTTP 418.";
}

void BackendAPIClientTest::errorMapping()
{
    QFETCH(CannedReply, reply);
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(QString, message);
    m_canned.setReply(reply);
    Answer<RoomSnapshot> created;
    // Creating a room is the operation used for all rows, because it gives no status a special
    // meaning; a deletion would turn the 404 row into a success.
    m_client.createRoom(m_canned.url(), QStringLiteral("tok"), m_context.get(), created.callback());
    QVERIFY(created.wait());
    QVERIFY(!created.result->ok());
    QVERIFY(apiError(created.error()));
    QCOMPARE(*apiError(created.error()), BackendAPIError::server(code, status, message));
    QCOMPARE(created.error().description(), message);
    // The 401 row has the general code "http_error", so this holds only if the client decides by
    // the status and not by the code.
    QCOMPARE(created.error().isUnauthorized(), status == 401);
}

void BackendAPIClientTest::notFoundCountsAsSuccessOnlyForDeletes()
{
    // The same 404, with a complete error envelope, is served to three different calls; only what
    // the call was meant to do decides how it is read.
    m_canned.setReply(
        {404, {{"Content-Type", "application/json"}}, R"({"error":{"code":"gone","message":"Gone."}})"});
    Answer<Done> deleted;
    m_client.deleteRoom(cannedCredentials(), m_context.get(), deleted.callback());
    QVERIFY(deleted.wait());
    QVERIFY(deleted.result->ok());

    // Logging out is not a deletion in this sense: a 404 there is passed on as an error.
    Answer<Done> loggedOut;
    m_client.logout(cannedCredentials(), m_context.get(), loggedOut.callback());
    QVERIFY(loggedOut.wait());
    QCOMPARE(apiError(loggedOut.error())->status, 404);

    Answer<QByteArray> fetched;
    m_client.imageData(RorazodovImage{"img", "image/png", 1, 1, 1}, cannedCredentials(), m_context.get(),
                       fetched.callback());
    QVERIFY(fetched.wait());
    QCOMPARE(apiError(fetched.error())->code, QStringLiteral("gone"));
}

// The rows share one valid account and vary the rest. A room code is optional and may be null; the
// token, a whole-number expiry and the account's display name are required.
void BackendAPIClientTest::sessionAnswerDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("roomCode");
    // The unknown key "extra" is there in the rows that must decode too, so a server that adds
    // fields does not break the client.
    const QByteArray account =
        R"("account":{"id":"acct-1","email":"a@b.c","displayName":"Ada","extra":true})";
    // 1700000000000 does not fit into 32 bits, so a decoder that narrows the expiry would have
    // trouble with this row.
    QTest::newRow("no room code") << "{" + account + R"(,"token":"t","expiresAtMs":1700000000000})" << true
                                  << "";
    QTest::newRow("null room code") << "{" + account + R"(,"token":"t","expiresAtMs":1,"roomCode":null})"
                                    << true << "";
    QTest::newRow("room code") << "{" + account + R"(,"token":"t","expiresAtMs":1,"roomCode":"ABCD2345"})"
                               << true << "ABCD2345";
    QTest::newRow("no token") << "{" + account + R"(,"expiresAtMs":1})" << false << "";
    // A fraction of a millisecond is refused rather than rounded, so a malformed expiry is not
    // quietly turned into another one.
    QTest::newRow("fractional expiry") << "{" + account + R"(,"token":"t","expiresAtMs":1.5})" << false << "";
    QTest::newRow("account without display name")
        << QByteArray(R"({"account":{"id":"a","email":"e"},"token":"t","expiresAtMs":1})") << false << "";
    QTest::newRow("not JSON") << QByteArray("<html/>") << false << "";
}

void BackendAPIClientTest::sessionAnswerDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    QFETCH(QString, roomCode);
    m_canned.setReply({200, {{"Content-Type", "application/json"}}, body});
    Answer<AuthenticatedSession> session;
    m_client.authenticate(m_canned.url(), AccountAccessMode::login, "a@b.c", "pw", {}, m_context.get(),
                          session.callback());
    QVERIFY(session.wait());
    QCOMPARE(session.result->ok(), decodes);
    // The HTTP status is 200 in each row, so a failure here must be a decoding error and not one
    // attributed to the server. There is no session to look at after that.
    if (!decodes) {
        QVERIFY(session.error().decodeError());
        return;
    }
    QCOMPARE(session.value().accountID, QStringLiteral("acct-1"));
    QCOMPARE(session.value().roomCode.value_or(QString()), roomCode);
    // In the data an empty string means "no room code". This second check is needed because
    // value_or() above would give the same empty string for a code that is present but empty.
    QCOMPARE(session.value().roomCode.has_value(), !roomCode.isEmpty());
}

void BackendAPIClientTest::downloadBounds_data()
{
    QTest::addColumn<CannedReply>("reply");
    QTest::addColumn<bool>("accepted");
    const qint64 limit = BackendAPIClient::imageSizeLimit;
    // The bound is inclusive: limit bytes pass, and limit + 1 in the next row do not.
    QTest::newRow("exactly the limit") << CannedReply{200, {}, QByteArray(limit, 'p')} << true;
    QTest::newRow("one byte over") << CannedReply{200, {}, QByteArray(limit + 1, 'p')} << false;
    // An image of no bytes is refused like an oversized one, although the status says success.
    QTest::newRow("empty") << CannedReply{200, {}, {}} << false;
    // The body never comes: only the announced length can refuse it, and it must, at once.
    QTest::newRow("announced gigabyte")
        << CannedReply{200, {}, QByteArray(16, 'p'), CannedReply::Framing::declaredLength, qint64(1) << 30}
        << false;
}

void BackendAPIClientTest::downloadBounds()
{
    QFETCH(CannedReply, reply);
    QFETCH(bool, accepted);
    m_canned.setReply(reply);
    Answer<QByteArray> fetched;
    m_client.imageData(RorazodovImage{"img", "image/png", 1, 1, 1}, cannedCredentials(), m_context.get(),
                       fetched.callback());
    QVERIFY(fetched.wait());
    // Successful or not, the answer must agree with the row; the refusals share one error, so the
    // caller does not learn which bound was crossed.
    QCOMPARE(fetched.result->ok(), accepted);
    if (accepted)
        QVERIFY(fetched.value() == reply.body);
    else
        QCOMPARE(*apiError(fetched.error()), BackendAPIError::invalidResponse());
}

void BackendAPIClientTest::endlessDownloadIsCutShort_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<BackendAPIError>("error");
    QTest::newRow("success") << 200 << BackendAPIError::invalidResponse();
    // A refusal stays a refusal, read from as much of its body as the bound lets in.
    QTest::newRow("refusal") << 500
                             << BackendAPIError::server(
                                    QStringLiteral("http_error"), 500,
                                    QStringLiteral("The Twinkell server returned HTTP 500."));
}

void BackendAPIClientTest::endlessDownloadIsCutShort()
{
    QFETCH(int, status);
    QFETCH(BackendAPIError, error);
    // A body without end, sent up to the canned server's own cap so that a client that failed to
    // stop would not keep the test running for good.
    CannedReply endless{status, {}, {}, CannedReply::Framing::endlessStream};
    m_canned.setReply(endless);
    // Connections closed in earlier tests are part of the count, so only the change from here on
    // says anything about this call.
    const int closedBefore = m_canned.closedConnections();
    Answer<QByteArray> fetched;
    m_client.imageData(RorazodovImage{"img", "image/png", 1, 1, 1}, cannedCredentials(), m_context.get(),
                       fetched.callback());
    QVERIFY(fetched.wait());
    QVERIFY(apiError(fetched.error()));
    QCOMPARE(*apiError(fetched.error()), error);
    // The client hung up long before the server ran out of bytes to send.
    QTRY_VERIFY_WITH_TIMEOUT(m_canned.closedConnections() > closedBefore, waitMilliseconds);
    // Reading to the end would bring the count up to the cap. A quarter of it leaves ample room
    // for bytes that were already on their way when the client closed the connection.
    QVERIFY2(m_canned.streamedBytes() < endless.streamCap / 4,
             qPrintable(QString::number(m_canned.streamedBytes())));
}

void BackendAPIClientTest::transportFailureReachesTheCaller()
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. When the block ends the probe is destroyed and
        // stops listening, which leaves a port number that refuses connections.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Answer<InvitePreview> preview;
    m_client.previewInvite(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)),
                           QStringLiteral("ABCD2345"), m_context.get(), preview.callback());
    QVERIFY(preview.wait());
    QVERIFY(!preview.result->ok());
    const TransportError* transport = preview.error().transportError();
    QVERIFY(transport);
    // Qt's own error code is handed through, so callers can tell a refused connection from a
    // time-out or a refused redirect.
    QCOMPARE(transport->code, QNetworkReply::ConnectionRefusedError);
    QVERIFY(!preview.error().description().isEmpty());
    QVERIFY(!preview.error().isUnauthorized());
}

void BackendAPIClientTest::callbackOfAGoneContextNeverRuns()
{
    // A server that announces a body it never sends: the call stays open until someone gives up.
    m_canned.setReply({200, {}, "x", CannedReply::Framing::declaredLength, 100});
    const qsizetype requestsBefore = m_canned.requests().size();
    const int closedBefore = m_canned.closedConnections();
    // A context of its own instead of m_context, because this one has to be destroyed in the
    // middle of the call.
    auto owner = std::make_unique<QObject>();
    Answer<RoomSnapshot> created;
    m_client.createRoom(m_canned.url(), QStringLiteral("tok"), owner.get(), created.callback());
    // The request must have reached the server before the owner goes. Otherwise the call might end
    // before a connection exists, and the wait for a closed one below would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_canned.requests().size(), requestsBefore + 1, waitMilliseconds);
    owner.reset();
    // The request is cut off ...
    QTRY_VERIFY_WITH_TIMEOUT(m_canned.closedConnections() > closedBefore, waitMilliseconds);
    // The callback would run from the event loop, so the loop is given time to turn before the
    // count is taken.
    QTest::qWait(50);
    // ... and nobody is told.
    QCOMPARE(created.calls, 0);
}

void BackendAPIClientTest::answersNeverArriveInsideTheCall()
{
    Answer<RorazodovImage> refused;
    // An empty image is refused without any network traffic, which makes it the answer most likely
    // to come too early. The caller must still get control back first, so that it can finish its
    // own set-up.
    m_client.uploadImage({}, newRequestID(), cannedCredentials(), m_context.get(), refused.callback());
    QCOMPARE(refused.calls, 0);
    QVERIFY(refused.wait());
    QCOMPARE(refused.calls, 1);

    // A guard answer whose owner is gone before the event loop turns is dropped too.
    auto owner = std::make_unique<QObject>();
    Answer<RorazodovImage> dropped;
    m_client.uploadImage({}, newRequestID(), cannedCredentials(), owner.get(), dropped.callback());
    owner.reset();
    // The loop turns here, which is when the refusal would have been delivered, had its context
    // still existed.
    QTest::qWait(20);
    QCOMPARE(dropped.calls, 0);
}

void BackendAPIClientTest::redirectWithinTheOriginIsFollowed()
{
    const TestPair pair = m_backend.makePair();
    QVERIFY(pair.creator.isValid());
    QCOMPARE(
        m_backend
            .control(QStringLiteral("redirect"),
                     {{QStringLiteral("path"), QStringLiteral("/api/invites/")},
                      {QStringLiteral("location"), QString(m_backend.serverURL().toString() +
                                                           QStringLiteral("/api/invites/") + pair.roomCode)}})
            .status,
        200);
    Answer<InvitePreview> preview;
    // The call asks for "ZZZZ2345", which is not the code of the pair's room. A preview that names
    // the pair's code can therefore only have come by way of the redirect.
    m_client.previewInvite(m_backend.serverURL(), QStringLiteral("ZZZZ2345"), m_context.get(),
                           preview.callback());
    QVERIFY(preview.wait());
    QVERIFY2(preview.result->ok(), qPrintable(preview.describe()));
    QCOMPARE(preview.value().roomCode, pair.roomCode);
}

void BackendAPIClientTest::redirectToAnotherOriginIsNotFollowed_data()
{
    // True sends a password in the body, false a token in the header: the two kinds of secret that
    // a redirect could carry elsewhere.
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<QString>("elsewhere");
    // The canned server listens on another port of the same machine: another origin all the same.
    QTest::newRow("sign-in, another port") << true << QString();
    QTest::newRow("with the token, another port") << false << QString();
    // The test fills in the backend's own port for %1, so the scheme is the only part of the
    // origin that differs.
    QTest::newRow("with the token, another scheme")
        << false << QStringLiteral("https://127.0.0.1:%1/api/rooms");
    // The name and the address lead to the same machine, but origins are compared by how they are
    // written, so this counts as a different one.
    QTest::newRow("with the token, another host name")
        << false << QStringLiteral("http://localhost:%1/api/rooms");
}

void BackendAPIClientTest::redirectToAnotherOriginIsNotFollowed()
{
    QFETCH(bool, signIn);
    QFETCH(QString, elsewhere);
    // An empty entry stands for the canned server, which would record any request that reached it.
    const QString target = elsewhere.isEmpty() ? m_canned.url(QStringLiteral("/collect")).toString()
                                               : elsewhere.arg(m_backend.port());
    const TestAccount ada = m_backend.registerAccount(QStringLiteral("Ada"));
    const QString path = signIn ? QStringLiteral("/api/auth/login") : QStringLiteral("/api/rooms");
    QCOMPARE(m_backend
                 .control(QStringLiteral("redirect"),
                          {{QStringLiteral("path"), path}, {QStringLiteral("location"), target}})
                 .status,
             200);
    const qsizetype cannedBefore = m_canned.requests().size();

    // Holds the error beyond the block of its Answer. The two calls have different result types,
    // and this lets them share the checks below.
    std::optional<BackendCallError> failure;
    if (signIn) {
        Answer<AuthenticatedSession> session;
        m_client.authenticate(m_backend.serverURL(), AccountAccessMode::login, ada.email, ada.password, {},
                              m_context.get(), session.callback());
        QVERIFY(session.wait());
        QVERIFY(!session.result->ok());
        failure = session.error();
    } else {
        Answer<RoomSnapshot> created;
        m_client.createRoom(m_backend.serverURL(), ada.token, m_context.get(), created.callback());
        QVERIFY(created.wait());
        QVERIFY(!created.result->ok());
        failure = created.error();
    }
    const TransportError* transport = failure->transportError();
    QVERIFY2(transport, qPrintable(failure->description()));
    QCOMPARE(transport->code, QNetworkReply::InsecureRedirectError);
    // Only the start of the sentence is compared, since it goes on with the other server, whose
    // port changes from run to run.
    QVERIFY2(
        failure->description().startsWith(QLatin1String("The Twinkell server sent Twinkell on to another "
                                                        "server (")),
        qPrintable(failure->description()));
    // A refused redirect says nothing about the token, so it must not be taken for an ended
    // sign-in.
    QVERIFY(!failure->isUnauthorized());
    // Nothing, the password and the token least of all, went to the other origin.
    QTest::qWait(50);
    QCOMPARE(m_canned.requests().size(), cannedBefore);
    // The redirect was the backend's whole answer: no room was made.
    QVERIFY(m_backend.inspect(QStringLiteral("accounts"))
                .value(QStringLiteral("accounts"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("roomCode"))
                .isUndefined());
}

void BackendAPIClientTest::drippingAnswerEndsAtTheDeadline_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("invite preview") << QStringLiteral("preview");
    QTest::newRow("sign-in") << QStringLiteral("signIn");
    QTest::newRow("join") << QStringLiteral("join");
}

void BackendAPIClientTest::drippingAnswerEndsAtTheDeadline()
{
    QFETCH(QString, call);
    // Time-outs run on this clock, so a minute passes in a few steps. It is declared before the
    // client that uses it, and so outlives it.
    ManualTimers timers;
    const BackendAPIClient client(&m_network, &timers);
    const TestAccount ada = m_backend.registerAccount(QStringLiteral("Ada"));
    // The pause between bytes is real time on the server's side, while the client's time-outs
    // follow the manual clock; the test has to keep the two in step itself.
    QCOMPARE(m_backend
                 .control(QStringLiteral("drip"), {{QStringLiteral("path"), QStringLiteral("/api/")},
                                                   {QStringLiteral("pauseMs"), 50}})
                 .status,
             200);
    std::optional<BackendCallError> failure;
    int calls = 0;
    // One recorder for three result types. It is generic because the call is chosen at run time,
    // where an Answer would need its type fixed beforehand.
    const auto record = [&](const auto& result) {
        ++calls;
        if (!result.ok())
            failure = result.error();
    };
    if (call == QLatin1String("preview"))
        client.previewInvite(m_backend.serverURL(), QStringLiteral("ABCD2345"), m_context.get(),
                             [&](BackendResult<InvitePreview> result) { record(result); });
    else if (call == QLatin1String("signIn"))
        client.authenticate(m_backend.serverURL(), AccountAccessMode::login, ada.email, ada.password, {},
                            m_context.get(),
                            [&](BackendResult<AuthenticatedSession> result) { record(result); });
    else
        client.joinRoom(m_backend.serverURL(), QStringLiteral("ABCD2345"), ada.token, m_context.get(),
                        [&](BackendResult<RoomSnapshot> result) { record(result); });

    // The answer comes a byte at a time, each well inside the transfer time-out.
    QTRY_VERIFY_WITH_TIMEOUT(
        !streams().isEmpty() && streams().first().toObject().value(QStringLiteral("written")).toInteger() > 3,
        waitMilliseconds);
    // Every few seconds another byte: the 20 s silence never comes. (A byte read sets the silence timer back
    // to its full 20 s.)
    const auto freshSilenceTimer = [&timers] {
        // A pending delay of exactly 20 s means that a byte has been read since the clock last
        // moved; after a step of 5 s, a timer that was not restarted would have 15 s left.
        const std::vector<std::chrono::milliseconds> pending = timers.pendingDelays();
        return std::find(pending.cbegin(), pending.cend(), 20s) != pending.cend();
    };
    // Eleven steps of 5 s make 55 s. Waiting for a restarted timer after each keeps the silence
    // time-out from firing, so that only the limit on the whole answer, at 60 s, can end the call.
    for (int step = 0; step < 11; ++step) {
        timers.advance(5s);
        QTRY_VERIFY_WITH_TIMEOUT(freshSilenceTimer(), waitMilliseconds);
    }
    QCOMPARE(calls, 0);
    // Three of its own 20 s time-outs without the least progress (64 KiB), and it is over, however the bytes
    // keep coming.
    timers.advance(5s);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitMilliseconds);
    QVERIFY(failure);
    const TransportError* transport = failure->transportError();
    QVERIFY2(transport, qPrintable(failure->description()));
    QCOMPARE(transport->code, QNetworkReply::TimeoutError);
    // The wording differs from that of a server that has gone silent (see silentServerTimesOut()),
    // which shows which of the two limits ended the call.
    QCOMPARE(failure->description(), QStringLiteral("The Twinkell server took too long to answer."));
    QTRY_VERIFY_WITH_TIMEOUT(streams().first().toObject().value(QStringLiteral("clientLeft")).toBool(),
                             waitMilliseconds);
    // The server did not get to the end of its answer: it was the client that ended the exchange.
    QVERIFY(!streams().first().toObject().value(QStringLiteral("finished")).toBool());
}

// A large answer on a slow link: far longer in all than three of its time-outs, but always moving, so it is
// read to its end and decoded.
void BackendAPIClientTest::slowSteadyAnswerCompletes()
{
    ManualTimers timers;
    const BackendAPIClient client(&m_network, &timers);
    const TestAccount ada = m_backend.registerAccount(QStringLiteral("Ada"));
    // 16 pieces of 16 KiB make 256 KiB. At 10 s a piece, the 64 KiB that count as progress take
    // four pieces, or 40 s, which is inside the 60 s allowed without progress.
    constexpr qint64 piece = 16 * 1024;
    constexpr int pieces = 16;
    QCOMPARE(m_backend
                 .control(QStringLiteral("slow"), {{QStringLiteral("path"), QStringLiteral("/api/")},
                                                   {QStringLiteral("padBytes"), piece * pieces},
                                                   {QStringLiteral("pieceBytes"), piece},
                                                   {QStringLiteral("pauseMs"), 250}})
                 .status,
             200);
    Answer<AuthenticatedSession> signedIn;
    client.authenticate(m_backend.serverURL(), AccountAccessMode::login, ada.email, ada.password, {},
                        m_context.get(), signedIn.callback());
    // Zero until the backend has begun to answer, so the loop below can wait for the first piece
    // without reading from an empty array.
    const auto written = [this] {
        const QJsonArray all = streams();
        return all.isEmpty() ? qint64(0)
                             : all.first().toObject().value(QStringLiteral("written")).toInteger();
    };
    // Each piece takes 10 s of the client's time: 16 KiB in 10 s, some 1.6 KiB/s, for 160 s in all. The
    // server paces itself in real time, so on a loaded machine it may run ahead of this loop: the answer may
    // then come early, but never before the server has written all of it.
    for (int step = 1; step <= pieces; ++step) {
        // Each step waits for its own piece: step 3, for example, for 3 * 16384 = 49152 bytes. The
        // clock moves on only after that.
        QTRY_VERIFY_WITH_TIMEOUT(written() >= step * piece, waitMilliseconds);
        QVERIFY(!signedIn.result || written() >= pieces * piece);
        // Half of the 20 s silence time-out, so a steady trickle of pieces keeps the call alive.
        timers.advance(10s);
    }
    QVERIFY(signedIn.wait());
    QVERIFY2(signedIn.result->ok(), qPrintable(signedIn.describe()));
    QCOMPARE(signedIn.result->value().email, ada.email);
    // Sixteen steps of 10 s come to 160 s, so the call has outlived the 60 s at which the dripping
    // answer was given up.
    QVERIFY(timers.now() > 60s);
    QVERIFY(streams().first().toObject().value(QStringLiteral("finished")).toBool());
}

void BackendAPIClientTest::oversizedAnswerIsRefusedUnread_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced length") << true;
    QTest::newRow("chunked, counted as it comes") << false;
}

void BackendAPIClientTest::oversizedAnswerIsRefusedUnread()
{
    QFETCH(bool, announced);
    // 1024 MiB against a limit of 64 MiB: far enough apart that the amount written by the server
    // shows clearly whether the client stopped.
    const qint64 gigabyte = qint64(1) << 30;
    const TestAccount ada = m_backend.registerAccount(QStringLiteral("Ada"));
    QCOMPARE(
        m_backend
            .control(QStringLiteral("oversize"), {{QStringLiteral("path"), QStringLiteral("/api/auth/login")},
                                                  {QStringLiteral("bytes"), gigabyte},
                                                  {QStringLiteral("length"), announced ? 1 : 0}})
            .status,
        200);
    Answer<AuthenticatedSession> session;
    m_client.authenticate(m_backend.serverURL(), AccountAccessMode::login, ada.email, ada.password, {},
                          m_context.get(), session.callback());
    // Without an announced length the client reads up to its limit (64 MiB) before it refuses: a while in a
    // sanitizer's build on a busy machine.
    QVERIFY2(session.wait(readingWaitMilliseconds), qPrintable(QJsonDocument(streams()).toJson()));
    QVERIFY(!session.result->ok());
    // An oversized answer to an ordinary call is reported as a transport failure, unlike an
    // oversized image, which downloadBounds() expects as an invalid response.
    const TransportError* transport = session.error().transportError();
    QVERIFY2(transport, qPrintable(session.describe()));
    QCOMPARE(session.describe(), QStringLiteral("The Twinkell server sent more than Twinkell can take in."));
    // The client hung up long before the gigabyte was through.
    QTRY_VERIFY_WITH_TIMEOUT(streams().first().toObject().value(QStringLiteral("clientLeft")).toBool(),
                             waitMilliseconds);
    // What the server wrote includes what the two ends' socket buffers held when the client hung up (a few
    // megabytes over loopback): from the announced length nothing more was read, without one no more than the
    // limit.
    const qint64 socketBuffers = 16 * 1024 * 1024;
    const qint64 written = streams().first().toObject().value(QStringLiteral("written")).toInteger();
    const qint64 read = announced ? 0 : maxIncomingMessageBytes;
    // The allowance works out at 0 + 16 = 16 MiB for the announced length and 64 + 16 = 80 MiB for
    // the chunked answer, both far below the gigabyte on offer.
    QVERIFY2(written < read + socketBuffers, qPrintable(QString::number(written)));
}

void BackendAPIClientTest::bodiesOfEveryFramingAreRead_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced length") << true;
    QTest::newRow("chunked") << false;
}

// The counterpart to the refusals above: a body within the image limit must arrive whole, whether
// its length is announced beforehand or only becomes known at its end.
void BackendAPIClientTest::bodiesOfEveryFramingAreRead()
{
    QFETCH(bool, announced);
    const TestPair pair = m_backend.makePair();
    // 3000017 is an odd number, so the body does not divide evenly into buffers of a power of two
    // and its last piece is a partial one.
    const qint64 bytes = 3 * 1000 * 1000 + 17;
    QCOMPARE(
        m_backend
            .control(QStringLiteral("oversize"),
                     {{QStringLiteral("path"), QStringLiteral("/api/rooms/%1/media/").arg(pair.roomCode)},
                      {QStringLiteral("bytes"), bytes},
                      {QStringLiteral("length"), announced ? 1 : 0}})
            .status,
        200);
    Answer<QByteArray> fetched;
    m_client.imageData(RorazodovImage{"img", "image/png", 1, 1, 1},
                       credentialsFor(pair.creator, pair.roomCode), m_context.get(), fetched.callback());
    QVERIFY(fetched.wait());
    QVERIFY2(fetched.result->ok(), qPrintable(fetched.describe()));
    QCOMPARE(fetched.value().size(), bytes);
    // The backend fills the body with spaces. As many spaces as bytes means that nothing of the
    // chunked framing has slipped into the data.
    QCOMPARE(fetched.value().count(' '), bytes);
}

void BackendAPIClientTest::silentServerTimesOut()
{
    ManualTimers timers;
    const BackendAPIClient client(&m_network, &timers);
    // A length announced and never sent.
    m_canned.setReply({200, {}, "x", CannedReply::Framing::declaredLength, 100});
    const qsizetype requestsBefore = m_canned.requests().size();
    Answer<RoomSnapshot> created;
    client.createRoom(m_canned.url(), QStringLiteral("tok"), m_context.get(), created.callback());
    // The clock is not touched until the request has arrived, so the time that passes below counts
    // against a call that is really waiting for its answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_canned.requests().size(), requestsBefore + 1, waitMilliseconds);
    timers.advance(19s);
    // Gives a time-out that fired too early the chance to reach the callback; without this the
    // check for no calls would pass whatever happened.
    QCoreApplication::processEvents();
    QCOMPARE(created.calls, 0);
    // Brings the total to 19 + 1 = 20 s, the length of the silence time-out.
    timers.advance(1s);
    QVERIFY(created.wait());
    QCOMPARE(created.error().transportError()->code, QNetworkReply::TimeoutError);
    QCOMPARE(created.describe(), QStringLiteral("The Twinkell server stopped answering."));
}

void BackendAPIClientTest::answerAtTheBoundIsRead()
{
    // A valid answer padded with spaces to exactly the bound is read and decoded; one byte more is not.
    const QByteArray session =
        R"({"account":{"id":"a","email":"e","displayName":"d"},"token":"t","expiresAtMs":1})";
    // The first round fills the limit exactly, the second goes over it by one byte; between them
    // they pin down that the limit is inclusive.
    for (const qint64 extra : {qint64(0), qint64(1)}) {
        QByteArray body = session;
        // JSON allows white space after the value, so the padding changes the size of the answer
        // and not its meaning. In the second round only the size can be the reason for a refusal.
        body.append(QByteArray(maxIncomingMessageBytes - session.size() + extra, ' '));
        m_canned.setReply({200, {}, body});
        Answer<AuthenticatedSession> answer;
        m_client.authenticate(m_canned.url(), AccountAccessMode::login, QStringLiteral("e"),
                              QStringLiteral("p"), {}, m_context.get(), answer.callback());
        QVERIFY(answer.wait());
        QVERIFY2(answer.result->ok() == (extra == 0), qPrintable(answer.describe()));
    }
}

// Runs on a QCoreApplication: the tests need an event loop for the network and the timers, but no
// display.
QTEST_GUILESS_MAIN(BackendAPIClientTest)
#include "tst_backend_api_client.moc"
