// Decoding and encoding a whole room, the work every socket event and every state-file write costs.
#include "domain/records/RoomRecords.h"
#include "domain/rules/MessageLedger.h"

#include "BenchRoom.h"
#include "domain/json/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

RoomSnapshot roomWithMessages(int count)
{
    return BenchRoom::withMessages(count);
}

void BM_ParseOnly(benchmark::State& state)
{
    const QByteArray bytes = json::encode(roomWithMessages(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_DecodeSnapshot(benchmark::State& state)
{
    const QByteArray bytes = json::encode(roomWithMessages(int(state.range(0))));
    for (auto _ : state) {
        auto decoded = json::decode<RoomSnapshot>(bytes);
        if (!decoded.ok())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// Every message carries an image whose byte count is past 2^53, where the parser's double may have rounded
// the number and the reader checks its text: the check must stay linear in the size of the snapshot.
void BM_DecodeLargeIntegers(benchmark::State& state)
{
    RoomSnapshot room = roomWithMessages(int(state.range(0)));
    qint64 byteCount = (qint64(1) << 53) + 1;
    room.messages.changeEach([&byteCount](RorazodovMessage& message) {
        message.image = RorazodovImage{message.id + QStringLiteral("-image"), QStringLiteral("image/png"),
                                       640, 480, byteCount++};
    });
    const QByteArray bytes = json::encode(room);
    for (auto _ : state) {
        auto decoded = json::decode<RoomSnapshot>(bytes);
        if (!decoded.ok() || decoded->messages.constLast().image->byteCount != byteCount - 1)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

// The two above run minutes apart on a shared machine; this one alternates them on the same bytes, so a
// change in load falls on both alike and the ratio (target: at most 2.5, at every size: decoding grows with
// the text as the parser does) holds still.
void BM_DecodeOverParse(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray bytes = json::encode(roomWithMessages(int(state.range(0))));
    Clock::duration parsing{};
    Clock::duration decoding{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
        const auto parsed = Clock::now();
        auto decoded = json::decode<RoomSnapshot>(bytes);
        const auto done = Clock::now();
        if (!decoded.ok())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
        parsing += parsed - start;
        decoding += done - parsed;
    }
    const auto milliseconds = [&state](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / double(state.iterations());
    };
    state.counters["parse_ms"] = milliseconds(parsing);
    state.counters["decode_ms"] = milliseconds(decoding);
    state.counters["decode_over_parse"] = double(decoding.count()) / double(parsing.count());
}

void BM_EncodeSnapshot(benchmark::State& state)
{
    const RoomSnapshot room = roomWithMessages(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(json::encode(room));
}

void BM_LedgerIngest(benchmark::State& state)
{
    // A new message: a full scan, then appended at the end (removed again so every round is the same).
    QList<RorazodovMessage> messages = roomWithMessages(int(state.range(0))).messages;
    RorazodovMessage fresh = messages.last();
    fresh.id = QStringLiteral("msg-new");
    for (auto _ : state) {
        benchmark::DoNotOptimize(MessageLedger::ingest(fresh, messages));
        messages.removeLast();
    }
}

void BM_LedgerReadMark(benchmark::State& state)
{
    // A read mark for a message in the middle: half a scan, then replaced in place.
    QList<RorazodovMessage> messages = roomWithMessages(int(state.range(0))).messages;
    RorazodovMessage readAgain = messages.at(messages.size() / 2);
    readAgain.readAt = readAgain.sentAt.addSecs(30);
    RorazodovMessage later = readAgain;
    later.readAt = readAgain.sentAt.addSecs(60);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MessageLedger::ingest(readAgain, messages));
        benchmark::DoNotOptimize(MessageLedger::ingest(later, messages));
    }
}

} // namespace

BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSnapshot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLargeIntegers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOverParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSnapshot)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerIngest)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LedgerReadMark)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
