// The overview's block summary against the history it summarises: every column's extremes come
// from the samples still held, a one-sample spike shows until it leaves the ring.

#include <gtest/gtest.h>

#include <algorithm>

#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/sample_ingest.h"
#include "vesk_gui/main_window/history_extremes.h"

namespace {

double value_range_max(const std::vector<QPointF>& points) {
    double m = -1e300;
    for (const auto& p : points) m = std::max(m, p.y());
    return m;
}

}  // namespace

TEST(HistoryExtremes, SpikeShowsUntilItLeavesAndPointsStayInTimeOrder) {
    RealtimeData data(1000000);
    data.restart(0.0);  // the time axis starts at 0 s
    HistoryExtremes extremes;
    const long long spike_at = 250123;
    long long n = 0;
    const auto add = [&](long long count) {
        for (long long k = 0; k < count; ++k, ++n) {
            const double v = n == spike_at ? 9.0 : 5.0 + 0.001 * (n % 7);
            // Each entry carries the arrival of the sample before it: entry n sits at 0.02 n s.
            data.add_sample(v, n == spike_at ? 3.0 : 1.0, 0.02 * static_cast<double>(n + 1), OPEN_R);
        }
        extremes.sync(data.read());
    };
    add(100);                   // short history: read sample by sample
    add(300000 - 100);          // 61 samples a block: from the blocks
    auto volts = extremes.columns(data.read(), HistoryExtremes::Voltage, 700);
    ASSERT_GE(volts.size(), 700u);
    ASSERT_LE(volts.size(), 1400u);
    EXPECT_TRUE(std::is_sorted(volts.begin(), volts.end(), [](auto a, auto b) { return a.x() < b.x(); }));
    EXPECT_EQ(value_range_max(volts), 9.0);
    EXPECT_EQ(value_range_max(extremes.columns(data.read(), HistoryExtremes::Current, 700)), 3.0);
    EXPECT_DOUBLE_EQ(volts.front().x(), 0.0);

    // Wrap the ring until the spike has left, in uneven steps.
    for (long long step : {700000LL, 250200LL, 7LL}) add(step);
    volts = extremes.columns(data.read(), HistoryExtremes::Voltage, 700);
    EXPECT_LT(value_range_max(volts), 5.01);
    // Nothing from samples that left: the oldest block was taken again from what is held.
    const double oldest = data.read().times().front();
    EXPECT_GE(volts.front().x(), oldest);
    EXPECT_LT(volts.front().x(), oldest + 0.02 * 7);

    // A clear starts the summary over.
    data.clear();
    add(300001);
    EXPECT_LT(value_range_max(extremes.columns(data.read(), HistoryExtremes::Voltage, 700)), 5.01);
}
