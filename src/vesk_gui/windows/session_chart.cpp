/*
 * Shows one recorded session as voltage and current traces over time. Around them it draws an
 * overview strip marking the viewed span, an optional time-shifted overlay trace from another
 * session, a packet lane, session markers, a pointer cross-hair with a read-out, and two user
 * markers A and B. Every change of the main x range goes through _on_range_changed, which moves
 * the overview region and traces the view again. _update_traces splits the visible time span into
 * roughly one column per pixel and has trace_points produce each column's points from the rows or
 * their pyramids, so the number of points drawn follows the width and not the session length. The
 * cross-hair and the overview region sit on buffered layers of their own and are redrawn alone,
 * and most methods and the event filter do nothing until set_session has been called.
 */
#include "vesk_gui/windows/session_chart.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "vesk_gui/core/setting.h"
#include "vesk_gui/shell/packet_lane.h"
#include "vesk_gui/shell/plot_options.h"

namespace {

const QColor VOLTAGE_COLOR(30, 144, 255);
const QColor CURRENT_COLOR(255, 140, 0);
const QColor OVERLAY_COLOR(220, 60, 220);
const QColor MARKER_COLOR(46, 204, 113);
const QColor SESSION_MARKER_COLOR(160, 160, 160);
constexpr int OVERVIEW_HEIGHT = 70;
// A press and release closer than this are a click (a marker), not a drag (a pan).
constexpr int CLICK_SLOP_PX = 4;
// Trace columns beyond the plot's pixel width (see the constructor).
constexpr int COLUMN_SLACK = 32;

// shift is added to every time, which places an overlay session on this session's axis. The data
// is passed as already sorted, so the times are taken to be in ascending order.
void set_points(QCPGraph* graph, const std::vector<double>& times, const std::vector<double>& values, double shift = 0) {
    QVector<QCPGraphData> points(static_cast<qsizetype>(times.size()));
    for (std::size_t i = 0; i < times.size(); ++i) points[static_cast<qsizetype>(i)] = {times[i] + shift, values[i]};
    graph->data()->set(points, true);
}

// The value axis fitted to what its graphs show (null ones left out), with a little room above
// and below.
void fit_value_axis(QCPAxis* axis, std::initializer_list<const QCPGraph*> graphs) {
    std::optional<QCPRange> range;
    for (const QCPGraph* graph : graphs) {
        bool found = false;
        const QCPRange shown = graph ? graph->getValueRange(found) : QCPRange();
        if (!found) continue;
        if (range) range->expand(shown);
        else range = shown;
    }
    if (!range) return;
    // The padding is 5% of the span; a flat trace is padded by 5% of its magnitude, and by at
    // least 0.01. A constant 5 V gives a range of 4.75 to 5.25.
    const double pad = range->size() > 0 ? range->size() * 0.05 : std::max(std::abs(range->upper) * 0.05, 0.01);
    axis->setRange(range->lower - pad, range->upper + pad);
}

// Points closer than a pixel look the same without antialiasing, which halves the drawing of a
// dense trace (a noisy signal at full resolution); sparse traces keep the user's choice.
void antialias_when_sparse(QCustomPlot* plot, const QCPGraph* trace, std::size_t columns) {
    // For example, 5000 points over 832 columns are drawn without antialiasing even when the
    // setting asks for it.
    const bool smooth = setting.plot_config.antialias && trace->data()->size() <= static_cast<int>(columns);
    plot->setAntialiasedElement(QCP::aePlottables, smooth);
    plot->setNotAntialiasedElement(QCP::aePlottables, !smooth);
}

QCPItemStraightLine* vertical_line(QCustomPlot* plot, const QColor& color, Qt::PenStyle style) {
    auto* line = new QCPItemStraightLine(plot);
    line->setPen(QPen(color, 1, style));
    line->setSelectable(false);
    // The line is created hidden; set_vertical shows it once it has a time.
    line->setVisible(false);
    return line;
}

QCPItemText* tag(QCustomPlot* plot, const QColor& color) {
    auto* text = new QCPItemText(plot);
    // x is in plot time and y is a share of the axis rect, so y = 0 pins the tag to the top of the
    // plot whatever the value range.
    text->position->setTypeX(QCPItemPosition::ptPlotCoords);
    text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setColor(color);
    text->setSelectable(false);
    text->setVisible(false);
    return text;
}

void set_vertical(QCPItemStraightLine* line, double time) {
    line->point1->setCoords(time, 0);
    line->point2->setCoords(time, 1);
    line->setVisible(true);
}

// Puts `items` on a new top layer with a buffer of its own, so that replotting that layer redraws
// them alone.
void put_on_layer_of_its_own(QCustomPlot* plot, const QString& name, std::initializer_list<QCPAbstractItem*> items) {
    // The new layer goes above whatever layer is on top now.
    plot->addLayer(name, plot->layer(plot->layerCount() - 1), QCustomPlot::limAbove);
    QCPLayer* layer = plot->layer(name);
    // A buffered layer has its own paint buffer, which is what lets layer()->replot() redraw just
    // this layer.
    layer->setMode(QCPLayer::lmBuffered);
    for (QCPAbstractItem* item : items) item->setLayer(layer);
}

// The plot stands on the window's background; its lines take the theme's text colour.
void style_plot(QCustomPlot* plot) {
    make_plot_transparent(plot);
    apply_theme_axes(plot);
}

}  // namespace

SessionChart::SessionChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    _plot = new LivePlot(this);
    apply_plot_options(_plot);
    _plot->setPlottingHint(QCP::phFastPolylines, true);
    _plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Drag and zoom act only along time; fit_value_axis sets the value axes.
    _plot->axisRect()->setRangeDrag(Qt::Horizontal);
    _plot->axisRect()->setRangeZoom(Qt::Horizontal);
    _plot->yAxis->setLabel(tr("电压 (V)"));
    _plot->yAxis2->setLabel(tr("电流 (A)"));
    _plot->yAxis2->setVisible(true);
    _plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerTime>::create());
    _voltage = _plot->addGraph(_plot->xAxis, _plot->yAxis);
    _voltage->setPen(QPen(VOLTAGE_COLOR, 1));
    _current = _plot->addGraph(_plot->xAxis, _plot->yAxis2);
    _current->setPen(QPen(CURRENT_COLOR, 1));
    _overlay_graph = _plot->addGraph(_plot->xAxis, _plot->yAxis);
    _overlay_graph->setPen(QPen(OVERLAY_COLOR, 1, Qt::DashLine));
    _overlay_graph->setVisible(false);
    // The lane fetches its packets through this callback when it needs them instead of holding a
    // list of its own.
    _lane = new PacketLane(_plot, [this] { return packets(); });
    _lane->set_visible(false);
    // The crosshair follows the pointer on a layer of its own: a move redraws it alone, not the traces.
    _crosshair = vertical_line(_plot, QColor(128, 128, 128), Qt::DashLine);
    _crosshair_text = tag(_plot, QColor());
    _crosshair_text->setPadding(QMargins(4, 2, 4, 2));
    put_on_layer_of_its_own(_plot, "crosshair", {_crosshair, _crosshair_text});
    _line_a = vertical_line(_plot, MARKER_COLOR, Qt::SolidLine);
    _line_b = vertical_line(_plot, MARKER_COLOR, Qt::SolidLine);
    layout->addWidget(_plot, 1);

    _overview = new LivePlot(this);
    apply_plot_options(_overview);
    _overview->setFixedHeight(OVERVIEW_HEIGHT);
    _overview->xAxis->setTicker(QSharedPointer<QCPAxisTickerTime>::create());
    _overview->yAxis->setTickLabels(false);
    _overview->yAxis2->setVisible(false);
    _overview_voltage = _overview->addGraph();
    _overview_voltage->setPen(QPen(VOLTAGE_COLOR, 1));
    _overview_region = new QCPItemRect(_overview);
    // The region is in time along x and spans the full height (0 to 1 of the axis rect) along y.
    _overview_region->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    _overview_region->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    _overview_region->setPen(QPen(VOLTAGE_COLOR));
    _overview_region->setBrush(QColor(30, 144, 255, 50));
    _overview_region->setSelectable(false);
    // Panning moves the region alone: the strip's trace is not drawn again.
    put_on_layer_of_its_own(_overview, "view", {_overview_region});
    layout->addWidget(_overview);

    apply_colors();
    // Every range change, whether from a drag, a zoom, set_view or fit, traces the view again.
    connect(_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &SessionChart::_on_range_changed);
    // The traces are taken for a few columns more than the plot has pixels, so that new tick labels
    // widening or narrowing the axes at the replot leave no pixel column without a stroke; only a
    // larger change (a resize) takes them again for the width the plot then has.
    connect(_plot, &QCustomPlot::afterLayout, this, [this] {
        const int width = _plot->axisRect()->width();
        // With 832 traced columns (a width of 800 plus 32 of slack), widths from 768 to 832 keep
        // the traces; a width of 833 or more, or below 768, traces again.
        if (width > _traced_columns || width + 2 * COLUMN_SLACK < _traced_columns) _update_traces();
    });
    _plot->installEventFilter(this);
    _overview->installEventFilter(this);
    // Mouse tracking lets moves with no button pressed reach the event filter, which drives the
    // cross-hair.
    _plot->setMouseTracking(true);
}

void SessionChart::apply_colors() {
    style_plot(_plot);
    style_plot(_overview);
    // The read-out tag takes the application palette's text and window colours, so it follows the
    // theme.
    _crosshair_text->setColor(QApplication::palette().color(QPalette::WindowText));
    _crosshair_text->setBrush(QApplication::palette().color(QPalette::Window));
    _plot->replot(QCustomPlot::rpQueuedReplot);
    _overview->replot(QCustomPlot::rpQueuedReplot);
}

void SessionChart::set_session(std::shared_ptr<const OpenedSession> session, std::vector<TimelinePacket> packets) {
    _session = std::move(session);
    // The previous session's user markers and session markers are removed before the new ones are
    // made.
    remove_markers();
    for (auto* line : _session_marker_lines) _plot->removeItem(line);
    for (auto* label : _session_marker_labels) _plot->removeItem(label);
    _session_marker_lines.clear();
    _session_marker_labels.clear();
    if (_session->metadata.metadata)
        for (const SessionMarker& marker : _session->metadata.metadata->markers) {
            auto* line = vertical_line(_plot, SESSION_MARKER_COLOR, Qt::DashDotLine);
            set_vertical(line, marker.time);
            auto* label = tag(_plot, SESSION_MARKER_COLOR);
            label->position->setCoords(marker.time, 0.0);
            label->setText(QString::fromStdString(marker.label));
            // A marker with an empty label still gets its line, but no tag.
            label->setVisible(!marker.label.empty());
            _session_marker_lines.push_back(line);
            _session_marker_labels.push_back(label);
        }
    _lane_packets = std::move(packets);
    // Any lane mark left from the previous session is cleared.
    _lane->mark(std::nullopt);
    _lane->set_visible(!_lane_packets.empty());
    _draw_overview();
    fit();
    _update_traces();  // the view may not have changed, the session has
    _plot->replot();
    _overview->replot();
    emit overview_drawn();
}

void SessionChart::_draw_overview() {
    const SessionRows& rows = _session->data.rows;
    // Uses at least 200 columns, even when the strip is narrower than that.
    const auto columns = static_cast<std::size_t>(std::max(_overview->axisRect()->width(), 200));
    // The strip always covers the whole session, from its first time to its last.
    split_into_columns(rows.time, 0, rows.size(), _session->first_time(), _session->last_time(), columns, _bounds);
    trace_points(rows, rows.voltage, _session->data.voltage_pyramid, _bounds, _times, _values);
    set_points(_overview_voltage, _times, _values);
    antialias_when_sparse(_overview, _overview_voltage, columns);
    fit_value_axis(_overview->yAxis, {_overview_voltage});
    _overview->xAxis->setRange(_session->first_time(), _session->last_time());
}

void SessionChart::set_overlay(std::shared_ptr<const OpenedSession> overlay, Channel channel, double shift) {
    _overlay = std::move(overlay);
    _overlay_channel = channel;
    _overlay_shift = shift;
    // The overlay goes on the voltage or the current axis to match its channel; its times are
    // moved by shift when traced.
    _overlay_graph->setValueAxis(channel == Channel::Voltage ? _plot->yAxis : _plot->yAxis2);
    _overlay_graph->setVisible(true);
    _update_traces();
    _plot->replot();
}

void SessionChart::clear_overlay() {
    _overlay.reset();
    // From now on _update_traces passes null for the overlay, so fit_value_axis leaves it out.
    _overlay_graph->data()->clear();
    _overlay_graph->setVisible(false);
    _plot->replot();
}

void SessionChart::set_view(double from, double to) { _plot->xAxis->setRange(from, to); }

void SessionChart::fit() {
    if (!_session) return;
    const double first = _session->first_time(), last = _session->last_time();
    // A session whose last time is not after its first gets a one-second view, so the range is
    // never empty.
    set_view(first, last > first ? last : first + 1);
}

void SessionChart::_on_range_changed(const QCPRange& range) {
    if (!_session) return;
    _set_time_format(range.size());
    _overview_region->topLeft->setCoords(range.lower, 0);
    _overview_region->bottomRight->setCoords(range.upper, 1);
    _update_traces();
    _plot->replot(QCustomPlot::rpQueuedReplot);
    // Only the region's layer in the strip is redrawn, not its voltage trace.
    _overview_region->layer()->replot();
}

void SessionChart::_update_traces() {
    if (!_session) return;
    const QCPRange range = _plot->xAxis->range();
    // The traces are taken for the plot width plus slack, at least 100 columns; the afterLayout
    // handler compares the width against this value.
    _traced_columns = std::max(_plot->axisRect()->width() + COLUMN_SLACK, 100);
    const auto columns = static_cast<std::size_t>(_traced_columns);
    const auto draw = [&](const OpenedSession& session, double shift,
                          std::initializer_list<std::pair<Channel, QCPGraph*>> traces) {
        const SessionRows& rows = session.data.rows;
        // One row beyond each edge, so the lines run on to the plot's border.
        auto [first, last] = rows.rows_between(range.lower - shift, range.upper - shift);
        // A first row of 10 and a last of 50 become 9 and 51; first stops at 0 and last at the row
        // count.
        first = first > 0 ? first - 1 : 0;
        last = std::min(last + 1, rows.size());
        // The shift is taken off the view range, so an overlay is split on its own times;
        // set_points adds the shift back.
        split_into_columns(rows.time, first, last, range.lower - shift, range.upper - shift, columns, _bounds);
        for (const auto& [channel, graph] : traces) {
            const bool voltage = channel == Channel::Voltage;
            // Each channel is traced from its own rows and its own pyramid.
            trace_points(rows, voltage ? rows.voltage : rows.current,
                         voltage ? session.data.voltage_pyramid : session.data.current_pyramid, _bounds, _times,
                         _values);
            set_points(graph, _times, _values, shift);
        }
    };
    draw(*_session, 0, {{Channel::Voltage, _voltage}, {Channel::Current, _current}});
    if (_overlay) draw(*_overlay, _overlay_shift, {{_overlay_channel, _overlay_graph}});
    // Whether antialiasing is used follows the density of the voltage trace only.
    antialias_when_sparse(_plot, _voltage, columns);
    const QCPGraph* overlay = _overlay ? _overlay_graph : nullptr;
    // Each value axis fits its own trace, plus the overlay when the overlay is on that axis.
    fit_value_axis(_plot->yAxis, {_voltage, _overlay_channel == Channel::Voltage ? overlay : nullptr});
    fit_value_axis(_plot->yAxis2, {_current, _overlay_channel == Channel::Current ? overlay : nullptr});
}

void SessionChart::_set_time_format(double span) {
    // Milliseconds once a few seconds fill the view; whole seconds over longer spans.
    const QString format = span < 20 ? "%h:%m:%s.%z" : "%h:%m:%s";
    auto ticker = qSharedPointerCast<QCPAxisTickerTime>(_plot->xAxis->ticker());
    // The format is set only when it changes.
    if (ticker && ticker->timeFormat() != format) ticker->setTimeFormat(format);
}

void SessionChart::_show_crosshair(double time) {
    const SessionRows& rows = _session->data.rows;
    // The row nearest the pointer: its own time and values are what the read-out shows.
    auto at = static_cast<std::size_t>(std::lower_bound(rows.time.begin(), rows.time.end(), time) - rows.time.begin());
    // Steps back when the previous row is nearer, or when the pointer is past the last row. With
    // rows at 1.0 and 2.0 and the pointer at 1.4, lower_bound finds 2.0, but 0.4 < 0.6, so the row
    // at 1.0 is used.
    if (at == rows.size() || (at > 0 && time - rows.time[at - 1] < rows.time[at] - time)) --at;
    const SessionRow row = rows.row(at);
    set_vertical(_crosshair, row.time);
    _crosshair_text->position->setCoords(row.time, 0.0);
    // Time, voltage and current are each shown with six decimals.
    _crosshair_text->setText(QStringLiteral("%1 s\n%2 V\n%3 A").arg(row.time, 0, 'f', 6).arg(row.voltage, 0, 'f', 6).arg(row.current, 0, 'f', 6));
    _crosshair_text->setVisible(true);
    // Only the cross-hair's own layer is redrawn on each move.
    _crosshair->layer()->replot();
}

void SessionChart::place_marker(double time) {
    // The first two clicks set A and then B; later clicks move whichever marker is nearer, and A
    // wins a tie. With A at 2 and B at 8, a click at 5 moves A.
    if (!_a) _a = time;
    else if (!_b) _b = time;
    else if (std::abs(time - *_a) <= std::abs(time - *_b)) _a = time;
    else _b = time;
    _update_marker_lines();
    emit markers_changed();
}

void SessionChart::remove_markers() {
    _a.reset();
    _b.reset();
    _update_marker_lines();
    emit markers_changed();
}

void SessionChart::_update_marker_lines() {
    for (auto [line, time] : {std::pair{_line_a, _a}, {_line_b, _b}}) {
        if (time) set_vertical(line, *time);
        else line->setVisible(false);
    }
    _plot->replot(QCustomPlot::rpQueuedReplot);
}

bool SessionChart::eventFilter(QObject* watched, QEvent* event) {
    // Without a session, every event passes through unhandled.
    if (!_session) return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    if (watched == _plot && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                             type == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // pixelToCoord turns the pointer's x into a time on the main axis.
        const double time = _plot->xAxis->pixelToCoord(at.x());
        if (type == QEvent::MouseMove) _show_crosshair(time);
        // The press position is kept so the release can tell a click from a drag.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) _press_position = at;
        // A click on the packet lane is for its tick, not for a marker.
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            (at - _press_position).manhattanLength() <= CLICK_SLOP_PX && !_lane->under(at))
            place_marker(time);
    } else if (watched == _plot && type == QEvent::Leave) {
        // The cross-hair and its read-out are hidden when the pointer leaves the plot.
        _crosshair->setVisible(false);
        _crosshair_text->setVisible(false);
        _crosshair->layer()->replot();
    } else if (watched == _overview && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove)) {
        // Pressing or dragging on the strip brings that part of the session into the view.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only with the left button down; a plain move over the strip does nothing.
        if (mouse->buttons() & Qt::LeftButton) {
            const double centre = _overview->xAxis->pixelToCoord(mouse->position().x());
            const double half = _plot->xAxis->range().size() / 2;
            // Keeps the view's current width and centres it on the pointer; the range change then
            // traces the view again.
            set_view(centre - half, centre + half);
            // Returning true keeps the strip from handling the press or drag itself.
            return true;
        }
    } else if (watched == _overview && type == QEvent::Resize) {
        // The strip's columns depend on its width, so a resize redraws its trace; the event then
        // goes on to normal handling.
        _draw_overview();
    }
    return QWidget::eventFilter(watched, event);
}
