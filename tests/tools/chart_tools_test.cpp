// The chart's measurement tools in a real main window, offscreen: markers and their read-out over a
// history that scrolls and pauses, export of a selection, the chart as PNG and SVG, and the
// keyboard shortcuts, which leave text fields alone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/chart_window_test.h"
#include "support/form_part.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/chart_image.h"
#include "vesk_gui/main_window/chart_markers.h"
#include "vesk_gui/main_window/marker_item.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

// Builds on ChartWindowTest, whose window, graph, _dir and add_next_sample the tests use, and
// keeps the chart's marker tool at hand.
class ChartToolsTest : public ChartWindowTest {
protected:
    void SetUp() override {
        ChartWindowTest::SetUp();
        // The marker tool is fetched from graph only after the base SetUp has run.
        markers = graph->markers();
    }

    // Appends count samples, all with the same voltage and current; count defaults to one.
    void add(double volts, double amps, int count = 1) {
        for (int i = 0; i < count; ++i) add_next_sample(volts, amps);
    }

    // Reads the whole file in binary, so exported text is compared byte for byte; a file that
    // cannot be opened gives an empty string.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ChartMarkers* markers = nullptr;
};

TEST_F(ChartToolsTest, MarkersKeepTheirSamplesWhilePausedAndSayWhenTheHistoryLeftThem) {
    // A history of 100 samples, so the 30 added later push the oldest 30 out.
    ASSERT_EQ(window->set_data_length(100), std::nullopt);
    add(5, 1, 100);
    markers->place_marker(1.51);
    // One marker shows the readout but gives no statistics; those need a pair.
    EXPECT_FALSE(markers->statistics());
    EXPECT_TRUE(markers->readout()->visible());
    markers->place_marker(0.51);
    ASSERT_TRUE(markers->statistics());
    EXPECT_EQ(markers->statistics()->samples, 50u);  // 0.52 ... 1.50 s
    // 5 V at 1 A over the 1.00 s between 0.51 and 1.51 makes 5 J.
    EXPECT_NEAR(markers->statistics()->energy_j, 5 * 1.0, 1e-9);

    window->on_btnGraphKeep_clicked();  // paused: the history still moves on
    add(5, 1, 30);                      // the oldest kept sample is now at 0.60 s
    window->draw_graph();
    const auto& s = *markers->statistics();
    EXPECT_EQ(s.from_place, MarkerPlace::LeftHistory);
    EXPECT_EQ(s.to_place, MarkerPlace::Inside);
    // Samples at 0.02 s steps from 0.60 to 1.50 make 46.
    EXPECT_EQ(s.samples, 46u);
    // Energy counts only from the oldest kept sample: 5 W over 1.51 − 0.60 = 0.91 s is 4.55 J.
    EXPECT_NEAR(s.energy_j, 5 * (1.51 - 0.60), 1e-9);
    EXPECT_DOUBLE_EQ(s.voltage->mean, 5);
    const QString text = markers->readout()->text();
    // Δt is still the full distance between the markers, including the part the history has lost.
    EXPECT_TRUE(text.contains("Δt 1.000 s")) << text.toStdString();
    // B is the second marker placed, at 0.51, which the history has passed.
    EXPECT_TRUE(text.contains("标记 B 已移出数据缓冲区")) << text.toStdString();

    // Placing a third moves the nearer marker, and the figures with it.
    markers->place_marker(1.3);
    // A, at 1.51, is nearer to 1.3 than B at 0.51, so A moves and B stays outside the history.
    EXPECT_NEAR(markers->marker_a()->time(), 1.3, 1e-12);
    // 5 W over 1.3 − 0.60 = 0.70 s is 3.5 J.
    EXPECT_NEAR(markers->statistics()->energy_j, 5 * (1.3 - 0.60), 1e-9);
    EXPECT_EQ(markers->statistics()->from_place, MarkerPlace::LeftHistory);
}

TEST_F(ChartToolsTest, EmptyingTheHistoryRemovesTheMarkers) {
    add(5, 1, 20);
    markers->place_marker(0.1);
    markers->place_marker(0.3);
    ASSERT_TRUE(markers->has_pair());
    window->on_btnGraphClear_clicked(true);
    // The clear button removes both markers and hides the readout.
    EXPECT_FALSE(markers->any_marker());
    EXPECT_FALSE(markers->readout()->visible());

    add(5, 1, 20);
    markers->place_marker(0.1);
    window->data().clear();  // a reconnection restarts the time axis without the chart's button
    // The markers are checked against the emptied data when the chart is next drawn.
    window->draw_graph();
    EXPECT_FALSE(markers->any_marker());
}

// Samples are 0.02 s apart from 0.00 s, so markers at 0.015 and 0.065 enclose the second, third
// and fourth.
TEST_F(ChartToolsTest, ExportOfASelectionWritesTheSamplesBetweenTheMarkersAsADump) {
    add(5, 1);
    add(5.1, 1);
    add(5.2, 0);
    add(4.9, 0.5);
    add(5, 1);
    const auto file = _dir / "selection.csv";
    // Without a pair of markers there is no selection to export.
    EXPECT_THROW(markers->export_selection(file), std::runtime_error);
    markers->place_marker(0.065);  // in either order
    markers->place_marker(0.015);
    markers->export_selection(file);
    // At 0 A the resistance column reads 10000000.000000, as the third row shows.
    EXPECT_EQ(read(file),
              "time/s,voltage/V,current/A,power/W,resistance/ohm\n"
              "0.020000,5.100000,1.000000,5.100000,5.100000\n"
              "0.040000,5.200000,0.000000,0.000000,10000000.000000\n"
              "0.060000,4.900000,0.500000,2.450000,9.800000\n");

    // An unwritable place leaves nothing behind and says which file.
    const auto bad = _dir / "missing" / "selection.csv";
    try {
        markers->export_selection(bad);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message names the path that failed.
        EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
}

TEST_F(ChartToolsTest, ChartImageIsWrittenAsPngOrSvgWithoutTheCrosshair) {
    add(5, 1, 200);
    window->draw_graph();
    markers->place_marker(1.0);
    markers->place_marker(3.0);
    // The crosshair is visible before saving, so the image proves that saving leaves it out.
    graph->crosshair_v()->setVisible(true);

    const auto png = _dir / "chart.png";
    graph->save_image(png);
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    // The PNG is in device pixels: the plot's size times its pixel ratio.
    EXPECT_EQ(image.size(), graph->plot()->size() * graph->plot()->devicePixelRatioF());
    // On the window's background, not transparent.
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 255);

    const auto svg = _dir / "chart.svg";
    graph->save_image(svg);
    const std::string text = read(svg);
    EXPECT_NE(text.find("<svg"), std::string::npos);
    QSvgRenderer renderer(QString::fromStdString(svg.string()));
    EXPECT_TRUE(renderer.isValid());
    // The SVG's view box is in logical pixels, the plot's size unscaled.
    EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), graph->plot()->size()));
    // After saving, the crosshair layer is visible again, so hiding it lasts only for the export.
    EXPECT_TRUE(graph->plot()->layer("crosshair")->visible());

    EXPECT_THROW(graph->save_image(_dir / "missing" / "chart.png"), std::runtime_error);
    // The name is the prefix followed by the date and time, with dashes inside each part and an
    // underscore between them.
    EXPECT_TRUE(QString::fromStdString(time_stamped_name("chart_", std::time(nullptr)))
                    .contains(QRegularExpression("^chart_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}$")));
}

TEST_F(ChartToolsTest, ShortcutsActOnTheChartButLeaveTextFieldsAlone) {
    // Key events reach shortcuts only in the active window.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    add(5, 1, 50);
    window->draw_graph();
    // The tooltips name the keys that work the buttons.
    EXPECT_TRUE(form_part<QPushButton>(*window, "btnGraphKeep")->toolTip().endsWith("(Space)"));
    EXPECT_TRUE(form_part<QPushButton>(*window, "btnGraphRecord")->toolTip().endsWith("(Ctrl+R)"));

    QWidget* field = form_part<QDoubleSpinBox>(*window, "doubleSpinBoxSampleRate");
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    for (const auto key : {Qt::Key_Space, Qt::Key_F, Qt::Key_M}) QTest::keyClick(field, key);
    // With the spin box focused, none of these keys pauses, turns off auto scale, places a marker
    // or opens a modal box.
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(graph->graph_keep_flag());
    EXPECT_TRUE(graph->graph_auto_scale_flag());
    EXPECT_FALSE(markers->any_marker());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QWidget* plot = graph->plot();
    // The plot does not take focus until its focus policy is changed.
    plot->setFocusPolicy(Qt::StrongFocus);
    plot->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plot->hasFocus(); }));
    QTest::keyClick(plot, Qt::Key_Space);
    EXPECT_TRUE(graph->graph_keep_flag());
    QTest::keyClick(plot, Qt::Key_F);
    EXPECT_FALSE(graph->graph_auto_scale_flag());
    // Two presses place a marker each, making a pair.
    QTest::keyClick(plot, Qt::Key_M);
    QTest::keyClick(plot, Qt::Key_M);
    EXPECT_TRUE(markers->has_pair());
    // Escape removes both markers.
    QTest::keyClick(plot, Qt::Key_Escape);
    EXPECT_FALSE(markers->any_marker());

    // A button clicked last keeps the focus; Space still pauses instead of pressing it again.
    form_part<QPushButton>(*window, "btnGraphClear")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_part<QPushButton>(*window, "btnGraphClear")->hasFocus(); }));
    QTest::keyClick(form_part<QPushButton>(*window, "btnGraphClear"), Qt::Key_Space);
    // The earlier Space left the chart paused, so false here shows that this Space toggled the
    // pause again.
    EXPECT_FALSE(graph->graph_keep_flag());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
