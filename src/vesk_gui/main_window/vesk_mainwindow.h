#pragma once
// The main window: connection to the tester, the acquisition timers, the six value displays and
// the output switch. Split by concern: vesk_mainwindow.cpp holds construction, timers and readout;
// mainwindow_connection.cpp connecting, disconnecting and the loss of the tester; the live chart
// and its overview strip are a RealtimeGraph, to which the chart's slots here forward. The form is
// the window's own: other windows are wired to its signals (settings_requested() ...), never to its
// widgets.

#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/main_window/realtime_graph.h"
#include "vesk_gui/shell/paced_refresh.h"

class BatterySimulator;
class ScrollingColumn;
class OutputSwitch;
class Recorder;
class RecordingAnnotations;
class StreamStatusLabel;
class SessionOpener;

namespace Ui {
class MainWindow;
}

class PacketLane;
class VeskMainwindow : public FramelessMainWindow {
    Q_OBJECT

public:
    explicit VeskMainwindow(QWidget* parent = nullptr);
    ~VeskMainwindow() override;

    CustomTitleBar* title_bar;

    // The live measurement; the window observes it. Other windows get it from here.
    DeviceSession* session() const { return _session; }
    // The connected tester: a controller, a bootloader handle, or nothing.
    const DeviceHandle& api() const { return _session->api(); }
    RealtimeData& data() const { return _session->data(); }
    VeskThread* vesk_thread() const { return _session->vesk_thread(); }
    double data_ms() const { return _session->data_ms(); }
    BatterySimulator* battery_simulator;
    Recorder* recorder;
    // Markers and a note written during a recording.
    RecordingAnnotations* recording_annotations;
    // Opens recorded sessions in viewers of their own.
    SessionOpener* session_opener;

    // The output switch beside the connection controls.
    OutputSwitch* output_switch;

    bool _output_state = false;
    QString output_state_str;
    bool locked = false;
    double _i_set = 0.0;
    std::function<void()> _stable_callback;
    double _stable_start_t = 0.0;

    // The output state and the cards with the rate follow the samples, each at most once its
    // interval; without samples neither runs.
    PacedRefresh* update_state_refresh;
    PacedRefresh* state_lcd_refresh;
    QTimer* stable_checker_timer;

    RealtimeGraph* graph;
    PacketLane* packet_lane;
    // Beside the connection label: "no data" while frames stay away, and the frames lost.
    StreamStatusLabel* stream_status;
    ScrollingColumn* side_column;

    bool output_state() const { return _output_state; }
    // Switches the tester's output (after a confirmation when the settings ask for one): every
    // switch of the window takes this path, and it always sends, whatever the output seems to be.
    void set_output_state(bool on);
    // Switches the output on, then runs `action` once the tester reports it on and a frame has
    // measured a current: energy counted before that would charge nothing.
    void wait_output_stable(std::function<void()> action);

    // Intervals of the chart and the cards' refreshes for an acquisition period: the longer of the period
    // and the configured frame time, each rounded to whole milliseconds (halves to even). Nothing new
    // arrives faster than the period, and a lower maximum rate must draw less often.
    static int graph_interval_ms(double data_ms, double max_fps);

signals:
    void set_output_signal(bool on);
    void get_state_signal();
    void uip_values_signal(double voltage, double current, double power);
    // Nothing measured to show (disconnected, lost, no frames): the readouts say so.
    void readout_cleared();
    // A finished curve for the result graph window, and a point to mark on it.
    void display_data_signal(const QList<double>& x, const QList<double>& y, const QString& x_label,
                             const QString& y_label, const QString& x_unit, const QString& y_unit,
                             const QString& title, bool no_swap);
    void highlight_point_signal(double x, double y);
    void close_signal();
    // The user asked for a tool window by its button.
    void settings_requested();
    void graphics_requested();
    void updates_requested();
    void qi_analyzer_requested();
    void station_requested();
    void floating_readout_toggled();
    // A tick of the packet lane was clicked: the packet captured at `monotonic_s`.
    void packet_chosen_on_chart(double monotonic_s);

public slots:
    // Centres the chart on the packet captured at `monotonic_s` (±2 s, paused) and marks it; false
    // when the packet is no longer in the live buffers.
    bool show_packet(double monotonic_s);
    void set_packet_lane_shown(bool shown);
    void on_btnConnect_clicked();
    void on_btnRecordClear_clicked();

    void startMyTimer();
    void stopMyTimer();
    // The cards and the rate read-out from the samples gathered since the last refresh.
    void update_state_lcd();
    void update_state();
    void draw_graph();
    // The chart's selectors, by item index.
    void set_graph1_data(int index);
    void set_graph2_data(int index);
    void on_btnGraphKeep_clicked();
    void on_btnGraphAutoScale_clicked();
    void stable_checker();
    void open_state_ui();
    void close_state_ui();

    void update_state_callback(double set_voltage, double set_current);
    // Follows the session: labels and the window's refresh timers.
    void handle_connection_change(DeviceSession::State state);

    void set_interp(int extra_digits);
    void set_data_fps(double period_ms);
    void set_graph_max_fps(double fps);
    void set_state_fps(double fps);
    // Returns the error text when the capacity cannot be held (nothing changed then).
    std::optional<std::string> set_data_length(long long capacity);

public:
    // Empties the live history after asking (unless `skip_confirm`); false when declined.
    bool on_btnGraphClear_clicked(bool skip_confirm = false);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The tab bar turns its tabs on the wheel by itself; here the window's rule holds for it too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One wheel step over the tab bar: the previous (up) or next (down) tab, only while a handle is held.
    void _turn_tab(int wheel_step);
    void _connect();
    void _disconnect();
    void _connect_bootloader(const std::string& port);
    void _apply_theme(const QString& base);
    // The chart's buttons on a row of their own under its selectors: on one row with them they made
    // the window wider than a 1366-pixel screen.
    void _put_chart_buttons_on_their_own_row();
    // The chart in the form's plot and strip container, its buttons and selectors bound to it.
    void _init_graph();
    // The battery page's widgets, driven by the simulator.
    void _init_battery_simulator();
    // The tool windows' buttons, announced as requests.
    void _init_tool_requests();
    // Keys for the chart's buttons and tools.
    void _init_shortcuts();
    // The window's own refreshes after a loss or a reconnection of the worker.
    void _stop_window_timers();
    void _start_window_timers();
    // The title bar's caption: the program's name and version.
    QString _caption() const;
    // The title bar caption with the port of the tester held.
    void _show_port_in_caption();
    // Puts `control`, below the chart, into the Tab order after the chart's other controls.
    void _tab_after_chart(QWidget* control);
    // The six value cards and the floating readout show "—": there is no measured value to show.
    void _clear_cards();
    // The cards cleared and the rate 0.0 Hz: frames stay away.
    void _clear_readout();
    void _show_rate(double hz);
    // The connection label's text and colour.
    void _show_connection(const QString& text, const std::optional<QString>& color);

    Ui::MainWindow* ui;
    double _last_current = 0.0;  // A, of the newest sample
    DeviceSession* _session;
};
