/*
 * Drives the live chart: it feeds two series from the shared history into the plot's curves, keeps
 * the value and time axes fitted, and follows the mouse with a crosshair and read-out. Redraws go
 * through _redraw, which calls _draw; _draw syncs the curves from one read of the history,
 * rescales the axes from the newest window, then moves the x range and the overview strip. Pause
 * (_graph_keep_flag) and auto-fit decide whether drawing moves the view and whether the user may
 * drag and zoom. _stale marks changes other than new samples, so a draw still happens when no
 * curve data changed.
 */
#include "vesk_gui/main_window/realtime_graph.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <chrono>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/main_window/time_axis_labels.h"
#include "vesk_gui/main_window/chart_image.h"
#include "vesk_gui/main_window/chart_markers.h"
#include "vesk_gui/main_window/overview_chart.h"
#include "vesk_gui/shell/banded_fill_graph.h"
#include "vesk_gui/shell/batched_line_graph.h"
#include "vesk_gui/shell/plot_options.h"

using chart::Series;

namespace {

// Newest samples the chart follows and takes its statistics from.
constexpr std::size_t WINDOW_SAMPLES = 200;

const QColor PEN1_COLOR("#34C759");
const QColor PEN2_COLOR("#007AFF");
const QColor AXIS_GREY("#808080");
const QColor TEXT_DARK("#333333");
const QColor TEXT_LIGHT("#C8C8C8");

// Major ticks at the given step (or a multiple of it when the range is too wide for that), with
// one minor tick half-way.
class HalfStepTicker : public QCPAxisTickerFixed {
public:
    // ssMultiples lets the ticker widen the step to a multiple of `step` when eight ticks at
    // `step` would be too dense.
    explicit HalfStepTicker(double step) {
        setTickStep(step);
        setScaleStrategy(ssMultiples);
        setTickCount(8);
    }

    // The plot asks at every redraw, and a value axis keeps its range for long: the ticks and their
    // labels (numbers formatted per locale) are made again only when the range or format changes.
    void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision, QVector<double>& ticks,
                  QVector<double>* sub_ticks, QVector<QString>* labels) override {
        // The cache key: the range ends plus everything that changes how labels are formatted.
        const Request request{range.lower, range.upper, locale, format, precision};
        if (request != _made_for) {
            QCPAxisTickerFixed::generate(range, locale, format, precision, _ticks, &_sub_ticks, &_labels);
            _made_for = request;
        }
        // The cached vectors are copied out on every call, hit or miss.
        ticks = _ticks;
        if (sub_ticks) *sub_ticks = _sub_ticks;
        if (labels) *labels = _labels;
    }

protected:
    // One sub tick between two majors puts it half-way.
    int getSubTickCount(double) override { return 1; }

private:
    struct Request {
        double lower = 0, upper = 0;
        QLocale locale;
        QChar format;
        int precision = -1;
        bool operator==(const Request&) const = default;
    };
    // Empty until the first call, so the first request always generates.
    std::optional<Request> _made_for;
    QVector<double> _ticks, _sub_ticks;
    QVector<QString> _labels;
};

// Ticks point only inward and there is no grid; the step comes from the caller (2 on the left
// axis, 1 on the right).
void set_value_axis_look(QCPAxis* axis, double step) {
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new HalfStepTicker(step)));
    axis->setTickLengthIn(8);
    axis->setTickLengthOut(0);
    axis->setSubTickLengthIn(4);
    axis->setSubTickLengthOut(0);
    axis->setBasePen(QPen(AXIS_GREY, 1));
    axis->grid()->setVisible(false);
}

// The axis line and labels take the trace's colour; the tick marks take it at alpha 180, so each
// value axis matches its curve.
void set_axis_pen(QCPAxis* axis, const QPen& pen) {
    QColor tick = pen.color();
    tick.setAlpha(180);
    axis->setBasePen(pen);
    axis->setTickPen(QPen(tick, 1));
    axis->setSubTickPen(QPen(tick, 1));
    axis->setTickLabelColor(pen.color());
    axis->setLabelColor(pen.color());
}

// Seconds since the epoch; together with monotonic_seconds it turns a sample's elapsed time into a
// time of day.
double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

chart::Range range_of(const QCPRange& r) { return {r.lower, r.upper}; }

}  // namespace

// Order matters: update_pen runs while _overview is still null and so skips the time-axis look;
// ensureTimeAxisVisible is called only after the overview exists, because it colours the
// thumbnail's axis too.
RealtimeGraph::RealtimeGraph(LivePlot* plot, RealtimeData& data, QWidget* window)
    : QObject(window),
      _data(data),
      _window(window),
      _plot(plot),
      _plot_area(plot->axisRect()),
      _curve1(new BatchedLineGraph(plot->xAxis, plot->yAxis)),
      _curve2(new BandedFillGraph(plot->xAxis, plot->yAxis2)),
      _redraw([this] { _draw(); }) {
    _init_axes();
    update_pen();

    _overview = new OverviewChart(_data, _plot, this);
    ensureTimeAxisVisible();
    _markers = new ChartMarkers(_data, _plot, window);
    _init_crosshair();
    _plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_plot, &QWidget::customContextMenuRequested, this, &RealtimeGraph::_show_context_menu);
}

void RealtimeGraph::_init_axes() {
    _plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The form asks for 480 px, more than a 800 px window leaves beside the readouts and the strip.
    _plot->setMinimumHeight(200);
    _plot->plotLayout()->setMargins(QMargins(5, 5, 5, 5));
    _plot->plotLayout()->setRowSpacing(5);
    // Wide data sets are drawn as each pixel column's extremes, so short spikes stay visible.
    for (QCPGraph* g : {curve1(), curve2()}) g->setAdaptiveSampling(true);
    // Applied before the axis looks below.
    apply_plot_options(_plot);

    set_value_axis_look(_plot->yAxis, 2);
    set_value_axis_look(_plot->yAxis2, 1);
    _plot->yAxis2->setVisible(true);
    hide_ticks(_plot->xAxis2);
    // Starting ranges until the first rescale.
    _plot->yAxis->setRange(0, 6);
    _plot->yAxis2->setRange(0, 1);

    QCPAxis* time_axis = _plot->xAxis;
    // A text ticker, so updateTimeAxis can hand it ready-made positions and labels.
    _time_ticker.reset(new QCPAxisTickerText);
    time_axis->setTicker(_time_ticker);
    time_axis->setSubTicks(false);
    time_axis->setTickLabelFont(QFont("Arial", 8, QFont::Normal));
    time_axis->setTickLengthIn(8);
    time_axis->setTickLengthOut(0);
    time_axis->grid()->setVisible(false);
    time_axis->setLabel(QString());
    // Every pan, zoom or programmatic range change recomputes the time ticks.
    connect(time_axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { updateTimeAxis(); });
    updateTimeAxis();

    // The fill under the right trace reaches down to zero. Its edge lies under the antialiased trace,
    // so an aliased fill looks the same and costs a third of the replot less.
    curve2()->setBrush(QColor(0, 122, 255, 30));
    curve2()->setAntialiasedFill(false);
    // Traces drawn segment by segment, without joins: at 2 px they look alike, and the replot takes a third.
    _plot->setPlottingHint(QCP::phFastPolylines, true);

    // Before the first pause or auto-fit toggle the user may already pan and zoom in time.
    _plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Drag and zoom act only on the time axis; the value ranges stay under _rescale.
    _plot_area->setRangeDrag(Qt::Horizontal);
    _plot_area->setRangeZoom(Qt::Horizontal);
    _plot_area->setRangeDragAxes(_plot->xAxis, nullptr);
    _plot_area->setRangeZoomAxes(_plot->xAxis, nullptr);
}

void RealtimeGraph::_init_crosshair() {
    // If setup throws, the warning is logged and the chart works without a crosshair; while
    // _crosshair_layer is null, the mouse handlers and _hide_crosshair return early.
    try {
        _plot->addLayer("crosshair");
        _crosshair_layer = _plot->layer("crosshair");

        _crosshair_v = new QCPItemStraightLine(_plot);
        _crosshair_v->setLayer(_crosshair_layer);
        _crosshair_v->setPen(QPen(QColor("#FF6B35"), 1, Qt::DashLine));
        _crosshair_v->setVisible(false);

        _crosshair_label = new QCPItemText(_plot);
        _crosshair_label->setLayer(_crosshair_layer);
        _crosshair_label->setColor(TEXT_DARK);
        _crosshair_label->setPen(QPen(QColor("#FF6B35"), 2));
        _crosshair_label->setBrush(QColor(255, 255, 255, 240));
        _crosshair_label->setFont(QFont("Arial", 10, QFont::Bold));
        _crosshair_label->setTextAlignment(Qt::AlignLeft);
        _crosshair_label->setPadding(QMargins(5, 3, 5, 3));
        _crosshair_label->setVisible(false);
        // Item coordinates are in axis units, so the line and label follow pans and zooms.
        for (QCPItemPosition* p : {_crosshair_v->point1, _crosshair_v->point2, _crosshair_label->position})
            p->setAxes(_plot->xAxis, _plot->yAxis);

        _plot->setMouseTracking(true);
        connect(_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { onMouseMoved(event->position()); });
        // The filter catches Leave, which the plot's mouseMove signal does not report.
        _plot->installEventFilter(this);
    } catch (const std::exception& e) {
        LOG_WARNING("Crosshair initialization failed: {}", e.what());
    }
}

bool RealtimeGraph::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _plot && event->type() == QEvent::Leave) onMouseLeave();
    // The event is still passed on; watching it never consumes it.
    return QObject::eventFilter(watched, event);
}

// Pens are fixed colours, made again here after a theme change.
void RealtimeGraph::update_pen() {
    _pen1 = QPen(PEN1_COLOR, 2);
    _pen2 = QPen(PEN2_COLOR, 2);
    curve1()->setPen(_pen1);
    curve2()->setPen(_pen2);
    _apply_axis_pens();
    if (_overview) ensureTimeAxisVisible();
    // A queued replot coalesces with others into one on the next event-loop pass.
    _plot->replot(QCustomPlot::rpQueuedReplot);
}

void RealtimeGraph::_apply_axis_pens() {
    set_axis_pen(_plot->yAxis, _pen1);
    set_axis_pen(_plot->yAxis2, _pen2);
}

QColor RealtimeGraph::time_text_color() const {
    // Dark text would vanish on the dark theme's background.
    return _window->palette().color(QPalette::Window).lightness() < 128 ? TEXT_LIGHT : TEXT_DARK;
}

// A failure is logged and leaves the axis as it was.
void RealtimeGraph::ensureTimeAxisVisible() {
    try {
        QCPAxis* axis = _plot->xAxis;
        axis->setTickLabelColor(time_text_color());
        _overview->thumbnail_widget()->xAxis->setTickLabelColor(time_text_color());
        axis->setBasePen(QPen(AXIS_GREY, 1));
        axis->setTickPen(QPen(AXIS_GREY, 1));
        axis->setVisible(true);
    } catch (const std::exception& e) {
        LOG_WARNING("Time axis visibility setup failed: {}", e.what());
    }
}

// While paused without markers nothing on screen depends on new samples, so no redraw is asked
// for.
void RealtimeGraph::samples_arrived() {
    if (_graph_keep_flag && !_markers->any_marker()) return;
    _redraw.request();
}

void RealtimeGraph::_draw() {
    // The history goes on while paused: the markers' figures follow it.
    _markers->refresh();
    if (_graph_keep_flag) return;
    emit redrawing();
    // _stale forces a draw even when neither curve gains data, e.g. after a series change.
    bool changed = _stale;
    std::size_t display_pts = 0;
    {
        // The history view is held only inside this block, for the copy and the sample count.
        const auto history = _data.read();
        if (_left != Series::None) changed |= _curve1.sync(history, _left);
        if (_right != Series::None) changed |= _curve2.sync(history, _right);
        // The window is the newest samples, at most 200: with 50 updates so far it is 50.
        display_pts = std::min<std::size_t>(WINDOW_SAMPLES, static_cast<std::size_t>(history.update_count()));
    }
    // When the right side is switched off, its old data is dropped once and counts as a change.
    if (_right == Series::None && !curve2()->data()->isEmpty()) {
        _curve2.clear();
        changed = true;
    }
    // Nothing new to show: no rescale, no replot.
    if (!changed) return;
    _stale = false;

    // Windows over the newest display_pts samples drive the value-axis fits.
    const auto left = _left != Series::None ? _curve1.window(display_pts) : std::nullopt;
    const auto right = _right != Series::None ? _curve2.window(display_pts) : std::nullopt;
    update_y_axis_range(left, right);
    // The first displayed sample is known before the x-range moves, so the ticks drawn for the new
    // range mark it.
    _first_point_time = left ? std::optional(left->first_time) : std::nullopt;
    // The x range follows the left window, padded by chart::padded_x_range; without a left series
    // only the ticks are recomputed.
    if (left) {
        const auto padded = chart::padded_x_range(left->first_time, left->last_time, _plot_area->width(),
                                                  range_of(_plot->xAxis->range()));
        _plot->xAxis->setRange(padded.lower, padded.upper);
        _overview->updateThumbnailSelection(left->first_time, left->last_time);
    } else {
        updateTimeAxis();
    }
    // Runs whether or not a left series exists, with the cleared first time in the latter case.
    _overview->updateThumbnailChart(_first_point_time);
    // Under a still mouse the view moves on: the crosshair reads the sample now under the mouse.
    if (_mouse_in_chart) _place_crosshair(_mouse_pos);
    _plot->refresh();
}

// Each side has its own try block, so a failure on one leaves the other side's rescale intact.
void RealtimeGraph::update_y_axis_range(std::optional<CurveFeed::Window> left, std::optional<CurveFeed::Window> right) {
    try {
        if (left) _rescale(_plot->yAxis, _left, *left);
    } catch (const std::exception&) {
        // A failed rescale leaves the left range as it was.
    }
    try {
        if (right) _rescale(_plot->yAxis2, _right, *right);
    } catch (const std::exception& e) {
        LOG_WARNING("电流轴调整失败: {}", e.what());
    }
}

// Voltage and current keep 0 at the bottom and change only the top when the helper returns one;
// power and resistance fit both ends around the window's min and max. No value from a helper means
// the axis keeps its range.
void RealtimeGraph::_rescale(QCPAxis* axis, Series series, const CurveFeed::Window& window) {
    const QCPRange present = axis->range();
    switch (series) {
        case Series::Voltage:
            if (const auto top = chart::voltage_axis_top(window.max, present.upper)) axis->setRange(0, *top);
            break;
        case Series::Current:
            if (const auto top = chart::current_axis_top(window.max, present.upper)) {
                axis->setRange(0, *top);
                LOG_INFO("电流轴调整: {:.2f}A -> {:.2f}A (当前电流: {:.2f}A)", present.upper, *top, window.max);
            }
            break;
        case Series::Power:
        case Series::Resistance:
            if (const auto r = chart::fitted_axis_range(window.min, window.max, range_of(present)))
                axis->setRange(r->lower, r->upper);
            break;
        case Series::None: break;
    }
}

// Tick positions come from the visible range, the plot width and the first displayed sample's
// time.
void RealtimeGraph::updateTimeAxis() {
    const QCPRange r = _plot->xAxis->range();
    const auto ticks = chart::live_time_ticks(r.lower, r.upper, _plot_area->width(), _first_point_time);
    if (ticks.empty()) return;  // the axis keeps its ticks
    _time_ticker->setTicks(time_axis_labels(*_plot->xAxis, _plot_area->width(), ticks));
}

namespace {

// A zero-span request at 0: the axis keeps its span, centred on 0.
void centre_on_zero(QCPAxis* axis) {
    // e.g. a range of 0..6 becomes -3..3; a zero-size range becomes -0.5..0.5.
    const double span = axis->range().size() > 0 ? axis->range().size() : 1.0;
    axis->setRange(-span / 2, span / 2);
}

void set_series_title(QCPAxis* axis, Series series, const QString& name) {
    axis->setLabel(name + " (" + chart::series_unit(series) + ")");
}

}  // namespace

// None hides the whole plot. _stale makes the next draw sync the new series; only while live is
// that draw done at once.
void RealtimeGraph::set_graph1_data(Series series, const QString& name) {
    _left = series;
    _stale = true;
    if (series == Series::None) {
        _plot->hide();
        return;
    }
    _plot->show();
    set_series_title(_plot->yAxis, series, name);
    if (live()) {
        centre_on_zero(_plot->yAxis);
        draw_graph();
    }
}

void RealtimeGraph::set_graph2_data(Series series, const QString& name) {
    _right = series;
    _stale = true;
    // Only the right axis hides here; the right curve's data is dropped by the next _draw.
    if (series == Series::None) {
        _plot->yAxis2->setVisible(false);
        return;
    }
    _plot->yAxis2->setVisible(true);
    set_series_title(_plot->yAxis2, series, name);
    if (live()) {
        centre_on_zero(_plot->yAxis2);
        draw_graph();
    }
}

// Pausing keeps the current view; the flag also gates _draw and samples_arrived.
void RealtimeGraph::toggle_pause() {
    _graph_keep_flag = !_graph_keep_flag;
    // Unpausing jumps back to the newest samples at the next redraw.
    if (!_graph_keep_flag) _stale = true;
    _apply_mouse_interaction();
    emit paused_changed(_graph_keep_flag);
}

void RealtimeGraph::show_span(double from, double to) {
    // Pausing first stops the next redraw from moving the range set here.
    if (!_graph_keep_flag) toggle_pause();
    _plot->xAxis->setRange(from, to);
    _plot->replot();
}

void RealtimeGraph::toggle_auto_fit() {
    _graph_auto_scale_flag = !_graph_auto_scale_flag;
    _apply_mouse_interaction();
    emit auto_fit_changed(_graph_auto_scale_flag);
}

void RealtimeGraph::_apply_mouse_interaction() {
    // The user may pan and zoom only when drawing will not overwrite the view: while paused, or
    // with auto-fit off.
    const bool free = _graph_keep_flag || !_graph_auto_scale_flag;
    _plot->setInteraction(QCP::iRangeDrag, free);
    _plot->setInteraction(QCP::iRangeZoom, free);
}

// Every part that holds samples or positions is emptied, and _stale plus the fresh ticks make the
// next draw start over.
bool RealtimeGraph::clear_history(bool skip_confirm) {
    if (!skip_confirm && !CustomMessageBox::question(_window, tr("警告"), tr("确定要清空数据缓冲区吗？"))) return false;
    _data.clear();
    _curve1.clear();
    _curve2.clear();
    _overview->clear_traces();
    _markers->remove_markers();
    _hide_crosshair();
    _first_point_time.reset();
    _stale = true;
    updateTimeAxis();
    _plot->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

void RealtimeGraph::_hide_crosshair() {
    // Nothing to hide when the crosshair failed to set up.
    if (!_crosshair_layer) return;
    _crosshair_v->setVisible(false);
    _crosshair_label->setVisible(false);
    // Hidden, it needs no buffer of its own to clear and blend at every replot.
    _crosshair_layer->setMode(QCPLayer::lmLogical);
    // Replots only this layer, not the curves.
    _crosshair_layer->replot();
}

// Searches the whole history, not just the window. The values are copied while the view is held;
// the time of day is worked out after it is released. Any exception yields no value.
std::optional<RealtimeGraph::SampleAt> RealtimeGraph::getDataAtPosition(double x) const {
    try {
        double origin = 0, t = 0;
        SampleAt sample{};
        {
            const auto history = _data.read();
            const auto index = chart::nearest_index(history.times(), x);
            if (!index) return std::nullopt;
            sample.voltage = history.voltages()[*index];
            sample.current = history.currents()[*index];
            t = history.times()[*index];
            origin = history.start_time();
        }
        sample.time_of_day = chart::sample_time_of_day(wall_clock_seconds(), monotonic_seconds(), origin, t);
        return sample;
    } catch (const std::exception& e) {
        LOG_WARNING("Data lookup failed: {}", e.what());
        return std::nullopt;
    }
}

void RealtimeGraph::onMouseMoved(const QPointF& pos) {
    try {
        if (!_crosshair_layer) return;
        // The mouse outside the axis rect (over axes or margins) is treated as leaving.
        if (!_plot_area->rect().contains(pos.toPoint())) {
            onMouseLeave();
            return;
        }
        _mouse_in_chart = true;
        _mouse_pos = pos;
        _place_crosshair(pos);
        // Only the crosshair layer repaints while the mouse moves.
        _crosshair_layer->replot();
    } catch (const std::exception& e) {
        LOG_WARNING("Mouse move handling failed: {}", e.what());
    }
}

void RealtimeGraph::_place_crosshair(const QPointF& pos) {
    // The mouse position is converted to time and left-axis value at the current view.
    const double x = _plot->xAxis->pixelToCoord(pos.x());
    const double y = _plot->yAxis->pixelToCoord(pos.y());
    // Two points at the same x make the straight line vertical; it extends through the whole plot.
    _crosshair_v->point1->setCoords(x, 0);
    _crosshair_v->point2->setCoords(x, 1);
    _crosshair_v->setVisible(true);
    // Its own paint buffer while shown: following the mouse redraws this layer alone.
    _crosshair_layer->setMode(QCPLayer::lmBuffered);

    const auto sample = getDataAtPosition(x);
    if (!sample) {
        _crosshair_label->setVisible(false);
    } else {
        _crosshair_label->setText(chart::crosshair_text(sample->time_of_day, sample->voltage, sample->current));
        // The helper picks the anchor and which side of the mouse the label goes, from where the
        // mouse sits in both ranges.
        const auto place = chart::crosshair_label_position(x, y, range_of(_plot->xAxis->range()),
                                                           range_of(_plot->yAxis->range()));
        _crosshair_label->position->setCoords(place.anchor);
        const Qt::Alignment side = place.left_of_mouse ? Qt::AlignRight : Qt::AlignLeft;
        _crosshair_label->setPositionAlignment(side | Qt::AlignBottom);
        // Near the top the read-out hangs down from its anchor instead of leaving the plot.
        if (_crosshair_label->top->pixelPosition().y() < _plot_area->top())
            _crosshair_label->setPositionAlignment(side | Qt::AlignTop);
        _crosshair_label->setVisible(true);
    }
}

void RealtimeGraph::onMouseLeave() {
    _mouse_in_chart = false;
    _hide_crosshair();
}

void RealtimeGraph::place_marker_at_crosshair() {
    const QCPRange view = _plot->xAxis->range();
    // Uses the crosshair's x while it is shown, otherwise the middle of the visible time range.
    _markers->place_marker(_crosshair_v && _crosshair_v->visible() ? _crosshair_v->point1->coords().x() : view.center());
}

void RealtimeGraph::save_image(const std::filesystem::path& file) {
    // The crosshair follows the mouse; it is no part of the picture.
    const bool crosshair = _crosshair_layer && _crosshair_layer->visible();
    // The crosshair is hidden for the save; its earlier visibility comes back whether the save
    // succeeds or throws.
    if (_crosshair_layer) _crosshair_layer->setVisible(false);
    try {
        save_chart_image(_plot, file, _window->palette().color(QPalette::Window));
    } catch (...) {
        if (_crosshair_layer) _crosshair_layer->setVisible(crosshair);
        throw;
    }
    if (_crosshair_layer) _crosshair_layer->setVisible(crosshair);
}

void RealtimeGraph::on_save_chart_image() {
    try {
        const auto name = time_stamped_name("chart_", std::time(nullptr)) + ".png";
        const QString proposed = QString::fromStdString((start_directory() / name).string());
        QString filter;
        QString path = QFileDialog::getSaveFileName(_window, tr("保存图表图像"), proposed,
                                                    tr("PNG 图像 (*.png);;SVG 图像 (*.svg)"), &filter);
        if (path.isEmpty()) return;
        // Without a suffix, the chosen filter decides between .svg and .png.
        if (QFileInfo(path).suffix().isEmpty()) path += filter.contains("svg") ? ".svg" : ".png";
        // A failure here reaches the catch below, which logs it and shows the message.
        save_image(path.toStdString());
        LOG_INFO("Chart image saved to {}", path.toStdString());
        CustomMessageBox(_window, tr("保存完成"), tr("图像已保存至：") + "\n" + QFileInfo(path).fileName());
    } catch (const std::exception& e) {
        LOG_ERROR("Saving the chart image failed: {}", e.what());
        CustomMessageBox(_window, tr("保存失败"), QString::fromStdString(e.what()));
    }
}

void RealtimeGraph::_show_context_menu(const QPoint& pos) {
    try {
        // x is taken when the menu opens, so the marker lands where the right click was, not where
        // the menu item is.
        const double x = _plot->xAxis->pixelToCoord(pos.x());
        QMenu menu(_plot);
        const auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, auto action) {
            QAction* a = menu.addAction(text);
            a->setShortcut(keys);
            a->setEnabled(enabled);
            // The triggered slot runs in this object's context; the menu and its actions live on
            // the stack.
            connect(a, &QAction::triggered, this, action);
        };
        // Placing is offered only when the click was inside the axis rect.
        add(tr("在此放置标记"), QKeySequence(Qt::Key_M), _plot_area->rect().contains(pos),
            [this, x] { _markers->place_marker(x); });
        add(tr("移除标记"), QKeySequence(Qt::Key_Escape), _markers->any_marker(), [this] { _markers->remove_markers(); });
        add(tr("导出选区…"), QKeySequence(), _markers->has_pair(), [this] { _markers->on_export_selection(); });
        menu.addSeparator();
        add(tr("保存图表图像…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), true, [this] { on_save_chart_image(); });
        // The shortcuts are shown in the menu; exec blocks until a choice or dismissal.
        menu.exec(_plot->mapToGlobal(pos));
    } catch (const std::exception& e) {
        LOG_WARNING("Chart menu failed: {}", e.what());
    }
}
