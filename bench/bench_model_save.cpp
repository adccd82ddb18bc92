// What one arriving zuvmotion costs the model: the event applied and the whole state file written, at 1,000
// and 10,000 messages in the room; and the parts of that write (encoding, the atomic file write) on their
// own. Target: one event under 16 ms (a frame) at 10,000 messages.
#include "json/Json.h"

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
