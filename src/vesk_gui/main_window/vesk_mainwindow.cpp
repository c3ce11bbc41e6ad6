/*
 * Builds the main window around one DeviceSession. The constructor lays out the form, creates the
 * helpers (serial-number query, stream status, output switch, identity panel, recorder, battery
 * simulator) and connects the session's signals to the readouts. Each sample requests two
 * PacedRefresh objects, one for the output state and one for the value cards and rate.
 * startMyTimer() and stopMyTimer() pair acquisition with these refreshes, and a firmware flash
 * stops and later restarts the refreshes. The output is switched only through set_output_state();
 * wait_output_stable() polls every 50 ms until the session confirms the output on and a positive
 * current has been measured.
 */
#include "vesk_gui/main_window/vesk_mainwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "logging/log.h"
#include "ui_mainwindow.h"
#include "vesk_custom/custom_message_box.h"
#include "vesk_custom/theme_notifier.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/setting.h"
#include "vesk_gui/main_window/battery_simulator.h"
#include "vesk_gui/main_window/chart_markers.h"
#include "vesk_gui/main_window/chart_shortcuts.h"
#include "vesk_gui/main_window/device_identity_panel.h"
#include "vesk_gui/main_window/output_switch.h"
#include "vesk_gui/main_window/overview_chart.h"
#include "vesk_gui/shell/packet_lane.h"
#include "vesk_gui/main_window/recorder.h"
#include "vesk_gui/main_window/recording_annotations.h"
#include "vesk_gui/main_window/recording_status.h"
#include "vesk_gui/main_window/scrolling_column.h"
#include "vesk_gui/main_window/stream_status_label.h"
#include "vesk_gui/windows/session_opener.h"
#include "vesk_gui/main_window/serial_number_query.h"
#include "vesk_gui/main_window/unavailable_pages.h"
#include "vesk_gui/shell/interval_field.h"
#include "vesk_gui/shell/theme.h"
#include "vesk_gui/shell/window_helpers.h"

namespace {

// The tab bar's look; it replaces the form's own tab style. The tabs are light in either theme, so
// their text is dark in either theme too.
constexpr const char* TAB_STYLE =
    "QTabWidget::pane { border: 1px solid #c0c0c0; border-radius: 4px; margin-top: -1px; }"
    "QTabWidget::tab-bar { alignment: center; }"
    // In document mode the tab bar spans the whole width and places its tabs itself: without its
    // own alignment they would sit at the left.
    "QTabBar { alignment: center; }"
    "QTabBar::tab { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f0f0f0, stop: 1 #e0e0e0);"
    " border: 1px solid #c0c0c0; border-bottom-color: #c2c7cb; border-top-left-radius: 3px;"
    " border-top-right-radius: 3px; min-width: 45px; max-width: 60px; min-height: 18px; padding: 1px 4px;"
    " margin-right: 1px; font-size: 10px; color: #202124; }"
    "QTabBar::tab:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff,"
    " stop: 1 #f8f8f8); border-color: #9B9B9B; border-bottom-color: #C2C7CB; }"
    "QTabBar::tab:hover { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f8f8f8,"
    " stop: 1 #e8e8e8); }";

// std::nearbyint uses the current rounding mode, which is round-half-to-even by default: 2.5 gives
// 2 and 3.5 gives 4.
int round_ms(double ms) { return static_cast<int>(std::nearbyint(ms)); }

}  // namespace

VeskMainwindow::VeskMainwindow(QWidget* parent)
    : FramelessMainWindow(parent), ui(new Ui::MainWindow), _session(new DeviceSession(setting.data_pts, this)) {
    ui->setupUi(this);
    // Built right after setupUi because it moves the form's layouts. It must exist before
    // _tab_after_chart(), which asks side_column whether a widget lies inside it.
    side_column = new ScrollingColumn(ui->horizontalLayout_bottom, ui->verticalLayout_settings, ui->frameSystemSetting);
    ui->frameSystemSetting->setAccessibleName(tr("连接与窗口"));
    _put_chart_buttons_on_their_own_row();
    // The form's 50 px minimum would otherwise replace the width of the label's text, which a
    // narrow window then cuts (the English text is twice as wide).
    ui->label_29->setMinimumWidth(std::max(ui->label_29->minimumWidth(), ui->label_29->minimumSizeHint().width()));
    // The filter sends the tab bar's wheel events to eventFilter() below, so the bar cannot turn
    // to disabled tabs by itself.
    ui->tabWidget->tabBar()->installEventFilter(this);
    connect(ui->doubleSpinBoxSampleRate, &QDoubleSpinBox::valueChanged, this, &VeskMainwindow::set_data_fps);
    guard_interval_field(ui->doubleSpinBoxSampleRate);
    mark_unavailable_pages(ui->tabWidget, ui->tabPower, ui->tabSweep, ui->tabWaveGen);
    // The query is parented to the window, which owns it; no pointer is kept because it wires
    // itself to the button, the field and the session.
    new SerialNumberQuery(ui->check_sn_bt, ui->lineEdit, *_session, this);

    // The output state follows the samples at most every 100 ms. The cards' interval is set later
    // from the data period in _start_window_timers().
    update_state_refresh = new PacedRefresh([this] { update_state(); }, this);
    update_state_refresh->set_interval_ms(100);
    state_lcd_refresh = new PacedRefresh([this] { update_state_lcd(); }, this);
    // This timer runs only between wait_output_stable() and the moment the output is stable, or
    // until the window's timers stop.
    stable_checker_timer = new QTimer(this);
    connect(stable_checker_timer, &QTimer::timeout, this, &VeskMainwindow::stable_checker);

    // The graph exists from here on. The sample handler and the readout code connected below call
    // into it.
    _init_graph();
    _init_shortcuts();
    _init_tool_requests();

    title_bar = new CustomTitleBar(this, _caption());
    // The title bar starts dark; later theme changes reach it through _apply_theme().
    title_bar->set_theme("dark");
    setTitleBar(title_bar);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this,
            [this](const QString&, const QString& base) { _apply_theme(base); });

    connect(_session, &DeviceSession::connection_state_changed, this, &VeskMainwindow::handle_connection_change);
    // A firmware flash ends what stopping the timers ends: a recording is closed and saved, a
    // battery simulation stops.
    connect(_session, &DeviceSession::flash_started, this, [this] {
        // stopMyTimer() also stops acquisition and the battery simulation, and ends a recording.
        // The cards are then cleared so no old value looks current during the update.
        stopMyTimer();
        _clear_cards();
        _show_connection(tr("正在更新"), setting.get_color("general_green"));
    });
    connect(_session, &DeviceSession::flash_ended, this, [this] {
        // The refresh intervals are derived again from the session's current data period.
        _start_window_timers();
        open_state_ui();
    });
    connect(_session, &DeviceSession::sample_added, this, [this](const Sample& sample) {
        // Kept for stable_checker(), which waits for a positive measured current.
        _last_current = sample.current;
        graph->samples_arrived();
        // Requests instead of direct calls: a burst of samples causes at most one run of each
        // refresh per interval.
        state_lcd_refresh->request();
        update_state_refresh->request();
    });
    connect(_session, &DeviceSession::data_flow_changed, this, [this](bool receiving) {
        // Only a loss of flow clears the readout; when data returns, the next card refresh shows
        // it.
        if (receiving) return;
        // Nothing measured: the cards and the rate say so instead of holding the last values.
        _clear_readout();
    });
    connect(_session, &DeviceSession::output_changed, this, &VeskMainwindow::update_state);
    stream_status = new StreamStatusLabel(*_session, this);
    // Index 1 puts the label right after the row's first item.
    ui->horizontalLayout_12->insertWidget(1, stream_status);
    output_switch = new OutputSwitch(*_session, [this](bool on) { set_output_state(on); }, this);
    // The switch goes on the line just below the row that holds the connection and stream labels.
    ui->verticalLayout_14->insertWidget(ui->verticalLayout_14->indexOf(ui->horizontalLayout_12) + 1, output_switch);
    new DeviceIdentityPanel({ui->label_14, ui->label_15, ui->label_18, ui->label_12, ui->label_27, ui->label_42,
                             ui->label_36, ui->label_11, ui->labelSerialNumber},
                            *_session, this);
    // State is requested from the worker through a signal; the answer arrives in
    // update_state_callback(), which keeps only the set current.
    connect(this, &VeskMainwindow::get_state_signal, vesk_thread(), &VeskThread::get_state);
    connect(vesk_thread(), &VeskThread::state_signal, this, &VeskMainwindow::update_state_callback);

    // Digit counts are set before any value is shown: 6 + setting.interp digits per display.
    set_interp(setting.interp);
    recorder = new Recorder(ui->btnGraphRecord, ui->btnGraphDump, this, *_session);
    recording_annotations = new RecordingAnnotations(ui->btnRecordNotes, this, *recorder);
    auto* recording_status = new RecordingStatus(*recorder, this);
    ui->verticalLayoutGraphContainer->addWidget(recording_status);
    // Called after the status widget is in the layout, so its folder button is already in the
    // focus chain that _tab_after_chart() walks.
    _tab_after_chart(recording_status->folder_button());
    session_opener = new SessionOpener(this, ui->btnSessionOpen);
    close_state_ui();
    _init_battery_simulator();
    // 920 x 800, or the form's preferred minimum where that is larger (a narrower window squeezes
    // the value displays and tool buttons), but never larger than the screen: a 1366 x 768 laptop
    // would hide the bottom controls. The side column scrolls instead.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the bound is 920 x 800 itself, so the window comes out exactly 920 x
    // 800.
    const QSize available = screen ? screen->availableGeometry().size() : QSize(920, 800);
    // For example, a minimum hint of 1000 x 850 on a screen with 1366 x 728 available: expandedTo
    // gives 1000 x 850, and boundedTo then gives 1000 x 728.
    const QSize size = QSize(920, 800).expandedTo(minimumSizeHint()).boundedTo(available);
    center_window(this, size.width(), size.height());
    title_bar->raise();
    // A changed value emits valueChanged, which runs set_data_fps(). If the form's default already
    // equals data_ms(), nothing is emitted.
    ui->doubleSpinBoxSampleRate->setValue(data_ms());

    ui->tabWidget->tabBar()->show();
    // Applied last, replacing the tab style the form set up.
    ui->tabWidget->setStyleSheet(TAB_STYLE);
    ui->tabWidget->setIconSize(QSize(12, 12));
}

VeskMainwindow::~VeskMainwindow() {
    // The session outlives the form as a child of the window: its last signals must not reach it.
    _session->disconnect(this);
    // The generated form object is freed here; its widgets belong to the window as their parent.
    delete ui;
}

void VeskMainwindow::_put_chart_buttons_on_their_own_row() {
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName("horizontalLayoutChartButtons");
    buttons->addStretch(1);
    // Each button leaves the selectors' row and joins the new one; the leading stretch pushes the
    // buttons to the right.
    for (QPushButton* button : {ui->btnGraphRecord, ui->btnGraphDump, ui->btnSessionOpen, ui->btnGraphAutoScale,
                                ui->btnGraphClear, ui->btnRecordFloatWindow, ui->btnRecordClear, ui->btnGraphKeep}) {
        ui->horizontalLayout_27->removeWidget(button);
        buttons->addWidget(button);
    }
    // Inserted directly after the selectors' row within the same vertical layout.
    ui->verticalLayout_7->insertLayout(ui->verticalLayout_7->indexOf(ui->horizontalLayout_27) + 1, buttons);
}

void VeskMainwindow::_init_graph() {
    graph = new RealtimeGraph(ui->widgetGraph1, data(), this);
    graph->overview()->install(ui->horizontalLayoutThumbnail, ui->widgetThumbnailPlaceholder);
    // The session pointer is captured by value, so the lane reads the packets without going
    // through the window.
    packet_lane = new PacketLane(ui->widgetGraph1, [session = _session] { return session->packets(); });
    packet_lane->set_visible(setting.packet_lane);
    connect(packet_lane, &PacketLane::packet_clicked, this, &VeskMainwindow::packet_chosen_on_chart);
    graph->markers()->set_session(_session);
    ui->verticalLayoutGraphContainer->setSpacing(2);
    // The combos' current choices are applied once before their signals are connected, so the
    // chart starts with what the form shows.
    set_graph1_data(ui->comboGraph1Data->currentIndex());
    set_graph2_data(ui->comboGraph2Data->currentIndex());
    connect(ui->comboGraph1Data, &QComboBox::currentIndexChanged, this, &VeskMainwindow::set_graph1_data);
    connect(ui->comboGraph2Data, &QComboBox::currentIndexChanged, this, &VeskMainwindow::set_graph2_data);
    connect(ui->btnGraphClear, &QPushButton::clicked, this, [this] { on_btnGraphClear_clicked(); });
    connect(graph, &RealtimeGraph::paused_changed, this, [this](bool paused) {
        ui->btnGraphKeep->setText(paused ? tr("继续") : tr("暂停"));
        // The selectors stay locked while the chart is paused.
        ui->comboGraph1Data->setEnabled(!paused);
        ui->comboGraph2Data->setEnabled(!paused);
    });
    connect(graph, &RealtimeGraph::auto_fit_changed, this,
            [this](bool auto_fit) { ui->btnGraphAutoScale->setText(auto_fit ? tr("适应") : tr("手动")); });
}

void VeskMainwindow::_init_battery_simulator() {
    const BatterySimulator::Page page{ui->scrollAreaBatSim, ui->comboBatSimCurve, ui->spinBoxBatSimCurrent,
                                      ui->spinBoxBatSimStop, ui->spinBoxBatSimLoopFreq, ui->spinBoxBatSimCap,
                                      ui->spinBoxBatSimRes, ui->spinBoxBatSimCells, ui->btnBatSim,
                                      ui->btnBatSimLoad, ui->btnBatSimPreview, ui->labelBatSimTime};
    // The simulator gets three callbacks: one reads the energy counter, one waits for a stable
    // output, and one switches the output off.
    battery_simulator = new BatterySimulator(
        page,
        {[this] { return _session->continuous_energy_counter(); },
         [this](std::function<void()> when_stable) { wait_output_stable(std::move(when_stable)); },
         [this] { set_output_state(false); }},
        this);
    connect(battery_simulator, &BatterySimulator::display_data_signal, this, &VeskMainwindow::display_data_signal);
    connect(battery_simulator, &BatterySimulator::highlight_point_signal, this,
            &VeskMainwindow::highlight_point_signal);
}

void VeskMainwindow::_init_tool_requests() {
    connect(ui->btnSettings, &QPushButton::clicked, this, &VeskMainwindow::settings_requested);
    connect(ui->btnGraphics, &QPushButton::clicked, this, &VeskMainwindow::graphics_requested);
    connect(ui->btnUpdatings, &QPushButton::clicked, this, &VeskMainwindow::updates_requested);
    connect(ui->ProtocolButton, &QPushButton::clicked, this, &VeskMainwindow::qi_analyzer_requested);
    connect(ui->btnStation, &QPushButton::clicked, this, &VeskMainwindow::station_requested);
    connect(ui->btnRecordFloatWindow, &QPushButton::clicked, this, &VeskMainwindow::floating_readout_toggled);
}

void VeskMainwindow::_init_shortcuts() {
    auto* shortcuts = new ChartShortcuts(this);
    shortcuts->add(QKeySequence(Qt::Key_Space), ui->btnGraphKeep);
    shortcuts->add(QKeySequence(Qt::Key_F), ui->btnGraphAutoScale);
    shortcuts->add(QKeySequence(Qt::CTRL | Qt::Key_R), ui->btnGraphRecord);
    shortcuts->add(QKeySequence(Qt::CTRL | Qt::Key_E), ui->btnGraphDump);
    shortcuts->add(QKeySequence(Qt::CTRL | Qt::Key_M), [this] { recording_annotations->add_marker(); });
    shortcuts->add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { graph->on_save_chart_image(); });
    shortcuts->add(QKeySequence(Qt::Key_M), [this] { graph->place_marker_at_crosshair(); });
    shortcuts->add(QKeySequence(Qt::Key_Escape), [this] { graph->markers()->remove_markers(); });
}

int VeskMainwindow::graph_interval_ms(double period_ms, double max_fps) {
    // For example, a 10 ms period at 30 fps gives max(10, round(33.3) = 33) = 33 ms; a 50 ms
    // period gives 50 ms.
    return std::max(round_ms(period_ms), round_ms(1000.0 / max_fps));
}

void VeskMainwindow::startMyTimer() {
    // Acquisition starts before the refreshes that read its samples; stopMyTimer() undoes the
    // steps in the reverse order.
    _session->start_acquisition();
    _start_window_timers();
}

void VeskMainwindow::stopMyTimer() {
    _stop_window_timers();
    _session->stop_acquisition();
    if (battery_simulator->running()) battery_simulator->stop();
    // on_btnGraphRecord_clicked() toggles recording, so it is called only while a recording runs,
    // and that ends it.
    if (recorder->graph_record_flag) recorder->on_btnGraphRecord_clicked();
}

void VeskMainwindow::_start_window_timers() {
    graph->set_frame_interval_ms(graph_interval_ms(data_ms(), setting.graph_max_fps));
    graph->set_live(true);
    state_lcd_refresh->set_interval_ms(graph_interval_ms(data_ms(), setting.state_fps));
    state_lcd_refresh->set_enabled(true);
    update_state_refresh->set_enabled(true);
}

void VeskMainwindow::_stop_window_timers() {
    graph->set_live(false);
    state_lcd_refresh->set_enabled(false);
    // A pending wait for a stable output stops polling, so its action does not run.
    stable_checker_timer->stop();
    update_state_refresh->set_enabled(false);
}

void VeskMainwindow::update_state_lcd() {
    const auto snapshot = data().take_display_snapshot();
    // An empty snapshot leaves the cards showing what they showed before.
    if (!snapshot) return;
    // For example, interp 1 shows 4 decimals.
    const int decimals = 3 + setting.interp;
    const auto show = [decimals](AppleStyleDisplay* display, double value) {
        display->display(QString::number(value, 'f', decimals));
    };
    const double elapsed = snapshot->last_time - snapshot->eng_start_time;
    // Right after an energy reset no time has passed yet: no average to show beyond 0.
    show(ui->lcdAvgPower, elapsed > 0 ? snapshot->energy / elapsed : 0.0);
    // lcdResistence shows the energy divided by 3600: for example, 7200 becomes 2.000 with 3
    // decimals.
    show(ui->lcdResistence, snapshot->energy / 3600.0);
    show(ui->lcdEnerge, snapshot->energy);
    const double power = snapshot->voltage * snapshot->current;
    show(ui->lcdVoltage, snapshot->voltage);
    show(ui->lcdCurrent, snapshot->current);
    show(ui->lcdPower, power);
    emit uip_values_signal(snapshot->voltage, snapshot->current, power);
    // The rate is refreshed together with the cards, at the same paced interval.
    _show_rate(_session->fps_counter().fps());
}

void VeskMainwindow::_show_rate(double hz) {
    // A label's new text re-runs the window's layout; an unchanged reading is not set again.
    const QString text = QString::number(hz, 'f', 1) + "Hz";
    if (ui->labelFps->text() != text) ui->labelFps->setText(text);
}

void VeskMainwindow::draw_graph() { graph->draw_graph(); }

void VeskMainwindow::set_graph1_data(int index) {
    graph->set_graph1_data(chart::series_at(index), ui->comboGraph1Data->itemText(index));
}

void VeskMainwindow::set_graph2_data(int index) {
    graph->set_graph2_data(chart::series_at(index), ui->comboGraph2Data->itemText(index));
}

void VeskMainwindow::on_btnGraphKeep_clicked() { graph->toggle_pause(); }

bool VeskMainwindow::show_packet(double monotonic_s) {
    const PacketSpan packets = _session->packets();
    const auto index = packets.find(monotonic_s);
    // With no index, the packet is no longer in the buffers: nothing is marked and the view does
    // not move.
    if (!index) return false;
    // Two seconds either side: the control errors before and the power after it.
    constexpr double HALF_SPAN_S = 2.0;
    packet_lane->mark(monotonic_s);
    graph->show_span(packets[*index].time - HALF_SPAN_S, packets[*index].time + HALF_SPAN_S);
    return true;
}

void VeskMainwindow::set_packet_lane_shown(bool shown) { packet_lane->set_visible(shown); }

void VeskMainwindow::on_btnGraphAutoScale_clicked() { graph->toggle_auto_fit(); }

bool VeskMainwindow::on_btnGraphClear_clicked(bool skip_confirm) { return graph->clear_history(skip_confirm); }

void VeskMainwindow::update_state() {
    // An output state that is not yet known counts as off.
    _output_state = _session->output().on.value_or(false);
    output_state_str = _output_state ? "on" : "off";
    // Controls are locked only when the setting asks for it and the output is on.
    locked = setting.lock_when_output && _output_state;
    // This only ever enables the output frame, and only while a handle is held; it never disables
    // it.
    if (api()) ui->frameOutputSetting->setEnabled(true);
}

void VeskMainwindow::set_output_state(bool on) {
    // Without a controller handle, nothing is sent and no signal is emitted.
    if (!api().pimlo()) return;
    // Only switching on can ask for confirmation; switching off always goes through.
    if (on && setting.output_warning && !CustomMessageBox::question(this, tr("警告"), tr("确定要打开输出?"))) return;
    _session->set_output(on);
    emit set_output_signal(on);
}

void VeskMainwindow::wait_output_stable(std::function<void()> action) {
    set_output_state(true);
    // A second call replaces an action that is still waiting and restarts the timing.
    _stable_callback = std::move(action);
    _stable_start_t = monotonic_seconds();
    stable_checker_timer->start(50);
}

void VeskMainwindow::stable_checker() {
    const auto output = _session->output();
    // Keeps polling while the output is off, not yet confirmed, or no sample has measured a
    // positive current.
    if (!output.on.value_or(false) || !output.confirmed || _last_current <= 0) return;
    stable_checker_timer->stop();
    LOG_INFO("Output is stable after {:.3f}s", monotonic_seconds() - _stable_start_t);
    // The action is moved out and cleared before it runs, so an action that calls
    // wait_output_stable() again keeps its new callback.
    auto action = std::move(_stable_callback);
    _stable_callback = nullptr;
    if (action) action();
}

void VeskMainwindow::_tab_after_chart(QWidget* control) {
    // Tab reads the chart's side before the side column: the control goes after the last focusable
    // widget before the column's first.
    QWidget* previous = nullptr;
    // Walks the focus chain from the first selector around to itself, stopping at the first widget
    // inside the side column.
    for (QWidget* w = ui->comboGraph1Data->nextInFocusChain(); w != ui->comboGraph1Data; w = w->nextInFocusChain()) {
        if (side_column->isAncestorOf(w)) break;
        if (w != control && (w->focusPolicy() & Qt::TabFocus)) previous = w;
    }
    // When no focusable widget comes before the column, the control follows the first selector.
    QWidget::setTabOrder(previous ? previous : ui->comboGraph1Data, control);
}

void VeskMainwindow::_clear_cards() {
    data().take_display_snapshot();  // what was gathered before is not shown later as current
    for (AppleStyleDisplay* display :
         {ui->lcdVoltage, ui->lcdCurrent, ui->lcdResistence, ui->lcdPower, ui->lcdAvgPower, ui->lcdEnerge})
        display->clear_value();
    // Reset so that, after a clear, stable_checker() waits for a fresh sample's current.
    _last_current = 0.0;
    emit readout_cleared();
}

void VeskMainwindow::_clear_readout() {
    _clear_cards();
    _show_rate(0.0);
}

void VeskMainwindow::_show_connection(const QString& text, const std::optional<QString>& color) {
    ui->labelConnectState->setText(text);
    set_color(ui->labelConnectState, color);
}

// The set voltage is ignored; only the set current is stored.
void VeskMainwindow::update_state_callback(double, double set_current) { _i_set = set_current; }

void VeskMainwindow::set_interp(int extra_digits) {
    for (AppleStyleDisplay* display :
         {ui->lcdVoltage, ui->lcdCurrent, ui->lcdResistence, ui->lcdPower, ui->lcdAvgPower, ui->lcdEnerge})
        display->setDigitCount(6 + extra_digits);
}

void VeskMainwindow::set_data_fps(double period_ms) {
    // Periods below 1 ms are ignored entirely; the session and the intervals keep their old
    // values.
    if (period_ms < 1) return;
    _session->set_data_ms(period_ms);
    graph->set_frame_interval_ms(graph_interval_ms(period_ms, setting.graph_max_fps));
    state_lcd_refresh->set_interval_ms(graph_interval_ms(period_ms, setting.state_fps));
    // The rate counter is cleared so samples taken at the old period do not skew the new reading.
    _session->fps_counter().clear();
}

// The argument is ignored: set_data_fps() reads setting.graph_max_fps, so the setting must already
// hold the new value.
void VeskMainwindow::set_graph_max_fps(double) { set_data_fps(ui->doubleSpinBoxSampleRate->value()); }

// Likewise, setting.state_fps must already hold the new value.
void VeskMainwindow::set_state_fps(double) { set_data_fps(ui->doubleSpinBoxSampleRate->value()); }

std::optional<std::string> VeskMainwindow::set_data_length(long long capacity) {
    auto problem = data().set_data_length(capacity);
    // The history is cleared without asking, and only when the new length was accepted.
    if (!problem) on_btnGraphClear_clicked(true);
    return problem;
}

// After the reset, the average power shows 0 until time has passed.
void VeskMainwindow::on_btnRecordClear_clicked() { data().reset_energy(); }

void VeskMainwindow::_apply_theme(const QString& base) {
    title_bar->set_theme(base);
    apply_form_theme(this);
    graph->update_pen();
    // The connection label is recoloured only while a handle is held.
    if (api()) set_color(ui->labelConnectState, setting.get_color("general_green"));
}

void VeskMainwindow::wheelEvent(QWheelEvent* event) {
    QTabBar* bar = ui->tabWidget->tabBar();
    const QRect bar_rect(bar->mapTo(this, QPoint(0, 0)), bar->size());
    // Outside the tab bar, or without a handle, the event is ignored and passes on to the parent.
    if (!api() || !bar_rect.contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    _turn_tab(event->angleDelta().y());
    event->accept();
}

bool VeskMainwindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->tabWidget->tabBar() && event->type() == QEvent::Wheel) {
        _turn_tab(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Returning true consumes the event, so the tab bar never turns its tabs on the wheel by
        // itself.
        return true;
    }
    return FramelessMainWindow::eventFilter(watched, event);
}

void VeskMainwindow::_turn_tab(int wheel_step) {
    if (!api()) return;
    // The next enabled tab that way: a disabled page is never turned to.
    const int step = wheel_step > 0 ? -1 : wheel_step < 0 ? 1 : 0;
    for (int index = ui->tabWidget->currentIndex() + step; step && index >= 0 && index < ui->tabWidget->count();
         index += step) {
        if (ui->tabWidget->isTabEnabled(index)) {
            ui->tabWidget->setCurrentIndex(index);
            return;
        }
    }
}

void VeskMainwindow::closeEvent(QCloseEvent* event) {
    // Declining the question keeps the window open and the recording running.
    if (recorder->graph_record_flag &&
        !CustomMessageBox::question(this, tr("正在录制"),
                                    tr("录制仍在进行。退出将结束录制（已录制的数据会保存）。\n确定要退出吗？"))) {
        event->ignore();
        return;
    }
    // Emitted before the settings are saved, so receivers can still act first.
    emit close_signal();
    try {
        setting.save(settings_path());
    } catch (const std::exception& e) {
        // The window still closes; the user learns why their settings were not kept.
        LOG_ERROR("Saving the settings failed: {}", e.what());
        CustomMessageBox(this, tr("设置未保存"), QString::fromStdString(e.what()));
    }
    // The window closes whether or not saving succeeded.
    event->accept();
}
