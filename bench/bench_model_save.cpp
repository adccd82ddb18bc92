// What one arriving zuvmotion costs the model: the event applied and the whole state file written, at 1,000
// and 10,000 messages in the room; and the parts of that write (encoding, the atomic file write) on their
// own. Target: one event under 16 ms (a frame) at 10,000 messages.
//
// And what one event of the room socket costs the popover's views. Every live view (the header, the tab bar,
// the section shown, the tray's indicator...) reads the model again each time the model says it changed, so
// what matters is how many times it says so for one event, and whether an event that changes nothing still
// has the state file written. Measured per kind of event, applied as the socket hands it over and followed by
// the end of its turn: changed() announcements, view refreshes with six live views listening, and state
// writes, each per event. Target: at most one announcement per event; none, and no write, for an event that
// changes nothing.
#include "domain/json/Json.h"

#include "BenchModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using BenchModel::stateWithMessages;
using BenchRoom::messageNumber;

// A model signed out of the network (no credentials, so no socket), over a real state file holding the room,
// or over a store in memory that keeps what it is given without writing anything.
struct SavingModel : BenchModel::OfflineModel
{
    explicit SavingModel(qint64 messages, bool onDisk = true)
    {
        const QString path = folder.filePath(QStringLiteral("Twinkell/state.json"));
        std::unique_ptr<StateStoring> store;
        if (onDisk) {
            const CachedState stored = stateWithMessages(messages);
            DiskStateStore(path).write(stored, StateFileText::of(stored));
            store = std::make_unique<DiskStateStore>(path);
        } else {
            store = std::make_unique<InMemoryStateStore>(stateWithMessages(messages));
        }
        start(std::move(store), std::nullopt);
    }
};

// Arguments: messages in the room, and whether the state goes to the file (1) or to a store that writes
// nothing (0, the model's own share of the work).
void BM_ApplyMessageAndSave(benchmark::State& state)
{
    SavingModel saving(state.range(0), state.range(1) != 0);
    qint64 next = state.range(0);
    for (auto _ : state) {
        BackendEvent event;
        event.type = BackendEventType::messageReceived;
        event.message = messageNumber(next++);
        saving.model->handle(event);
    }
    state.counters["messages"] = double(saving.model->state().snapshot->messages.size());
}
BENCHMARK(BM_ApplyMessageAndSave)
    ->ArgNames({"messages", "file"})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_EncodeState(benchmark::State& state)
{
    const CachedState cached = stateWithMessages(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = json::encode(cached);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EncodeState)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same encoding into one buffer kept from the previous time, as the state file's store does.
void BM_EncodeStateIntoKeptBuffer(benchmark::State& state)
{
    const CachedState cached = stateWithMessages(state.range(0));
    QByteArray buffer;
    for (auto _ : state) {
        json::encodeInto(cached, buffer);
        benchmark::DoNotOptimize(buffer.constData());
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(BM_EncodeStateIntoKeptBuffer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The atomic write alone (temporary file, flushed to the disk, renamed over the old one) of bytes encoded
// once.
void BM_AtomicWrite(benchmark::State& state)
{
    const QByteArray encoded = json::encode(stateWithMessages(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * encoded.size());
}
BENCHMARK(BM_AtomicWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same replacement without flushing to the disk first: a temporary file beside the state file, renamed
// over it.
void BM_RenameWithoutSync(benchmark::State& state)
{
    const QByteArray encoded = json::encode(stateWithMessages(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    const QString temporary = path + QStringLiteral(".new");
    for (auto _ : state) {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(encoded) != encoded.size())
            state.SkipWithError("write failed");
        file.close();
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
            state.SkipWithError("rename failed");
    }
    state.SetBytesProcessed(state.iterations() * encoded.size());
}
BENCHMARK(BM_RenameWithoutSync)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DiskStateStoreSave(benchmark::State& state)
{
    const CachedState cached = stateWithMessages(state.range(0));
    QTemporaryDir folder;
    DiskStateStore store(folder.filePath(QStringLiteral("Twinkell/state.json")));
    for (auto _ : state)
        store.write(cached, StateFileText::of(cached));
}
BENCHMARK(BM_DiskStateStoreSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The header, the tab bar, the section shown, the tray's indicator and its tooltip, the notice bar.
constexpr int liveViews = 6;

enum class EventKind { acknowledgedSend, redeliveredMessage, newMessage };

struct Figures
{
    int announcements = 0;
    int refreshes = 0;
};

// The turn that brought the event ends: what it queued for its end runs.
void endTurn()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_OneEvent(benchmark::State& state)
{
    const auto kind = static_cast<EventKind>(state.range(0));
    BenchModel::OfflineModel offline;
    auto store = std::make_unique<InMemoryStateStore>(BenchModel::stateWithMessages(1000));
    InMemoryStateStore* memory = store.get();
    offline.start(std::move(store), BenchModel::unreachableServer());
    AppModel& model = *offline.model;
    for (int turn = 0; turn < 100 && !model.hasStarted(); ++turn)
        endTurn();
    if (!model.hasStarted()) {
        state.SkipWithError("the model did not start");
        return;
    }

    Figures figures;
    Figures fromEvents;
    QObject views;
    for (int view = 0; view < liveViews; ++view)
        QObject::connect(&model, &ZuvCoupleModel::changed, &views, [&figures, view] {
            if (view == 0)
                ++figures.announcements;
            ++figures.refreshes;
        });

    const RorazodovMessage known = BenchRoom::messageNumber(0);
    qint64 number = 1000000;
    int writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BackendEvent event;
        if (kind == EventKind::acknowledgedSend) {
            RorazodovDefinition definition = RorazodovDefinition::defaults().first();
            definition.id = QStringLiteral("bench-definition-%1").arg(number);
            model.send(definition);
            event.type = BackendEventType::sendAck;
            event.requestID = model.state().pendingActions.last().id;
            event.message = BenchRoom::messageNumber(number);
            event.message->senderID = BenchRoom::me;
            event.message->recipientID = BenchRoom::partner;
            event.message->definitionID = definition.id;
        } else {
            event.type = BackendEventType::messageReceived;
            event.message = kind == EventKind::redeliveredMessage ? known : BenchRoom::messageNumber(number);
        }
        ++number;
        endTurn();
        // Only what the event itself brings is counted.
        model.writePendingState();
        const Figures before = figures;
        const int savesBefore = memory->saveCount();
        state.ResumeTiming();

        model.handle(event);
        endTurn();

        state.PauseTiming();
        // A write the save window holds back counts too.
        model.writePendingState();
        writes += memory->saveCount() - savesBefore;
        fromEvents.announcements += figures.announcements - before.announcements;
        fromEvents.refreshes += figures.refreshes - before.refreshes;
        state.ResumeTiming();
    }
    const auto perEvent = [](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["changed_per_event"] = perEvent(fromEvents.announcements);
    state.counters["view_refreshes_per_event"] = perEvent(fromEvents.refreshes);
    state.counters["state_writes_per_event"] = perEvent(writes);
}

BENCHMARK(BM_OneEvent)
    ->ArgName("event")
    ->Arg(static_cast<int>(EventKind::acknowledgedSend))
    ->Arg(static_cast<int>(EventKind::redeliveredMessage))
    ->Arg(static_cast<int>(EventKind::newMessage))
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
