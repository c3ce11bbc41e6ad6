// The live sample path with a full history: the cost of one sample must not grow with the capacity.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/core/setting.h"

namespace {

// Resident memory of this process in bytes (Linux; 0 elsewhere).
double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return static_cast<double>(resident) * 4096.0;
}

void BM_SampleIngest(benchmark::State& state) {
    const long long capacity = state.range(0);
    const double rss_before = resident_bytes();
    Setting settings;
    settings.use_cali = true;  // the longest path: calibration, thresholds, energy, history, rate
    RealtimeData data(capacity);
    FPSCounter fps;
    double counter = 0;
    SampleIngest ingest;
    SampleSinks sinks{data, fps, counter, nullptr};

    double t = data.read().start_time();
    // Fill the history and go round the ring once more, so every page of it is in use.
    for (long long n = 0; n < 2 * capacity; ++n) {
        ingest.add(sinks, settings, {t += 0.001, 5.0, 1.0});
        if ((n & 1023) == 0) data.take_display_snapshot();
    }
    const double rss_full = resident_bytes();

    long long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ingest.add(sinks, settings, {t += 0.001, 5.0 + (n & 7) * 0.01, 1.0}).voltage);
        // The display refresh empties the averaging lists every few samples, as the window's timer does.
        if ((++n & 15) == 0) data.take_display_snapshot();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["history_bytes_per_sample"] = static_cast<double>(RealtimeData::BYTES_PER_SAMPLE);
    // Resident growth shows only where the buffers take fresh pages (a small buffer may reuse freed
    // heap from an earlier run).
    if (rss_full > rss_before)
        state.counters["resident_bytes_per_sample"] = (rss_full - rss_before) / static_cast<double>(capacity);
}

}  // namespace

BENCHMARK(BM_SampleIngest)->Arg(100000)->Arg(10000000)->Unit(benchmark::kNanosecond);
