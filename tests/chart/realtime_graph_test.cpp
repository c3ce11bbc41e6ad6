// The live chart and its overview strip in a real main window, offscreen: curves kept equal to the
// history while it wraps, the strip's decimation, the region and x-range coupling, pause and
// auto-fit, the crosshair and clearing.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

#include "support/chart_window_test.h"
#include "support/event_loop.h"
#include "support/form_part.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/theme.h"
#include "vesk_gui/main_window/overview_chart.h"
#include "vesk_gui/main_window/region_item.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"

namespace {

class ChartTest : public ChartWindowTest {
protected:
    // Voltage 5 V plus a ramp, current 1 A.
    void add_samples(int count) {
        for (int i = 0; i < count; ++i) add_next_sample(5.0 + 0.001 * _n, 1.0);
    }

    std::vector<double> curve_keys(QCPGraph* curve) {
        std::vector<double> keys;
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) keys.push_back(it->key);
        return keys;
    }

    std::vector<double> history_times() {
        const auto history = window->data().read();
        const auto t = history.times();
        return {t.begin(), t.end()};
    }

};

// Paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) w->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(ChartTest, RedrawWithEmptyHistoryShowsNothingAndKeepsTheRanges) {
    window->draw_graph();
    EXPECT_TRUE(graph->curve1()->data()->isEmpty());
    EXPECT_TRUE(graph->curve2()->data()->isEmpty());
    EXPECT_EQ(graph->plot()->yAxis->range(), QCPRange(0, 6));
    EXPECT_EQ(graph->plot()->yAxis2->range(), QCPRange(0, 1));
    EXPECT_EQ(graph->first_point_time(), std::nullopt);
}

TEST_F(ChartTest, CurvesStayEqualToTheHistoryWhileItWrapsAndTheViewFollowsTheNewest) {
    ASSERT_EQ(window->set_data_length(500), std::nullopt);
    // Uneven batches between redraws, past the capacity several times.
    for (int batch : {1, 7, 300, 250, 1, 499, 500, 1200, 3}) {
        add_samples(batch);
        window->draw_graph();
        ASSERT_EQ(curve_keys(graph->curve1()), history_times()) << "after a batch of " << batch;
        ASSERT_EQ(curve_keys(graph->curve2()), history_times());
    }
    const auto times = history_times();
    const double first = times[times.size() - 200], last = times.back();
    EXPECT_EQ(graph->first_point_time(), first);
    const QCPRange x = graph->plot()->xAxis->range();
    EXPECT_LT(x.lower, first);
    EXPECT_GT(x.upper, last);
    EXPECT_NEAR(x.center(), (first + last) / 2, 1e-9);
    // 5 V and up: the voltage axis shows 0-6 V (or its 2 V headroom), the current axis 0-1.5 A.
    EXPECT_EQ(graph->plot()->yAxis->range().lower, 0);
    EXPECT_NEAR(graph->plot()->yAxis2->range().upper, 1.5, 1e-12);
}

TEST_F(ChartTest, ValueAxesTickTheirPresentRange) {
    // The value axes make their ticks once per range: each change, there and back, shows the ticks
    // of the range it set, not those of the range before.
    QCustomPlot* plot = graph->plot();
    const std::tuple<double, const char*, const char*> steps[] = {{1, "1", "30"}, {100, "30", "1"}, {1, "1", "30"}};
    for (const auto& [top, shown, not_shown] : steps) {
        plot->yAxis2->setRange(0, top);
        plot->replot();
        const QVector<QString> labels = plot->yAxis2->tickVectorLabels();
        EXPECT_TRUE(labels.contains(shown)) << top;
        EXPECT_FALSE(labels.contains(not_shown)) << top;
    }
}

TEST_F(ChartTest, ResistanceLeavesOutOpenCircuitSamplesAndAnEmptySeriesDoesNotMoveTheView) {
    graph->set_live(true);  // a series change redraws at once only while live
    const double start = window->data().read().start_time();
    for (int i = 0; i < 20; ++i) window->data().add_sample(5, 0, start + 0.02 * i, OPEN_R);
    form_part<QComboBox>(*window, "comboGraph1Data")->setCurrentIndex(static_cast<int>(chart::Series::Voltage));
    window->draw_graph();
    const QCPRange before = graph->plot()->xAxis->range();
    form_part<QComboBox>(*window, "comboGraph1Data")->setCurrentIndex(static_cast<int>(chart::Series::Resistance));
    EXPECT_TRUE(graph->curve1()->data()->isEmpty());
    EXPECT_EQ(graph->plot()->xAxis->range(), before);
    EXPECT_EQ(graph->plot()->yAxis->label(), "阻值 (Ω)");

    form_part<QComboBox>(*window, "comboGraph1Data")->setCurrentIndex(static_cast<int>(chart::Series::None));
    EXPECT_FALSE(graph->plot()->isVisible());
    form_part<QComboBox>(*window, "comboGraph1Data")->setCurrentIndex(static_cast<int>(chart::Series::Power));
    EXPECT_TRUE(graph->plot()->isVisible());
    EXPECT_EQ(graph->curve1()->data()->size(), 20);
    graph->set_live(false);
}

TEST_F(ChartTest, OverviewDrawsTwoPointsPerPixelColumnAtMostOnceItHoldsMoreThanTen) {
    ASSERT_EQ(window->set_data_length(100000), std::nullopt);
    OverviewChart* overview = graph->overview();
    const int columns = overview->thumbnail_widget()->axisRect()->width();
    ASSERT_GT(columns, 100);
    struct Case {
        int total;
        int min_points, max_points;
    } cases[] = {{10, 0, 0}, {11, 11, 11}, {2500, columns, 2 * columns}, {100000, columns, 2 * columns}};
    PaintCounter painted{overview->thumbnail_widget()};
    int& drawn = painted.paints;
    for (const auto& c : cases) {
        add_samples(c.total - static_cast<int>(_n));
        const int drawn_before = drawn;
        window->draw_graph();
        // The traces are taken when the strip is drawn, at most ten times a second.
        if (c.total > 10) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return drawn > drawn_before; }, 1000)) << c.total;
        }
        for (QCPGraph* curve : {overview->thumbnail_curve_voltage(), overview->thumbnail_curve_current()}) {
            EXPECT_GE(curve->data()->size(), c.min_points) << c.total;
            EXPECT_LE(curve->data()->size(), c.max_points) << c.total;
        }
    }
    // The region marks the newest fifth of the buffered time; the y-ranges are the live chart's.
    const double t1 = history_times().back();  // the newest sample
    EXPECT_NEAR(overview->selection_region()->lower(), 0.8 * t1, 1e-9);
    EXPECT_DOUBLE_EQ(overview->selection_region()->upper(), t1);
    EXPECT_EQ(overview->thumbnail_widget()->yAxis->range(), graph->plot()->yAxis->range());
    EXPECT_EQ(overview->thumbnail_widget()->yAxis2->range(), graph->plot()->yAxis2->range());
}

TEST_F(ChartTest, ChartsShowTheWindowBehindThemInEitherTheme) {
    add_samples(100);
    window->draw_graph();
    for (const char* theme : {"dark", "light"}) {
        set_theme(theme);
        apply_form_theme(window.get());
        // No new samples: the theme alone must reach the charts.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        for (const QCustomPlot* plot : {static_cast<QCustomPlot*>(graph->plot()), graph->overview()->thumbnail_widget()}) {
            const QColor inside = shot.pixelColor(plot->mapTo(window.get(), QPoint(1, 1)));
            const QColor beside = shot.pixelColor(plot->mapTo(window.get(), QPoint(-2, 1)));
            EXPECT_EQ(inside.name().toStdString(), beside.name().toStdString()) << theme << " " << plot->objectName().toStdString();
        }
    }
}

TEST_F(ChartTest, DrawsOnlyForNewSamplesAndAtMostOnceAFrame) {
    add_samples(100);
    window->draw_graph();
    QTest::qWait(200);  // the strip's last pause ends
    PaintCounter painted{graph->plot(), graph->overview()->thumbnail_widget()};
    int redraws = 0;
    QObject::connect(graph, &RealtimeGraph::redrawing, [&] { ++redraws; });
    graph->set_frame_interval_ms(20);
    graph->set_live(true);

    // A second without samples: nothing is drawn, nothing painted.
    QTest::qWait(1000);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(painted.paints, 0);

    // Samples right after a redraw wait for the rest of the frame; more samples join that wait.
    graph->draw_graph();
    add_samples(1);
    graph->samples_arrived();
    ASSERT_TRUE(graph->redraw_pending());
    EXPECT_GE(graph->redraw_remaining_ms(), 15);
    QTest::qWait(5);
    const int remaining = graph->redraw_remaining_ms();
    add_samples(1);
    graph->samples_arrived();
    EXPECT_LE(graph->redraw_remaining_ms(), remaining);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !graph->redraw_pending(); }, 1000));
    // Samples polled once a frame come a little early or late: a millisecond early, they are
    // drawn at once, in the wake-up that brought them.
    QElapsedTimer since_draw;
    since_draw.start();
    graph->draw_graph();
    while (since_draw.nsecsElapsed() < 19'000'000) QCoreApplication::processEvents();
    add_samples(1);
    graph->samples_arrived();
    const int before = redraws;
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, before + 1);
    ASSERT_FALSE(graph->redraw_pending());
    redraws = 0;

    // A second of samples every 5 ms: one redraw a frame at most, never two less than a frame
    // (less its tenth of give) apart.
    QElapsedTimer since_redraw;
    qint64 shortest_gap_ms = 1000;
    QObject::connect(graph, &RealtimeGraph::redrawing, [&] {
        if (since_redraw.isValid()) shortest_gap_ms = std::min(shortest_gap_ms, since_redraw.elapsed());
        since_redraw.start();
    });
    // A busy machine runs the loop less often: only frames in which samples came count.
    QElapsedTimer clock;
    clock.start();
    std::set<qint64> frames_with_samples;
    while (clock.elapsed() < 1000) {
        add_samples(1);
        graph->samples_arrived();
        frames_with_samples.insert(clock.elapsed() / 20);
        QTest::qWait(5);
    }
    EXPECT_LE(redraws, clock.elapsed() / 20 + 1);
    EXPECT_GE(redraws, static_cast<int>(frames_with_samples.size()) / 2);
    EXPECT_GE(shortest_gap_ms, 18);

    // The stream stops: its last samples are drawn, then nothing more.
    QTest::qWait(50);
    EXPECT_EQ(static_cast<std::size_t>(graph->curve1()->data()->size()), history_times().size());
    const int after_stream = redraws;
    QTest::qWait(500);
    EXPECT_EQ(redraws, after_stream);

    // Paused, a second of samples moves nothing on screen: no redraw, no paint, no timer pending.
    graph->toggle_pause();
    QCoreApplication::processEvents();
    painted.paints = 0;
    redraws = 0;
    clock.restart();
    while (clock.elapsed() < 1000) {
        add_samples(1);
        graph->samples_arrived();
        EXPECT_FALSE(graph->redraw_pending());
        QTest::qWait(5);
    }
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(painted.paints, 0);
    // Going on, the next sample brings the chart up to the newest.
    graph->toggle_pause();
    add_samples(1);
    graph->samples_arrived();
    ASSERT_TRUE(QTest::qWaitFor([&] { return redraws == 1; }, 1000));
    EXPECT_EQ(static_cast<std::size_t>(graph->curve1()->data()->size()), history_times().size());
    graph->set_live(false);
}

TEST_F(ChartTest, OverviewIsDrawnTenTimesASecondAtMostAndEndsWithTheLastRedraw) {
    QCustomPlot* strip = graph->overview()->thumbnail_widget();
    QTest::qWait(200);  // the strip's first pause ends
    PaintCounter painted{strip};
    int& drawn = painted.paints;
    // A burst of ten live redraws, far quicker than a tenth of a second each: the strip is drawn for
    // the first (and for another only when the burst outlasts a pause), then once more at the end of
    // its pause, with what the last redraw left.
    for (int i = 0; i < 10; ++i) {
        add_samples(20);
        window->draw_graph();
        QCoreApplication::processEvents();
    }
    const int during = drawn;
    EXPECT_LE(during, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn == during + 1; }, 1000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return drawn > during + 1; }, 250));
    EXPECT_DOUBLE_EQ(strip->xAxis->range().upper, history_times().back());
}

TEST_F(ChartTest, ChartAndStripDrawnDirectlyLookAsAfterAFullReplot) {
    // Live redraws paint straight onto the widgets and leave the layer buffers behind; the picture
    // must be the one a full replot through the buffers gives.
    ASSERT_EQ(window->set_data_length(2000), std::nullopt);
    for (int i = 0; i < 2500; ++i) add_next_sample(5.0 + 0.5 * std::sin(0.01 * i), 0.6 + 0.3 * std::cos(0.013 * i));
    window->draw_graph();
    QTest::qWait(250);  // the strip's paced draw
    for (QCustomPlot* plot : {static_cast<QCustomPlot*>(graph->plot()), graph->overview()->thumbnail_widget()}) {
        const QImage shown = plot->grab().toImage();
        plot->replot();
        const QImage full = plot->grab().toImage();
        EXPECT_EQ(shown, full) << plot->metaObject()->className() << " " << plot->height();
        // The pictures hold antialiased traces and text: two blank widgets would compare equal too.
        std::set<QRgb> colours;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y));
        EXPECT_GT(colours.size(), 20u);
    }
}

TEST_F(ChartTest, DraggingTheRegionMovesTheLiveViewAndPanningMovesTheRegionWithoutALoop) {
    add_samples(3000);  // 60 s
    window->draw_graph();
    window->on_btnGraphKeep_clicked();  // paused: the next redraw would not move anything back
    QCoreApplication::processEvents();
    OverviewChart* overview = graph->overview();
    QCustomPlot* strip = overview->thumbnail_widget();
    RegionItem* region = overview->selection_region();
    strip->replot();

    // Drag the band 100 px to the left.
    const QCPAxis* axis = strip->xAxis;
    const int y = strip->axisRect()->center().y();
    const QPoint grab(static_cast<int>(axis->coordToPixel((region->lower() + region->upper()) / 2)), y);
    const double shift = axis->pixelToCoord(grab.x() - 100) - axis->pixelToCoord(grab.x());
    const double lower = region->lower(), upper = region->upper();
    QTest::mousePress(strip, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab.x() - 100, y), strip->mapToGlobal(QPointF(grab.x() - 100, y)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(grab.x() - 100, y));

    EXPECT_NEAR(region->lower(), lower + shift, 1e-9);
    EXPECT_NEAR(region->upper(), upper + shift, 1e-9);
    EXPECT_NEAR(graph->plot()->xAxis->range().lower, region->lower(), 1e-9);
    EXPECT_NEAR(graph->plot()->xAxis->range().upper, region->upper(), 1e-9);
    EXPECT_FALSE(overview->sync_in_progress());

    // Panning the live chart moves the region to its new range.
    graph->plot()->xAxis->setRange(10, 20);
    EXPECT_DOUBLE_EQ(region->lower(), 10);
    EXPECT_DOUBLE_EQ(region->upper(), 20);
    EXPECT_FALSE(overview->sync_in_progress());
}

TEST_F(ChartTest, PauseAndAutoFitDecideWhetherTheUserMayPanInTime) {
    QCustomPlot* plot = graph->plot();
    const auto pan = [plot] { return plot->interactions().testFlag(QCP::iRangeDrag); };
    EXPECT_TRUE(pan());  // before any toggle
    struct Step {
        void (VeskMainwindow::*press)();
        bool paused, auto_fit, pan;
        const char* keep_caption;
    } steps[] = {
        {&VeskMainwindow::on_btnGraphKeep_clicked, true, true, true, "继续"},
        {&VeskMainwindow::on_btnGraphKeep_clicked, false, true, false, "暂停"},
        {&VeskMainwindow::on_btnGraphAutoScale_clicked, false, false, true, "暂停"},
        {&VeskMainwindow::on_btnGraphKeep_clicked, true, false, true, "继续"},
        {&VeskMainwindow::on_btnGraphKeep_clicked, false, false, true, "暂停"},
        {&VeskMainwindow::on_btnGraphAutoScale_clicked, false, true, false, "暂停"},
    };
    for (const auto& s : steps) {
        (window.get()->*s.press)();
        EXPECT_EQ(graph->graph_keep_flag(), s.paused);
        EXPECT_EQ(graph->graph_auto_scale_flag(), s.auto_fit);
        EXPECT_EQ(pan(), s.pan);
        EXPECT_EQ(form_part<QPushButton>(*window, "btnGraphKeep")->text(), QString::fromUtf8(s.keep_caption));
        EXPECT_EQ(form_part<QPushButton>(*window, "btnGraphAutoScale")->text(), s.auto_fit ? "适应" : "手动");
        EXPECT_EQ(form_part<QComboBox>(*window, "comboGraph1Data")->isEnabled(), !s.paused);
    }
}

TEST_F(ChartTest, PausedChartKeepsItsPictureWhileTheHistoryFills) {
    add_samples(50);
    window->draw_graph();
    window->on_btnGraphKeep_clicked();
    add_samples(50);
    window->draw_graph();
    EXPECT_EQ(graph->curve1()->data()->size(), 50);
    window->on_btnGraphKeep_clicked();
    window->draw_graph();
    EXPECT_EQ(graph->curve1()->data()->size(), 100);
}

TEST_F(ChartTest, CrosshairReadsTheNearestSampleAndHidesWhenTheMouseLeaves) {
    add_samples(100);
    window->draw_graph();
    QCustomPlot* plot = graph->plot();
    plot->replot();
    const QPointF at(plot->xAxis->coordToPixel(0.02 * 40 + 0.004), plot->axisRect()->center().y());
    graph->onMouseMoved(at);
    EXPECT_TRUE(graph->mouse_in_chart());
    EXPECT_TRUE(graph->crosshair_v()->visible());
    ASSERT_TRUE(graph->crosshair_label()->visible());
    const QString text = graph->crosshair_label()->text();
    EXPECT_TRUE(text.contains("电压: 5.040V")) << text.toStdString();
    EXPECT_TRUE(text.contains("电流: 1.000A"));
    EXPECT_TRUE(text.contains("功率: 5.040W"));

    graph->onMouseMoved(QPointF(1, 1));  // outside the plot area
    EXPECT_FALSE(graph->mouse_in_chart());
    EXPECT_FALSE(graph->crosshair_v()->visible());
    EXPECT_FALSE(graph->crosshair_label()->visible());
}

TEST_F(ChartTest, AFollowingCrosshairShowsTheNewestCurvesNotAnOlderPicture) {
    // Live redraws paint directly and leave the layer buffers behind; a crosshair move redraws its
    // own layer buffer only, yet what it shows must be the present curves.
    add_samples(100);
    window->draw_graph();
    QCustomPlot* plot = graph->plot();
    plot->replot();
    const QPointF centre = plot->axisRect()->center();
    graph->onMouseMoved(centre);
    for (int i = 0; i < 100; ++i) add_next_sample(2.0, 0.2);
    window->draw_graph();
    graph->onMouseMoved(centre + QPointF(10, 0));
    ASSERT_TRUE(graph->crosshair_label()->visible());
    QImage shown = plot->grab().toImage();
    plot->replot();
    QImage full = plot->grab().toImage();
    // The read-out's text may be rasterised a shade differently on the two paths: it is left out.
    const auto* label = graph->crosshair_label();
    const QRect read_out = QRectF(label->topLeft->pixelPosition(), label->bottomRight->pixelPosition())
                               .toAlignedRect()
                               .adjusted(-3, -3, 3, 3);
    for (QImage* image : {&shown, &full}) QPainter(image).fillRect(read_out, Qt::black);
    EXPECT_EQ(shown, full);
}

TEST_F(ChartTest, ClearAsksFirstAndDecliningKeepsEverything) {
    add_samples(100);
    window->draw_graph();
    graph->onMouseMoved(QPointF(graph->plot()->axisRect()->center()));

    const auto answer = [](bool yes) {
        on_next_modal([yes](QWidget* modal) {
            auto* box = qobject_cast<CustomMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->messageLabel->text(), "确定要清空数据缓冲区吗？");
            yes ? box->accept() : box->reject();
        });
    };
    answer(false);
    form_part<QPushButton>(*window, "btnGraphClear")->click();
    EXPECT_EQ(window->data().read().update_count(), 100);
    EXPECT_EQ(graph->curve1()->data()->size(), 100);
    EXPECT_TRUE(graph->crosshair_label()->visible());

    answer(true);
    form_part<QPushButton>(*window, "btnGraphClear")->click();
    EXPECT_EQ(window->data().read().update_count(), 0);
    EXPECT_TRUE(graph->curve1()->data()->isEmpty());
    EXPECT_TRUE(graph->overview()->thumbnail_curve_voltage()->data()->isEmpty());
    EXPECT_FALSE(graph->crosshair_label()->visible());
    EXPECT_EQ(graph->first_point_time(), std::nullopt);
}

}  // namespace
