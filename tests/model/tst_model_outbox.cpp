// The outbox against the loopback backend: how many actions are in flight and in which order they leave, what
// survives a restart while offline, how the server's pauses, refusals and expired sessions are handled, and
// connections that go while actions are in flight: nothing queued is ever given up, and an action that keeps
// taking the connection down slows the reconnections and is reported once.
#include "HeldDisk.h"
#include "ModelTestKit.h"
#include "model/NoticeTexts.h"

#include "TestBackendProcess.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpSocket>

namespace {

constexpr int networkWaitMs = 15000;

RorazodovDefinition builtIn(int index)
{
    return RorazodovDefinition::defaults().at(index);
}

QStringList requestIDs(const QList<BackendAction>& actions)
{
    QStringList ids;
    for (const BackendAction& action : actions)
        ids.append(action.id);
    return ids;
}

QStringList repeated(const QStringList& list, int times)
{
    QStringList result;
    for (int i = 0; i < times; ++i)
        result += list;
    return result;
}

QStringList field(const QList<QJsonObject>& frames, const char* key)
{
    QStringList values;
    for (const QJsonObject& frame : frames)
        values.append(frame.value(QLatin1String(key)).toString());
    return values;
}

} // namespace

class ModelOutboxTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;
    std::unique_ptr<Computer> computer;

    QString me() const { return pair.creator.id; }

    QList<QJsonObject> frames(const QString& type) { return backend.receivedFrames(me(), type); }

    // The creator's computer, signed in to the pair and connected.
    AppModel& startConnected() { return ::startConnected(*computer, backend, pair.creator, pair.roomCode); }

    // Cuts the account's connections at the server without running this thread's event loop (an HTTP request
    // made and answered with blocking calls), so the client has not heard of it when this returns.
    bool cutConnectionsUnheard()
    {
        QTcpSocket control;
        control.connectToHost(QHostAddress::LocalHost, backend.port());
        if (!control.waitForConnected(networkWaitMs))
            return false;
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("account"), me()}}).toJson();
        control.write("POST /control/drop HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray answer;
        while (control.state() == QAbstractSocket::ConnectedState && control.waitForReadyRead(networkWaitMs))
            answer += control.readAll();
        answer += control.readAll();
        const qsizetype bodyStart = answer.indexOf("\r\n\r\n");
        return answer.startsWith("HTTP/1.1 200") && bodyStart > 0 &&
               QJsonDocument::fromJson(answer.mid(bodyStart + 4)).object().value(u"dropped").toInt() == 1;
    }

    // Just offline after one drop with an action in flight: the drop is counted once and the next wait is the
    // shortest; once the server answers again, the next connection delivers the whole outbox.
    bool droppedOnceThenDelivered(AppModel& model)
    {
        if (!model.outboxStall() || model.outboxStall()->drops != 1 ||
            model.socketClient().reconnectAttempt() != 1)
            return false;
        return releaseAnswers(backend) && stepToReconnection(model) &&
               QTest::qWaitFor(
                   [&] { return model.isSocketOnline() && model.state().pendingActions.isEmpty(); },
                   networkWaitMs);
    }

    // Moves the manual clock from one pending call to the next until the socket client opens its next
    // connection, so that no handshake deadline passes before the network has had its say: the socket's own
    // thread is at work meanwhile, and a connection given up under it may still reach the server.
    bool stepToReconnection(AppModel& model)
    {
        while (model.connectionStatus() == ConnectionStatus::offline) {
            const std::vector<std::chrono::milliseconds> pending = computer->timers.pendingDelays();
            if (pending.empty())
                return false;
            computer->timers.advance(pending.front());
        }
        return true;
    }

    // The next connection after the back-off, online.
    bool reconnectAfterBackOff(AppModel& model)
    {
        return stepToReconnection(model) &&
               QTest::qWaitFor([&model] { return model.isSocketOnline(); }, networkWaitMs);
    }

    // The traffic of the account's open sockets (`next` 0), or of its next sockets after their snapshot,
    // vanishes as on a network that died under them.
    bool swallowTraffic(int next)
    {
        return backend
                   .control(QStringLiteral("swallow"),
                            {{QStringLiteral("account"), me()}, {QStringLiteral("next"), next}})
                   .status == 200;
    }

    // The request ids of the actions the backend received from this computer, heartbeats left out, in order.
    QStringList actionFrameIDs()
    {
        QStringList ids;
        for (const QJsonObject& frame : backend.receivedFrames(me()))
            if (frame.value(u"type").toString() != QLatin1String("heartbeat"))
                ids.append(frame.value(u"requestID").toString());
        return ids;
    }

    // Counts the notices that a change is waiting.
    void watchNotices(AppModel& model, int& notices)
    {
        connect(&model, &AppModel::toastChanged, this, [&model, &notices] {
            if (model.toast() && model.toast()->text == model.outboxStallNotice())
                ++notices;
        });
    }

    // A room whose state file keeps one action the server heard and never answered; its request's id.
    QString keepAnActionTheServerHeard()
    {
        computer->useStateInMemory();
        AppModel& first = startConnected();
        if (!holdAnswers(backend, me()))
            return {};
        first.setMascot(QStringLiteral("kept"));
        const QString kept = first.state().pendingActions.constLast().id;
        if (!QTest::qWaitFor([&] { return actionFrameIDs() == QStringList{kept}; }, networkWaitMs))
            return {};
        computer->quit();
        if (!releaseAnswers(backend, me()))
            return {};
        return requestIDs(computer->memoryState->state().pendingActions) == QStringList{kept} ? kept
                                                                                              : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(startServer(backend), qPrintable(backend.errorString())); }

    void init()
    {
        QVERIFY(backend.reset());
        pair = backend.makePair();
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
        computer = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
    }

    void cleanup() { computer.reset(); }

    void cleanupTestCase() { QVERIFY(backend.stop()); }

    // Start-up reads the state file and the keyring off the main thread. An action queued before the file is
    // read back joins what the file kept, after it, and each goes out once; nothing is written or sent
    // before.
    void anActionQueuedBeforeTheStateIsReadIsKeptAndSentOnce()
    {
        const QString kept = keepAnActionTheServerHeard();
        QVERIFY(!kept.isEmpty());
        const QStringList heardBefore = actionFrameIDs();

        computer->holdStateRead = true;
        AppModel& model = computer->start();
        QVERIFY(computer->isStateReadHeld());
        QVERIFY(!model.hasStarted());
        // What a popover opened now shows: the connection on its way, the room's section.
        QCOMPARE(model.connectionStatus(), ConnectionStatus::connecting);
        QCOMPARE(model.selectedSection(), AppSection::home);
        const int savesBefore = computer->stateSaves();
        model.setMascot(QStringLiteral("early"));
        const QString early = model.state().pendingActions.constLast().id;
        QCOMPARE(computer->stateSaves(), savesBefore);

        computer->releaseStateRead();
        QVERIFY(model.hasStarted());
        QCOMPARE(requestIDs(model.state().pendingActions), (QStringList{kept, early}));
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(actionFrameIDs().mid(heardBefore.size()), (QStringList{kept, early}));
        QVERIFY(model.state().snapshot.has_value());
    }

    // The application first shows its tray icon, then asks the model to read: until then nothing is read and
    // nothing sent, an action asked for waits, and it goes out once, after those the file kept.
    void nothingIsReadBeforeTheModelIsStarted()
    {
        const QString kept = keepAnActionTheServerHeard();
        QVERIFY(!kept.isEmpty());
        const QStringList heardBefore = actionFrameIDs();

        computer->holdStateRead = true;
        computer->holdKeychainAnswers = true;
        computer->readAtStart = false;
        AppModel& model = computer->start();
        QTest::qWait(50);
        QVERIFY(!computer->isStateReadHeld());
        QCOMPARE(computer->credentialsStore->heldAnswers(), 0);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::connecting);
        model.setMascot(QStringLiteral("before the read"));
        const QString early = model.state().pendingActions.constLast().id;
        QVERIFY(early != kept);

        model.start();
        model.start();
        QVERIFY(computer->isStateReadHeld());
        QCOMPARE(computer->credentialsStore->heldAnswers(), 1);
        computer->credentialsStore->releaseAnswers();
        QVERIFY(!model.hasStarted());
        computer->releaseStateRead();
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(actionFrameIDs().mid(heardBefore.size()), (QStringList{kept, early}));
    }

    // Quitting before the file is read back neither empties it nor drops what was queued meanwhile.
    void quittingDuringTheReadLosesNothing_data()
    {
        QTest::addColumn<bool>("queueMeanwhile");
        QTest::newRow("nothing queued") << false;
        QTest::newRow("an action queued") << true;
    }

    void quittingDuringTheReadLosesNothing()
    {
        QFETCH(bool, queueMeanwhile);
        computer->useStateInMemory();
        startConnected();
        computer->quit();
        const CachedState before = computer->memoryState->state();
        QVERIFY(before.snapshot.has_value());
        const int savesBefore = computer->stateSaves();

        computer->holdStateRead = true;
        AppModel& model = computer->start();
        QVERIFY(computer->isStateReadHeld());
        if (queueMeanwhile)
            model.setMascot(QStringLiteral("meanwhile"));
        const QList<BackendAction> queued = model.state().pendingActions;
        computer->quit();

        const CachedState after = computer->memoryState->state();
        QCOMPARE(after.snapshot, before.snapshot);
        QCOMPARE(after.accountID, before.accountID);
        QCOMPARE(after.pendingActions, before.pendingActions + queued);
        QCOMPARE(computer->stateSaves(), savesBefore + (queueMeanwhile ? 1 : 0));
    }

    // A keyring that answers late: the model says "connecting" meanwhile, and enters the room once it has.
    void aSlowKeyringIsWaitedForWithoutHoldingAnything()
    {
        computer->keychain = backend.credentials(pair.creator, pair.roomCode);
        computer->holdKeychainAnswers = true;
        AppModel& model = computer->start();
        QVERIFY(!model.hasStarted());
        QCOMPARE(model.connectionStatus(), ConnectionStatus::connecting);
        QCOMPARE(model.credentials(), std::nullopt);
        QCOMPARE(computer->credentialsStore->heldAnswers(), 1);
        computer->credentialsStore->releaseAnswers();
        QVERIFY(model.hasStarted());
        QCOMPARE(model.credentials(), computer->keychain);
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().snapshot.has_value(), networkWaitMs);
        QCOMPARE(model.selectedSection(), AppSection::home);
    }

    void atMostFourInFlight()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me()));
        for (int i = 0; i < 5; ++i)
            model.setMascot(QStringLiteral("sticker-%1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateStickerDisplay")).size(), 4, networkWaitMs);
        QCOMPARE(model.outboxWindow().entries.size(), 4);
        QCOMPARE(model.state().pendingActions.size(), 5);
        // The drain stopped at the window's limit: the fifth is not on the wire.
        QVERIFY(!model.outboxWindow().contains(model.state().pendingActions.last().id));

        QVERIFY(releaseAnswers(backend, me()));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 5);
        QVERIFY(model.outboxWindow().isEmpty());
    }

    void sendsLeaveOneAtATimeInQueueOrder()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me(), QStringLiteral("send")));
        model.send(builtIn(0));
        model.setMascot(QStringLiteral("beside"));
        model.send(builtIn(1));
        model.setMascot(QStringLiteral("behind"));
        // The mascot change beside the first send goes; the second send waits, and so does what is behind it.
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateStickerDisplay")).size(), 1, networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.size() == 3, networkWaitMs);
        QCOMPARE(frames(QStringLiteral("send")).size(), 1);
        QCOMPARE(field(frames(QStringLiteral("updateStickerDisplay")), "mascotStickerID"),
                 QStringList{"beside"});

        QVERIFY(releaseAnswers(backend, me()));
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("send")).size(), 2, networkWaitMs);
        QVERIFY(releaseAnswers(backend, me()));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(field(frames(QStringLiteral("send")), "templateID"),
                 (QStringList{builtIn(0).id, builtIn(1).id}));
        QCOMPARE(field(frames(QStringLiteral("updateStickerDisplay")), "mascotStickerID"),
                 (QStringList{"beside", "behind"}));
        QCOMPARE(model.state().snapshot->messages.size(), 2);
    }

    void offlineQueueSurvivesARestartAndDrainsInOrder()
    {
        // The first two handshakes are refused: the computer starts offline, twice.
        QCOMPARE(backend
                     .control(QStringLiteral("refuse-handshake"), {{QStringLiteral("account"), me()},
                                                                   {QStringLiteral("status"), 503},
                                                                   {QStringLiteral("count"), 2}})
                     .status,
                 200);
        computer->keychain = backend.credentials(pair.creator, pair.roomCode);
        AppModel& offline = computer->start();
        QTRY_COMPARE_WITH_TIMEOUT(offline.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        offline.send(builtIn(2));
        QCOMPARE(toastText(offline), QStringLiteral("Queued for your zuv"));
        offline.setMascot(QStringLiteral("offline"));
        offline.send(builtIn(3));
        const QList<BackendAction> queued = offline.state().pendingActions;
        QCOMPARE(queued.size(), 3);
        QCOMPARE(computer->stateOnDisk().pendingActions, queued);

        AppModel& restarted = computer->restart();
        QCOMPARE(restarted.state().pendingActions, queued);
        QTRY_COMPARE_WITH_TIMEOUT(restarted.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        QCOMPARE(frames(QStringLiteral("send")).size(), 0);

        QVERIFY(stepToReconnection(restarted));
        QTRY_VERIFY_WITH_TIMEOUT(restarted.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(field(frames(QStringLiteral("send")), "requestID"),
                 (QStringList{queued.at(0).id, queued.at(2).id}));
        QCOMPARE(field(frames(QStringLiteral("updateStickerDisplay")), "requestID"),
                 QStringList{queued.at(1).id});
        QCOMPARE(restarted.state().snapshot->messages.size(), 2);
        QCOMPARE(computer->stateOnDisk().pendingActions.size(), 0);
    }

    void anActionResentAfterARestartIsNotDoubled()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me()));
        model.send(builtIn(4));
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("send")).size(), 1, networkWaitMs);
        // Quit before the answer came: the action is still queued in the file.
        computer->quit();
        QCOMPARE(computer->stateOnDisk().pendingActions.size(), 1);
        QVERIFY(releaseAnswers(backend));

        AppModel& restarted = computer->start();
        QTRY_VERIFY_WITH_TIMEOUT(restarted.isSocketOnline() && restarted.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(frames(QStringLiteral("send")).size(), 2);
        const QStringList resent = field(frames(QStringLiteral("send")), "requestID");
        QCOMPARE(resent.at(0), resent.at(1));
        const QJsonObject room =
            backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), pair.roomCode}});
        QCOMPARE(room.value(u"messages").toArray().size(), 1);
        QCOMPARE(restarted.state().snapshot->messages.size(), 1);
    }

    void retryAfterHoldsTheQueueAndNeverShortens()
    {
        // Goes before the model's writes, and lets every write through as it goes.
        HeldDisk disk;
        computer->beforeStateWrite = disk.hook();
        AppModel& model = startConnected();
        QCOMPARE(backend
                     .control(QStringLiteral("fail-next"),
                              {{QStringLiteral("type"), QStringLiteral("updateStickerDisplay")},
                               {QStringLiteral("code"), QStringLiteral("rate_limited")},
                               {QStringLiteral("message"), QStringLiteral("Easy there.")},
                               {QStringLiteral("retryAfterSeconds"), 30}})
                     .status,
                 200);
        QCOMPARE(backend
                     .control(QStringLiteral("fail-next"),
                              {{QStringLiteral("type"), QStringLiteral("send")},
                               {QStringLiteral("code"), QStringLiteral("rate_limited")},
                               {QStringLiteral("retryAfterSeconds"), 5}})
                     .status,
                 200);
        // Both leave in one drain, before either pause comes back: they share one write, queued while the
        // disk is busy with an earlier one.
        QTRY_VERIFY_WITH_TIMEOUT(computer->stateOnDisk() == model.state(), networkWaitMs);
        disk.hold();
        model.setMood(MoodKind::chill);
        QVERIFY(QTest::qWaitFor([&] { return disk.aWriteWaits(); }));
        model.setMascot(QStringLiteral("m"));
        model.send(builtIn(5));
        disk.open();
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("send")).size(), 1, networkWaitMs);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            model.outboxWindow().isEmpty() && toastText(model).endsWith(" Still queued."), networkWaitMs);
        QCOMPARE(*model.outboxRetryNotBefore(), computer->clock.now().addSecs(30));
        QCOMPARE(model.state().pendingActions.size(), 2);
        // The mood that kept the disk busy went out before them, and was answered.
        const qsizetype moods = frames(QStringLiteral("updateMood")).size();
        QCOMPARE(moods, 1);

        // Queued meanwhile: held back as well.
        model.setMood(MoodKind::happy);
        computer->timers.advance(29s);
        // Any drain would have run by now and put its actions in flight.
        QCoreApplication::processEvents();
        QVERIFY(model.outboxWindow().isEmpty());
        QCOMPARE(frames(QStringLiteral("updateMood")).size(), moods);
        QCOMPARE(frames(QStringLiteral("send")).size(), 1);
        computer->timers.advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(frames(QStringLiteral("send")).size(), 2);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 2);
        QCOMPARE(frames(QStringLiteral("updateMood")).size(), moods + 1);
    }

    void aRejectionRemovesTheActionAndDiscardsItsUpload()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me(), QStringLiteral("createTemplate")));
        QCOMPARE(backend
                     .control(QStringLiteral("fail-next"),
                              {{QStringLiteral("type"), QStringLiteral("createTemplate")},
                               {QStringLiteral("code"), QStringLiteral("rejected")},
                               {QStringLiteral("message"), QStringLiteral("Not that one.")}})
                     .status,
                 200);
        auto queued = std::make_shared<std::optional<bool>>();
        model.createDefinition(QStringLiteral("a picture"), TestBackendProcess::pngBytes(8, 8, 512),
                               newRequestID(), this, [queued](bool result) { *queued = result; });
        QTRY_VERIFY_WITH_TIMEOUT(queued->has_value(), networkWaitMs);
        QVERIFY(**queued);
        const QString imageID = *model.state().pendingActions.first().imageID;
        const QString mediaPath = QStringLiteral("/api/rooms/%1/media/%2").arg(pair.roomCode, imageID);
        QCOMPARE(backend.request("GET", mediaPath, {}, pair.creator.token).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("createTemplate")).size(), 1, networkWaitMs);
        QVERIFY(releaseAnswers(backend, me()));

        QTRY_COMPARE_WITH_TIMEOUT(toastText(model), QStringLiteral("Not that one."), networkWaitMs);
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QVERIFY(model.state().pendingActions.isEmpty());
        // Written at the end of the turn that brought the rejection.
        QTRY_COMPARE(computer->stateOnDisk().pendingActions.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(backend.request("GET", mediaPath, {}, pair.creator.token).status, 404,
                                  networkWaitMs);
        QCOMPARE(model.spendableCredits(), model.currentMember()->credits);
    }

    void anUnauthorizedAnswerExpiresTheSessionOnce()
    {
        AppModel& model = startConnected();
        QCOMPARE(backend.control(QStringLiteral("expire-token"), {{QStringLiteral("account"), me()}}).status,
                 200);
        int expiryToasts = 0;
        connect(&model, &AppModel::toastChanged, this, [&] {
            if (toastText(model) == QStringLiteral("Your session expired — sign in again"))
                ++expiryToasts;
        });
        model.send(builtIn(6));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::expired, networkWaitMs);
        QCOMPARE(expiryToasts, 1);
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QVERIFY(model.credentials());
        QCOMPARE(computer->credentialsStore->stored(), model.credentials());
        QCOMPARE(model.state().pendingActions.size(), 1);
        QVERIFY(model.state().snapshot);
        QCOMPARE(computer->stateOnDisk().pendingActions.size(), 1);
        QVERIFY(!model.socketClient().shouldReconnect());

        // A REST call with the same token says the same thing: not again.
        QVERIFY(completes([&](auto done) { model.unpair(this, done); }));
        QCOMPARE(expiryToasts, 1);
        model.setMood(MoodKind::sad);
        QCOMPARE(model.state().pendingActions.size(), 2);

        // Signing in again to the same account and pair keeps the outbox and drains it.
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.creator.email, pair.creator.password, QString(),
                               this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Signed in — pair restored"));
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(frames(QStringLiteral("send")).size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(model.state().snapshot->messages.size(), 1, networkWaitMs);
        QCOMPARE(model.currentMood(), MoodKind::sad);
        QCOMPARE(expiryToasts, 1);
    }

    void aRefusedHandshakeExpiresTheSession()
    {
        AppModel& model = startConnected();
        QCOMPARE(
            backend.control(QStringLiteral("refuse-handshake"), {{QStringLiteral("account"), me()}}).status,
            200);
        QVERIFY(dropConnections(backend, me()));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        // Not past the handshake's deadline: a connection given up before the server answered may still have
        // reached it, and taken the refusal meant for the next one.
        QVERIFY(stepToReconnection(model));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::expired, networkWaitMs);
        QCOMPARE(toastText(model), QStringLiteral("Your session expired — sign in again"));
        QVERIFY(model.credentials());
    }

    void reconnectingOnWakeSkipsTheBackOff()
    {
        AppModel& model = startConnected();
        QVERIFY(dropConnections(backend, me()));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        model.setMascot(QStringLiteral("after wake"));
        model.reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(backend.openConnections(me()), 1);
    }

    void threeActionsInFlightAreResentInQueueOrder()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me()));
        model.setMood(MoodKind::chill);
        model.setMascot(std::nullopt);
        model.answerDaily(model.dailyZuv()->prompt.choices.first());
        const QStringList queued = requestIDs(model.state().pendingActions);
        QCOMPARE(queued.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(actionFrameIDs().size(), 3, networkWaitMs);
        QCOMPARE(model.outboxWindow().inFlightIDSet(), QSet<QString>(queued.cbegin(), queued.cend()));

        QVERIFY(dropConnections(backend, me()));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        QVERIFY(model.outboxWindow().isEmpty());
        QCOMPARE(requestIDs(model.state().pendingActions), queued);
        QVERIFY(reconnectAfterBackOff(model));
        QTRY_COMPARE_WITH_TIMEOUT(actionFrameIDs().size(), 6, networkWaitMs);
        QCOMPARE(actionFrameIDs(), queued + queued);

        QVERIFY(releaseAnswers(backend, me()));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(model.currentMood(), MoodKind::chill);
        QCOMPARE(model.dailyZuv()->ownChoiceID, model.dailyZuv()->prompt.choices.first().id);
    }

    void aWriteOnAConnectionThatDiedUnheardIsSentOnceAfter()
    {
        // Connected and quiet: the server sends nothing more unasked, and the connection's next report is its
        // end. The end has not been heard when the action is made: its write goes to a connection that is
        // gone, or waits for the next one, and either way it stays queued until the server has answered it.
        AppModel& model = startConnected();
        const qsizetype handshakes = backend.handshakes().size();
        QVERIFY(cutConnectionsUnheard());
        model.setMascot(std::nullopt);
        const QString id = model.state().pendingActions.first().id;
        QCOMPARE(requestIDs(computer->stateOnDisk().pendingActions), QStringList{id});

        // The end is handled as any: offline, and the action goes out once on the next connection.
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        QCOMPARE(requestIDs(model.state().pendingActions), QStringList{id});
        QVERIFY(stepToReconnection(model));
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(backend.handshakes().size(), handshakes + 1);
        QCOMPARE(field(frames(QStringLiteral("updateStickerDisplay")), "requestID"), QStringList{id});
        QCOMPARE(computer->stateOnDisk().pendingActions.size(), 0);
    }

    void aRoomThatCannotBeFoundIsSaidAndItsOutboxKept()
    {
        AppModel& model = startConnected();
        const QString partnerLabel = model.partnerStatusLabel();
        // As if the pair went while this computer slept: the next handshakes are refused as not found.
        QCOMPARE(backend
                     .control(QStringLiteral("refuse-handshake"),
                              {{QStringLiteral("account"), me()},
                               {QStringLiteral("status"), 404},
                               {QStringLiteral("count"), BackendSocketClient::roomMissingRefusals}})
                     .status,
                 200);
        QVERIFY(dropConnections(backend, me()));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        model.setMascot(std::nullopt);
        const QString queued = model.state().pendingActions.first().id;

        for (int refused = 0; refused < BackendSocketClient::roomMissingRefusals; ++refused) {
            QVERIFY(!model.roomMissing());
            const qsizetype handshakes = backend.handshakes().size();
            QVERIFY(stepToReconnection(model));
            QTRY_VERIFY_WITH_TIMEOUT(backend.handshakes().size() == handshakes + 1 &&
                                         model.connectionStatus() == ConnectionStatus::offline,
                                     networkWaitMs);
        }
        QVERIFY(model.roomMissing());
        QCOMPARE(model.partnerStatusLabel(), NoticeTexts::roomMissingStatus());
        QCOMPARE(model.menuBarStatusDescription(), NoticeTexts::roomMissingStatus());
        QVERIFY(model.safetyNotices().contains(NoticeTexts::roomMissingNotice()));
        // Nothing is dropped, and the room is asked after again at the longest wait.
        QCOMPARE(requestIDs(model.state().pendingActions), QStringList{queued});
        const std::vector<std::chrono::milliseconds> waits = computer->timers.pendingDelays();
        const auto longest = BackendSocketClient::maxReconnectBaseDelay;
        QVERIFY(std::any_of(waits.cbegin(), waits.cend(), [longest](std::chrono::milliseconds wait) {
            return wait >= longest && wait <= longest * (1 + BackendSocketClient::reconnectJitterFraction);
        }));

        // The server answers again (it was at fault after all): the room is back, and so is the status.
        QVERIFY(reconnectAfterBackOff(model));
        QVERIFY(!model.roomMissing());
        QVERIFY(!model.safetyNotices().contains(NoticeTexts::roomMissingNotice()));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(model.partnerStatusLabel(), partnerLabel);
    }

    void aConnectionThatDiesUnderAWriteKeepsTheBackOff()
    {
        AppModel& model = startConnected();
        // A mood in flight whose answer does not come: the server may have choked on it.
        QVERIFY(holdAnswers(backend, me(), QStringLiteral("updateMood")));
        model.setMood(MoodKind::angry);
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateMood")).size(), 1, networkWaitMs);
        QList<ConnectionStatus> statuses;
        connect(&model, &AppModel::connectionStatusChanged, this,
                [&] { statuses.append(model.connectionStatus()); });
        QVERIFY(cutConnectionsUnheard());
        model.setMascot(std::nullopt);

        QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty(), networkWaitMs);
        // Not reopened at once: the mood's drop is counted and the next connection waits out the back-off.
        QCOMPARE(statuses, QList<ConnectionStatus>{ConnectionStatus::offline});
        QVERIFY(droppedOnceThenDelivered(model));
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 1);
    }

    void actionsInFlightSurviveDrops_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<QList<int>>("restartAfter");
        // The actions reach the server and its answers are lost, or the network under the connection dies
        // after the upgrade and the actions never arrive.
        QTest::addColumn<bool>("swallowed");

        QTest::newRow("one drop, answers lost") << 1 << QList<int>{} << false;
        QTest::newRow("one drop, restart, actions lost") << 1 << QList<int>{1} << true;
        QTest::newRow("three drops, answers lost") << 3 << QList<int>{} << false;
        QTest::newRow("three drops, actions lost") << 3 << QList<int>{} << true;
        QTest::newRow("three drops, restarts, answers lost") << 3 << QList<int>{1, 2, 3} << false;
        QTest::newRow("three drops, restarts, actions lost") << 3 << QList<int>{1, 2, 3} << true;
        QTest::newRow("five drops, a restart after the third") << 5 << QList<int>{3} << false;
        QTest::newRow("six drops, answers lost") << 6 << QList<int>{} << false;
        QTest::newRow("six drops, actions lost") << 6 << QList<int>{} << true;
        QTest::newRow("six drops, restarts, answers lost") << 6 << QList<int>{1, 2, 3, 4, 5, 6} << false;
        QTest::newRow("six drops, restarts, actions lost") << 6 << QList<int>{1, 2, 3, 4, 5, 6} << true;
    }

    void actionsInFlightSurviveDrops()
    {
        QFETCH(int, drops);
        QFETCH(QList<int>, restartAfter);
        QFETCH(bool, swallowed);

        // Every write of the state file is checked as it happens: until the server may have answered, each
        // queued action is in it.
        QStringList mustStay;
        bool answersMayArrive = false;
        QStringList missing;
        computer->stateSaved = [&](const CachedState& saved) {
            const QStringList written = requestIDs(saved.pendingActions);
            for (const QString& id : std::as_const(mustStay))
                if (!answersMayArrive && !written.contains(id))
                    missing.append(id);
        };

        const auto unhook = qScopeGuard([this] { computer->stateSaved = {}; });

        AppModel* model = &startConnected();
        int notices = 0;
        watchNotices(*model, notices);
        model->setPopoverVisible(true);
        QCOMPARE(backend
                     .control(QStringLiteral("grant-capsules"),
                              {{QStringLiteral("code"), pair.roomCode}, {QStringLiteral("count"), 3}})
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(model->stickerCollection().capsules, 3, networkWaitMs);
        if (swallowed)
            QVERIFY(swallowTraffic(0));
        else
            QVERIFY(holdAnswers(backend, me()));

        model->send(builtIn(2));
        model->setMood(MoodKind::excited);
        model->pullSticker();
        QVERIFY(model->createDefinition(QStringLiteral("still on its way"), QStringLiteral("🧭")));
        const DailyPromptChoice choice = model->dailyZuv()->prompt.choices.first();
        model->answerDaily(choice);
        model->send(builtIn(3));
        const QList<BackendAction> queued = model->state().pendingActions;
        QCOMPARE(queued.size(), 6);
        mustStay = requestIDs(queued);
        QCOMPARE(computer->stateOnDisk().pendingActions, queued);
        // Four in flight at most: the daily answer and the second send wait until answers come.
        const QStringList inFlight = mustStay.mid(0, OutboxWindow::maxInFlight);

        for (int drop = 1; drop <= drops; ++drop) {
            QTRY_COMPARE_WITH_TIMEOUT(model->outboxWindow().inFlightIDSet(),
                                      QSet<QString>(inFlight.cbegin(), inFlight.cend()), networkWaitMs);
            if (!swallowed)
                QTRY_COMPARE_WITH_TIMEOUT(actionFrameIDs(), repeated(inFlight, drop), networkWaitMs);
            QCOMPARE(backend
                         .control(QStringLiteral("drop"),
                                  {{QStringLiteral("account"), me()},
                                   {QStringLiteral("mode"),
                                    swallowed ? QStringLiteral("abort") : QStringLiteral("close")}})
                         .status,
                     200);
            QTRY_COMPARE_WITH_TIMEOUT(model->connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            QCOMPARE(model->state().pendingActions, queued);
            QCOMPARE(computer->stateOnDisk().pendingActions, queued);
            if (restartAfter.isEmpty())
                // The same action has been oldest in flight at every drop: from the second on, each wait is
                // longer.
                QCOMPARE(model->socketClient().reconnectAttempt(), std::max(1, drop - 1));

            const bool last = drop == drops;
            if (swallowed && !last)
                QVERIFY(swallowTraffic(1));
            if (swallowed && last)
                answersMayArrive = true;
            if (restartAfter.contains(drop)) {
                computer->quit();
                QCOMPARE(computer->stateOnDisk().pendingActions, queued);
                model = &computer->start();
                QCOMPARE(model->state().pendingActions, queued);
                watchNotices(*model, notices);
                model->setPopoverVisible(true);
                QTRY_VERIFY_WITH_TIMEOUT(model->isSocketOnline(), networkWaitMs);
            } else {
                QVERIFY(reconnectAfterBackOff(*model));
            }
        }

        if (!swallowed) {
            QTRY_COMPARE_WITH_TIMEOUT(actionFrameIDs(), repeated(inFlight, drops + 1), networkWaitMs);
            answersMayArrive = true;
            QVERIFY(releaseAnswers(backend, me()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(model->state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(computer->stateOnDisk().pendingActions.size(), 0);
        QCOMPARE(missing, QStringList());
        QCOMPARE(notices, drops >= OutboxStall::dropsToStall ? 1 : 0);
        QCOMPARE(model->outboxStall(), std::nullopt);
        QVERIFY(!computer->defaults.contains(QString::fromUtf16(AppModel::outboxStallKey)));
        QVERIFY(!model->socketClient().isBackOffHeld());

        // Each took effect exactly once, in order.
        const QJsonObject room =
            backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), pair.roomCode}});
        QStringList sent;
        for (const QJsonValue& message : room.value(u"messages").toArray())
            sent.append(message.toObject().value(u"definitionId").toString());
        std::sort(sent.begin(), sent.end());
        QStringList expected{builtIn(2).id, builtIn(3).id};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sent, expected);
        QCOMPARE(room.value(u"stickerCollection").toObject().value(u"capsules").toInt(), 2);
        QCOMPARE(room.value(u"stickerCollection").toObject().value(u"totalPulls").toInt(), 1);
        int created = 0;
        for (const QJsonValue& definition : room.value(u"definitions").toArray())
            created += definition.toObject().value(u"text").toString() == QLatin1String("still on its way");
        QCOMPARE(created, 1);
        // Six credits at registration; the one definition cost two.
        QCOMPARE(model->currentMember()->credits, 4);
        QCOMPARE(model->dailyZuv()->ownChoiceID, choice.id);
        QCOMPARE(model->currentMood(), MoodKind::excited);
        QCOMPARE(model->state().snapshot->messages.size(), 2);
        QCOMPARE(field(frames(QStringLiteral("send")), "templateID").last(), builtIn(3).id);
    }

    void anActionTheServerClosesOnSlowsTheReconnects()
    {
        AppModel& model = startConnected();
        model.setPopoverVisible(true);
        int notices = 0;
        watchNotices(model, notices);
        QCOMPARE(backend
                     .control(QStringLiteral("close-on"), {{QStringLiteral("account"), me()},
                                                           {QStringLiteral("type"), QStringLiteral("send")}})
                     .status,
                 200);
        int closed = 0;
        std::vector<std::chrono::milliseconds> reopenedAt;
        connect(&model, &AppModel::connectionStatusChanged, this, [&] {
            if (model.connectionStatus() == ConnectionStatus::offline)
                ++closed;
            if (model.connectionStatus() == ConnectionStatus::connecting)
                reopenedAt.push_back(computer->timers.now());
        });
        model.send(builtIn(1));
        model.setMascot(std::nullopt);
        const QList<BackendAction> queued = model.state().pendingActions;
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, networkWaitMs);

        // Ten minutes of a server that closes the connection on the same zuvmotion every time. Without a
        // slow-down that is a reconnection every second or so; the bound below only stops the test.
        const auto start = computer->timers.now();
        while (computer->timers.now() - start < 10min && reopenedAt.size() < 60) {
            QVERIFY(stepToReconnection(model));
            QTRY_COMPARE_WITH_TIMEOUT(closed, int(reopenedAt.size()) + 1, networkWaitMs);
            QCOMPARE(model.state().pendingActions, queued);
            QCOMPARE(computer->stateOnDisk().pendingActions, queued);
        }
        const auto withinTenMinutes = std::count_if(reopenedAt.cbegin(), reopenedAt.cend(),
                                                    [&](auto at) { return at - start < 10min; });
        // Waits of 1, 1, 2, 4, 8, 16 and 32 s, then the cap of 60 s (each plus up to a fifth): 14 or 15.
        QVERIFY2(withinTenMinutes >= 13 && withinTenMinutes <= 16,
                 qPrintable(QString::number(withinTenMinutes)));
        for (std::size_t i = reopenedAt.size() - 4; i < reopenedAt.size(); ++i) {
            const auto gap = reopenedAt.at(i) - reopenedAt.at(i - 1);
            QVERIFY2(gap >= 60s && gap <= 72s, qPrintable(QString::number(gap.count())));
        }
        QCOMPARE(backend.handshakes().size(), qsizetype(reopenedAt.size()) + 1);
        QCOMPARE(notices, 1);
        QCOMPARE(model.outboxStall()->actionID, queued.first().id);
        QCOMPARE(model.outboxStall()->drops, closed);

        // The server takes it again: the next connection delivers both, once, and stays.
        QCOMPARE(backend.control(QStringLiteral("lift-close-on"), {{QStringLiteral("account"), me()}}).status,
                 200);
        QVERIFY(reconnectAfterBackOff(model));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(model.outboxStall(), std::nullopt);
        QCOMPARE(model.socketClient().reconnectAttempt(), 0);
        const qsizetype handshakes = backend.handshakes().size();
        QVERIFY(advanceWithServerAnswering(*computer, 10min));
        QCoreApplication::processEvents();
        QCOMPARE(backend.handshakes().size(), handshakes);
        QVERIFY(model.isSocketOnline());
        const QJsonObject room =
            backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), pair.roomCode}});
        QCOMPARE(room.value(u"messages").toArray().size(), 1);
        QCOMPARE(notices, 1);
    }

    // The network under the connection dies without a word, after the server has answered heartbeats: the
    // change made meanwhile waits in the outbox, the first heartbeat that brings nothing back fails the
    // connection, and the next connection delivers the change, once.
    void aSilentConnectionIsNoticedAndNothingIsLost()
    {
        AppModel& model = startConnected();
        QTRY_VERIFY_WITH_TIMEOUT(model.socketClient().answersHeartbeats(), networkWaitMs);
        QVERIFY(swallowTraffic(0));
        const std::chrono::milliseconds silentSince = computer->timers.now();
        model.send(builtIn(2));
        const QString sent = model.state().pendingActions.first().id;

        computer->timers.advance(BackendSocketClient::heartbeatInterval);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::online);
        computer->timers.advance(BackendSocketClient::heartbeatAnswerMargin);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::offline);
        QCOMPARE(model.state().pendingActions.size(), 1);
        QVERIFY(stepToReconnection(model));
        const std::chrono::milliseconds untilReconnect = computer->timers.now() - silentSince;
        qInfo("a silent connection was replaced %lld ms after its last frame",
              qlonglong(untilReconnect.count()));
        // The heartbeat, the margin, and the shortest back-off with its jitter.
        QVERIFY(untilReconnect >= 66s && untilReconnect <= 66200ms);
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(actionFrameIDs(), QStringList{sent});
    }

    void theWaitingNoticeWaitsForThePopover()
    {
        AppModel* model = &startConnected();
        int notices = 0;
        watchNotices(*model, notices);
        QVERIFY(holdAnswers(backend, me()));
        model->setMood(MoodKind::sad);
        const QString id = model->state().pendingActions.first().id;
        for (int drop = 1; drop <= OutboxStall::dropsToStall; ++drop) {
            QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateMood")).size(), drop, networkWaitMs);
            QVERIFY(dropConnections(backend, me()));
            QTRY_COMPARE_WITH_TIMEOUT(model->connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            QVERIFY(reconnectAfterBackOff(*model));
        }
        QCOMPARE(model->outboxStall(), (OutboxStall{id, OutboxStall::dropsToStall, false}));
        // Nobody would have seen a toast with the popover closed.
        QCOMPARE(notices, 0);

        model->setPopoverVisible(true);
        QCOMPARE(notices, 1);
        QCOMPARE(toastText(*model),
                 QStringLiteral("A change is still waiting to reach Bo. Twinkell keeps trying."));
        QCOMPARE(model->toast()->kind, ToastMessage::Kind::queued);
        model->setPopoverVisible(false);
        model->setPopoverVisible(true);
        QCOMPARE(notices, 1);

        // Told is told, across a restart too.
        model = &computer->restart();
        watchNotices(*model, notices);
        QCOMPARE(model->outboxStall(), (OutboxStall{id, OutboxStall::dropsToStall, true}));
        QVERIFY(model->socketClient().isBackOffHeld());
        model->setPopoverVisible(true);
        QCOMPARE(notices, 1);

        QVERIFY(releaseAnswers(backend, me()));
        QTRY_VERIFY_WITH_TIMEOUT(model->state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(model->outboxStall(), std::nullopt);
        QVERIFY(!computer->defaults.contains(QString::fromUtf16(AppModel::outboxStallKey)));
        QVERIFY(!model->socketClient().isBackOffHeld());
        QCOMPARE(model->currentMood(), MoodKind::sad);
    }

    void dropsWithAcknowledgementsBetweenAreForgiven()
    {
        AppModel& model = startConnected();
        model.setPopoverVisible(true);
        int notices = 0;
        watchNotices(model, notices);
        const int rounds = OutboxStall::dropsToStall + 2;
        for (int round = 0; round < rounds; ++round) {
            QVERIFY(holdAnswers(backend, me(), QStringLiteral("updateStickerDisplay")));
            model.setMascot(QStringLiteral("round-%1").arg(round));
            QTRY_VERIFY_WITH_TIMEOUT(!model.outboxWindow().isEmpty(), networkWaitMs);
            // Written on the socket's thread: the server has it before the connection drops.
            QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateStickerDisplay")).size(), 2 * round + 1,
                                      networkWaitMs);
            QVERIFY(dropConnections(backend, me()));
            QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            // One drop per action: nothing stalls.
            QVERIFY(droppedOnceThenDelivered(model));
            QCOMPARE(model.outboxStall(), std::nullopt);
        }
        QCOMPARE(notices, 0);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 2 * rounds);
    }

    void aStalledActionReplacedWhileOfflineEndsTheStall()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me()));
        model.setMood(MoodKind::angry);
        for (int drop = 1; drop <= OutboxStall::dropsToStall; ++drop) {
            QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateMood")).size(), drop, networkWaitMs);
            QVERIFY(dropConnections(backend, me()));
            QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            if (drop < OutboxStall::dropsToStall)
                QVERIFY(reconnectAfterBackOff(model));
        }
        QVERIFY(model.outboxStall()->isStalled());
        // A newer mood takes the place of the stalled one while nothing is in flight.
        QVERIFY(releaseAnswers(backend, me()));
        model.setMood(MoodKind::content);
        QCOMPARE(model.state().pendingActions.size(), 1);
        QVERIFY(model.state().pendingActions.first().id != model.outboxStall()->actionID);
        QVERIFY(reconnectAfterBackOff(model));
        QCOMPARE(model.outboxStall(), std::nullopt);
        QVERIFY(!model.socketClient().isBackOffHeld());
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(model.currentMood(), MoodKind::content);
    }
};

QTEST_MAIN(ModelOutboxTest)
#include "tst_model_outbox.moc"
