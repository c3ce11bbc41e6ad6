/*
 * Builds the main window first and then the tool windows, most of which take the main window's
 * session, and links them all with Qt signals in wire(). The main window's requests show the tool
 * windows, and the graphics dialog sends chart settings back to the main window. The Qi log and
 * the chart select packets in each other. The main window's close signal closes five of the tool
 * windows. Every window is owned here through a unique_ptr.
 */
#include "app/application_windows.h"

#include "vesk_gui/dialogs/vesk_graphics.h"
#include "vesk_gui/dialogs/vesk_settings.h"
#include "vesk_gui/main_window/vesk_mainwindow.h"
#include "vesk_gui/station/station_panel.h"
#include "vesk_gui/updates/vesk_updates.h"
#include "vesk_gui/windows/qi_log_window.h"
#include "vesk_gui/windows/result_graph_window.h"
#include "vesk_gui/windows/transparent_floating_window.h"

// The main window is built in the initializer list because the tool windows built below read its
// session.
ApplicationWindows::ApplicationWindows() : _main_window(std::make_unique<VeskMainwindow>()) {
    // The tool windows follow the main window in this order, all hidden: DialogSettings,
    // DialogGraphics, DialogUpdates, DialogResult, DialogQiLog, FloatingWindow.
    VeskMainwindow* main_window = _main_window.get();
    _settings = std::make_unique<VeskSettings>(main_window->session());
    _graphics = std::make_unique<VeskGraphics>();
    _update_centre = std::make_unique<VeskUpdates>(*_main_window->session());
    _result = std::make_unique<ResultGraphWindow>();
    _qi_log = std::make_unique<QiLogWindow>(*main_window->session());
    _floating = std::make_unique<TransparentFloatingWindow>();
    _station = std::make_unique<StationPanel>(*main_window->session());
    // wire() goes last because each connect dereferences one of the unique_ptrs, and all of them
    // must be set by then.
    wire();
}

// The tool windows go before the main window, which the wiring lets them observe.
ApplicationWindows::~ApplicationWindows() = default;

void ApplicationWindows::wire() {
    VeskMainwindow* main_window = _main_window.get();
    QObject::connect(main_window, &VeskMainwindow::settings_requested, _settings.get(), &VeskSettings::show);
    QObject::connect(main_window, &VeskMainwindow::graphics_requested, _graphics.get(), &VeskGraphics::show);
    QObject::connect(main_window, &VeskMainwindow::updates_requested, _update_centre.get(), &QWidget::show);
    QObject::connect(main_window, &VeskMainwindow::qi_analyzer_requested, _qi_log.get(), &QiLogWindow::show_log_window);
    // The panel is the context object, so this lambda's connection ends when the panel is
    // destroyed. raise and activateWindow bring a panel that is already open to the front.
    QObject::connect(main_window, &VeskMainwindow::station_requested, _station.get(), [station = _station.get()] {
        station->show();
        station->raise();
        station->activateWindow();
    });
    QObject::connect(main_window, &VeskMainwindow::packet_chosen_on_chart, _qi_log.get(), &QiLogWindow::select_packet);
    // This is the round trip from the log back to the chart. When show_packet returns false, the
    // log is told that the packet is not on the chart. The main window is the context, so the
    // connection ends with it.
    QObject::connect(_qi_log.get(), &QiLogWindow::packet_activated, main_window,
                     [main_window, analyzer = _qi_log.get()](double monotonic_s) {
                         if (!main_window->show_packet(monotonic_s)) analyzer->packet_not_on_chart();
                     });
    QObject::connect(_graphics.get(), &VeskGraphics::packet_lane_sig, main_window, &VeskMainwindow::set_packet_lane_shown);
    // The settings dialog's update request opens the same update centre as the main window's
    // updates_requested.
    QObject::connect(_settings.get(), &VeskSettings::firmware_update_requested, _update_centre.get(), &QWidget::show);

    // These four connections carry the graphics dialog's chart choices (frame rate limits, data
    // length, interpolation) to the main window.
    QObject::connect(_graphics.get(), &VeskGraphics::set_max_fps_sig, main_window, &VeskMainwindow::set_graph_max_fps);
    QObject::connect(_graphics.get(), &VeskGraphics::state_fps_sig, main_window, &VeskMainwindow::set_state_fps);
    QObject::connect(_graphics.get(), &VeskGraphics::set_data_len_sig, main_window, &VeskMainwindow::set_data_length);
    QObject::connect(_graphics.get(), &VeskGraphics::set_interp_sig, main_window, &VeskMainwindow::set_interp);

    QObject::connect(main_window, &VeskMainwindow::floating_readout_toggled, _floating.get(),
                     &TransparentFloatingWindow::switch_visibility);
    QObject::connect(main_window, &VeskMainwindow::uip_values_signal, _floating.get(),
                     &TransparentFloatingWindow::update_values);
    QObject::connect(main_window, &VeskMainwindow::readout_cleared, _floating.get(),
                     &TransparentFloatingWindow::clear_values);
    QObject::connect(main_window, &VeskMainwindow::display_data_signal, _result.get(), &ResultGraphWindow::showData);
    QObject::connect(main_window, &VeskMainwindow::highlight_point_signal, _result.get(),
                     &ResultGraphWindow::highlightPoint);
    // The floating readout, result graph, graphics, settings and station windows close together
    // with the main window.
    for (QWidget* tool : std::initializer_list<QWidget*>{_floating.get(), _result.get(), _graphics.get(), _settings.get(), static_cast<QWidget*>(_station.get())})
        QObject::connect(main_window, &VeskMainwindow::close_signal, tool, &QWidget::close);
}
