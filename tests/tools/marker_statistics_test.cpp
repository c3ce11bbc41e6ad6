// Statistics between two markers against hand-computed figures, and the overview's min/max
// decimation keeping a single-sample spike in a long history.

#include <gtest/gtest.h>

#include <vector>

#include "vesk_gui/main_window/chart_math.h"
#include "vesk_gui/main_window/marker_statistics.h"

namespace {

// Five samples one second apart (0 .. 4 s), the newest arrived at 5 s.
struct Fixture {
    // Sample times in seconds, one second apart.
    std::vector<double> t{0, 1, 2, 3, 4};
    std::vector<double> v;
    std::vector<double> i;
    std::vector<double> p;

    // Power is derived per sample as v × i, so amps must be at least as long as volts.
    Fixture(std::vector<double> volts, std::vector<double> amps) : v(std::move(volts)), i(std::move(amps)) {
        for (std::size_t k = 0; k < v.size(); ++k) p.push_back(v[k] * i[k]);
    }
    // The history of times, voltage, current and power, with 5.0 s as the newest arrival, which
    // ends the last sample's hold.
    HistoryView view() const { return {t, v, i, p, 5.0}; }
};

TEST(MarkerStatistics, AgreesWithHandComputedFigures) {
    const Fixture constant({5, 5, 5, 5, 5}, {1, 1, 1, 1, 1});
    const Fixture ramp({2, 2, 2, 2, 2}, {0, 1, 2, 3, 4});
    const Fixture spike({2, 2, 2, 2, 2}, {1, 1, 50, 1, 1});
    // For "spike", 0 to 4 s holds the samples at 0, 1, 2 and 3 for a second each, so the charge is
    // 1 + 1 + 50 + 1 = 53 As and the energy at 2 V is 106 J; all five samples count, and the mean
    // is 54 / 5.
    struct Case {
        const char* name;
        const Fixture& f;
        double a, b;
        std::size_t samples;
        double i_mean, i_min, i_max;
        double charge_as, energy_j;
    } cases[] = {
        // Samples at 1, 2, 3; each holds its value for the second after it.
        {"constant", constant, 1, 3, 3, 1, 1, 1, 2, 10},
        {"either order", constant, 3, 1, 3, 1, 1, 1, 2, 10},
        // Samples at 1 and 2; the sample at 0 holds 0 A into the span, the one at 2 half a second.
        {"ramp", ramp, 0.5, 2.5, 2, 1.5, 1, 2, 1 + 2 * 0.5, 2 * (1 + 2 * 0.5)},
        {"spike", spike, 0, 4, 5, 54.0 / 5, 1, 50, 53, 106},
        {"between two samples", ramp, 1.25, 1.75, 0, 0, 0, 0, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = marker_statistics(c.f.view(), c.a, c.b);
        // Δt is the unsigned distance, whichever marker comes first.
        EXPECT_DOUBLE_EQ(s.delta_t, std::abs(c.b - c.a));
        EXPECT_EQ(s.samples, c.samples);
        EXPECT_DOUBLE_EQ(s.charge_as, c.charge_as);
        EXPECT_DOUBLE_EQ(s.energy_j, c.energy_j);
        // 1 mAh is 3.6 As and 1 mWh is 3.6 J, hence the division.
        EXPECT_DOUBLE_EQ(s.charge_mah(), c.charge_as / 3.6);
        EXPECT_DOUBLE_EQ(s.energy_mwh(), c.energy_j / 3.6);
        // "between two samples" has no sample inside, so there are no current figures, yet the
        // sample at 1 s still gives 1 A for 0.5 s of charge.
        ASSERT_EQ(s.current.has_value(), c.samples > 0);
        if (!s.current) continue;
        EXPECT_DOUBLE_EQ(s.current->mean, c.i_mean);
        EXPECT_DOUBLE_EQ(s.current->min, c.i_min);
        EXPECT_DOUBLE_EQ(s.current->max, c.i_max);
        // Voltage is the same in each fixture, so the power peak comes with the current peak.
        EXPECT_DOUBLE_EQ(s.power->max, c.f.v.front() * c.i_max);
        EXPECT_DOUBLE_EQ(s.voltage->mean, c.f.v.front());
    }
}

// At 2 W per held second: −3 to 1.5 counts the hold from 0 to 1.5, which is 3 J; 4.5 to 8 counts
// 4.5 to the newest arrival at 5, which is 1 J; −1 to 9 counts 0 to 5, which is 10 J.
TEST(MarkerStatistics, MarkersOutsideTheHistorySayWhereTheyAreAndCountOnlyWhatIsHeld) {
    const Fixture f({2, 2, 2, 2, 2}, {1, 1, 1, 1, 1});
    struct Case {
        double a, b;
        MarkerPlace from, to;
        std::size_t samples;
        double energy_j;
    } cases[] = {
        {-3, 1.5, MarkerPlace::LeftHistory, MarkerPlace::Inside, 2, 2 * 1.5},
        {4.5, 8, MarkerPlace::Inside, MarkerPlace::AfterNewest, 0, 2 * 0.5},
        {-5, -2, MarkerPlace::LeftHistory, MarkerPlace::LeftHistory, 0, 0},
        {-1, 9, MarkerPlace::LeftHistory, MarkerPlace::AfterNewest, 5, 2 * 5},
    };
    for (const auto& c : cases) {
        const auto s = marker_statistics(f.view(), c.a, c.b);
        EXPECT_EQ(s.from_place, c.from) << c.a;
        EXPECT_EQ(s.to_place, c.to) << c.b;
        EXPECT_EQ(s.samples, c.samples) << c.a;
        EXPECT_DOUBLE_EQ(s.energy_j, c.energy_j) << c.a;
    }
    // An empty history puts even a marker at 1 s to the left of it, with nothing counted.
    const auto empty = marker_statistics(HistoryView{}, 1, 2);
    EXPECT_EQ(empty.from_place, MarkerPlace::LeftHistory);
    EXPECT_EQ(empty.samples, 0u);
    EXPECT_EQ(empty.energy_j, 0);
}

// 10 million samples at 2 ms over 1000 columns is 10 000 samples a column, with at most a minimum
// and a maximum kept for each.
TEST(OverviewDecimation, KeepsAOneSampleSpikeInTenMillionSamples) {
    const std::size_t n = 10'000'000;
    std::vector<double> t(n), current(n, 1.0);
    for (std::size_t k = 0; k < n; ++k) t[k] = 0.002 * static_cast<double>(k);
    current[6'543'211] = 3.0;  // 2 ms long, a ten-thousandth of a pixel column
    // A one-sample dip must survive as well as the peak.
    current[123] = 0.2;
    const auto points = chart::min_max_columns(t, current, 1000);
    EXPECT_LE(points.size(), 2000u);
    // The starting values lie outside the data, so real points replace them.
    double top = 0, bottom = 10;
    for (const QPointF& p : points) {
        top = std::max(top, p.y());
        bottom = std::min(bottom, p.y());
    }
    EXPECT_EQ(top, 3.0);
    EXPECT_EQ(bottom, 0.2);
    // Points come out in time order, ready to draw as a line.
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), [](auto& a, auto& b) { return a.x() < b.x(); }));
    // A short history is drawn sample for sample.
    EXPECT_EQ(chart::min_max_columns(std::span(t).first(11), std::span(current).first(11), 1000).size(), 11u);
}

}  // namespace
