// The model when things go wrong around it: a burst of events, an end between an event and the write that
// would have kept it, and the person's own actions, which are written before they are sent whatever the
// server is doing.
#include "ModelTestKit.h"

#include "HeldDisk.h"
#include "TestBackendProcess.h"
#include "model/DefinitionText.h"
#include "model/NoticeTexts.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

constexpr int networkWaitMs = 15000;

const QString me = QStringLiteral("me-account");
const QString sam = QStringLiteral("sam-account");
const QString roomCode = QStringLiteral("ABCD2345");

RoomSnapshot smallRoom()
{
    RoomSnapshot snapshot;
    snapshot.roomCode = roomCode;
    snapshot.members = {{me, QStringLiteral("Ada"), 5}, {sam, QStringLiteral("Sam"), 5}};
    snapshot.definitions = RorazodovDefinition::defaults();
    return snapshot;
}

BackendEvent messageFromSam(int number)
{
    RorazodovMessage message;
    message.id = QStringLiteral("message-%1").arg(number);
    message.idempotencyKey = message.id;
    message.definitionID = QStringLiteral("builtin-cheemi");
    message.senderID = sam;
    message.recipientID = me;
    message.text = QStringLiteral("feelin cheemi");
    message.emoji = QStringLiteral("👀");
    message.sentAt = QDateTime(QDate(2026, 6, 15), QTime(9, 0), Qt::UTC).addSecs(number);
    BackendEvent event;
    event.type = BackendEventType::messageReceived;
    event.message = message;
    return event;
}

// The messages of the room whose idempotency key is `key`, as the backend keeps them.
int messagesWithKey(TestBackendProcess& backend, const QString& code, const QString& key)
{
    const Decoded<RoomSnapshot> room =
        json::decode<RoomSnapshot>(backend.request("GET", QStringLiteral("/control/room?code=") + code).body);
    if (!room)
        return -1;
    return static_cast<int>(
        std::count_if(room->messages.cbegin(), room->messages.cend(),
                      [&key](const RorazodovMessage& m) { return m.idempotencyKey == key; }));
}

// Whether the backend received a frame of the account's for the action `requestID`.
bool received(TestBackendProcess& backend, const QString& accountID, const QString& requestID)
{
    const QList<QJsonObject> frames = backend.receivedFrames(accountID);
    return std::any_of(frames.cbegin(), frames.cend(), [&requestID](const QJsonObject& frame) {
        return frame.value(QStringLiteral("requestID")).toString() == requestID;
    });
}

// What the state file holds at this moment, without waiting for any write; the empty state when it holds
// nothing readable.
CachedState stateFileNow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CachedState::empty();
    const Decoded<CachedState> state = json::decode<CachedState>(file.readAll());
    return state ? state.value() : CachedState::empty();
}

CredentialsReadProblem locked()
{
    return {CredentialsReadProblem::Kind::locked, {}};
}

// The pair's room as the creator's computer would have cached it, with an action queued.
CachedState cachedPairState(TestBackendProcess& backend, const TestPair& pair)
{
    CachedState state = CachedState::empty();
    state.snapshot = json::decode<RoomSnapshot>(
                         backend.request("GET", QStringLiteral("/control/room?code=") + pair.roomCode).body)
                         .value();
    state.localDisplayName = pair.creator.displayName;
    state.accountID = pair.creator.id;
    state.pendingActions = {BackendAction::send(RorazodovDefinition::defaults().at(0).id)};
    return state;
}

// The folder the state file lives in, on a small file system of its own that can be filled up and emptied
// again; where nothing can be mounted, the folder is made read-only and writable again instead (which does
// not stop the superuser, so then neither works).
class FullDisk
{
public:
    explicit FullDisk(const QString& folder) : m_folder(folder)
    {
        QDir().mkpath(m_folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=4m,mode=0700") == 0;
        m_readOnlyStops = !m_mounted && ::geteuid() != 0;
    }
    ~FullDisk()
    {
        makeRoom();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool usable() const { return m_mounted || m_readOnlyStops; }

    // Nothing more can be written to the folder.
    bool fill()
    {
        if (!m_mounted)
            return QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
        const int file =
            ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0)
            return false;
        const QByteArray block(64 * 1024, 'x');
        while (::write(file, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(file);
        return full;
    }
    void makeRoom()
    {
        if (m_mounted)
            QFile::remove(fillerPath());
        else
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/filler"); }

    QString m_folder;
    bool m_mounted = false;
    bool m_readOnlyStops = false;
};

} // namespace

class ModelResilienceTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;

    // The creator's computer, its room and outbox on disk, its session in a keyring that is locked.
    AppModel& startWithLockedKeyring(Computer& computer, const CachedState& cached)
    {
        DiskStateStore(computer.statePath()).write(cached, StateFileText::of(cached));
        computer.keychain = backend.credentials(pair.creator, pair.roomCode);
        computer.keychainReadProblem = locked();
        return computer.start();
    }

    // The creator's computer connected and everything so far on its disk; then the disk is held up and the
    // person sends a zuvmotion, whose write waits at the disk. Answers the action queued.
    BackendAction sendWhileTheDiskIsHeld(Computer& computer, HeldDisk& disk)
    {
        computer.beforeStateWrite = disk.hook();
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        if (!QTest::qWaitFor([&] { return computer.stateOnDisk() == model.state(); }))
            QTest::qFail("the state did not reach the disk", __FILE__, __LINE__);
        disk.hold();
        model.send(RorazodovDefinition::defaults().at(0));
        if (!QTest::qWaitFor([&] { return disk.aWriteWaits(); }))
            QTest::qFail("the send's write did not reach the disk", __FILE__, __LINE__);
        return model.state().pendingActions.last();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(startServer(backend), qPrintable(backend.errorString())); }

    void init()
    {
        QVERIFY(backend.reset());
        pair = backend.makePair();
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
    }

    void cleanupTestCase() { QVERIFY(backend.stop()); }

    void aPersonsActionIsWrittenBeforeItIsSent()
    {
        Computer computer;
        computer.keychain = unreachableCredentials(roomCode, me);
        CachedState start = CachedState::empty();
        start.snapshot = smallRoom();
        computer.useStateInMemory(start);
        AppModel& model = computer.start();
        const int before = computer.stateSaves();

        // Events of this turn are not written yet when the person acts...
        model.handle(messageFromSam(1));
        model.handle(messageFromSam(2));
        QCOMPARE(computer.stateSaves(), before);
        model.send(RorazodovDefinition::defaults().at(0));
        // ...but the action is handed to the store at once, and with it everything the turn brought.
        QCOMPARE(computer.stateSaves(), before + 1);
        QCOMPARE(computer.stateOnDisk().pendingActions, model.state().pendingActions);
        QCOMPARE(computer.stateOnDisk().pendingActions.size(), 1);
        QCOMPARE(computer.stateOnDisk().snapshot->messages.size(), 2);
        // Nothing is left over for the end of the turn.
        QCoreApplication::processEvents();
        QCOMPARE(computer.stateSaves(), before + 1);
    }

    void anOrderlyEndWritesTheTurnsEvents()
    {
        Computer computer;
        computer.keychain = unreachableCredentials(roomCode, me);
        CachedState start = CachedState::empty();
        start.snapshot = smallRoom();
        computer.useStateInMemory(start);
        AppModel& model = computer.start();
        model.handle(messageFromSam(1));
        computer.quit();
        QCOMPARE(computer.stateOnDisk().snapshot->messages.size(), 1);
    }

    void endingBetweenAnAcknowledgementAndItsWriteOnlyMeansAResend()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        QVERIFY(holdAnswers(backend, pair.creator.id, QStringLiteral("send")));
        model.send(RorazodovDefinition::defaults().at(0));
        const BackendAction sent = model.state().pendingActions.first();
        QCOMPARE(computer.stateOnDisk().pendingActions, QList<BackendAction>{sent});
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  networkWaitMs);

        // From here on nothing reaches the file: the process ends before the write that follows the
        // acknowledgement.
        computer.stateFileFrozen = true;
        QVERIFY(releaseAnswers(backend, pair.creator.id));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        computer.quit();
        QCOMPARE(computer.stateOnDisk().pendingActions, QList<BackendAction>{sent});

        // The next start sends the action again; the server knows its request id and answers as before.
        computer.stateFileFrozen = false;
        AppModel& again = computer.start();
        QTRY_VERIFY_WITH_TIMEOUT(again.isSocketOnline() && again.state().pendingActions.isEmpty(),
                                 networkWaitMs);
        const QList<QJsonObject> sends = backend.receivedFrames(pair.creator.id, QStringLiteral("send"));
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.at(1).value(QStringLiteral("requestID")).toString(), sent.id);
        QCOMPARE(messagesWithKey(backend, pair.roomCode, sent.id), 1);
        QTRY_VERIFY(computer.stateOnDisk().pendingActions.isEmpty());
        int inRoom = 0;
        for (const RorazodovMessage& message : again.state().snapshot->messages)
            inRoom += message.idempotencyKey == sent.id ? 1 : 0;
        QCOMPARE(inRoom, 1);
    }

    void aDrippingServerDoesNotKeepTheInviteReviewBusy()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = computer.start();
        QCOMPARE(
            backend
                .control(QStringLiteral("drip"), {{QStringLiteral("path"), QStringLiteral("/api/invites/")},
                                                  {QStringLiteral("pauseMs"), 50}})
                .status,
            200);
        bool finished = false;
        model.reviewInvite(pair.roomCode, this, [&finished] { finished = true; });
        QVERIFY(model.isPairing());
        // A byte every 50 ms: never silent for long, so only the lack of progress ends it. Each byte read
        // sets the 20 s silence timer back to full.
        const auto byteArrived = [&computer] {
            const std::vector<std::chrono::milliseconds> pending = computer.timers.pendingDelays();
            return std::find(pending.cbegin(), pending.cend(), 20s) != pending.cend();
        };
        QTRY_VERIFY_WITH_TIMEOUT(byteArrived(), networkWaitMs);
        for (int step = 0; step < 11; ++step) {
            computer.timers.advance(5s);
            QTRY_VERIFY_WITH_TIMEOUT(byteArrived(), networkWaitMs);
        }
        QVERIFY(model.isPairing());
        computer.timers.advance(5s);
        QTRY_VERIFY_WITH_TIMEOUT(finished, networkWaitMs);
        QVERIFY(!model.isPairing());
        QCOMPARE(toastText(model), QStringLiteral("The Twinkell server took too long to answer."));
        QCOMPARE(model.invitePreview(), std::nullopt);
    }

    void anUnreadableKeyringKeepsTheCachedRoomAndSaysWhy()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        const CachedState cached = cachedPairState(backend, pair);
        AppModel& model = startWithLockedKeyring(computer, cached);

        // Not "signed out": the room and the outbox are all there, and the pair section says what is wrong.
        QCOMPARE(model.keyringProblem(), std::optional(locked()));
        QCOMPARE(model.credentials(), std::nullopt);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QCOMPARE(model.state(), cached);
        QCOMPARE(model.safetyNotices().size(), 1);
        QVERIFY2(model.safetyNotices().first().startsWith(
                     QLatin1String("Twinkell could not open your keyring: it is locked.")),
                 qPrintable(model.safetyNotices().first()));
        // Said once, when the popover is there to show it.
        QCOMPARE(model.toast(), std::nullopt);
        model.setPopoverVisible(true);
        QCOMPARE(toastText(model), QStringLiteral("Twinkell could not open your keyring: it is locked"));
        computer.timers.advance(3s);
        model.setPopoverVisible(false);
        model.setPopoverVisible(true);
        QCOMPARE(model.toast(), std::nullopt);
        QCOMPARE(computer.stateOnDisk(), cached);
    }

    void theKeyringIsReadAgainWhenItMayHaveOpened_data()
    {
        QTest::addColumn<bool>("byPopover");
        QTest::newRow("the popover opens") << true;
        QTest::newRow("the keyring service says so") << false;
    }

    void theKeyringIsReadAgainWhenItMayHaveOpened()
    {
        QFETCH(bool, byPopover);
        Computer computer(QDateTime::currentDateTimeUtc());
        const CachedState cached = cachedPairState(backend, pair);
        AppModel& model = startWithLockedKeyring(computer, cached);
        QVERIFY(!model.credentials());

        // Still locked: nothing changes, and it is asked again next time.
        computer.credentialsStore->announceAvailabilityChange();
        QCoreApplication::processEvents();
        QCOMPARE(model.keyringProblem(), std::optional(locked()));

        computer.credentialsStore->readProblem.reset();
        if (byPopover)
            model.setPopoverVisible(true);
        else
            computer.credentialsStore->announceAvailabilityChange();
        QTRY_VERIFY(model.credentials().has_value());
        QCOMPARE(model.keyringProblem(), std::nullopt);
        QVERIFY(model.safetyNotices().isEmpty());
        QCOMPARE(model.selectedSection(), AppSection::home);
        // The queued change goes out once the room is there.
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
    }

    void signingInWhileTheKeyringIsUnreadable_data()
    {
        QTest::addColumn<bool>("asTheCreator");
        QTest::addColumn<bool>("fileNamesItsOwner");
        QTest::addColumn<bool>("keepsOutbox");
        QTest::newRow("the room's own member") << true << true << true;
        QTest::newRow("the room's own member, by name in an older file") << true << false << true;
        QTest::newRow("the partner on this computer") << false << true << false;
        QTest::newRow("the partner, by name in an older file") << false << false << false;
    }

    void signingInWhileTheKeyringIsUnreadable()
    {
        QFETCH(bool, asTheCreator);
        QFETCH(bool, fileNamesItsOwner);
        QFETCH(bool, keepsOutbox);
        Computer computer(QDateTime::currentDateTimeUtc());
        CachedState cached = cachedPairState(backend, pair);
        if (!fileNamesItsOwner)
            cached.accountID.reset();
        DiskStateStore(computer.statePath()).write(cached, StateFileText::of(cached));
        computer.keychainReadProblem = CredentialsReadProblem{CredentialsReadProblem::Kind::noService, {}};
        AppModel& model = computer.start();
        const TestAccount& account = asTheCreator ? pair.creator : pair.partner;

        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::login, account.email, account.password, QString(), this,
                               done);
        }));
        QCOMPARE(model.credentials()->accountID, account.id);
        QCOMPARE(model.keyringProblem(), std::nullopt);
        QCOMPARE(model.state().accountID, std::optional(account.id));
        if (keepsOutbox) {
            QCOMPARE(model.state().pendingActions, cached.pendingActions);
            QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(account.id, QStringLiteral("send")).size(), 1,
                                      networkWaitMs);
        } else {
            // Another person's queued changes are not sent in their name.
            QVERIFY(model.state().pendingActions.isEmpty());
        }
    }

    void anotherAccountsStateFileNeverReachesThisRoom_data()
    {
        QTest::addColumn<bool>("keyringLockedAtStart");
        QTest::newRow("the keyring opens at start") << false;
        QTest::newRow("the keyring opens later") << true;
    }

    // The state file was kept from another account (its session expired, say) and the keyring holds this
    // account's session: the other account's room does not show, and its queued changes go to this account's
    // room in no one's name; they are put aside and the person is told.
    void anotherAccountsStateFileNeverReachesThisRoom()
    {
        QFETCH(bool, keyringLockedAtStart);
        Computer computer(QDateTime::currentDateTimeUtc());
        const TestPair other = backend.makePair(QStringLiteral("Cy"), QStringLiteral("Di"));
        CachedState cached = cachedPairState(backend, other);
        cached.accountID = other.creator.id;
        QVERIFY(!cached.pendingActions.isEmpty());
        DiskStateStore(computer.statePath()).write(cached, StateFileText::of(cached));
        computer.keychain = backend.credentials(pair.creator, pair.roomCode);
        if (keyringLockedAtStart)
            computer.keychainReadProblem = locked();
        AppModel& model = computer.start();
        if (keyringLockedAtStart) {
            // Nothing is known of whose the keyring's session is yet: the cached room stays as it was.
            QCOMPARE(model.state(), cached);
            computer.credentialsStore->readProblem.reset();
            computer.credentialsStore->announceAvailabilityChange();
            QTRY_VERIFY(model.credentials().has_value());
        }
        QCOMPARE(model.credentials()->accountID, pair.creator.id);
        QVERIFY(model.state().pendingActions.isEmpty());
        QCOMPARE(model.state().snapshot, std::nullopt);

        // Put aside by the state writer, which tells the model once it has.
        const QString aside = DiskStateStore::otherAccountFilePath(computer.statePath());
        model.setPopoverVisible(true);
        QTRY_COMPARE(toastText(model), QStringLiteral("Changes another account had not sent yet were kept as "
                                                      "state.json.other-account"));
        QCOMPARE(DiskStateStore(aside).load(), cached);

        // This account's own room comes, and nothing of the other account's outbox is sent into it.
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline() && model.state().snapshot.has_value(), networkWaitMs);
        QCOMPARE(model.state().snapshot->roomCode, pair.roomCode);
        QCOMPARE(model.state().accountID, std::optional(pair.creator.id));
        model.send(RorazodovDefinition::defaults().at(1));
        const QString ownSend = model.state().pendingActions.last().id;
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        const QList<QJsonObject> sends = backend.receivedFrames(pair.creator.id, QStringLiteral("send"));
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.first().value(u"requestID").toString(), ownSend);
        QCOMPARE(computer.stateOnDisk().accountID, std::optional(pair.creator.id));
    }

    // The keyring opens on this account's session while the other account's room is still on its way to a
    // slow disk: the model goes on turning (its timers fire while the disk holds the writer), the other
    // account's outbox is kept whole beside the file, and this account's state reaches the file after.
    void anotherAccountsOutboxIsKeptWholeBehindASlowDisk()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        const TestPair other = backend.makePair(QStringLiteral("Cy"), QStringLiteral("Di"));
        CachedState cached = cachedPairState(backend, other);
        cached.accountID = other.creator.id;
        HeldDisk disk;
        const auto openAtTheEnd = qScopeGuard([&] { disk.open(); });
        computer.beforeStateWrite = disk.hook();
        AppModel& model = startWithLockedKeyring(computer, cached);
        disk.hold();
        // Whose room this is is not known yet: a change to it is written as it comes, and that write waits.
        model.handle(messageFromSam(1));
        const CachedState theirs = model.state();
        QCOMPARE_NE(theirs, cached);
        QCOMPARE(theirs.pendingActions, cached.pendingActions);
        QTRY_VERIFY(disk.aWriteWaits());

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(1);
        computer.credentialsStore->readProblem.reset();
        computer.credentialsStore->announceAvailabilityChange();
        QTRY_VERIFY(model.credentials().has_value() && ticks >= 3);
        QCOMPARE(model.credentials()->accountID, pair.creator.id);
        QVERIFY(model.state().pendingActions.isEmpty());
        QVERIFY(disk.aWriteWaits());
        const QString aside = DiskStateStore::otherAccountFilePath(computer.statePath());
        QVERIFY(!QFile::exists(aside));

        disk.open();
        model.setPopoverVisible(true);
        QTRY_COMPARE(toastText(model), QStringLiteral("Changes another account had not sent yet were kept as "
                                                      "state.json.other-account"));
        QCOMPARE(DiskStateStore(aside).load(), theirs);
        QTRY_COMPARE(computer.stateOnDisk().accountID, std::optional(pair.creator.id));
        // None of the other account's room or outbox reaches this account's file.
        QVERIFY(computer.stateOnDisk().pendingActions.isEmpty());
        QVERIFY(!computer.stateOnDisk().snapshot ||
                computer.stateOnDisk().snapshot->roomCode == pair.roomCode);
    }

    void aNewerVersionsStateFileIsKeptAndTheLossSaid()
    {
        Computer computer;
        CachedState cached = CachedState::empty();
        cached.snapshot = smallRoom();
        cached.snapshot->moods = QList<MemberMood>{{me, MoodKind::happy, QDateTime::currentDateTimeUtc(), 1}};
        cached.pendingActions = {BackendAction::send(RorazodovDefinition::defaults().at(0).id)};
        const QByteArray newer = QString::fromUtf8(json::encode(cached))
                                     .replace(QStringLiteral("\"happy\""), QStringLiteral("\"ecstatic\""))
                                     .toUtf8();
        QDir().mkpath(QFileInfo(computer.statePath()).absolutePath());
        const auto writeNewer = [&] {
            QFile file(computer.statePath());
            return file.open(QIODevice::WriteOnly) && file.write(newer) == newer.size();
        };
        QVERIFY(writeNewer());
        AppModel& model = computer.start();
        const QString aside = DiskStateStore::unreadableFilePath(computer.statePath());
        QCOMPARE(model.rescuedStatePath(), std::optional(aside));
        QCOMPARE(model.state(), CachedState::empty());
        QVERIFY(model.safetyNotices().first().contains(QLatin1String("state.json.unreadable")));
        QVERIFY(model.safetyNotices().first().endsWith(QLatin1String("Changes not yet sent may be in it.")));
        model.setPopoverVisible(true);
        QCOMPARE(
            toastText(model),
            QStringLiteral("Twinkell could not read its saved state and kept it as state.json.unreadable"));
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), newer);

        // Again at the next start: a new copy, the first one kept.
        computer.quit();
        QVERIFY(writeNewer());
        AppModel& again = computer.start();
        QCOMPARE(again.rescuedStatePath(),
                 std::optional(DiskStateStore::unreadableFilePath(computer.statePath(), 2)));
        QVERIFY(QFile::exists(aside));
        // A start that reads its file says nothing.
        computer.quit();
        AppModel& third = computer.start();
        QCOMPARE(third.rescuedStatePath(), std::nullopt);
        QVERIFY(third.safetyNotices().isEmpty());
    }

    void aRoomThisVersionCannotReadIsSaidOnceAndTheOutboxWaits()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        const CachedState cached = cachedPairState(backend, pair);
        DiskStateStore(computer.statePath()).write(cached, StateFileText::of(cached));
        computer.keychain = backend.credentials(pair.creator, pair.roomCode);
        QCOMPARE(backend.control(QStringLiteral("unreadable-snapshots")).status, 200);
        AppModel& model = computer.start();
        model.setPopoverVisible(true);
        QTRY_COMPARE_WITH_TIMEOUT(backend.handshakes().size(), 1, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        QVERIFY(!model.roomUnreadable());
        // The same room again on the next connection: now it is said.
        computer.timers.advance(2s);
        QTRY_VERIFY_WITH_TIMEOUT(model.roomUnreadable(), networkWaitMs);
        QCOMPARE(toastText(model),
                 QStringLiteral("This version of Twinkell cannot read your room — check for updates"));
        QVERIFY(model.safetyNotices().last().contains(QStringLiteral("Check for Updates…")));
        QStringList later;
        connect(&model, &AppModel::toastChanged, this, [&] {
            if (model.toast())
                later << model.toast()->text;
        });
        // It keeps trying on its back-off, quietly, and the outbox waits.
        computer.timers.advance(5s);
        QTRY_VERIFY_WITH_TIMEOUT(backend.handshakes().size() >= 3, networkWaitMs);
        computer.timers.advance(9s);
        QTRY_VERIFY_WITH_TIMEOUT(backend.handshakes().size() >= 4, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::offline, networkWaitMs);
        QVERIFY2(!later.contains(NoticeTexts::unreadableRoomToast()), qPrintable(later.join(u'|')));
        QVERIFY(model.roomUnreadable());
        QCOMPARE(model.state().pendingActions, cached.pendingActions);
        QCOMPARE(computer.stateOnDisk().pendingActions, cached.pendingActions);

        // A version of the server this one can read: online, the notice goes, the change goes out.
        QCOMPARE(
            backend.control(QStringLiteral("unreadable-snapshots"), {{QStringLiteral("count"), 0}}).status,
            200);
        model.reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(model.isSocketOnline(), networkWaitMs);
        QVERIFY(!model.roomUnreadable());
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
    }

    void aServersErrorTextIsFitForAToast()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        const QString message =
            QStringLiteral("No\nway\t\x1b[31m\u202Ereversed ") + QString(1000, QLatin1Char('x'));
        QCOMPARE(backend
                     .control(QStringLiteral("fail-next"), {{QStringLiteral("type"), QStringLiteral("send")},
                                                            {QStringLiteral("message"), message}})
                     .status,
                 200);
        model.send(RorazodovDefinition::defaults().at(0));
        QTRY_VERIFY_WITH_TIMEOUT(toastText(model).startsWith(QLatin1String("No way")), networkWaitMs);
        const QString shown = toastText(model);
        QVERIFY2(shown.startsWith(QStringLiteral("No way [31mreversed xxx")), qPrintable(shown));
        QVERIFY(shown.endsWith(QStringLiteral("…")));
        QCOMPARE(DefinitionText::characters(shown).size(), NoticeTexts::maxToastCharacters);
    }

    void aQueuedActionIsOnDiskBeforeTheSocketSendsIt()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        // Goes before the computer, and lets every write through as it goes.
        HeldDisk disk;
        // The disk is slow: the person's action returns at once, and waits for the write that holds it.
        const BackendAction queued = sendWhileTheDiskIsHeld(computer, disk);
        if (QTest::currentTestFailed())
            return;
        AppModel& model = *computer.model;
        const QList<RorazodovMessage> messages = model.state().snapshot->messages;
        // Turns of the event loop in which it could have gone out.
        QTest::qWait(200);
        QVERIFY(!model.outboxWindow().contains(queued.id));
        QVERIFY(!received(backend, pair.creator.id, queued.id));
        QVERIFY(!stateFileNow(computer.statePath()).pendingActions.contains(queued));

        // Once that write is over the action goes out, and when the server has it the file holds it, read as
        // a new start would read it. (The writes after it wait at the disk.)
        disk.letOneWrite();
        QTRY_VERIFY_WITH_TIMEOUT(received(backend, pair.creator.id, queued.id), networkWaitMs);
        const CachedState onDisk = stateFileNow(computer.statePath());
        QVERIFY(onDisk.pendingActions.contains(queued));
        QCOMPARE(onDisk.snapshot->messages.list(), messages);
        disk.open();
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QTRY_COMPARE(computer.stateOnDisk(), model.state());
    }

    void actionsQueuedDuringASlowWriteAreSentAfterTheNextWrite()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        HeldDisk disk;
        const BackendAction first = sendWhileTheDiskIsHeld(computer, disk);
        if (QTest::currentTestFailed())
            return;
        AppModel& model = *computer.model;
        const int writesBefore = disk.writesPassed();
        // While the disk writes the first, two more: a mood and the mascot.
        model.setMood(MoodKind::happy);
        const BackendAction mood = model.state().pendingActions.last();
        model.setMascot(std::nullopt);
        const BackendAction mascot = model.state().pendingActions.last();
        QCOMPARE(model.state().pendingActions, (QList<BackendAction>{first, mood, mascot}));

        // The first write is over: the first action goes, the other two wait for the next write.
        disk.letOneWrite();
        QTRY_VERIFY_WITH_TIMEOUT(received(backend, pair.creator.id, first.id), networkWaitMs);
        QTRY_VERIFY(disk.aWriteWaits());
        QTest::qWait(200);
        QVERIFY(!received(backend, pair.creator.id, mood.id));
        QVERIFY(!received(backend, pair.creator.id, mascot.id));
        QVERIFY(!model.outboxWindow().contains(mood.id) && !model.outboxWindow().contains(mascot.id));
        QVERIFY(!stateFileNow(computer.statePath()).pendingActions.contains(mood));

        // They share that one write.
        disk.letOneWrite();
        QTRY_VERIFY_WITH_TIMEOUT(received(backend, pair.creator.id, mood.id) &&
                                     received(backend, pair.creator.id, mascot.id),
                                 networkWaitMs);
        const CachedState onDisk = stateFileNow(computer.statePath());
        QVERIFY(onDisk.pendingActions.contains(mood) && onDisk.pendingActions.contains(mascot));
        QCOMPARE(disk.writesPassed(), writesBefore + 2);
        disk.open();
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QTRY_COMPARE(computer.stateOnDisk(), model.state());
    }

    void quittingWithAWritePendingLeavesTheActionInTheFile()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        HeldDisk disk;
        const BackendAction queued = sendWhileTheDiskIsHeld(computer, disk);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!stateFileNow(computer.statePath()).pendingActions.contains(queued));

        // The application ends while the disk still holds the write up: the end waits for it.
        std::thread disksCatchUp([&disk] {
            std::this_thread::sleep_for(100ms);
            disk.open();
        });
        computer.quit();
        disksCatchUp.join();
        QVERIFY(stateFileNow(computer.statePath()).pendingActions.contains(queued));
        QVERIFY(!received(backend, pair.creator.id, queued.id));

        // The next start sends it, once.
        AppModel& again = computer.start();
        QTRY_VERIFY_WITH_TIMEOUT(again.isSocketOnline(), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(again.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1);
        QVERIFY(received(backend, pair.creator.id, queued.id));
    }

    void aStateFileThatCannotBeWrittenIsSaidOnceAndWrittenWhenThereIsRoom()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        FullDisk disk(computer.folder.filePath(QStringLiteral("Twinkell")));
        if (!disk.usable())
            QSKIP("neither a small file system can be mounted nor a folder made read-only here");
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        model.setPopoverVisible(true);
        QTRY_COMPARE(computer.stateOnDisk(), model.state());
        QStringList toasts;
        QObject::connect(&model, &AppModel::toastChanged, &model, [&] {
            if (model.toast())
                toasts.append(model.toast()->text);
        });
        QVERIFY(disk.fill());

        // Messages keep coming and the person keeps acting; none of it can be written.
        const qsizetype before = model.state().snapshot->messages.size();
        QVERIFY(holdAnswers(backend, pair.creator.id, QStringLiteral("send")));
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(backend
                         .control(QStringLiteral("burst"), {{QStringLiteral("account"), pair.creator.id},
                                                            {QStringLiteral("count"), 5}})
                         .status,
                     200);
            QTRY_COMPARE_WITH_TIMEOUT(model.state().snapshot->messages.size(), before + 5 * (round + 1),
                                      networkWaitMs);
            model.send(RorazodovDefinition::defaults().at(round));
            QTRY_VERIFY(model.stateWriteProblem().has_value());
            computer.timers.advance(AppModel::stateWriteRetry);
        }
        // Still online, the outbox in memory and the first of it on its way (a send waits for the one before
        // it); the person told once, and shown why meanwhile.
        QVERIFY(model.isSocketOnline());
        QCOMPARE(model.state().pendingActions.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 1,
                                  networkWaitMs);
        QCOMPARE(toasts.count(NoticeTexts::stateWriteToast()), 1);
        QVERIFY(model.safetyNotices().contains(NoticeTexts::stateWriteNotice(*model.stateWriteProblem())));
        QCOMPARE(DiskStateStore(computer.statePath()).load().snapshot->messages.size(), before);

        // Room again: the next try writes everything, and the notice goes. The heartbeat the last step of the
        // clock sent has had its answer first, or that step would pass its answer's deadline too.
        disk.makeRoom();
        QTRY_VERIFY_WITH_TIMEOUT(!model.socketClient().isAwaitingHeartbeatAnswer(), networkWaitMs);
        computer.timers.advance(AppModel::stateWriteRetry);
        QTRY_VERIFY(!model.stateWriteProblem().has_value());
        QVERIFY(model.safetyNotices().isEmpty());
        const CachedState onDisk = DiskStateStore(computer.statePath()).load();
        QCOMPARE(onDisk.snapshot->messages.size(), before + 15);
        QCOMPARE(onDisk.pendingActions, model.state().pendingActions);
        QCOMPARE(toasts.count(NoticeTexts::stateWriteToast()), 1);
        QVERIFY(releaseAnswers(backend, pair.creator.id));
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(backend.receivedFrames(pair.creator.id, QStringLiteral("send")).size(), 3);
        QTRY_COMPARE(computer.stateOnDisk(), model.state());
        // The model goes before the file system it wrote to.
        computer.quit();
    }

    void aBurstOfMessagesReachesTheStateFile()
    {
        Computer computer(QDateTime::currentDateTimeUtc());
        AppModel& model = startConnected(computer, backend, pair.creator, pair.roomCode);
        const qsizetype before = model.state().snapshot->messages.size();
        const int count = 300;
        QCOMPARE(backend
                     .control(QStringLiteral("burst"), {{QStringLiteral("account"), pair.creator.id},
                                                        {QStringLiteral("count"), count}})
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(model.state().snapshot->messages.size(), before + count, networkWaitMs);
        QTRY_COMPARE(computer.stateOnDisk().snapshot->messages.size(), before + count);
        QCOMPARE(computer.stateOnDisk(), model.state());
    }
};

QTEST_MAIN(ModelResilienceTest)
#include "tst_model_resilience.moc"
