// The Qi decoder and the analyzer's packet store: decoding speed over a realistic conversation,
// the filter over 100 000 stored packets, and the memory a stored packet takes.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

#include "qi/qi_decoder.h"
#include "vesk_gui/windows/qi_packet_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes with_checksum(Bytes bytes) {
    std::uint8_t sum = 0;
    for (const auto b : bytes) sum ^= b;
    bytes.push_back(sum);
    return bytes;
}

// The mix of a power transfer: mostly control errors and received power, the transmitter's
// answers, now and then charge status, a request or a configuration.
const std::vector<qi::CapturedPacket>& conversation() {
    static const std::vector<qi::CapturedPacket> packets = [] {
        const auto A = qi::Direction::Ask, F = qi::Direction::Fsk;
        const std::vector<std::pair<qi::Direction, Bytes>> kinds{
            {A, with_checksum({0x03, 0xF7})},       {A, with_checksum({0x03, 0x02})},
            {A, with_checksum({0x31, 0x00, 0x0F, 0x40})}, {F, {0xFF}},
            {A, with_checksum({0x03, 0x00})},       {A, with_checksum({0x04, 0x40})},
            {A, with_checksum({0x05, 0x50})},       {A, with_checksum({0x51, 0x0A, 0x00, 0x00, 0x43, 0x80})},
            {A, with_checksum({0x20, 0x01, 0x0A})}, {F, with_checksum({0x31, 0x0A, 0x14, 0x00})},
            {A, with_checksum({0x71, 0x12, 0x00, 0x42, 0x80, 0x01, 0x23, 0x45})}, {A, {0x02, 0x01, 0x03}},
        };
        std::vector<qi::CapturedPacket> all;
        for (int i = 0; i < 1200; ++i) {
            const auto& [direction, bytes] = kinds[static_cast<std::size_t>(i) % kinds.size()];
            all.push_back({direction, i * 0.001, 1'700'000'000'000 + i, bytes});
        }
        return all;
    }();
    return packets;
}

void BM_QiDecode(benchmark::State& state) {
    const auto& packets = conversation();
    qi::Decoder decoder;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.read(packets[i]));
        if (++i == packets.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QiDecode);

double heap_bytes() { return static_cast<double>(mallinfo2().uordblks); }

void store_packets(QiPacketModel& model, long long count) {
    const auto& packets = conversation();
    qi::Decoder decoder;
    for (long long n = 0; n < count; ++n) {
        qi::CapturedPacket p = packets[static_cast<std::size_t>(n) % packets.size()];
        p.monotonic_s = static_cast<double>(n) * 0.001;
        const qi::DecodeContext context = decoder.context();
        model.append(p, decoder.read(p), context);
    }
    model.flush();
}

// The filter the user types, applied to `range(0)` stored packets: the table's rows rebuilt.
void BM_QiFilter(benchmark::State& state) {
    const long long count = state.range(0);
    const double before = heap_bytes();
    QiPacketModel model;
    store_packets(model, count);
    double packet_bytes = 0;
    for (std::size_t i = 0; i < model.store().size(); ++i) packet_bytes += model.store().record(i).size;
    const double stored = heap_bytes() - before;

    const QString texts[] = {"EPT|CE", "0x03", "fsk", ""};
    std::size_t k = 0;
    for (auto _ : state) {
        model.set_filter(*QiPacketFilter::from_text(texts[k++ % 4]));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["heap_bytes_per_packet"] = stored / static_cast<double>(count);
    state.counters["packet_bytes_mean"] = packet_bytes / static_cast<double>(count);
    state.counters["record_bytes"] = sizeof(QiPacketStore::Record);
}
BENCHMARK(BM_QiFilter)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
