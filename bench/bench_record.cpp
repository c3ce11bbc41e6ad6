// The recording's periodic save: 30 s of samples at 500 Hz appended to an empty record file and to
// one that already holds 24 hours of rows must cost the same, and the memory the recording holds
// must not grow with its length.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <filesystem>

#include "vesk_gui/core/record_data.h"

namespace {

constexpr int RATE_HZ = 500;
constexpr int SAVE_EVERY_S = 30;
constexpr int ROWS_PER_SAVE = RATE_HZ * SAVE_EVERY_S;

// Feeds one save interval of samples, as the sample path does between two saves.
void add_interval(RecordData& record, double& t) {
    for (int n = 0; n < ROWS_PER_SAVE; ++n) record.add_sample({t += 0.002, 5.0 + (n % 7) * 0.001, 1.0 + (n % 13) * 0.001});
}

std::size_t pending_capacity_bytes(const RecordData& r) {
    return (r.voltages.capacity() + r.currents.capacity() + r.times.capacity()) * sizeof(double);
}

void BM_RecordSave(benchmark::State& state) {
    const long long hours_before = state.range(0);
    QTemporaryDir dir;
    RecordData record(std::filesystem::path(dir.path().toStdString()) / "record.csv");
    double t = 1000.0;
    // The recording so far, saved every 30 s as the application does.
    for (long long s = 0; s < hours_before * 3600; s += SAVE_EVERY_S) {
        add_interval(record, t);
        record.save();
    }
    for (auto _ : state) {
        state.PauseTiming();
        add_interval(record, t);
        state.ResumeTiming();
        record.save();
    }
    state.counters["rows_in_file_M"] = static_cast<double>(record.rows_written()) / 1e6;
    state.counters["file_GB"] = static_cast<double>(std::filesystem::file_size(record.file())) / 1e9;
    // What the recording keeps in memory: the buffers of one save interval, whatever its length.
    state.counters["held_KiB"] = static_cast<double>(pending_capacity_bytes(record)) / 1024.0;
}
BENCHMARK(BM_RecordSave)->Arg(0)->Arg(24)->ArgName("hours_before")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
