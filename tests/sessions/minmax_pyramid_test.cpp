// A view's trace keeps every pixel column's extremes, whatever the zoom, with at most two points a
// column; the pyramid's extremes of any run of rows are those of the rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "sessions/session_rows.h"

namespace {

// Rows 2 ms apart with a pause of 7 s in the middle (a recording paused and resumed: the even
// spacing that the column search guesses from does not hold across it), a slow wave, noise, and
// a spike every 997 rows that an envelope dropping rows would lose.
SessionRows paused_recording(std::size_t n) {
    SessionRows rows;
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> jitter(-0.001, 0.001);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 0.002 * static_cast<double>(i) + (i >= n / 2 ? 7.0 : 0.0);
        rows.time.push_back(t);
        rows.voltage.push_back(i % 997 == 500 ? 9.0 : 5.0 + 0.1 * std::sin(t) + jitter(noise));
        rows.current.push_back(i % 1009 == 3 ? -1.0 : 1.0 + jitter(noise));
    }
    return rows;
}

// Float buckets round the extremes they keep.
constexpr double FLOAT_STEP = 1e-6;

}  // namespace

TEST(MinMaxPyramid, ExtremesOfAnyRunAreThoseOfItsRows) {
    const SessionRows rows = paused_recording(300000);
    const MinMaxPyramid pyramid(rows.voltage);
    std::mt19937 pick(11);
    std::vector<std::pair<std::size_t, std::size_t>> runs = {{0, 1}, {0, 16}, {15, 17}, {0, rows.size()},
                                                              {127, 129}, {rows.size() - 1, rows.size()},
                                                              {16 * 8 * 8, 16 * 8 * 8 * 3}, {1, rows.size() - 1}};
    for (int i = 0; i < 500; ++i) {
        const std::size_t a = pick() % rows.size(), length = 1 + pick() % (i < 250 ? 200 : rows.size());
        runs.emplace_back(a, std::min(rows.size(), a + length));
    }
    for (const auto& [first, last] : runs) {
        SCOPED_TRACE(testing::Message() << first << ".." << last);
        const auto begin = rows.voltage.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = rows.voltage.begin() + static_cast<std::ptrdiff_t>(last);
        const auto [low, high] = pyramid.extremes(rows.voltage, first, last);
        EXPECT_NEAR(low, *std::min_element(begin, end), FLOAT_STEP);
        EXPECT_NEAR(high, *std::max_element(begin, end), FLOAT_STEP);
    }
    // Too few rows for a bucket: the rows themselves.
    const std::vector<double> few = {3, 1, 2};
    const auto [low, high] = MinMaxPyramid(few).extremes(few, 0, 3);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 3);
}

TEST(MinMaxPyramid, ATraceKeepsEachColumnsExtremes) {
    const SessionRows rows = paused_recording(200000);
    const MinMaxPyramid pyramid(rows.current);
    const double end = rows.time.back();
    const struct {
        double from, to;
        std::size_t columns;
    } views[] = {{0, end, 800},  {0, end, 3},        {100, 180, 1000}, {190, 215, 640},
                 {1, 1.02, 800}, {end - 0.01, end, 100}, {50, 50.5, 1}};
    std::vector<std::size_t> bounds;
    std::vector<double> t, y;
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << view.from << ".." << view.to << " in " << view.columns);
        auto [first, last] = rows.rows_between(view.from, view.to);
        first = first > 0 ? first - 1 : 0;
        last = std::min(last + 1, rows.size());
        split_into_columns(rows.time, first, last, view.from, view.to, view.columns, bounds);
        ASSERT_GE(bounds.size(), 2u);
        EXPECT_EQ(bounds.front(), first);
        EXPECT_EQ(bounds.back(), last);
        // Each column's rows share one pixel column, and neighbours differ.
        const double width = (view.to - view.from) / static_cast<double>(view.columns);
        const auto column_of = [&](std::size_t row) { return std::floor((rows.time[row] - view.from) / width); };
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            ASSERT_LT(bounds[k], bounds[k + 1]);
            EXPECT_EQ(column_of(bounds[k]), column_of(bounds[k + 1] - 1));
            if (k > 0) {
                EXPECT_LT(column_of(bounds[k] - 1), column_of(bounds[k]));
            }
        }
        EXPECT_LE(bounds.size(), view.columns + 3);

        trace_points(rows, rows.current, pyramid, bounds, t, y);
        ASSERT_EQ(t.size(), y.size());
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
        EXPECT_LE(t.size(), 2 * (bounds.size() - 1));
        // Walk the points column by column: a column of one or two rows is drawn as its rows, a
        // larger one as its extremes at the time of its first row.
        std::size_t p = 0;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const std::size_t a = bounds[k], b = bounds[k + 1];
            ASSERT_LT(p, t.size());
            EXPECT_EQ(t[p], rows.time[a]);
            if (b - a == 1) {
                EXPECT_EQ(y[p++], rows.current[a]);
                continue;
            }
            ASSERT_LT(p + 1, t.size());
            EXPECT_EQ(t[p + 1], rows.time[b - a == 2 ? a + 1 : a]);
            const auto held = std::minmax_element(rows.current.begin() + static_cast<std::ptrdiff_t>(a),
                                                  rows.current.begin() + static_cast<std::ptrdiff_t>(b));
            EXPECT_NEAR(std::min(y[p], y[p + 1]), *held.first, FLOAT_STEP);
            EXPECT_NEAR(std::max(y[p], y[p + 1]), *held.second, FLOAT_STEP);
            p += 2;
        }
        EXPECT_EQ(p, t.size());
    }
}
