// Sign-in, sign-out, session expiry, pairing and invites against the loopback backend, with the cases where
// the flows used to lose data or keep going wrong: a keychain that refuses the new session (at sign-in, while
// pairing, while unpairing), an account without a room signed into over a connected pair, an invite confirmed
// while paired, an invite the server will never honour, and an expiry met again at every wake. And answers
// that come late: a pairing, an unpairing or a sign-out whose answer the backend keeps back until the person
// has done something else; an answer that no longer belongs to the current session changes nothing.
#include "ModelTestKit.h"

#include "TestBackendProcess.h"

#include <QJsonObject>

// QTest moves column values through Qt's meta-type system, so an enum named in addColumn() and
// QFETCH is declared to it. The macro must stand at global scope, which is why the three enums of
// the unnamed namespace below are declared only after that namespace closes.
Q_DECLARE_METATYPE(AccountAccessMode)

namespace {

// An upper bound, not a delay: the QTRY macros return as soon as their condition holds, so the
// full 15 seconds pass only in a test that is about to fail.
constexpr int networkWaitMs = 15000;

// The action started first in the late-answer matrix, whose answer the backend holds back.
enum class Request { createPair, joinInvite, unpair, signOut };
// The action carried through to its end while the first one is still held.
enum class Later { signOut, signInElsewhere, unpair, pairAgain };
// Which choice holds in the end: the later action's, or the first request's (the later one changed nothing of
// the session: it had nothing to do, or the server refused it).
enum class Outcome { laterStands, firstCompletes };

// What the person sees of the session and what the keyring holds.
struct SessionView
{
    // The same session seen from three places: the model in memory, the credentials store, and the
    // socket client. After a finished flow they have to agree, except that the socket holds
    // credentials only while the session has a room.
    std::optional<BackendCredentials> credentials;
    std::optional<BackendCredentials> keyring;
    std::optional<BackendCredentials> socketCredentials;
    ConnectionStatus status = ConnectionStatus::unpaired;
    std::optional<ToastMessage> toast;
    AppSection section = AppSection::home;
    bool hasSnapshot = false;
    std::optional<QString> revokedRoom;

    // Compares every member, so a field added here at once becomes part of the check that a late
    // answer changed nothing.
    bool operator==(const SessionView&) const = default;

    static SessionView of(Computer& computer)
    {
        const AppModel& model = *computer.model;
        // The values are matched to the fields by position, so their order has to follow the
        // declarations above. The snapshot is reduced to whether there is one, so two views stay
        // equal when only its contents differ.
        return {model.credentials(),
                computer.credentialsStore->stored(),
                computer.model->socketClient().credentials(),
                model.connectionStatus(),
                model.toast(),
                model.selectedSection(),
                model.state().snapshot.has_value(),
                computer.defaults.string(QStringLiteral("revokedBackendRoomCode"))};
    }
};

// QCOMPARE finds this overload by argument-dependent lookup, so it has to live in the same
// namespace as SessionView. QTest releases the returned text with delete[], hence qstrdup(). An
// account "a1" without a room prints as "a1/-", and no session at all as "none".
char* toString(const SessionView& view)
{
    const auto account = [](const std::optional<BackendCredentials>& credentials) {
        return credentials ? credentials->accountID + QLatin1Char('/') +
                                 credentials->roomCode.value_or(QStringLiteral("-"))
                           : QStringLiteral("none");
    };
    return qstrdup(QStringLiteral("credentials %1, keyring %2, socket %3, status %4, toast \"%5\"")
                       .arg(account(view.credentials), account(view.keyring), account(view.socketCredentials))
                       .arg(int(view.status))
                       .arg(view.toast ? view.toast->text : QString())
                       .toUtf8()
                       .constData());
}

} // namespace

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(Later)
Q_DECLARE_METATYPE(Outcome)

class ModelSessionTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    // Declared after the backend and so destroyed before it: a model never outlives the server it
    // talks to. The backend process serves all tests, while the computer is made anew for each
    // one.
    std::unique_ptr<Computer> computer;

private Q_SLOTS:
    // A failure here makes QTest skip all the test functions, so none of them has to check that
    // the server is running.
    void initTestCase() { QVERIFY2(startServer(backend), qPrintable(backend.errorString())); }

    // Runs before every data row too, not just once per function. Accounts and rooms of an earlier
    // row are therefore gone, and a fixed address such as the one in longDisplayNamesAreCut() can
    // be registered afresh.
    void init()
    {
        QVERIFY(backend.reset());
        computer = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
    }

    // QTest calls this after a failed row as well, so the model and its connections are gone
    // before the next init() resets the backend.
    void cleanup() { computer.reset(); }

    void cleanupTestCase() { QVERIFY(backend.stop()); }

    // Each of the first three rows lacks exactly one thing. The blank name and blank e-mail
    // consist of white space, which has to count as empty. The last row names an account nobody
    // registered, so an unknown address gets the same text as a wrong password.
    void signInValidation_data()
    {
        QTest::addColumn<AccountAccessMode>("mode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toast");
        QTest::newRow("register without a name") << AccountAccessMode::registerAccount << "a@example.org"
                                                 << "pw"
                                                 << " \n "
                                                 << "Add your name";
        QTest::newRow("no e-mail") << AccountAccessMode::login << "  "
                                   << "pw"
                                   << ""
                                   << "Add your email and password";
        QTest::newRow("no password") << AccountAccessMode::registerAccount << "a@example.org"
                                     << ""
                                     << "Ada"
                                     << "Add your email and password";
        QTest::newRow("wrong password") << AccountAccessMode::login << "nobody@example.org"
                                        << "pw"
                                        << ""
                                        << "Wrong email or password.";
    }

    void signInValidation()
    {
        QFETCH(AccountAccessMode, mode);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(QString, toast);
        AppModel& model = computer->start();
        // The completion has to run on the refused paths too; a flow that returned early without
        // calling it would fail here and not at the toast.
        QVERIFY(completes([&](auto done) { model.authenticate(mode, email, password, name, this, done); }));
        QCOMPARE(toastText(model), toast);
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QCOMPARE(model.credentials(), std::nullopt);
        QVERIFY(!model.isPairing());
        // A failed sign-in is not an expired session.
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
    }

    void longDisplayNamesAreCut()
    {
        AppModel& model = computer->start();
        const QString name = QStringLiteral("Ünïcödé 🦊 name that is far too long for the card");
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::registerAccount, QStringLiteral("long@example.org"),
                               QStringLiteral("long enough password"), name, this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Signed in — now find your zuv"));
        // The expected text is 24 characters long as a reader counts them: 7 for the first word, a
        // space, the fox, a space, and 14 for "name that is f". The fox takes two UTF-16 units, so
        // size() gives 25; a cut must not fall between those two. The cut may split a word.
        QCOMPARE(model.state().localDisplayName, QStringLiteral("Ünïcödé 🦊 name that is f"));
    }

    // The server accepts the partner's sign-in, but the store refuses to save it. The new session
    // must not be half adopted: the old credentials, the outbox and the open socket all have to be
    // as before.
    void aRefusedKeychainChangesNothing()
    {
        const TestPair pair = backend.makePair();
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        // With the answers held, what is sent stays in the outbox. Were it acknowledged, the
        // outbox would be empty before the sign-in and its loss could not be noticed.
        QVERIFY(holdAnswers(backend, pair.creator.id));
        model.send(RorazodovDefinition::defaults().at(0));
        model.setMascot(QStringLiteral("kept"));
        const CachedState before = model.state();
        const std::optional<BackendCredentials> credentialsBefore = model.credentials();
        // One action for the message and one for the mascot.
        QCOMPARE(before.pendingActions.size(), 2);

        // Stays in force until it is reset, so every save in between fails. The number only has to
        // come back in the toast.
        computer->credentialsStore->saveFailure = CredentialsStoreError::keychain(-25308);
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.partner.email, pair.partner.password, QString(),
                               this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Keychain error (-25308)"));
        QCOMPARE(model.credentials(), credentialsBefore);
        QCOMPARE(model.state(), before);
        QVERIFY(!model.isPairing());
        // The connection of the old session has to survive too, since the two waiting actions are
        // delivered through it once the answers are released.
        QVERIFY(model.isSocketOnline());

        // The next write keeps the outbox too, and it drains.
        computer->credentialsStore->saveFailure.reset();
        QVERIFY(releaseAnswers(backend));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        // Two actions drained but one message: the mascot change adds none, and the send must not
        // have been delivered twice.
        QCOMPARE(model.state().snapshot->messages.size(), 1);
    }

    void aRefusedKeychainWhilePairingChangesNothing_data()
    {
        QTest::addColumn<bool>("joining");
        QTest::newRow("creating a pair") << false;
        QTest::newRow("joining an invite") << true;
    }

    // Both ways into a pair share one rule: the room is adopted only after the credentials store
    // has taken it. Until then memory, disk, socket, revoked code and invite keep their values, so
    // that the person can simply try again.
    void aRefusedKeychainWhilePairingChangesNothing()
    {
        QFETCH(bool, joining);
        const TestAccount account = backend.registerAccount(QStringLiteral("Fay"));
        const TestAccount host = backend.registerAccount(QStringLiteral("Gus"));
        const QString hostRoom = *backend.createRoom(host);
        // Set before start(), so the model comes up signed in to an account that has no room yet.
        computer->keychain = backend.credentials(account);
        // An earlier pair of this computer was deleted: its code stays revoked until a pairing succeeds.
        computer->defaults.setString(QStringLiteral("revokedBackendRoomCode"), QStringLiteral("GONE2345"));
        AppModel& model = computer->start();
        // Leaves something in the state that a pairing would clear. With an empty outbox the
        // comparison with the earlier state would prove less.
        model.setMascot(QStringLiteral("queued before pairing"));
        if (joining)
            model.setPendingInvite(hostRoom, false);
        const CachedState before = model.state();
        const std::optional<BackendCredentials> credentialsBefore = model.credentials();
        // Used for the refused attempt and for the repeat. The repeat does not set the invite
        // again, so it also proves that the first attempt left it in place.
        const auto pairUp = [&] {
            return completes([&](auto done) {
                if (joining)
                    model.confirmPendingInvite(this, done);
                else
                    model.createPair(this, done);
            });
        };

        computer->credentialsStore->saveFailure = CredentialsStoreError::keychain(-25308);
        QVERIFY(pairUp());
        QCOMPARE(toastText(model), QStringLiteral("Keychain error (-25308)"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QCOMPARE(model.credentials(), credentialsBefore);
        QCOMPARE(computer->credentialsStore->stored(), credentialsBefore);
        QCOMPARE(model.state(), before);
        QCOMPARE(computer->stateOnDisk(), before);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        // The socket client is asked as well as the model, and then the server: a socket opened
        // for the new room before the save failed would show up in one of these three checks.
        QCOMPARE(model.socketClient().status(), ConnectionStatus::unpaired);
        QCOMPARE(model.socketClient().credentials(), std::nullopt);
        QCOMPARE(backend.openConnections(account.id), 0);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QVERIFY(!model.isPairing());
        QCOMPARE(computer->defaults.string(QStringLiteral("revokedBackendRoomCode")),
                 QStringLiteral("GONE2345"));
        // An invite is given up only when it can no longer lead to a pair. Here the fault lies
        // with the local store, so it stays, already confirmed, and the next attempt needs no new
        // question to the person.
        if (joining) {
            QCOMPARE(model.pendingInviteCode(), hostRoom);
            QVERIFY(model.pendingInviteConfirmed());
        }

        computer->credentialsStore->saveFailure.reset();
        if (!joining) {
            // The room was made on the server all the same, so making another is refused; signing in again
            // brings that room back.
            QVERIFY(pairUp());
            QCOMPARE(toastText(model), QStringLiteral("This account is already in a pair."));
            QCOMPARE(model.state(), before);
            // The login answer brings the room code along, so the room created in the failed
            // attempt is reached without an invite.
            QVERIFY(completes([&](auto done) {
                model.authenticate(AccountAccessMode::login, account.email, account.password, QString(), this,
                                   done);
            }));
            QCOMPARE(toastText(model), QStringLiteral("Signed in — pair restored"));
            QVERIFY(model.credentials()->roomCode);
            QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
            return;
        }
        // Once the keychain takes the session, the join completes: a fresh outbox, and the revoked code is
        // forgotten.
        QVERIFY(pairUp());
        QCOMPARE(toastText(model), QStringLiteral("Paired! Welcome, zuvs 🫶"));
        QCOMPARE(model.credentials()->roomCode, hostRoom);
        QCOMPARE(computer->credentialsStore->stored(), model.credentials());
        QVERIFY(model.state().pendingActions.isEmpty());
        QVERIFY(!computer->defaults.contains(QStringLiteral("revokedBackendRoomCode")));
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
    }

    // The opposite rule to sign-in and pairing: once the server has deleted the pair there is
    // nothing to go back to, so a refused save must not keep the room alive locally. The revoked
    // code in the defaults makes up for the keychain entry that could not be rewritten.
    void unpairingWithARefusedKeychainStillForgetsThePair()
    {
        const TestPair pair = backend.makePair();
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        QVERIFY(holdAnswers(backend, pair.creator.id));
        model.send(RorazodovDefinition::defaults().at(0));
        // In flight at the server before the pair goes; arriving after, it would be answered with the news
        // that the pair is gone.
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  networkWaitMs);
        computer->credentialsStore->saveFailure = CredentialsStoreError::keychain(-25308);
        QVERIFY(completes([&](auto done) { model.unpair(this, done); }));
        // The person is told of the deletion, not of the keychain: the deletion did happen, and
        // the stale entry is dealt with at the next start.
        QCOMPARE(toastText(model), QStringLiteral("Shared pair deleted"));
        QCOMPARE(model.credentials()->roomCode, std::nullopt);
        QCOMPARE(model.state().snapshot, std::nullopt);
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(computer->stateOnDisk().snapshot, std::nullopt);
        QVERIFY(computer->stateOnDisk().pendingActions.isEmpty());
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QTRY_COMPARE_WITH_TIMEOUT(backend.openConnections(pair.creator.id), 0, networkWaitMs);
        // The keychain still names the deleted room; the revoked code keeps the next start out of it.
        QCOMPARE(computer->credentialsStore->stored()->roomCode, pair.roomCode);
        QCOMPARE(computer->defaults.string(QStringLiteral("revokedBackendRoomCode")), pair.roomCode);
        // The stored room equals the revoked code, so the new model keeps the account but drops
        // the room. Without that match it would start out for a room that no longer exists.
        AppModel& again = computer->restart();
        QCOMPARE(again.credentials()->roomCode, std::nullopt);
        QCOMPARE(again.connectionStatus(), ConnectionStatus::unpaired);
        QVERIFY(!again.socketClient().shouldReconnect());
    }

    void signingInWithoutARoomLeavesTheOldRoom()
    {
        const TestPair pair = backend.makePair();
        const TestAccount loner = backend.registerAccount(QStringLiteral("Cy"));
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        model.setMascot(QStringLiteral("old room"));
        // Makes sure there is a connection to lose; otherwise the wait for zero further down would
        // hold from the start.
        QCOMPARE(backend.openConnections(pair.creator.id), 1);

        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, loner.email, loner.password, QString(), this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Signed in — now find your zuv"));
        QCOMPARE(model.credentials()->accountID, loner.id);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.state().snapshot, std::nullopt);
        QVERIFY(model.state().pendingActions.isEmpty());
        // The server notices a closed socket only after the client has let go, so this count is
        // waited for, while the model's own fields are compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(backend.openConnections(pair.creator.id), 0, networkWaitMs);
        QVERIFY(!model.socketClient().shouldReconnect());
        QCOMPARE(model.socketClient().credentials(), std::nullopt);

        // The old room's news no longer reaches this session.
        computer->timers.advance(5min);
        QCOMPARE(backend.control(QStringLiteral("grant-capsules"), {{QStringLiteral("code"), pair.roomCode}})
                     .status,
                 200);
        QCOMPARE(backend.openConnections(pair.creator.id), 0);
        QCOMPARE(model.state().snapshot, std::nullopt);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
    }

    void signingInAgainToTheSamePairRestoresIt()
    {
        const TestPair pair = backend.makePair();
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        computer->timers.advance(3s);
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.creator.email, pair.creator.password, QString(),
                               this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Signed in — pair restored"));
        QCOMPARE(model.selectedSection(), AppSection::home);
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().snapshot, networkWaitMs);
        // Exactly one: the new session has to replace the socket of the old one, not open a second
        // beside it.
        QCOMPARE(backend.openConnections(pair.creator.id), 1);
    }

    // Only an unreachable server leaves the invite pending, because only there can a later try
    // turn out differently. Its toast text is left empty since the wording depends on the network
    // error; the test then checks only that it is an error.
    void joiningAnInvite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("stillPending");
        QTest::newRow("unknown code") << "unknown"
                                      << "That invite code does not match any pair." << false;
        QTest::newRow("complete pair") << "full"
                                       << "That pair is already complete." << false;
        QTest::newRow("server unreachable") << "unreachable" << QString() << true;
        QTest::newRow("joins") << "open"
                               << "Paired! Welcome, zuvs 🫶" << false;
    }

    void joiningAnInvite()
    {
        QFETCH(QString, kind);
        QFETCH(QString, toast);
        QFETCH(bool, stillPending);

        const TestAccount joiner = backend.registerAccount(QStringLiteral("Dee"));
        // Has the form of a code but belongs to no room after the reset. The unreachable row uses
        // it too, as its request never gets as far as a lookup.
        QString code = QStringLiteral("ZZZZ2345");
        if (kind == u"full") {
            code = backend.makePair().roomCode;
        } else if (kind == u"open") {
            const TestAccount host = backend.registerAccount(QStringLiteral("Host"));
            code = *backend.createRoom(host);
        }
        computer->keychain = backend.credentials(joiner);
        // Requests go to the server named in the stored credentials, so changing the URL there
        // cuts off this model alone, while the test itself still reaches the backend.
        if (kind == u"unreachable")
            computer->keychain->serverURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
        AppModel& model = computer->start();
        model.setPendingInvite(code, false);
        QVERIFY(completes([&](auto done) { model.confirmPendingInvite(this, done); }));
        if (!toast.isEmpty())
            QCOMPARE(toastText(model), toast);
        else
            QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        // The code in memory, its copy in the defaults and the confirmed mark have to go together.
        // A copy left in the defaults would bring a dead invite back at the next start.
        QCOMPARE(model.pendingInviteCode().has_value(), stillPending);
        QCOMPARE(computer->defaults.contains(QStringLiteral("pendingInviteCode")), stillPending);
        QCOMPARE(model.pendingInviteConfirmed(), stillPending);

        // The next start tries again only an invite that may still work.
        AppModel& again = computer->restart();
        // Checked straight after the restart, before any answer can arrive: a confirmed invite
        // found in the defaults starts a join by itself, and without one the model is idle. In the
        // unreachable row that join fails again, so the next line waits for it to end.
        QCOMPARE(again.isPairing(), stillPending);
        QTRY_VERIFY_WITH_TIMEOUT(!again.isPairing(), networkWaitMs);
        if (kind == u"open") {
            QCOMPARE(again.credentials()->roomCode, code);
            QCOMPARE(again.selectedSection(), AppSection::home);
        }
    }

    void anExpiredTokenWhileCreatingAPair()
    {
        const TestAccount account = backend.registerAccount(QStringLiteral("Eve"));
        computer->keychain = backend.credentials(account);
        AppModel& model = computer->start();
        model.setPendingInvite(QStringLiteral("ZZZZ2345"), false);
        // The token is expired on the server only. The model learns of it from the answer to
        // createPair(), not from its own clock as in signOutOfAnExpiredSessionWithoutServer().
        QCOMPARE(
            backend.control(QStringLiteral("expire-token"), {{QStringLiteral("account"), account.id}}).status,
            200);
        QVERIFY(completes([&](auto done) { model.createPair(this, done); }));
        QCOMPARE(model.connectionStatus(), ConnectionStatus::expired);
        QCOMPARE(toastText(model), QStringLiteral("Your session expired — sign in again"));
        // An expiry is not a sign-out: the account stays known, and only its token has to be
        // renewed.
        QVERIFY(model.credentials());
        QCOMPARE(model.credentials()->roomCode, std::nullopt);

        // Joining with the same token fails the same way; the invite stays, confirmed, for after the sign-in.
        int toasts = 0;
        // Counts emissions instead of comparing text, since a repeated expiry toast would read the
        // same as the one already shown.
        connect(&model, &AppModel::toastChanged, this, [&] { ++toasts; });
        QVERIFY(completes([&](auto done) { model.confirmPendingInvite(this, done); }));
        QCOMPARE(toasts, 0);
        QCOMPARE(model.pendingInviteCode(), QStringLiteral("ZZZZ2345"));
        QVERIFY(model.pendingInviteConfirmed());
    }

    void wakingWhileExpiredSaysItOncePerExpiry()
    {
        const TestPair pair = backend.makePair();
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        int expiryToasts = 0;
        // Filtered by text because the sign-in between the two expiries raises a toast of its own.
        connect(&model, &AppModel::toastChanged, this, [&] {
            if (toastText(model) == QStringLiteral("Your session expired — sign in again"))
                ++expiryToasts;
        });
        // Counts over the backend's whole handshake log, which keeps growing during the test, so
        // callers compare against a count taken beforehand.
        const auto refusedHandshakes = [&] {
            const QList<QJsonObject> handshakes = backend.handshakes();
            return std::count_if(handshakes.cbegin(), handshakes.cend(), [](const QJsonObject& handshake) {
                return handshake.value(u"status").toInt() == 401;
            });
        };
        const auto expireAndWake = [&](int wakes) {
            QCOMPARE(
                backend
                    .control(QStringLiteral("expire-token"), {{QStringLiteral("account"), pair.creator.id}})
                    .status,
                200);
            const auto refusedBefore = refusedHandshakes();
            // Each wake from sleep tries the room again at once, and the old token is refused again.
            for (int wake = 1; wake <= wakes; ++wake) {
                model.reconnect();
                // Waiting for exactly one more refusal per wake keeps the wakes apart. If 3 were
                // refused before, two wakes wait for 4 and then for 5; without the wait, several
                // wakes could merge into one attempt.
                QTRY_COMPARE_WITH_TIMEOUT(refusedHandshakes(), refusedBefore + wake, networkWaitMs);
                // The server logs the refusal before the model has dealt with it, so the status is
                // waited for separately before the next wake.
                QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::expired, networkWaitMs);
            }
        };
        expireAndWake(3);
        // Three refused wakes, one toast. After the new sign-in two more wakes follow, and the
        // total becomes 2, not 5.
        QCOMPARE(expiryToasts, 1);
        QVERIFY(model.credentials());

        // Signing in again ends that expiry; the next one is said again, once.
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.creator.email, pair.creator.password, QString(),
                               this, done);
        }));
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
        expireAndWake(2);
        QCOMPARE(expiryToasts, 2);
    }

    void signOut()
    {
        const TestPair pair = backend.makePair();
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        // Puts content of this pair into the model, so that the checks for an empty state and
        // outbox after signing out have something to catch.
        model.send(RorazodovDefinition::defaults().at(3));
        QVERIFY(completes([&](auto done) { model.signOut(this, done); }));
        QCOMPARE(toastText(model), QStringLiteral("Signed out on this computer"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::queued);
        QCOMPARE(model.credentials(), std::nullopt);
        QCOMPARE(computer->credentialsStore->stored(), std::nullopt);
        QCOMPARE(model.state().snapshot, std::nullopt);
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(computer->stateOnDisk().snapshot, std::nullopt);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QTRY_COMPARE_WITH_TIMEOUT(backend.openConnections(pair.creator.id), 0, networkWaitMs);
        // The token is gone on the server too.
        QCOMPARE(backend.request("POST", QStringLiteral("/api/rooms"), {}, pair.creator.token).status, 401);

        // Signed out already: nothing happens.
        computer->timers.advance(3s);
        QVERIFY(completes([&](auto done) { model.signOut(this, done); }));
        QCOMPARE(model.toast(), std::nullopt);
    }

    // Signing out has to work without any answer from the server, or a person offline could never
    // leave an expired session.
    void signOutOfAnExpiredSessionWithoutServer()
    {
        // Expired a millisecond before the computer's own clock, whatever time passes while the test runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Has a computer of its own so that its clock and the expiry below come from the same
        // instant. With the one made in init() the distance between the two would depend on how
        // fast the test runs.
        Computer offline(now);
        offline.keychain = BackendCredentials{QUrl(QStringLiteral("http://127.0.0.1:9")),
                                              QStringLiteral("ABCD2345"),
                                              QStringLiteral("someone"),
                                              QStringLiteral("s@example.org"),
                                              QStringLiteral("token"),
                                              now.toMSecsSinceEpoch() - 1};
        AppModel& model = offline.start();
        QCOMPARE(model.connectionStatus(), ConnectionStatus::expired);
        QVERIFY(completes([&](auto done) { model.signOut(this, done); }));
        QCOMPARE(toastText(model), QStringLiteral("Signed out on this computer"));
        QCOMPARE(model.credentials(), std::nullopt);
        // The expired status does not outlive the session.
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.selectedSection(), AppSection::pair);
    }

    // Builds all combinations: 4 first requests, 4 later actions and 2 moments at which the server
    // acts give 32 rows. By expectedOutcome() the later action stands in 21 of them and the first
    // request completes in 11.
    void aLateAnswerNeverUndoesANewerChoice_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<Later>("later");
        // False: the server carries out the request at once and holds only the answer. True: it
        // holds the request itself and acts on release, so the later action still meets the old
        // state on the server.
        QTest::addColumn<bool>("beforeEffect");
        QTest::addColumn<Outcome>("outcome");

        const std::pair<Request, const char*> requests[] = {{Request::createPair, "create pair"},
                                                            {Request::joinInvite, "join invite"},
                                                            {Request::unpair, "unpair"},
                                                            {Request::signOut, "sign out"}};
        const std::pair<Later, const char*> laters[] = {{Later::signOut, "sign out"},
                                                        {Later::signInElsewhere, "sign in elsewhere"},
                                                        {Later::unpair, "unpair"},
                                                        {Later::pairAgain, "pair again"}};
        for (const bool beforeEffect : {false, true}) {
            for (const auto& [request, requestName] : requests) {
                for (const auto& [later, laterName] : laters) {
                    QTest::addRow("%s, then %s (%s)", requestName, laterName,
                                  beforeEffect ? "server acts on release" : "server acts at once")
                        << request << later << beforeEffect << expectedOutcome(request, later, beforeEffect);
                }
            }
        }
    }

    void aLateAnswerNeverUndoesANewerChoice()
    {
        QFETCH(Request, request);
        QFETCH(Later, later);
        QFETCH(bool, beforeEffect);
        QFETCH(Outcome, outcome);

        // Has no room, so signing in to it ends without a socket, clearly different from what any
        // of the first requests would leave behind.
        const TestAccount elsewhere = backend.registerAccount(QStringLiteral("Elsewhere"));
        TestAccount own;
        QString path;
        QString method = QStringLiteral("POST");
        std::optional<QString> invite;
        // Unpairing and signing out need a connected pair to start from, the other two an account
        // without a room. The method and path gathered here have to match the request the model
        // will send, or nothing is held and the wait for one held request runs out.
        if (request == Request::unpair || request == Request::signOut) {
            const TestPair pair = backend.makePair();
            own = pair.creator;
            startConnected(*computer, backend, own, pair.roomCode);
            if (request == Request::unpair) {
                method = QStringLiteral("DELETE");
                path = QStringLiteral("/api/rooms/") + pair.roomCode;
            } else {
                path = QStringLiteral("/api/auth/logout");
            }
        } else {
            own = backend.registerAccount(QStringLiteral("Own"));
            computer->keychain = backend.credentials(own);
            computer->start();
            if (request == Request::joinInvite) {
                invite = backend.createRoom(backend.registerAccount(QStringLiteral("Host")));
                QVERIFY(invite);
                path = QStringLiteral("/api/rooms/") + *invite + QStringLiteral("/join");
            } else {
                path = QStringLiteral("/api/rooms");
            }
        }
        AppModel& model = *computer->model;
        // Set only after the start, so that the requests of the setup itself are not caught.
        QVERIFY(holdRequest(backend, method, path, beforeEffect));

        // Shared with the callback and not a local variable: if a check fails and the function
        // returns early, the completion may still run later and would otherwise write to a dead
        // stack frame.
        auto firstDone = std::make_shared<bool>(false);
        const AppModel::Completion markDone = [firstDone] { *firstDone = true; };
        switch (request) {
        case Request::createPair:
            model.createPair(this, markDone);
            break;
        case Request::joinInvite:
            model.setPendingInvite(*invite, false);
            model.confirmPendingInvite(this, markDone);
            break;
        case Request::unpair:
            model.unpair(this, markDone);
            break;
        case Request::signOut:
            model.signOut(this, markDone);
            break;
        }
        // Despite its name, isPairing() is true while any of the four requests is under way,
        // signing out and unpairing included.
        QVERIFY(model.isPairing());
        // Only once the request has reached the server is the order certain. Started earlier, the
        // later action could overtake it, and the row would test something else.
        QTRY_COMPARE_WITH_TIMEOUT(heldRequests(backend), 1, networkWaitMs);

        // The later action has to finish while the first is held, even when both use the same
        // path, as with creating a pair twice. The model must neither queue it behind the first
        // request nor ignore it without calling the completion.
        QVERIFY(completes([&](auto done) {
            switch (later) {
            case Later::signOut:
                return model.signOut(this, done);
            case Later::signInElsewhere:
                return model.authenticate(AccountAccessMode::login, elsewhere.email, elsewhere.password,
                                          QString(), this, done);
            case Later::unpair:
                return model.unpair(this, done);
            case Later::pairAgain:
                return model.createPair(this, done);
            }
        }));
        // The first request is still under way.
        QVERIFY(!*firstDone);
        QVERIFY(model.isPairing());
        // Lets the session settle before the view is taken. Otherwise the status could go from
        // connecting to online between the two views, and the comparison would fail although the
        // late answer did nothing. Without a room, or when expired, no connection is to be
        // expected.
        if (model.credentials() && model.credentials()->roomCode &&
            model.connectionStatus() != ConnectionStatus::expired)
            QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
        const SessionView afterLater = SessionView::of(*computer);

        QVERIFY(releaseRequests(backend));
        QTRY_VERIFY_WITH_TIMEOUT(*firstDone, networkWaitMs);
        QVERIFY(!model.isPairing());
        const SessionView end = SessionView::of(*computer);
        // Whatever happened, the keyring holds the session the model shows, and the socket serves it.
        QCOMPARE(end.keyring, end.credentials);
        // This holds for both outcomes: a session without a room must leave the socket client
        // empty, or it could go back to a room the person has left.
        if (end.credentials && end.credentials->roomCode)
            QCOMPARE(end.socketCredentials, end.credentials);
        else
            QCOMPARE(end.socketCredentials, std::nullopt);

        if (outcome == Outcome::laterStands) {
            // Compares the toast as well, so the late answer must not even announce itself. That
            // goes for a late failure too, such as a room refused because the newer one exists.
            QCOMPARE(end, afterLater);
            // The view does not cover the state file, so its owner is checked here: after a
            // sign-out it must name no account.
            QCOMPARE(computer->stateOnDisk().accountID,
                     end.credentials ? std::optional(end.credentials->accountID) : std::nullopt);
            return;
        }
        // The later action left the session as it was: the first request finishes as it would have alone.
        switch (request) {
        case Request::createPair:
            QCOMPARE(toastText(model), QStringLiteral("Pair created — share the invite"));
            QVERIFY(end.credentials && end.credentials->roomCode);
            break;
        case Request::joinInvite:
            QCOMPARE(toastText(model), QStringLiteral("Paired! Welcome, zuvs 🫶"));
            QCOMPARE(end.credentials->roomCode, invite);
            break;
        case Request::unpair:
            QCOMPARE(toastText(model), QStringLiteral("Shared pair deleted"));
            // Unpairing takes away the room only; the person stays signed in to the same account.
            QCOMPARE(end.credentials->accountID, own.id);
            QCOMPARE(end.credentials->roomCode, std::nullopt);
            break;
        case Request::signOut:
            QCOMPARE(toastText(model), QStringLiteral("Signed out on this computer"));
            QCOMPARE(end.credentials, std::nullopt);
            QCOMPARE(end.status, ConnectionStatus::unpaired);
            break;
        }
    }

private:
    // States the rule, not the model's behaviour: the later action stands if it changed the
    // session, whatever the first answer says. Signing out and signing in elsewhere always do, so
    // they are settled before looking at the first request.
    static Outcome expectedOutcome(Request request, Later later, bool beforeEffect)
    {
        if (later == Later::signOut || later == Later::signInElsewhere)
            return Outcome::laterStands;
        switch (request) {
        // Take creating a pair twice. If the server acts at once, the first room exists, the
        // second request is refused, and the first answer brings its room in on release. If it
        // acts on release, the second room is made first and the held request is the one refused.
        case Request::createPair:
        case Request::joinInvite:
            // Unpairing has no pair to delete yet. Another pair is refused by the server once the first
            // request has taken effect there; made first, it stands.
            return later == Later::pairAgain && beforeEffect ? Outcome::laterStands : Outcome::firstCompletes;
        // The moment at which the server acts makes no difference here, so beforeEffect is not
        // consulted.
        case Request::unpair:
            // Pairing again waits for the pair to be gone; a second unpairing succeeds by itself.
            return later == Later::unpair ? Outcome::laterStands : Outcome::firstCompletes;
        // With the server acting on release the token still works, so the unpairing goes through
        // and stands. The late sign-out answer then leaves the person signed in without a room.
        case Request::signOut:
            // A token revoked already turns unpairing into an expiry, which keeps the session.
            return later == Later::unpair && beforeEffect ? Outcome::laterStands : Outcome::firstCompletes;
        }
        // Every enumerator returns inside the switch; this line only gives the function a value on
        // the path the compiler still sees after it.
        return Outcome::firstCompletes;
    }
};

QTEST_MAIN(ModelSessionTest)
#include "tst_model_session.moc"
