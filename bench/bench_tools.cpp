// Statistics between two markers 1 000 samples apart: the cost must follow the samples between the
// markers, not the length of the history.

#include <benchmark/benchmark.h>

#include <vector>

#include "vesk_gui/main_window/marker_statistics.h"

namespace {

void BM_MarkerStats(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> t(n), v(n, 5.0), i(n), p(n);
    for (std::size_t k = 0; k < n; ++k) {
        t[k] = 0.002 * static_cast<double>(k);
        i[k] = 1.0 + 0.5 * static_cast<double>(k % 7);
        p[k] = v[k] * i[k];
    }
    const HistoryView history{t, v, i, p, 0.002 * static_cast<double>(n)};
    // In the middle of the history, between sample times, as a dragged marker lies.
    const double a = t[n / 2] + 0.0005;
    const double b = a + 0.002 * 1000;
    for (auto _ : state) {
        const auto s = marker_statistics(history, b, a);
        benchmark::DoNotOptimize(s.energy_j);
        if (s.samples != 1000) state.SkipWithError("markers not 1000 samples apart");
    }
}
BENCHMARK(BM_MarkerStats)->Arg(100000)->Arg(10000000);

}  // namespace
