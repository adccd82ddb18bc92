// The outbox against the loopback backend: how many actions are in flight and in which order they leave, what
// survives a restart while offline, how the server's pauses, refusals and expired sessions are handled, and
// an action that keeps taking the connection down.
#include "ModelTestKit.h"

#include "TestBackendProcess.h"

#include <QJsonArray>

namespace {

constexpr int networkWaitMs = 15000;

RorazodovDefinition builtIn(int index)
{
    return RorazodovDefinition::defaults().at(index);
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

    // Lets the socket client's back-off pass, so it connects again.
    void passBackOff() { computer->timers.advance(2min); }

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

        passBackOff();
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
        // Both leave in one drain, before either pause comes back.
        model.setMascot(QStringLiteral("m"));
        model.send(builtIn(5));
        QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("send")).size(), 1, networkWaitMs);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            model.outboxWindow().isEmpty() && toastText(model).endsWith(" Still queued."), networkWaitMs);
        QCOMPARE(*model.outboxRetryNotBefore(), computer->clock.now().addSecs(30));
        QCOMPARE(model.state().pendingActions.size(), 2);

        // Queued meanwhile: held back as well.
        model.setMood(MoodKind::happy);
        computer->timers.advance(29s);
        // Any drain would have run by now and put its actions in flight.
        QCoreApplication::processEvents();
        QVERIFY(model.outboxWindow().isEmpty());
        QCOMPARE(frames(QStringLiteral("updateMood")).size(), 0);
        QCOMPARE(frames(QStringLiteral("send")).size(), 1);
        computer->timers.advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(frames(QStringLiteral("send")).size(), 2);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 2);
        QCOMPARE(frames(QStringLiteral("updateMood")).size(), 1);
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
                               newRequestID(), [queued](bool result) { *queued = result; });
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
        QVERIFY(completes([&](auto done) { model.unpair(done); }));
        QCOMPARE(expiryToasts, 1);
        model.setMood(MoodKind::sad);
        QCOMPARE(model.state().pendingActions.size(), 2);

        // Signing in again to the same account and pair keeps the outbox and drains it.
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, pair.creator.email, pair.creator.password, QString(),
                               done);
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
        passBackOff();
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

    void anActionThatKeepsTakingTheConnectionDownIsDropped()
    {
        AppModel& model = startConnected();
        QVERIFY(holdAnswers(backend, me(), QStringLiteral("updateStickerDisplay")));
        model.setMascot(QStringLiteral("poison"));
        const QString poisonID = model.state().pendingActions.first().id;
        for (int drop = 1; drop <= AppModel::maxDropsInFlight; ++drop) {
            QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateStickerDisplay")).size(), drop,
                                      networkWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(model.outboxWindow().contains(poisonID), networkWaitMs);
            // The server goes away while the action is the oldest one in flight.
            QVERIFY(dropConnections(backend, me()));
            QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            if (drop < AppModel::maxDropsInFlight) {
                QCOMPARE(model.state().pendingActions.size(), 1);
                passBackOff();
            }
        }
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(toastText(model),
                 QStringLiteral("Twinkell could not deliver a queued change and dropped it"));
        QCOMPARE(computer->stateOnDisk().pendingActions.size(), 0);

        // What was queued behind it goes out once the connection is back.
        model.send(builtIn(7));
        passBackOff();
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), AppModel::maxDropsInFlight);
    }

    void anActionTheServerClosesOnIsGivenUp()
    {
        AppModel& model = startConnected();
        QCOMPARE(backend
                     .control(QStringLiteral("close-on"),
                              {{QStringLiteral("account"), me()},
                               {QStringLiteral("type"), QStringLiteral("updateStickerDisplay")}})
                     .status,
                 200);
        int dropped = 0;
        connect(&model, &AppModel::toastChanged, this, [&] {
            if (toastText(model) ==
                QStringLiteral("Twinkell could not deliver a queued change and dropped it"))
                ++dropped;
        });
        model.setMascot(QStringLiteral("choking"));
        model.send(builtIn(1));
        // Each connection takes the room again, sends the action and is closed on it; the back-off starts
        // from a second every time, so only giving the action up ends the round.
        for (int attempt = 1; attempt <= AppModel::maxDropsInFlight; ++attempt) {
            QTRY_COMPARE_WITH_TIMEOUT(frames(QStringLiteral("updateStickerDisplay")).size(), attempt,
                                      networkWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            QCOMPARE(model.socketClient().reconnectAttempt(), 1);
            if (attempt < AppModel::maxDropsInFlight) {
                QCOMPARE(model.state().pendingActions.size(), 2);
                passBackOff();
            }
        }
        QCOMPARE(dropped, 1);
        QCOMPARE(model.state().pendingActions.size(), 1);
        QCOMPARE(model.state().pendingActions.first().type, BackendActionType::send);
        QCOMPARE(computer->stateOnDisk().pendingActions, model.state().pendingActions);

        // The send queued behind it goes out on the next connection, once, and the connection stays.
        passBackOff();
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        const qsizetype handshakes = backend.handshakes().size();
        computer->timers.advance(10min);
        QCoreApplication::processEvents();
        QCOMPARE(backend.handshakes().size(), handshakes);
        QVERIFY(model.isSocketOnline());
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), AppModel::maxDropsInFlight);
        const QJsonObject room =
            backend.inspect(QStringLiteral("room"), QUrlQuery{{QStringLiteral("code"), pair.roomCode}});
        QCOMPARE(room.value(u"messages").toArray().size(), 1);
        QCOMPARE(dropped, 1);
    }

    void dropsWithAcknowledgementsBetweenAreForgiven()
    {
        AppModel& model = startConnected();
        int dropped = 0;
        connect(&model, &AppModel::toastChanged, this, [&] {
            if (toastText(model) ==
                QStringLiteral("Twinkell could not deliver a queued change and dropped it"))
                ++dropped;
        });
        for (int round = 0; round < AppModel::maxDropsInFlight + 1; ++round) {
            QVERIFY(holdAnswers(backend, me(), QStringLiteral("updateStickerDisplay")));
            model.setMascot(QStringLiteral("round-%1").arg(round));
            QTRY_VERIFY_WITH_TIMEOUT(!model.outboxWindow().isEmpty(), networkWaitMs);
            QVERIFY(dropConnections(backend, me()));
            QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
            QVERIFY(releaseAnswers(backend));
            passBackOff();
            QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().pendingActions.isEmpty(),
                                     networkWaitMs);
        }
        QCOMPARE(dropped, 0);
        QCOMPARE(frames(QStringLiteral("updateStickerDisplay")).size(), 2 * (AppModel::maxDropsInFlight + 1));
    }
};

QTEST_MAIN(ModelOutboxTest)
#include "tst_model_outbox.moc"
