// The live chart's labels and read-outs describe what is on screen: no time printed twice, tenths
// when zoomed to a few seconds, the crosshair's sample the one under the mouse now, and no marker
// read-out once both markers are out of view.

#include <gtest/gtest.h>

#include <QSet>

#include "support/chart_window_test.h"
#include "vesk_gui/main_window/chart_markers.h"
#include "vesk_gui/main_window/chart_math.h"
#include "vesk_gui/main_window/realtime_graph.h"

namespace {

using chart::Tick;
using HonestChartTest = ChartWindowTest;

QStringList shown_labels(const QMap<double, QString>& labels) {
    QStringList shown;
    for (const QString& label : labels)
        if (!label.isEmpty()) shown << label;
    return shown;
}

}  // namespace

TEST(HonestTimeAxis, NoTimeIsPrintedTwice) {
    const struct {
        std::vector<Tick> ticks;
        QStringList shown;
    } cases[] = {
        // The range starts in the second of the first sample, far enough from it not to crowd it.
        {{{0.0, "00:00"}, {0.4, "★00:00"}, {10.0, "00:10"}}, {"★00:00", "00:10"}},
        // The range's end is a tick of its own, within the second of the last whole one.
        {{{205.0, "03:25"}, {206.0, "03:26"}, {207.0, "03:27"}, {207.6, "03:27"}}, {"03:25", "03:26", "03:27"}},
        {{{1.0, "00:01"}, {2.0, "00:02"}}, {"00:01", "00:02"}},
    };
    for (const auto& c : cases) EXPECT_EQ(shown_labels(chart::tick_label_map(c.ticks, 0.1)), c.shown) << c.shown.join(' ').toStdString();
}

TEST(HonestTimeAxis, AFewSecondsInViewAreTickedInTenths) {
    const auto ticks = chart::live_time_ticks(10.0, 12.0, 850, {});
    QStringList labels;
    for (const Tick& t : ticks) labels << t.label;
    EXPECT_EQ(labels, (QStringList{"00:10.0", "00:10.5", "00:11.0", "00:11.5", "00:12.0"}));
    EXPECT_EQ(chart::live_time_ticks(0.0, 0.8, 850, 0.1).front().label, "00:00.0");
    EXPECT_EQ(chart::time_tick_label(0.1, 0.1, 1), "★00:00.1");
    EXPECT_EQ(chart::time_tick_label(-0.3, {}, 1), "-00:00.3");
    // Whole seconds from three seconds up, as before.
    for (const Tick& t : chart::live_time_ticks(0.0, 3.0, 850, {})) EXPECT_FALSE(t.label.contains('.')) << t.label.toStdString();
}

TEST_F(HonestChartTest, CrosshairReadsTheSampleUnderAStillMouseWhileTheViewMoves) {
    for (int i = 0; i < 100; ++i) add_next_sample(1.0 + i, 0.5);
    window->draw_graph();
    QCustomPlot* plot = graph->plot();
    const QPointF mouse(plot->axisRect()->center().x(), plot->axisRect()->center().y());
    graph->onMouseMoved(mouse);
    ASSERT_TRUE(graph->crosshair_label()->visible());
    const QString before = graph->crosshair_label()->text();

    for (int i = 100; i < 200; ++i) add_next_sample(1.0 + i, 0.5);
    window->draw_graph();
    const double under_mouse = plot->xAxis->pixelToCoord(mouse.x());
    EXPECT_NEAR(graph->crosshair_v()->point1->coords().x(), under_mouse, 1e-9);
    EXPECT_NE(graph->crosshair_label()->text(), before);
    // The read-out's voltage is that of the sample nearest the mouse's time.
    double voltage = 0;
    {
        const auto history = window->data().read();
        voltage = history.voltages()[*chart::nearest_index(history.times(), under_mouse)];
    }
    EXPECT_TRUE(graph->crosshair_label()->text().contains(QString::number(voltage, 'f', 3) + "V"))
        << graph->crosshair_label()->text().toStdString() << " expected " << voltage;
}

TEST_F(HonestChartTest, MarkerReadOutHidesWhileBothMarkersAreOutOfView) {
    for (int i = 0; i < 100; ++i) add_next_sample(5.0, 1.0);
    window->draw_graph();
    QCPAxis* x = graph->plot()->xAxis;
    const QCPRange view = x->range();
    graph->markers()->place_marker(view.lower + 0.25 * view.size());
    graph->markers()->place_marker(view.lower + 0.5 * view.size());
    ASSERT_TRUE(graph->markers()->readout()->visible());

    x->setRange(view.upper + 10, view.upper + 20);
    EXPECT_FALSE(graph->markers()->readout()->visible());
    x->setRange(view.lower + 0.4 * view.size(), view.upper + 20);  // B in view again
    EXPECT_TRUE(graph->markers()->readout()->visible());
}
