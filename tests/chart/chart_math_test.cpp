// The live chart's rules without widgets: axis ranges with their thresholds, time-axis and overview
// ticks, nearest-sample lookup and the crosshair's read-out.

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>

#include "vesk_gui/main_window/chart_math.h"

using namespace chart;

TEST(ChartAxes, VoltageTopFollowsTheWindowMaximumPastOneVolt) {
    struct Case {
        double max, present_top;
        std::optional<double> top;
    } cases[] = {
        {6.0, 10.0, 6.0},  {6.5, 6.0, 8.5},  {29, 6.0, 30.0},  {40, 6.0, 30.0},
        {7.3, 8.5, std::nullopt},  // target 9.3 is within 1 V
        {5.0, 6.0, std::nullopt},  {0.0, 20.0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(voltage_axis_top(c.max, c.present_top), c.top) << c.max << " from " << c.present_top;
}

TEST(ChartAxes, CurrentTopGrowsReadilyAndShrinksOnlyPastAWiderMargin) {
    struct Case {
        double max, present_top;
        std::optional<double> top;
    } cases[] = {
        {0.4, 5.0, 1.0},           {0.8, 5.0, 1.3},          {2.0, 5.0, 2.5},  {4.0, 1.0, 5.0},
        {0.53, 1.0, std::nullopt}, {0.56, 1.0, 1.06},        // growing: 0.03 A is not enough, 0.06 A is
        {1.8, 2.5, std::nullopt},  {1.6, 2.5, 2.1},          // shrinking: 0.2 A is not enough, 0.4 A is
        {-0.2, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto top = current_axis_top(c.max, c.present_top);
        ASSERT_EQ(top.has_value(), c.top.has_value()) << c.max << " from " << c.present_top;
        if (top) {
            EXPECT_NEAR(*top, *c.top, 1e-12);
        }
    }
}

TEST(ChartAxes, OtherSeriesFitTheirWindowWhenItLeavesOrRattlesInTheRange) {
    // Power of 7.5 W after a series change left the axis centred on 0.
    auto r = fitted_axis_range(7.4, 7.5, {-3, 3});
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->lower, 0);
    EXPECT_DOUBLE_EQ(r->upper, 8.25);
    EXPECT_FALSE(fitted_axis_range(6.0, 7.0, *r));      // fits and fills most of it
    EXPECT_TRUE(fitted_axis_range(1.0, 2.0, *r));       // fills less than half
    EXPECT_TRUE(fitted_axis_range(-1.0, 2.0, {0, 3}));  // below the range
}

TEST(ChartAxes, XRangeIsPaddedAndAZeroSpanKeepsThePresentSpan) {
    const auto padded = padded_x_range(10, 14, 900, {0, 1});
    EXPECT_NEAR(padded.lower, 10 - 4 / 30.0, 1e-12);
    EXPECT_NEAR(padded.upper, 14 + 4 / 30.0, 1e-12);
    const auto single = padded_x_range(5, 5, 900, {0, 4});
    EXPECT_DOUBLE_EQ(single.lower, 3);
    EXPECT_DOUBLE_EQ(single.upper, 7);
}

TEST(ChartTicks, LabelsAreElapsedWholeSecondsWithAStarAtTheFirstSample) {
    struct Case {
        double position;
        std::optional<double> first;
        const char* label;
    } cases[] = {
        {3725, {}, "01:02:05"}, {59, {}, "00:59"},     {0.7, {}, "00:00"},     {59, 59.05, "★00:59"},
        {59, 59.2, "00:59"},    {-0.7, {}, "00:00"},   {-1.2, {}, "-00:01"},   {-3725, {}, "-01:02:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_tick_label(c.position, c.first), QString::fromUtf8(c.label)) << c.position;
}

namespace {
std::vector<double> positions(const std::vector<Tick>& ticks) {
    std::vector<double> out;
    for (const auto& t : ticks) out.push_back(t.position);
    return out;
}
}  // namespace

TEST(ChartTicks, LiveAxisTicksFollowTheIntervalRules) {
    struct Case {
        double x0, x1, width;
        std::optional<double> first;
        std::vector<double> expected;
    } cases[] = {
        // 4 s over 850 px: target 8, interval 1 s, the first sample marked between.
        {0, 4, 850, 0.12, {0, 0.12, 1, 2, 3, 4}},
        // Interval 1 s, but only three whole steps fit: 0, 1, 2, 3, then 3.5 is 0.5 past the last.
        {0, 3.5, 850, {}, {0, 1, 2, 3, 3.5}},
        // A narrow view: three ticks at most; with one whole step the midpoint is inserted.
        {0, 15, 100, {}, {0, 5, 10}},
        {0, 1.5, 100, {}, {0, 0.5, 1}},
        // 100 s over 400 px: target 8, nearest interval 10 s, ten steps -> 15 s.
        {0, 100, 400, {}, {0, 15, 30, 45, 60, 75, 90, 100}},
        // No width yet: five ticks.
        {0, 60, 0, {}, {0, 15, 30, 45, 60}},
        // The first sample outside the span (and its 10 % margin) is not marked.
        {0, 10, 400, 12, {0, 2, 4, 6, 8, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(positions(live_time_ticks(c.x0, c.x1, c.width, c.first)), c.expected) << c.x1;
    EXPECT_TRUE(live_time_ticks(0, INFINITY, 400, {}).empty());
}

TEST(ChartTicks, OverviewOfHundredSecondsOnSixHundredPixels) {
    const auto ticks = overview_time_ticks(0, 100, 600, 96);
    ASSERT_EQ(ticks.size(), 5u);
    const char* labels[] = {"00:00", "00:10", "00:20", "00:30", "★01:36"};
    const double at[] = {0, 10, 20, 30, 96};
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_DOUBLE_EQ(ticks[i].position, at[i]);
        EXPECT_EQ(ticks[i].label, QString::fromUtf8(labels[i]));
    }
    // Narrow strips take fewer, wider labels; the end is added when it lies far enough on.
    EXPECT_EQ(positions(overview_time_ticks(0, 100, 250, {})), (std::vector<double>{0, 60, 100}));
    EXPECT_EQ(positions(overview_time_ticks(0, 20, 0, {})), (std::vector<double>{0, 5, 10, 15, 20}));
    EXPECT_TRUE(overview_time_ticks(5, 5, 600, {}).empty());
}

TEST(ChartCrosshair, NearestSampleIsTheEarlierOnATie) {
    const std::vector<double> times{0, 1, 1, 2, 4};
    struct Case {
        double x;
        std::size_t index;
    } cases[] = {{-5, 0}, {0.4, 0}, {0.5, 0}, {0.6, 1}, {1.0, 1}, {1.5, 1}, {3.0, 3}, {3.1, 4}, {9, 4}};
    for (const auto& c : cases) EXPECT_EQ(nearest_index(times, c.x), c.index) << c.x;
    EXPECT_EQ(nearest_index({}, 1.0), std::nullopt);
}

TEST(ChartCrosshair, ReadOutAndTimeOfDay) {
    EXPECT_EQ(crosshair_text("10:20:30.456", 5.0, 1.25),
              QString::fromUtf8("时间: 10:20:30.456\n电压: 5.000V\n电流: 1.250A\n功率: 6.250W"));

    // A sample taken 2.5 s after the origin, read 10 s after the origin: 7.5 s before the wall clock.
    const QDateTime wall = QDateTime::fromString("2026-03-04T12:00:00.000", Qt::ISODateWithMs);
    const double wall_now = wall.toMSecsSinceEpoch() / 1000.0;
    EXPECT_EQ(sample_time_of_day(wall_now, 110.0, 100.0, 2.5), "11:59:52.500");
    // Milliseconds are truncated, not rounded.
    EXPECT_EQ(sample_time_of_day(wall_now + 0.0009, 110.0, 100.0, 2.5), "11:59:52.500");
}

TEST(ChartCrosshair, LabelSitsBesideTheMouseAndInsideTheView) {
    const Range xr{0, 100}, yr{0, 10};
    struct Case {
        double x, y;
        QPointF anchor;
        bool left;
    } cases[] = {
        {50, 5, {52, 5.5}, false},  {90, 5, {88, 5.5}, true},  // flipped near the right edge
        {50, 9.8, {52, 9.5}, false},                           // kept under the top
        {50, -2, {52, 0.5}, false},                            // kept above the bottom
    };
    for (const auto& c : cases) {
        const auto p = crosshair_label_position(c.x, c.y, xr, yr);
        EXPECT_NEAR(p.anchor.x(), c.anchor.x(), 1e-9);
        EXPECT_NEAR(p.anchor.y(), c.anchor.y(), 1e-9);
        EXPECT_EQ(p.left_of_mouse, c.left);
    }
}

TEST(TimeAxisLabels, ALabelCrowdingTheStarredOneIsLeftOutButItsTickStays) {
    using chart::Tick;
    const std::vector<Tick> ticks{{0.0, "00:00"}, {0.4, "★00:00"}, {10.0, "00:10"}, {20.0, "00:20"}};
    const auto labels = chart::tick_label_map(ticks, 5.0);
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels.value(0.0), "");
    EXPECT_EQ(labels.value(0.4), "★00:00");
    EXPECT_EQ(labels.value(10.0), "00:10");
    EXPECT_EQ(labels.value(20.0), "00:20");

    const std::vector<Tick> plain{{0.0, "00:00"}, {1.0, "00:01"}};
    EXPECT_EQ(chart::tick_label_map(plain, 5.0).value(1.0), "00:01");
}
