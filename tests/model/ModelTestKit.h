#pragma once

// What the model's tests share: a clock on manual timers, and a "computer" that runs one AppModel on its own
// state file, preferences and keychain, and can quit and start it again.

#include "model/AppModel.h"
#include "model/Clock.h"
#include "model/RecordingNotifications.h"

#include "ManualTimers.h"
#include "TestBackendProcess.h"
#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/json/Json.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ConnectionStatus)
Q_DECLARE_METATYPE(AppSection)
Q_DECLARE_METATYPE(ToastMessage::Kind)

// The wall clock of a test: a start instant plus the manual timers' elapsed time, plus any jump the test
// makes (a clock change that pending timers do not notice).
class ManualClock final : public Clock
{
public:
    ManualClock(ManualTimers& timers, QDateTime start, QTimeZone zone = QTimeZone::utc())
        : m_timers(timers), m_start(start.toUTC()), m_zone(std::move(zone))
    {}

    QDateTime now() const override { return m_start.addMSecs(m_timers.now().count() + m_jump.count()); }
    QTimeZone timeZone() const override { return m_zone; }
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }
    void jump(std::chrono::milliseconds by) { m_jump += by; }

private:
    ManualTimers& m_timers;
    QDateTime m_start;
    QTimeZone m_zone;
    std::chrono::milliseconds m_jump{0};
};

// Failure output for the records the tests compare: their wire JSON.
inline char* toString(const BackendAction& action)
{
    return qstrdup(json::encode(action).constData());
}
inline char* toString(const QList<BackendAction>& actions)
{
    return qstrdup(json::encode(actions).constData());
}
inline char* toString(const CachedState& state)
{
    return qstrdup(json::encode(state).constData());
}
inline char* toString(const ConnectionStatus& status)
{
    static const char* names[] = {"unpaired", "connecting", "online", "offline", "expired"};
    return qstrdup(names[static_cast<int>(status)]);
}
inline char* toString(const AppSection& section)
{
    return QTest::toString(json::rawValue(section));
}

// One computer running the application: its own data folder (state file, wallpaper photo), preferences,
// keychain and notification centre, all of which survive quit() and start().
class Computer
{
public:
    static QDateTime defaultStart() { return QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC); }

    explicit Computer(const QDateTime& start = defaultStart(), const QTimeZone& zone = QTimeZone::utc())
        : clock(timers, start, zone)
    {
        network.setProxy(QNetworkProxy::NoProxy);
    }

    ~Computer() { quit(); }

    // Keeps the state in memory instead of the file (its writes can then be counted).
    void useStateInMemory(CachedState initial = CachedState::empty())
    {
        memoryState = std::make_unique<InMemoryStateStore>(std::move(initial));
    }

    AppModel& start()
    {
        AppModelServices services{.stateStore = {},
                                  .credentialsStore = {},
                                  .backendAPI = BackendAPIClient(&network, &timers),
                                  .notifications = {},
                                  .userDefaults = &defaults,
                                  .socketClient = nullptr,
                                  .wallpaperPhotoPath = folder.filePath(
                                      QStringLiteral("Twinkell/Wallpaper/wallpaper-photo-v1.jpg")),
                                  .clock = &clock,
                                  .timers = &timers,
                                  .isLowPowerMode = {},
                                  .writeClipboard = writeClipboard};
        std::unique_ptr<StateStoring> store;
        if (memoryState) {
            store = std::make_unique<ForwardingStateStore>(*memoryState);
        } else {
            auto file = std::make_unique<FreezableStateStore>(statePath(), stateFileFrozen, beforeStateWrite);
            m_fileStore = file.get();
            store = std::move(file);
        }
        services.stateStore = std::make_unique<ObservedStateStore>(std::move(store), stateSaved,
                                                                   holdStateRead, m_heldStateRead);
        auto credentials = std::make_unique<InMemoryCredentialsStore>(keychain);
        credentials->holdAnswers = holdKeychainAnswers;
        credentials->saveFailure = keychainSaveFailure;
        credentials->readProblem = keychainReadProblem;
        credentialsStore = credentials.get();
        services.credentialsStore = std::move(credentials);
        auto recording = std::make_unique<RecordingNotifications>();
        recording->grantsAuthorization = grantsNotifications;
        notifications = recording.get();
        services.notifications = std::move(recording);
        model = std::make_unique<AppModel>(std::move(services));
        if (readAtStart)
            model->start();
        return *model;
    }

    // Ends the application; the keychain keeps what the model stored.
    void quit()
    {
        if (!model)
            return;
        keychain = credentialsStore->stored();
        model.reset();
        m_heldStateRead = nullptr;
        m_fileStore = nullptr;
        credentialsStore = nullptr;
        notifications = nullptr;
    }

    AppModel& restart()
    {
        quit();
        return start();
    }

    QString statePath() const { return folder.filePath(QStringLiteral("Twinkell/state.json")); }
    // What the state file holds once the writes the running model has asked for so far are done.
    CachedState stateOnDisk() const
    {
        // What the model still holds back for the end of this turn is on disk too.
        if (model)
            model->writePendingState();
        if (memoryState)
            return memoryState->state();
        if (m_fileStore)
            m_fileStore->flush();
        return DiskStateStore(statePath()).load();
    }
    int stateSaves() const { return memoryState ? memoryState->saveCount() : -1; }

    ManualTimers timers;
    ManualClock clock;
    QTemporaryDir folder;
    // The computer's preferences file.
    UserDefaults defaults{folder.filePath(QStringLiteral("config/Twinkell.ini"))};
    QNetworkAccessManager network;
    // The keychain item between runs, and a failure every save should report.
    std::optional<BackendCredentials> keychain;
    std::optional<CredentialsStoreError> keychainSaveFailure;
    // What reading the keychain reports at start instead of its item (a locked keyring, say).
    std::optional<CredentialsReadProblem> keychainReadProblem;
    bool grantsNotifications = true;
    // The clipboard the model writes to; the system one when empty.
    std::function<bool(const QString&)> writeClipboard;
    std::unique_ptr<InMemoryStateStore> memoryState;
    // While set, writes to the state file are lost, as if the process had died just before making them.
    bool stateFileFrozen = false;
    // Runs on the state file's writing thread before each write (a slow or held-up disk); given at start().
    DiskStateStore::WriteHook beforeStateWrite;
    // Hears every write of the state (to the file or to the memory store), with what was written.
    std::function<void(const CachedState&)> stateSaved;
    // Given at start(): the state is read back only at releaseStateRead() (a large room read slowly), and the
    // keychain answers only at credentialsStore->releaseAnswers() (a slow keyring).
    bool holdStateRead = false;
    bool holdKeychainAnswers = false;
    // Given at start(): whether the model is asked at once to read its state and session; unset, the test
    // asks (model->start()) as the application does once its tray icon is made.
    bool readAtStart = true;
    // Whether the running model waits for its state to be read back.
    bool isStateReadHeld() const { return bool(m_heldStateRead); }
    void releaseStateRead()
    {
        if (const auto read = std::exchange(m_heldStateRead, nullptr))
            read();
    }

    std::unique_ptr<AppModel> model;
    // Owned by the running model.
    InMemoryCredentialsStore* credentialsStore = nullptr;
    RecordingNotifications* notifications = nullptr;

private:
    // The state file, whose writes the computer can make vanish.
    class FreezableStateStore final : public StateStoring
    {
    public:
        FreezableStateStore(const QString& path, const bool& frozen,
                            DiskStateStore::WriteHook beforeEachWrite)
            : m_store(path, std::move(beforeEachWrite)), m_frozen(frozen)
        {}
        CachedState load() override { return m_store.load(); }
        void write(const CachedState& state, const StateFileText& text) override
        {
            if (!m_frozen)
                m_store.write(state, text);
        }
        // A write that vanishes is over at once.
        quint64 writeSoon(const CachedState& state, const StateFileText& text) override
        {
            return m_frozen ? 0 : m_store.writeSoon(state, text);
        }
        quint64 writesOver() const override { return m_store.writesOver(); }
        std::optional<QString> rescuedFilePath() const override { return m_store.rescuedFilePath(); }
        void keepAside(QObject* context, std::function<void(std::optional<QString>)> done) override
        {
            m_store.keepAside(context, std::move(done));
        }
        std::optional<QString> writeProblem() const override { return m_store.writeProblem(); }
        void watchWrites(QObject* context, std::function<void()> over) override
        {
            m_store.watchWrites(context, std::move(over));
        }
        void flush() { m_store.flush(); }

    private:
        DiskStateStore m_store;
        const bool& m_frozen;
    };

    // The running model's state file, owned by the model.
    FreezableStateStore* m_fileStore = nullptr;
    // The running model's state read back, held.
    std::function<void()> m_heldStateRead;

    // The model owns its store; this one writes through to the computer's memory store, which outlives the
    // model.
    class ForwardingStateStore final : public StateStoring
    {
    public:
        explicit ForwardingStateStore(InMemoryStateStore& target) : m_target(target) {}
        CachedState load() override { return m_target.load(); }
        void write(const CachedState& state, const StateFileText& text) override
        {
            m_target.write(state, text);
        }

    private:
        InMemoryStateStore& m_target;
    };

    class ObservedStateStore final : public StateStoring
    {
    public:
        ObservedStateStore(std::unique_ptr<StateStoring> inner,
                           const std::function<void(const CachedState&)>& observer, bool holdRead,
                           std::function<void()>& heldRead)
            : m_inner(std::move(inner)), m_observer(observer), m_holdRead(holdRead), m_heldRead(heldRead)
        {}
        CachedState load() override { return m_inner->load(); }
        void loadLater(QObject* context, std::function<void(LoadedState)> done) override
        {
            if (!m_holdRead)
                return m_inner->loadLater(context, std::move(done));
            m_heldRead = [this, context = QPointer<QObject>(context), done = std::move(done)] {
                if (context)
                    m_inner->loadLater(context, done);
            };
        }
        void write(const CachedState& state, const StateFileText& text) override
        {
            m_inner->write(state, text);
            if (m_observer)
                m_observer(state);
        }
        quint64 writeSoon(const CachedState& state, const StateFileText& text) override
        {
            const quint64 write = m_inner->writeSoon(state, text);
            if (m_observer)
                m_observer(state);
            return write;
        }
        quint64 writesOver() const override { return m_inner->writesOver(); }
        std::optional<QString> rescuedFilePath() const override { return m_inner->rescuedFilePath(); }
        void keepAside(QObject* context, std::function<void(std::optional<QString>)> done) override
        {
            m_inner->keepAside(context, std::move(done));
        }
        std::optional<QString> writeProblem() const override { return m_inner->writeProblem(); }
        void watchWrites(QObject* context, std::function<void()> over) override
        {
            m_inner->watchWrites(context, std::move(over));
        }

    private:
        std::unique_ptr<StateStoring> m_inner;
        // The computer's, which outlive the model.
        const std::function<void(const CachedState&)>& m_observer;
        const bool m_holdRead;
        std::function<void()>& m_heldRead;
    };
};

// Starts an operation that reports its end through a completion, and waits (spinning the event loop) until it
// has.
// Credentials for a server the socket cannot reach (no socket URL exists for this scheme): the model stays
// offline, and events come only from the test.
inline BackendCredentials unreachableCredentials(const QString& room, const QString& account)
{
    return {QUrl(QStringLiteral("ftp://127.0.0.1")),
            room,
            account,
            QStringLiteral("me@example.org"),
            QStringLiteral("token"),
            4102444800000};
}

inline bool completes(const std::function<void(AppModel::Completion)>& start, int timeoutMs = 15000)
{
    // Shared with the completion, which may still run after a timed-out wait has returned.
    auto finished = std::make_shared<bool>(false);
    start([finished] { *finished = true; });
    return QTest::qWaitFor([finished] { return *finished; }, timeoutMs);
}

// The loopback backend's URL as the application's configured server, so sign-in and invite reviews reach it.
inline void useServer(const QUrl& server)
{
    qputenv("TWINKELL_API_URL", server.toString().toUtf8());
}

// Starts the loopback backend and makes it the application's configured server.
inline bool startServer(TestBackendProcess& backend)
{
    if (!backend.start())
        return false;
    useServer(backend.serverURL());
    return true;
}

// The current message of the toast, or nothing.
inline QString toastText(const AppModel& model)
{
    return model.toast() ? model.toast()->text : QString();
}

// The backend keeps back its answers to the account's actions (of `type` only, when given) until
// releaseAnswers(); the actions themselves still take effect.
inline bool holdAnswers(TestBackendProcess& backend, const QString& accountID, const QString& type = {})
{
    QJsonObject parameters{{QStringLiteral("account"), accountID}};
    if (!type.isEmpty())
        parameters.insert(QStringLiteral("type"), type);
    return backend.control(QStringLiteral("hold-acks"), parameters).status == 200;
}

// Sends what was kept back (for one account, or for all) and keeps nothing back any more.
inline bool releaseAnswers(TestBackendProcess& backend, const QString& accountID = {})
{
    QJsonObject parameters;
    if (!accountID.isEmpty())
        parameters.insert(QStringLiteral("account"), accountID);
    return backend.control(QStringLiteral("release-acks"), parameters).status == 200;
}

// The backend keeps back its answer to the next REST request of that method whose path starts with `path`
// until releaseRequests(); with `beforeEffect` the request is not even carried out until then.
inline bool holdRequest(TestBackendProcess& backend, const QString& method, const QString& path,
                        bool beforeEffect)
{
    const QJsonObject parameters{{QStringLiteral("method"), method},
                                 {QStringLiteral("path"), path},
                                 {QStringLiteral("before"), beforeEffect}};
    return backend.control(QStringLiteral("hold-requests"), parameters).status == 200;
}

// How many requests wait for their answer.
inline int heldRequests(TestBackendProcess& backend)
{
    return backend.inspect(QStringLiteral("held-requests")).value(QStringLiteral("held")).toInt(-1);
}

// Carries out and answers every request kept back.
inline bool releaseRequests(TestBackendProcess& backend)
{
    return backend.control(QStringLiteral("release-requests")).status == 200;
}

// Moves the computer's manual clock on by `span` as real time would pass for a connection whose server is
// there: after every call that falls due (a heartbeat among them) the network brings the answer before the
// clock moves on. A clock moved on in one step gives the server no time to answer, which looks like a
// connection that died in silence. False when an answer did not come.
inline bool advanceWithServerAnswering(Computer& computer, std::chrono::milliseconds span)
{
    const std::chrono::milliseconds end = computer.timers.now() + span;
    while (computer.timers.now() < end) {
        const std::vector<std::chrono::milliseconds> pending = computer.timers.pendingDelays();
        const std::chrono::milliseconds left = end - computer.timers.now();
        computer.timers.advance(pending.empty() ? left : std::clamp(pending.front(), 1ms, left));
        const BackendSocketClient& client = computer.model->socketClient();
        if (!QTest::qWaitFor([&client] { return !client.isAwaitingHeartbeatAnswer(); }, 15000))
            return false;
    }
    return true;
}

// Cuts the account's room sockets, as a network failure would.
inline bool dropConnections(TestBackendProcess& backend, const QString& accountID)
{
    return backend.control(QStringLiteral("drop"), {{QStringLiteral("account"), accountID}}).status == 200;
}

// Starts the computer signed in to the room as `account` and waits until it is connected and has the room;
// the test fails when that does not happen.
inline AppModel& startConnected(Computer& computer, const TestBackendProcess& backend,
                                const TestAccount& account, const QString& roomCode)
{
    computer.keychain = backend.credentials(account, roomCode);
    AppModel& model = computer.start();
    if (!QTest::qWaitFor([&model] { return model.isSocketOnline() && model.state().snapshot.has_value(); },
                         15000))
        QTest::qFail("the computer did not connect to its room", __FILE__, __LINE__);
    // The presence sent on coming online is written on the socket's own thread a moment later: the test
    // starts once it has been answered, so whatever the test then does at the server comes after it.
    else if (!QTest::qWaitFor([&model] { return !model.socketClient().isAwaitingHeartbeatAnswer(); }, 15000))
        QTest::qFail("the server did not answer the presence sent on connecting", __FILE__, __LINE__);
    return model;
}

// Ada and Bo paired against the loopback backend, each on a computer of their own, both connected to the
// room.
struct ConnectedPair
{
    static constexpr int networkWaitMs = 15000;

    // Starts the backend, pairs Ada with Bo and starts both computers, their clocks at the time of day; false
    // when the backend or the pair did not come up (a computer that does not connect fails the test).
    bool startPair()
    {
        if (!startServer(backend))
            return false;
        pair = backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        if (!pair.creator.isValid() || !pair.partner.isValid())
            return false;
        ada = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        bo = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        startConnected(*ada, backend, pair.creator, pair.roomCode);
        startConnected(*bo, backend, pair.partner, pair.roomCode);
        return true;
    }

    // Quits both computers, then stops the backend; false when the backend did not stop cleanly.
    bool stopPair()
    {
        ada.reset();
        bo.reset();
        return backend.stop();
    }

    TestBackendProcess backend;
    TestPair pair;
    std::unique_ptr<Computer> ada;
    std::unique_ptr<Computer> bo;
};
