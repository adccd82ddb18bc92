// A burst of messages from the partner, absorbed by a connected model over the real room socket from the
// loopback test backend: how long until the model holds them all, how long until the state file does, and
// the longest time the main loop could not run anything else meanwhile (a 1 ms timer that records the
// largest gap between its ticks). Target at 10,000 messages: absorbed under 2 s, no stall over 100 ms.
#include "AppModel.h"
#include "RecordingNotifications.h"

#include "TestBackendProcess.h"
#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "preferences/KeyValueStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// The state file, and when it first held a room with at least `awaited` messages.
class WatchedStateStore final : public StateStoring
{
public:
    WatchedStateStore(const QString& path, const QElapsedTimer& clock) : m_store(path), m_clock(clock) {}

    CachedState load() override { return m_store.load(); }
    void save(const CachedState& state) override
    {
        m_store.save(state);
        ++saves;
        if (holdsAll(state) && heldAtMs < 0)
            heldAtMs = m_clock.elapsed();
    }
    void saveSoon(const CachedState& state) override
    {
        m_store.saveSoon(state);
        ++saves;
        m_allHandedOver = m_allHandedOver || holdsAll(state);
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
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_lastNs = 0;
        m_longestNs = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return static_cast<double>(m_longestNs) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

TestBackendProcess& backend()
{
    static TestBackendProcess process;
    static const bool started = process.start();
    if (!started)
        qFatal("the test backend did not start: %s", qPrintable(process.errorString()));
    return process;
}

void BM_MessageBurst(benchmark::State& state)
{
    const qint64 count = state.range(0);
    double absorbedMs = 0;
    double savedMs = 0;
    double stallMs = 0;
    double saves = 0;
    for (auto _ : state) {
        TestBackendProcess& server = backend();
        const TestPair pair = server.makePair();
        QTemporaryDir folder;
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        MemoryKeyValueStore defaults;
        QElapsedTimer clock;
        auto store = std::make_unique<WatchedStateStore>(
            folder.filePath(QStringLiteral("Twinkell/state.json")), clock);
        WatchedStateStore* watched = store.get();
        AppModel model(AppModelServices{
            .stateStore = std::move(store),
            .credentialsStore =
                std::make_unique<InMemoryCredentialsStore>(server.credentials(pair.creator, pair.roomCode)),
            .backendAPI = BackendAPIClient(&network),
            .notifications = std::make_unique<RecordingNotifications>(),
            .userDefaults = &defaults,
            .socketClient = nullptr,
            .wallpaperPhotoPath = folder.filePath(QStringLiteral("wallpaper.jpg")),
            .clock = nullptr,
            .timers = nullptr,
            .isLowPowerMode = {},
            .writeClipboard = {},
        });
        if (!QTest::qWaitFor([&] { return model.isSocketOnline() && model.state().snapshot; }, 15000)) {
            state.SkipWithError("the model did not connect");
            return;
        }
        const qsizetype before = model.state().snapshot->messages.size();
        watched->awaited = before + count;

        StallProbe probe;
        clock.start();
        probe.start();
        server.control(QStringLiteral("burst"),
                       {{QStringLiteral("account"), pair.creator.id}, {QStringLiteral("count"), count}});
        // The application's own kind of loop, not a test's polling one, checked every millisecond.
        qint64 absorbedAt = -1;
        QEventLoop loop;
        QTimer check;
        check.setTimerType(Qt::PreciseTimer);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (absorbedAt < 0 && model.state().snapshot->messages.size() >= before + count)
                absorbedAt = clock.elapsed();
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
        const bool done = absorbedAt >= 0 && watched->heldAtMs >= 0;
        if (!done) {
            state.SkipWithError("the burst was not absorbed in ten minutes");
            return;
        }
        state.SetIterationTime(static_cast<double>(watched->heldAtMs) / 1000.0);
        absorbedMs = static_cast<double>(absorbedAt);
        savedMs = static_cast<double>(watched->heldAtMs);
        stallMs = probe.longestMs();
        saves = watched->saves;
    }
    state.counters["absorbed_ms"] = absorbedMs;
    state.counters["in_file_ms"] = savedMs;
    state.counters["longest_stall_ms"] = stallMs;
    state.counters["state_saves"] = saves;
}
BENCHMARK(BM_MessageBurst)
    ->ArgName("messages")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    backend().stop();
    return 0;
}
