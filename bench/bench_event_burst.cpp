// Messages from the partner absorbed by a connected model over the real room socket from the loopback test
// backend, one frame per event as a server sends them: all at once, or paced as events that happen one after
// another. The model drives a tray indicator as the application does. Measured: how long until the model
// holds them all, how long until the state file does, the longest time the main loop could not run anything
// else meanwhile (a 1 ms timer that records the largest gap between its ticks), and the processor time each
// event cost, in rooms whose history holds 1,000, 10,000 and 100,000 messages.
// Targets: 10,000 events absorbed and in the state file within 2 s, no stall over 50 ms, and the cost of an
// event within 2x across the room sizes.
//
// The same burst of 10,000 with the popover open, on the inbox (every message a sealed ball in the basin) and
// on home (whose magnets follow the same messages), through the real views drawn offscreen. Targets: no stall
// over 50 ms of the main thread's processor time, and absorbed within 1.5x of the time with the popover
// closed.
//
// Then the room's snapshot of 100,000 messages arriving, into a model that holds nothing yet and into one
// that holds the room already (a reconnection): the longest stall of the main loop until the model holds it
// and its state file is handed to the disk, and how far the process's peak memory rose meanwhile, beside the
// snapshot's size. Targets: no stall over 50 ms, a rise of at most 3x the snapshot.
//
// Last, a room of 100,000 messages coming online from its own state file, as the application starts: the
// processor time (all threads), the wall time and the process's peak resident memory until the model holds
// the room read from the file, and until it is online with the server's snapshot merged over it. Targets:
// online within 1.5 s of processor time, under 150 MB at its peak.
#include "BenchModel.h"

#include "TestBackendProcess.h"
#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/preferences/KeyValueStore.h"
#include "shell/indicator/MenuBarIndicator.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include <malloc.h>

namespace {

using namespace std::chrono_literals;

// The state file, and when it first held a room with at least `awaited` messages.
class WatchedStateStore final : public StateStoring
{
public:
    WatchedStateStore(const QString& path, const QElapsedTimer& clock) : m_store(path), m_clock(clock) {}

    CachedState load() override { return m_store.load(); }
    void write(const CachedState& state, const StateFileText& text) override
    {
        m_store.write(state, text);
        ++saves;
        if (holdsAll(state) && heldAtMs < 0)
            heldAtMs = m_clock.elapsed();
    }
    quint64 writeSoon(const CachedState& state, const StateFileText& text) override
    {
        const quint64 write = m_store.writeSoon(state, text);
        ++saves;
        m_allHandedOver = m_allHandedOver || holdsAll(state);
        return write;
    }
    quint64 writesOver() const override { return m_store.writesOver(); }
    std::optional<QString> writeProblem() const override { return m_store.writeProblem(); }
    void watchWrites(QObject* context, std::function<void()> over) override
    {
        m_store.watchWrites(context, std::move(over));
    }
    // Once a state holding them all has been handed to the disk's thread: waits for it to be written, and
    // notes when it was.
    void settle()
    {
        if (!m_allHandedOver || heldAtMs >= 0)
            return;
        m_store.flush();
        heldAtMs = m_clock.elapsed();
    }
    void flush() { m_store.flush(); }
    // From here on, waits for a state holding `count` messages.
    void await(qsizetype count)
    {
        awaited = count;
        heldAtMs = -1;
        saves = 0;
        m_allHandedOver = false;
    }

    qsizetype awaited = 0;
    qint64 heldAtMs = -1;
    int saves = 0;

private:
    bool holdsAll(const CachedState& state) const
    {
        return awaited > 0 && state.snapshot && state.snapshot->messages.size() >= awaited;
    }

    DiskStateStore m_store;
    const QElapsedTimer& m_clock;
    bool m_allHandedOver = false;
};

// The longest gap between two ticks of a 1 ms timer: how long the main loop was kept from running.
// Processor time used so far, in microseconds: by the whole process, and by the main thread alone.
double cpuMicroseconds(clockid_t clock)
{
    timespec spent{};
    clock_gettime(clock, &spent);
    return static_cast<double>(spent.tv_sec) * 1e6 + static_cast<double>(spent.tv_nsec) / 1e3;
}

class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpuNow = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
            if (now - m_lastNs > m_longestNs) {
                m_longestNs = now - m_lastNs;
                m_longestCpuUs = cpuNow - m_lastCpuUs;
            }
            m_lastNs = now;
            m_lastCpuUs = cpuNow;
        });
    }
    void start()
    {
        m_clock.start();
        m_lastNs = 0;
        m_longestNs = 0;
        m_lastCpuUs = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        m_longestCpuUs = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return static_cast<double>(m_longestNs) / 1e6; }
    // The main thread's own processor time within that longest stall: on a busy machine the rest of the
    // stall is time the thread waited for a processor, not work it did.
    double longestCpuMs() const { return m_longestCpuUs / 1e3; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    double m_lastCpuUs = 0;
    double m_longestCpuUs = 0;
};

TestBackendProcess& backend()
{
    static TestBackendProcess process;
    static const bool started = process.start();
    if (!started)
        qFatal("the test backend did not start: %s", qPrintable(process.errorString()));
    return process;
}

struct BurstFigures
{
    double absorbedMs = 0;
    double inFileMs = 0;
    double stallMs = 0;
    double stallCpuMs = 0;
    double saves = 0;
    double processCpuUsPerEvent = 0;
    double mainThreadCpuUsPerEvent = 0;
    double indicatorFrames = 0;
};

// The process's resident memory now and at its peak since the last resetPeakMemory(), in KiB.
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

void resetPeakMemory()
{
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A model of the pair's creator, connected to the backend, whose room holds `history` old messages, its state
// on disk with nothing left to write.
struct ConnectedModel : BenchModel::OfflineModel
{
    explicit ConnectedModel(benchmark::State& state, qint64 history) : server(backend())
    {
        server.reset();
        pair = server.makePair();
        if (history > 0)
            server.control(QStringLiteral("burst"), {{QStringLiteral("account"), pair.creator.id},
                                                     {QStringLiteral("count"), history},
                                                     {QStringLiteral("historyOnly"), true}});
        network.setProxy(QNetworkProxy::NoProxy);
        auto store = std::make_unique<WatchedStateStore>(
            folder.filePath(QStringLiteral("Twinkell/state.json")), clock);
        watched = store.get();
        start(std::move(store), server.credentials(pair.creator, pair.roomCode));
        connected = QTest::qWaitFor(
            [&] {
                return model->isSocketOnline() && model->state().snapshot &&
                       model->state().snapshot->messages.size() >= history;
            },
            120000);
        if (!connected) {
            state.SkipWithError("the model did not connect");
            return;
        }
        // The opening snapshot's save is not what is measured.
        QTest::qWait(50);
        model->writePendingState();
        watched->flush();
    }

    // The model goes first: its store reads the clock.
    ~ConnectedModel() { model.reset(); }
    ConnectedModel(const ConnectedModel&) = delete;
    ConnectedModel& operator=(const ConnectedModel&) = delete;

    TestBackendProcess& server;
    TestPair pair;
    QElapsedTimer clock;
    WatchedStateStore* watched = nullptr;
    bool connected = false;
};

// The popover as the application opens it on a section: its real views, drawn offscreen at each update.
struct OpenPopover
{
    OpenPopover(AppModel& model, AppSection section)
    {
        model.setSelectedSection(section);
        root = std::make_unique<PopoverRoot>(model, standardPopoverParts());
        root->resize(390, 570);
        root->show();
        model.setPopoverVisible(true);
        root->popoverShown();
        QTest::qWait(100);
    }
    std::unique_ptr<PopoverRoot> root;
};

// A model connected to a room of `history` messages; then a burst of `count` new ones, `pauseMs` apart,
// with the popover open on `popover` when there is one.
std::optional<BurstFigures> measureBurst(benchmark::State& state, qint64 history, qint64 count,
                                         qint64 pauseMs, std::optional<AppSection> popover = std::nullopt)
{
    ConnectedModel connected(state, history);
    if (!connected.connected)
        return std::nullopt;
    TestBackendProcess& server = connected.server;
    const TestPair& pair = connected.pair;
    AppModel& model = *connected.model;
    WatchedStateStore* watched = connected.watched;
    QElapsedTimer& clock = connected.clock;
    // The tray, fed as the application feeds it: once per turn that changed the model.
    MenuBarIndicator indicator;
    std::optional<MenuBarIndicatorState> shown;
    int indicatorFrames = 0;
    QObject::connect(&indicator, &MenuBarIndicator::frameChanged, &indicator, [&] { ++indicatorFrames; });
    QTimer indicatorRefresh;
    indicatorRefresh.setSingleShot(true);
    indicatorRefresh.setInterval(0);
    QObject::connect(&indicatorRefresh, &QTimer::timeout, &indicator, [&] {
        const MenuBarIndicatorState next = model.menuBarIndicator();
        indicator.apply(next, indicatorTransition(shown, next), true);
        shown = next;
    });
    QObject::connect(&model, &ZuvCoupleModel::changed, &indicatorRefresh, [&] { indicatorRefresh.start(); });
    // The tray already shows the room, as it has since the room arrived.
    indicatorRefresh.start();
    QTest::qWait(20);
    std::optional<OpenPopover> open;
    if (popover)
        open.emplace(model, *popover);

    const qsizetype before = model.state().snapshot->messages.size();
    watched->await(before + count);
    indicatorFrames = 0;

    StallProbe probe;
    clock.start();
    probe.start();
    const double processStart = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
    double processSpent = 0;
    double threadSpent = 0;
    server.control(QStringLiteral("burst"), {{QStringLiteral("account"), pair.creator.id},
                                             {QStringLiteral("count"), count},
                                             {QStringLiteral("pauseMs"), pauseMs}});
    // The application's own kind of loop, not a test's polling one, checked every millisecond.
    qint64 absorbedAt = -1;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (absorbedAt < 0 && model.state().snapshot->messages.size() >= before + count) {
            absorbedAt = clock.elapsed();
            processSpent = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
            threadSpent = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
        }
        if (absorbedAt >= 0) {
            // Waiting for the disk from here on is the measurement's, not the application's.
            probe.stop();
            watched->settle();
        }
        if ((absorbedAt >= 0 && watched->heldAtMs >= 0) || clock.elapsed() > 600000)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    probe.stop();
    if (absorbedAt < 0 || watched->heldAtMs < 0) {
        state.SkipWithError("the burst was not absorbed in ten minutes");
        return std::nullopt;
    }
    return BurstFigures{
        .absorbedMs = static_cast<double>(absorbedAt),
        .inFileMs = static_cast<double>(watched->heldAtMs),
        .stallMs = probe.longestMs(),
        .stallCpuMs = probe.longestCpuMs(),
        .saves = static_cast<double>(watched->saves),
        .processCpuUsPerEvent = processSpent / static_cast<double>(count),
        .mainThreadCpuUsPerEvent = threadSpent / static_cast<double>(count),
        .indicatorFrames = static_cast<double>(indicatorFrames),
    };
}

void report(benchmark::State& state, const BurstFigures& figures)
{
    state.SetIterationTime(figures.inFileMs / 1000.0);
    state.counters["absorbed_ms"] = figures.absorbedMs;
    state.counters["in_file_ms"] = figures.inFileMs;
    state.counters["longest_stall_ms"] = figures.stallMs;
    state.counters["longest_stall_cpu_ms"] = figures.stallCpuMs;
    state.counters["state_saves"] = figures.saves;
    state.counters["cpu_us_per_event"] = figures.processCpuUsPerEvent;
    state.counters["main_cpu_us_per_event"] = figures.mainThreadCpuUsPerEvent;
    state.counters["tray_frames"] = figures.indicatorFrames;
}

// A burst into a new room.
void BM_MessageBurst(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<BurstFigures> figures = measureBurst(state, 0, state.range(0), state.range(1));
        if (!figures)
            return;
        report(state, *figures);
    }
}
BENCHMARK(BM_MessageBurst)
    ->ArgNames({"messages", "pause_ms"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same burst into a new room with the popover open on a section: 0 closed (the row to compare with),
// 1 the inbox, 2 home.
void BM_MessageBurstPopoverOpen(benchmark::State& state)
{
    const std::optional<AppSection> sections[] = {std::nullopt, AppSection::inbox, AppSection::home};
    for (auto _ : state) {
        const std::optional<BurstFigures> figures =
            measureBurst(state, 0, state.range(0), 0, sections[state.range(1)]);
        if (!figures)
            return;
        report(state, *figures);
    }
}
BENCHMARK(BM_MessageBurstPopoverOpen)
    ->ArgNames({"messages", "popover"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same events into rooms of a growing history: what one event costs should not grow with it.
void BM_EventInRoom(benchmark::State& state)
{
    for (auto _ : state) {
        const std::optional<BurstFigures> figures =
            measureBurst(state, state.range(0), state.range(1), state.range(2));
        if (!figures)
            return;
        report(state, *figures);
    }
}
BENCHMARK(BM_EventInRoom)
    ->ArgNames({"room", "events", "pause_ms"})
    ->Args({1000, 500, 0})
    ->Args({10000, 500, 0})
    ->Args({100000, 500, 0})
    ->Args({1000, 500, 1})
    ->Args({10000, 500, 1})
    ->Args({100000, 500, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the person's own action costs in rooms of a growing history. A send hands the state to the disk's
// thread and returns; the socket sends the action once a write that holds it is over. Measured: the mean and
// the longest time one send() held the main thread, the longest time the main loop could not run anything
// else meanwhile, and the mean time from send() until the socket was handed the action (its write over).
void BM_OwnActionInRoom(benchmark::State& state)
{
    for (auto _ : state) {
        ConnectedModel connected(state, state.range(0));
        if (!connected.connected)
            return;
        AppModel& model = *connected.model;
        const QList<RorazodovDefinition>& definitions = RorazodovDefinition::defaults();
        double longestMs = 0;
        double totalMs = 0;
        double totalUntilSentMs = 0;
        StallProbe probe;
        probe.start();
        for (const RorazodovDefinition& definition : definitions) {
            QElapsedTimer held;
            held.start();
            model.send(definition);
            const double ms = static_cast<double>(held.nsecsElapsed()) / 1e6;
            longestMs = std::max(longestMs, ms);
            totalMs += ms;
            // On its way once the socket has it (or the server answered it already), checked every
            // millisecond in the application's own kind of loop.
            const QString id = model.state().pendingActions.last().id;
            const auto onItsWay = [&] {
                const QList<BackendAction>& pending = model.state().pendingActions;
                return model.outboxWindow().contains(id) ||
                       std::none_of(pending.cbegin(), pending.cend(),
                                    [&id](const BackendAction& action) { return action.id == id; });
            };
            QEventLoop loop;
            QTimer check;
            check.setTimerType(Qt::PreciseTimer);
            QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                if (onItsWay() || held.elapsed() > 60000)
                    loop.quit();
            });
            check.start(1);
            if (!onItsWay())
                loop.exec();
            if (!onItsWay()) {
                state.SkipWithError("a send did not go out in a minute");
                return;
            }
            totalUntilSentMs += static_cast<double>(held.nsecsElapsed()) / 1e6;
            // The send is answered before the next one. (Not QTest::qWait, which sleeps between its turns and
            // would be counted as stalls.)
            QEventLoop pause;
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
        }
        probe.stop();
        const double count = static_cast<double>(definitions.size());
        const double meanMs = totalMs / count;
        state.SetIterationTime(meanMs / 1000.0);
        state.counters["mean_send_ms"] = meanMs;
        state.counters["longest_send_ms"] = longestMs;
        state.counters["longest_stall_ms"] = probe.longestMs();
        state.counters["longest_stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["mean_until_sent_ms"] = totalUntilSentMs / count;
    }
}
BENCHMARK(BM_OwnActionInRoom)
    ->ArgNames({"room"})
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The room's snapshot of `room` messages arriving over the socket: into a model that holds no room yet, or
// (held) into one holding the same room already, as each reconnection brings it.
void BM_SnapshotArrival(benchmark::State& state)
{
    for (auto _ : state) {
        const qint64 room = state.range(0);
        const bool held = state.range(1) != 0;
        ConnectedModel connected(state, held ? room : 0);
        if (!connected.connected)
            return;
        AppModel* model = connected.model.get();
        WatchedStateStore* watched = connected.watched;
        if (!held)
            connected.server.control(QStringLiteral("burst"),
                                     {{QStringLiteral("account"), connected.pair.creator.id},
                                      {QStringLiteral("count"), room},
                                      {QStringLiteral("historyOnly"), true}});
        QTest::qWait(200);
        const qint64 restingKiB = statusKiB("VmRSS");
        resetPeakMemory();
        watched->await(room);
        QElapsedTimer clock;
        StallProbe probe;
        clock.start();
        probe.start();
        model->socketClient().reconnectNow();
        // The reconnection brings the snapshot again; it is in once the state handed to the disk holds it
        // (on a reconnection it held it before: the state must have been handed over again since).
        qint64 inAt = -1;
        QEventLoop loop;
        QTimer check;
        check.setTimerType(Qt::PreciseTimer);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (inAt < 0 && watched->saves > 0 && model->isSocketOnline() && model->state().snapshot &&
                model->state().snapshot->messages.size() >= room)
                inAt = clock.elapsed();
            if (inAt >= 0 || clock.elapsed() > 300000)
                loop.quit();
        });
        check.start(1);
        loop.exec();
        // A little longer, for what the arrival leaves to later turns.
        QEventLoop after;
        QTimer::singleShot(500, &after, &QEventLoop::quit);
        after.exec();
        probe.stop();
        if (inAt < 0) {
            state.SkipWithError("the snapshot did not arrive in five minutes");
            return;
        }
        watched->flush();
        // Read before the snapshot's size is worked out below: encoding it again here is this program's own
        // work, not the arrival's.
        const double riseMiB = static_cast<double>(statusKiB("VmHWM") - restingKiB) / 1024.0;
        BackendEvent event;
        event.type = BackendEventType::snapshot;
        event.snapshot = model->state().snapshot;
        const double snapshotMiB = static_cast<double>(json::encode(event).size()) / 1048576.0;
        state.SetIterationTime(static_cast<double>(inAt) / 1000.0);
        state.counters["in_model_ms"] = static_cast<double>(inAt);
        state.counters["longest_stall_ms"] = probe.longestMs();
        state.counters["longest_stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["snapshot_MiB"] = snapshotMiB;
        state.counters["peak_rise_MiB"] = riseMiB;
        state.counters["peak_per_snapshot"] = riseMiB / snapshotMiB;
        state.counters["resting_MiB"] = static_cast<double>(statusKiB("VmRSS")) / 1024.0;
    }
}
BENCHMARK(BM_SnapshotArrival)
    ->ArgNames({"room", "held"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A room of `room` messages on the server and in its own state file, read as the application starts with
// it: until the model holds the room from the file, and until it is online with the server's snapshot
// merged over it.
void BM_RoomOnlineFromFile(benchmark::State& state)
{
    for (auto _ : state) {
        const qint64 room = state.range(0);
        ConnectedModel connected(state, room);
        if (!connected.connected)
            return;
        // The application ends; its file holds the room. What it freed goes back to the system, as it would
        // for a process of its own.
        connected.model.reset();
        QTest::qWait(200);
        malloc_trim(0);
        const auto online = [&] {
            const AppModel& model = *connected.model;
            return model.isSocketOnline() && model.state().snapshot &&
                   model.state().snapshot->messages.size() >= room && !model.isSettlingRoom();
        };
        resetPeakMemory();
        const qint64 restingKiB = statusKiB("VmRSS");
        QElapsedTimer clock;
        clock.start();
        const double processStart = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        connected.start(std::make_unique<DiskStateStore>(
                            connected.folder.filePath(QStringLiteral("Twinkell/state.json"))),
                        connected.server.credentials(connected.pair.creator, connected.pair.roomCode));
        qint64 heldAt = -1;
        qint64 heldPeakKiB = 0;
        double heldCpuUs = 0;
        qint64 onlineAt = -1;
        double onlineCpuUs = 0;
        double onlineThreadUs = 0;
        StallProbe probe;
        probe.start();
        QEventLoop loop;
        QTimer check;
        check.setTimerType(Qt::PreciseTimer);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            const AppModel& model = *connected.model;
            if (heldAt < 0 && model.state().snapshot && model.state().snapshot->messages.size() >= room &&
                !model.isSettlingRoom()) {
                heldAt = clock.elapsed();
                heldCpuUs = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
                heldPeakKiB = statusKiB("VmHWM");
            }
            if (onlineAt < 0 && online()) {
                onlineAt = clock.elapsed();
                onlineCpuUs = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
                onlineThreadUs = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
            }
            if (onlineAt >= 0 || clock.elapsed() > 300000)
                loop.quit();
        });
        check.start(1);
        loop.exec();
        probe.stop();
        if (onlineAt < 0) {
            state.SkipWithError("the room did not come online in five minutes");
            return;
        }
        state.SetIterationTime(static_cast<double>(onlineAt) / 1000.0);
        state.counters["held_ms"] = static_cast<double>(heldAt);
        state.counters["held_cpu_ms"] = heldCpuUs / 1e3;
        state.counters["held_peak_MiB"] = static_cast<double>(heldPeakKiB) / 1024.0;
        state.counters["online_ms"] = static_cast<double>(onlineAt);
        state.counters["online_cpu_ms"] = onlineCpuUs / 1e3;
        state.counters["online_main_cpu_ms"] = onlineThreadUs / 1e3;
        state.counters["longest_stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["peak_MiB"] = static_cast<double>(statusKiB("VmHWM")) / 1024.0;
        state.counters["peak_rise_MiB"] = static_cast<double>(statusKiB("VmHWM") - restingKiB) / 1024.0;
    }
}
BENCHMARK(BM_RoomOnlineFromFile)
    ->ArgNames({"room"})
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    backend().stop();
    return 0;
}
