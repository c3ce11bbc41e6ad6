// The drawn points of any span keep every extreme of the rows they stand for, at every level, and
// stay bounded by the pixel width.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sessions/session_rows.h"

TEST(MinMaxPyramid, TracePointsKeepTheExtremesOfEverySpan) {
    SessionRows rows;
    const std::size_t n = 100000;
    for (std::size_t i = 0; i < n; ++i) {
        rows.time.push_back(0.002 * static_cast<double>(i));
        // A spike every 997 rows: an envelope that drops rows would lose it.
        rows.voltage.push_back(i % 997 == 500 ? 9.0 : 5.0 + 0.001 * std::sin(static_cast<double>(i)));
        rows.current.push_back(1.0);
    }
    const MinMaxPyramid pyramid(rows.voltage);
    std::vector<double> t, y;
    const struct {
        std::size_t first, last, columns;
    } spans[] = {{0, n, 800}, {0, n, 3}, {1234, 56789, 1000}, {500, 520, 1000}, {99990, n, 10}, {n - 1, n, 100}};
    for (const auto& span : spans) {
        trace_points(rows, rows.voltage, pyramid, span.first, span.last, span.columns, t, y);
        SCOPED_TRACE(testing::Message() << span.first << ".." << span.last << " in " << span.columns);
        ASSERT_EQ(t.size(), y.size());
        const auto begin = rows.voltage.begin() + static_cast<std::ptrdiff_t>(span.first);
        const auto end = rows.voltage.begin() + static_cast<std::ptrdiff_t>(span.last);
        // Buckets at the edges may reach a few rows beyond the span; no extreme inside it is lost.
        constexpr double FLOAT_STEP = 1e-6;
        EXPECT_GE(*std::max_element(y.begin(), y.end()), *std::max_element(begin, end) - FLOAT_STEP);
        EXPECT_LE(*std::min_element(y.begin(), y.end()), *std::min_element(begin, end) + FLOAT_STEP);
        EXPECT_LE(t.size(), 2 * MinMaxPyramid::FIRST_BUCKET_ROWS * span.columns + 4);
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
        EXPECT_LE(t.front(), rows.time[span.first]);
        EXPECT_GE(t.back(), rows.time[span.last - 1]);
    }
}
