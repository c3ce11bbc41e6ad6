#include "vesk_gui/main_window/overview_chart.h"

#include <QBoxLayout>
#include <QDateTime>

#include <fmt/format.h>

#include "logging/log.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/main_window/chart_math.h"
#include "vesk_gui/main_window/region_item.h"
#include "vesk_gui/main_window/time_axis_labels.h"
#include "vesk_gui/shell/batched_line_graph.h"
#include "vesk_gui/shell/live_plot.h"
#include "vesk_gui/shell/plot_options.h"

namespace {

constexpr int STRIP_HEIGHT = 60;

std::string geometry_text(const QWidget* w) {
    const QRect r = w->geometry();
    return fmt::format("QRect({}, {}, {}, {})", r.x(), r.y(), r.width(), r.height());
}

}  // namespace

OverviewChart::OverviewChart(RealtimeData& data, QCustomPlot* main_plot, QObject* parent)
    : QObject(parent), _data(data), _main(main_plot), _plot(new LivePlot) {
    _plot->setAccessibleName(tr("波形概览"));
    _plot->setFixedHeight(STRIP_HEIGHT);
    _plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _plot->setStyleSheet("QFrame { border: 1px solid #CCCCCC; border-radius: 3px; }");
    connect(_plot, &QCustomPlot::beforeReplot, this, &OverviewChart::_bring_up_to_date);
    _late_replot.setSingleShot(true);
    connect(&_late_replot, &QTimer::timeout, this, &OverviewChart::_replot_soon);
    _plot->setVisible(false);
    apply_plot_options(_plot);

    QCPAxisRect* rect = _plot->axisRect();
    rect->setupFullAxesBox(false);
    for (QCPAxis* axis : {_plot->yAxis, _plot->yAxis2, _plot->xAxis2}) hide_ticks(axis);
    _plot->yAxis2->setVisible(true);
    QCPAxis* time_axis = _plot->xAxis;
    time_axis->setTickLabelColor(QColor("#333333"));
    time_axis->setBasePen(QPen(QColor("#666666")));
    time_axis->setTickPen(QPen(QColor("#666666")));
    time_axis->setTickLabelFont(QFont("Arial", 8));
    time_axis->setTickLengthIn(0);
    time_axis->setTickLengthOut(5);
    time_axis->setSubTicks(false);
    time_axis->grid()->setVisible(false);
    _ticker.reset(new QCPAxisTickerText);
    time_axis->setTicker(_ticker);
    _set_starting_ticks();
    // Room at the sides for the labels of the first and last tick, which the plot leaves out when
    // they would be cut at its edge.
    rect->setMinimumMargins(QMargins(22, 0, 22, 0));

    _voltage = new BatchedLineGraph(time_axis, _plot->yAxis);
    _voltage->setPen(QPen(QColor("#34C759"), 1.5));
    _current = new BatchedLineGraph(time_axis, _plot->yAxis2);
    _current->setPen(QPen(QColor("#007AFF"), 1));
    for (QCPGraph* g : {_voltage, _current}) g->setAdaptiveSampling(true);
    _plot->setPlottingHint(QCP::phFastPolylines, true);

    // Dragging in the strip outside the region pans it horizontally; vertical moves are off.
    _plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    _plot->setContextMenuPolicy(Qt::NoContextMenu);

    _region = new RegionItem(_plot);
    _region->set_brush(QColor(128, 128, 128, 100));
    _region->set_edge_pen(QPen(QColor("#888888"), 1));
    _region->set_region(0, 100);
    connect(_region, &RegionItem::region_changed, this, &OverviewChart::onThumbnailRegionChanged);
    connect(_main->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &OverviewChart::onMainViewRangeChanged);
    // The edges show that they can be grabbed.
    connect(_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        if (event->buttons() != Qt::NoButton) return;
        const auto part = _region->part_at(event->position());
        const bool edge = part == RegionItem::Part::LowerEdge || part == RegionItem::Part::UpperEdge;
        _plot->setCursor(edge ? Qt::SizeHorCursor : Qt::ArrowCursor);
    });
}

void OverviewChart::_set_starting_ticks() {
    // Until the first samples arrive the axis reads the clock times of the next 40 s.
    const QDateTime now = QDateTime::currentDateTime();
    QMap<double, QString> ticks;
    for (int s = 0; s <= 40; s += 10) ticks.insert(s, now.addSecs(s).toString("HH:mm:ss"));
    _ticker->setTicks(ticks);
}

void OverviewChart::install(QBoxLayout* layout, QWidget* placeholder) {
    if (!layout) {
        LOG_WARNING("缩略图初始化失败: 新的缩略图容器未找到");
        LOG_WARNING("缩略图将被禁用");
        return;
    }
    LOG_INFO("找到新的缩略图占位符和布局");
    const int index = placeholder ? layout->indexOf(placeholder) : -1;
    if (index >= 0) {
        layout->removeWidget(placeholder);
        placeholder->hide();
        layout->insertWidget(index, _plot);
        LOG_INFO("缩略图已成功插入到专用容器中，索引: {}", index);
    } else {
        layout->addWidget(_plot);
        LOG_INFO("缩略图已添加到专用容器的布局末尾");
    }
    _plot->setMinimumHeight(STRIP_HEIGHT);
    _plot->setMaximumHeight(STRIP_HEIGHT);
    _plot->show();
    LOG_INFO("缩略图容器几何: {}", geometry_text(_plot));
    LOG_INFO("主图表几何: {}", geometry_text(_main));
}

namespace {

constexpr int REPLOT_INTERVAL_MS = 100;
// How long a request held back by the cap waits past it for a live redraw to draw it along.
constexpr int LATE_REPLOT_GRACE_MS = 50;

QVector<QCPGraphData> graph_points(const std::vector<QPointF>& points) {
    QVector<QCPGraphData> out;
    out.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF& p : points) out.append(QCPGraphData(p.x(), p.y()));
    return out;
}

// Columns of the strip before it has been laid out.
constexpr std::size_t DEFAULT_COLUMNS = 1000;

}  // namespace

void OverviewChart::_replot_soon() {
    const qint64 since = _since_replot.isValid() ? _since_replot.elapsed() : REPLOT_INTERVAL_MS;
    if (since < REPLOT_INTERVAL_MS) {
        // Held back, and drawn with the first live redraw after the cap, in that redraw's paint: a
        // timer of its own would wake the program and paint the window once more, ten times a
        // second. The timer stands in when no redraw comes (paused, the stream stopped).
        if (!_late_replot.isActive()) _late_replot.start(int(REPLOT_INTERVAL_MS - since) + LATE_REPLOT_GRACE_MS);
        return;
    }
    _late_replot.stop();
    // Painted directly with the next paint of the window, as the live chart is: no layer buffers
    // filled, and no flush of its own.
    _bring_up_to_date();
    _plot->refresh();
    _since_replot.start();
}

void OverviewChart::_bring_up_to_date() {
    _refresh_traces();
    _refresh_ticks();
}

void OverviewChart::_refresh_ticks() {
    if (!_ticks_stale) return;
    _ticks_stale = false;
    const QCPRange span = _plot->xAxis->range();
    const auto ticks = chart::overview_time_ticks(span.lower, span.upper, _plot->width(), _first_point_time);
    if (!ticks.empty()) _ticker->setTicks(time_axis_labels(*_plot->xAxis, _plot->width(), ticks));
}

void OverviewChart::_refresh_traces() {
    if (!_traces_stale) return;
    _traces_stale = false;
    QVector<QCPGraphData> voltage, current;
    {
        const auto history = _data.read();
        const int width = _plot->axisRect()->width();
        const std::size_t columns = width > 0 ? static_cast<std::size_t>(width) : DEFAULT_COLUMNS;
        _extremes.sync(history);
        voltage = graph_points(_extremes.columns(history, HistoryExtremes::Voltage, columns));
        current = graph_points(_extremes.columns(history, HistoryExtremes::Current, columns));
    }
    _voltage->data()->set(voltage, true);
    _current->data()->set(current, true);
}

void OverviewChart::updateThumbnailChart(std::optional<double> first_point_time) {
    double t0 = 0, t1 = 0;
    {
        const auto history = _data.read();
        const auto times = history.times();
        if (times.size() <= chart::OVERVIEW_MIN_SAMPLES) return;
        t0 = times.front();
        t1 = times.back();
    }
    // The traces and the ticks are made when the strip is drawn next.
    _traces_stale = true;
    _ticks_stale = true;
    _first_point_time = first_point_time;
    _plot->yAxis->setRange(_main->yAxis->range());
    _plot->yAxis2->setRange(_main->yAxis2->range());

    const double span = t1 - t0;
    _region->set_region(std::max(t0, t1 - 0.2 * span), t1);
    _plot->xAxis->setRange(t0, t1);
    _replot_soon();
}

void OverviewChart::updateThumbnailSelection(double start, double end) {
    if (_sync_in_progress) return;
    _sync_in_progress = true;
    _region->set_region(start, end);
    _sync_in_progress = false;
    _replot_soon();
}

void OverviewChart::clear_traces() {
    _traces_stale = false;
    _voltage->data()->clear();
    _current->data()->clear();
    _replot_soon();
}

void OverviewChart::onThumbnailRegionChanged(double lower, double upper) {
    if (_sync_in_progress) return;
    updateMainChartRange(lower, upper);
}

void OverviewChart::updateMainChartRange(double lower, double upper) {
    if (_sync_in_progress) return;
    _sync_in_progress = true;
    // The live chart's range handler sees the flag and leaves the region where the user put it.
    _main->xAxis->setRange(lower, upper);
    _sync_in_progress = false;
    _main->replot(QCustomPlot::rpQueuedReplot);
}

void OverviewChart::onMainViewRangeChanged(const QCPRange& range) {
    if (_sync_in_progress) return;
    _sync_in_progress = true;
    _region->set_region(range.lower, range.upper);
    _sync_in_progress = false;
    _replot_soon();
}
