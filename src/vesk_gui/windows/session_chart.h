#pragma once
// The chart of a session viewer: voltage (left axis) and current (right axis) over the session's
// time, the lane of Qi packets under it, an overview strip of the whole session with the part
// on screen marked, a crosshair read-out, the session's own markers, two markers A and B the user
// places, and an overlaid trace of a second session.
//
// Every redraw draws at most two points per pixel column whatever the zoom: the rows themselves
// when few are on screen, else each column's extremes from the min/max pyramid (see
// trace_points). So a day at a 2 ms period pans and zooms as fast as a minute.

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "sessions/opened_session.h"
#include "vesk_gui/shell/live_plot.h"

#include "vesk_gui/core/timeline_packets.h"

class PacketLane;
class QCustomPlot;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCPRange;

class SessionChart : public QWidget {
    Q_OBJECT
public:
    enum class Channel { Voltage, Current };

    explicit SessionChart(QWidget* parent = nullptr);

    // Takes the theme's colours.
    void apply_colors();
    // Shows `session` whole, with its packets (decoded, in order) on the lane, and draws the
    // overview strip.
    void set_session(std::shared_ptr<const OpenedSession> session, std::vector<TimelinePacket> packets);
    // Draws `channel` of `overlay` over the session, its times shifted by `shift` seconds.
    void set_overlay(std::shared_ptr<const OpenedSession> overlay, Channel channel, double shift);
    void clear_overlay();

    // The view: seconds on the session's clock.
    void set_view(double from, double to);
    void fit();
    QCustomPlot* plot() const { return _plot; }
    QCustomPlot* overview() const { return _overview; }
    PacketLane* packet_lane() const { return _lane; }
    // The session's packets on the lane, row for row with its packet table.
    PacketSpan packets() const { return PacketSpan(_lane_packets); }

    // Sets A, then B; with both set, moves the nearer one.
    void place_marker(double time);
    void remove_markers();
    std::optional<double> marker_a() const { return _a; }
    std::optional<double> marker_b() const { return _b; }

signals:
    // Markers A and B were placed, moved or removed.
    void markers_changed();
    // The overview strip and the chart show the session for the first time.
    void overview_drawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _on_range_changed(const QCPRange& range);
    // Puts the points of the visible span into the graphs and fits the value axes to them.
    void _update_traces();
    void _draw_overview();
    void _show_crosshair(double time);
    void _update_marker_lines();
    void _set_time_format(double span);

    LivePlot* _plot;
    LivePlot* _overview;
    QCPGraph* _voltage;
    QCPGraph* _current;
    QCPGraph* _overlay_graph;
    QCPGraph* _overview_voltage;
    QCPItemRect* _overview_region;
    QCPItemStraightLine* _crosshair;
    QCPItemText* _crosshair_text;
    std::vector<QCPItemStraightLine*> _session_marker_lines;
    std::vector<QCPItemText*> _session_marker_labels;
    QCPItemStraightLine* _line_a;
    QCPItemStraightLine* _line_b;

    std::shared_ptr<const OpenedSession> _session;
    std::shared_ptr<const OpenedSession> _overlay;
    // The session's packets as its lane reads them, decoded in order when the session is set.
    std::vector<TimelinePacket> _lane_packets;
    PacketLane* _lane;
    Channel _overlay_channel = Channel::Voltage;
    double _overlay_shift = 0;
    std::optional<double> _a, _b;
    QPoint _press_position;
    // Scratch for the visible points, kept to reuse their memory at every redraw.
    std::vector<std::size_t> _bounds;
    // The pixel columns the traces were last taken for.
    int _traced_columns = 0;
    std::vector<double> _times, _values;
};
