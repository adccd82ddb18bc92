// Decoding and encoding a whole room, the work every socket event and every state-file write costs.
#include "records/RoomRecords.h"
#include "rules/MessageLedger.h"
#include "json/Json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

RoomSnapshot roomWithMessages(int count)
{
    RoomSnapshot room;
    room.protocolVersion = 1;
    room.capabilities = QList<QString>{QStringLiteral("daily-zuv-v1"), QStringLiteral("mood-v1")};
    room.stateVersion = 42;
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{QStringLiteral("acc-1"), QStringLiteral("Robin"), 3},
                    {QStringLiteral("acc-2"), QStringLiteral("Sam"), 2}};
    room.definitions = RorazodovDefinition::defaults();
    const qint64 start = 1714564800000;
    for (int i = 0; i < count; ++i) {
        const RorazodovDefinition& definition = room.definitions.at(i % room.definitions.size());
        RorazodovMessage message;
        message.id = QStringLiteral("msg-%1").arg(i);
        message.idempotencyKey =
            QStringLiteral("6C1F3C9E-8B9A-4C1D-9A4B-%1").arg(i, 12, 10, QLatin1Char('0'));
        message.definitionID = definition.id;
        message.senderID = i % 2 ? QStringLiteral("acc-1") : QStringLiteral("acc-2");
        message.recipientID = i % 2 ? QStringLiteral("acc-2") : QStringLiteral("acc-1");
        message.text = definition.text;
        message.emoji = definition.emoji;
        message.sentAt = QDateTime::fromMSecsSinceEpoch(start + i * 60000LL, Qt::UTC);
        if (i % 3)
            message.readAt = QDateTime::fromMSecsSinceEpoch(start + i * 60000LL + 5000, Qt::UTC);
        room.messages.append(message);
    }
    return room;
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

BENCHMARK(BM_ParseOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSnapshot)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSnapshot)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerIngest)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LedgerReadMark)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
