#pragma once
// The main window's live chart: two series of the live history against elapsed time (left axis,
// and right axis with a translucent fill), automatic voltage and current ranges, a time axis with
// computed ticks, a crosshair read-out, pause, auto-fit and clear, the overview strip below, two
// time markers with their statistics, and the chart as an image; a context menu offers the tools.
//
// The chart draws only when something changed: new samples (at most once a frame time, see
// samples_arrived), a change of series or view, or the user's interaction. A redraw copies only what
// changed in the history into the curves; the crosshair lives on a layer of its own, so following
// the mouse repaints nothing else.
//
// The chart knows its plot and the history, never the window's form: the window binds its buttons
// and selectors to the chart's operations and signals.

#include <QObject>
#include <QPen>

#include <filesystem>
#include <optional>

#include <qcustomplot.h>

#include "vesk_gui/main_window/chart_math.h"
#include "vesk_gui/main_window/curve_feed.h"
#include "vesk_gui/shell/live_plot.h"
#include "vesk_gui/shell/paced_refresh.h"

class ChartMarkers;
class OverviewChart;
class RealtimeData;

class RealtimeGraph : public QObject {
    Q_OBJECT
public:
    // Builds the chart in `plot` and the overview strip (placed by the caller, see
    // OverviewChart::install). `window` parents the dialogs and gives the theme's background.
    RealtimeGraph(LivePlot* plot, RealtimeData& data, QWidget* window);

    // New samples are in the history. While live, the chart redraws once, as soon as a frame time
    // has passed since its last draw; more samples before then join that redraw. While paused
    // nothing moves, so nothing is redrawn, unless markers' figures follow the history.
    void samples_arrived();
    // While live, samples are drawn and a series change redraws at once. Leaving live drops a
    // pending redraw.
    void set_live(bool live) { _redraw.set_enabled(live); }
    bool live() const { return _redraw.enabled(); }
    // The shortest time between two redraws on data.
    void set_frame_interval_ms(int ms) { _redraw.set_interval_ms(ms); }
    int frame_interval_ms() const { return _redraw.interval_ms(); }
    bool redraw_pending() const { return _redraw.pending(); }
    int redraw_remaining_ms() const { return _redraw.remaining_ms(); }

    // One redraw, now; a pending one is dropped.
    void draw_graph() { _redraw.run_now(); }
    // A side's series, with the name its axis title shows.
    void set_graph1_data(chart::Series series, const QString& name);
    void set_graph2_data(chart::Series series, const QString& name);
    void toggle_pause();
    // Pauses the chart (if it runs) and shows the seconds [from, to].
    void show_span(double from, double to);
    void toggle_auto_fit();
    // Empties the history after asking (unless `skip_confirm`); false when the user declined.
    bool clear_history(bool skip_confirm = false);
    // Sets the time axis's look again and shows it (after a theme change).
    void ensureTimeAxisVisible();
    // Creates the trace pens again (after a theme change); the chart's colours are its own.
    void update_pen();

    struct SampleAt {
        QString time_of_day;
        double voltage;
        double current;
    };
    // The sample of the whole history nearest to `x` seconds; no value without samples.
    std::optional<SampleAt> getDataAtPosition(double x) const;
    void onMouseMoved(const QPointF& pos);
    void onMouseLeave();

    bool graph_keep_flag() const { return _graph_keep_flag; }
    bool graph_auto_scale_flag() const { return _graph_auto_scale_flag; }
    bool mouse_in_chart() const { return _mouse_in_chart; }
    std::optional<double> first_point_time() const { return _first_point_time; }

    LivePlot* plot() const { return _plot; }
    QCPGraph* curve1() const { return _curve1.graph(); }
    QCPGraph* curve2() const { return _curve2.graph(); }
    QCPItemStraightLine* crosshair_v() const { return _crosshair_v; }
    QCPItemText* crosshair_label() const { return _crosshair_label; }
    OverviewChart* overview() const { return _overview; }
    ChartMarkers* markers() const { return _markers; }

    // A marker at the crosshair, or in the middle of the view when the mouse is elsewhere.
    void place_marker_at_crosshair();
    // Writes the chart as shown, without the crosshair, to a PNG or SVG file. Throws like
    // save_chart_image.
    void save_image(const std::filesystem::path& file);
    // Asks for a file and saves the chart image, telling the user the outcome.
    void on_save_chart_image();

signals:
    // The curves are about to be redrawn (never while paused).
    void redrawing();
    void paused_changed(bool paused);
    void auto_fit_changed(bool auto_fit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _draw();
    void _init_axes();
    void _init_crosshair();
    void _apply_axis_pens();
    void _apply_mouse_interaction();
    void updateTimeAxis();
    void update_y_axis_range(std::optional<CurveFeed::Window> left, std::optional<CurveFeed::Window> right);
    void _rescale(QCPAxis* axis, chart::Series series, const CurveFeed::Window& window);
    void _hide_crosshair();
    // Puts the crosshair and its read-out at the mouse position `pos` (pixels) for the present view.
    void _place_crosshair(const QPointF& pos);
    void _show_context_menu(const QPoint& pos);
    QColor time_text_color() const;

    RealtimeData& _data;
    QWidget* _window;
    LivePlot* _plot;
    // The chart's own axis rect: the plot looks it up by walking its layout at every call.
    QCPAxisRect* _plot_area;
    CurveFeed _curve1;
    CurveFeed _curve2;
    QSharedPointer<QCPAxisTickerText> _time_ticker;
    QCPLayer* _crosshair_layer = nullptr;
    QCPItemStraightLine* _crosshair_v = nullptr;
    QCPItemText* _crosshair_label = nullptr;
    OverviewChart* _overview = nullptr;
    ChartMarkers* _markers = nullptr;
    QPen _pen1;
    QPen _pen2;

    chart::Series _left = chart::Series::Voltage;
    chart::Series _right = chart::Series::Current;
    bool _graph_keep_flag = false;
    bool _graph_auto_scale_flag = true;
    bool _mouse_in_chart = false;
    QPointF _mouse_pos;  // pixels, while the mouse is in the chart
    bool _stale = true;  // something other than new samples needs a redraw
    std::optional<double> _first_point_time;
    PacedRefresh _redraw;
};
