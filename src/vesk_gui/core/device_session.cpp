/*
 * Owns the link to one tester and the data it streams. A worker thread polls the controller and
 * signals samples, handle changes, connection changes and data-flow gaps back to this object.
 * Connecting (normal, stepwise or bootloader) first disconnects any current tester, then adopts a
 * handle and sets the state; leaving the Connected state clears the output tracker and the packet
 * stream. Samples pass through the ingest into the data store, counters and record, while packet
 * capture hooks callbacks into the controller. A lost connection keeps the serial number, so a
 * tester that re-enumerates keeps its energy.
 */
#include "vesk_gui/core/device_session.h"

#include <QPointer>

#include "logging/log.h"
#include "logging/stack_trace.h"
#include "vesk_gui/core/controller_link.h"
#include "vesk_gui/core/setting.h"

DeviceSession::DeviceSession(long long data_length, QObject* parent)
    : QObject(parent), _data(data_length), _vesk_thread(new VeskThread(this)) {
    connect(_vesk_thread, &VeskThread::data_signal, this, &DeviceSession::add_sample);
    connect(_vesk_thread, &VeskThread::api_changed_signal, this, &DeviceSession::_on_worker_handle);
    connect(_vesk_thread, &VeskThread::connection_changed_signal, this, &DeviceSession::_on_worker_connection);
    connect(_vesk_thread, &VeskThread::data_flow_signal, this, &DeviceSession::_on_data_flow);
    // The worker starts only after its signals are connected, so none it sends at start is missed.
    _vesk_thread->start();
}

DeviceSession::~DeviceSession() {
    // The worker goes with this object; its signals must not reach a half-destroyed session.
    _vesk_thread->disconnect(this);
}

// Empty when there is no handle, or when the bootloader has no serial port.
std::string DeviceSession::port() const {
    if (auto controller = _api.pimlo()) return controller->port_name();
    if (auto bootloader = _api.bootloader()) return bootloader->serial_port ? bootloader->serial_port->port() : "";
    return {};
}

void DeviceSession::set_data_ms(double period_ms) {
    _data_ms = period_ms;
    // Only a connected tester is told the period at once. Otherwise it is stored, and
    // start_acquisition applies it later.
    if (_state == State::Connected) _vesk_thread->set_data_freq(period_ms);
}

void DeviceSession::connect_normal(const std::optional<std::string>& port) {
    // The current handle closes first, so a failed open leaves the session disconnected rather
    // than on the old tester.
    if (_api) disconnect_tester();
    std::shared_ptr<Pimlo> controller;
    try {
        controller = open_streaming_controller(port, setting.baudrate);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to connect\n{}\n{}", e.what(), stack_trace_of(e));
        throw;
    }
    _adopt_controller(controller);
}

void DeviceSession::connect_normal_stepwise(const std::string& port, ConnectDone done) {
    if (_api) disconnect_tester();
    // Logs and reports errors from opening. An error from adoption is already logged by
    // _adopt_controller, so it goes to done directly.
    const auto failed = [done](const std::string& error) {
        LOG_ERROR("Failed to connect\n{}", error);
        done(error);
    };
    try {
        open_streaming_controller_stepwise(port, setting.baudrate, this,
                                           [this, done, failed](std::shared_ptr<Pimlo> controller, const std::string& error) {
                                               if (!controller) return failed(error);
                                               // Whatever was connected meanwhile gives way, as in connect_normal.
                                               if (_api) disconnect_tester();
                                               try {
                                                   _adopt_controller(controller);
                                               } catch (const std::exception& e) {
                                                   return done(e.what());
                                               }
                                               done({});
                                           });
    } catch (const std::exception& e) {
        // Opening failed at once, so done is called before this method returns, unlike on the
        // timer path.
        failed(e.what());
    }
}

void DeviceSession::_adopt_controller(const std::shared_ptr<Pimlo>& controller) {
    try {
        _connected_port = controller->port_name();
        // The worker gets the controller before the handle is published and before it is asked for
        // the tester's state.
        _vesk_thread->set_api(controller);
        _set_handle(DeviceHandle(controller));
        _vesk_thread->get_state();
        // The answer arrives with the stream; a firmware update later tells this tester by it.
        controller->quarn_check_sn();
        start_acquisition();
        // The store, the frame counter and the dropped-frame count start empty for the new tester.
        _data.clear();
        _fps_counter.clear();
        _dropped_frames = 0;
    } catch (const std::exception& e) {
        // A tester that fails half-way leaves no handle and nothing polling behind.
        LOG_ERROR("Failed to connect\n{}", e.what());
        disconnect_tester();
        throw;
    }
    // Reached only when every step above succeeded. A throw skips it, since disconnect_tester has
    // already set Disconnected.
    _set_state(State::Connected);
}

void DeviceSession::connect_bootloader(const std::string& port) {
    if (_api) disconnect_tester();
    std::shared_ptr<BootloaderAPI> bootloader;
    try {
        bootloader = std::make_shared<BootloaderAPI>(port);
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to connect to bootloader device\n{}\n{}", e.what(), stack_trace_of(e));
        throw;
    }
    LOG_INFO("Bootloader设备连接成功: {}", port);
    _connected_port = port;
    // In bootloader mode the worker gets no controller, so nothing is polled and the session holds
    // the bootloader handle alone.
    _vesk_thread->set_api(nullptr);
    _set_handle(DeviceHandle(bootloader));
    _set_state(State::Bootloader);
}

void DeviceSession::disconnect_tester() {
    // The worker lets go first, so it stops polling the controller before the handle closes it.
    _vesk_thread->set_api(nullptr);
    _close_handle();
    _set_state(State::Disconnected);
}

void DeviceSession::_close_handle() {
    if (!_api) return;
    // The handle is swapped out and announced before closing, so listeners already see no handle
    // when close throws; that throw is only logged.
    DeviceHandle old = std::exchange(_api, DeviceHandle());
    emit handle_changed();
    try {
        old.close();
    } catch (const std::exception& e) {
        LOG_WARNING("断开连接时出现异常: {}", e.what());
    }
}

void DeviceSession::start_acquisition() {
    // The store restarts at the current monotonic time, and then the worker gets the stored
    // period.
    _data.restart(monotonic_seconds());
    _vesk_thread->set_data_freq(_data_ms);
}

// A zero period is what stops acquisition here; the handle stays open.
void DeviceSession::stop_acquisition() { _vesk_thread->set_data_freq(0); }

std::string DeviceSession::serial_number() const {
    const auto controller = _api.pimlo();
    // Empty when there is no controller, or when the controller reports no serial information (for
    // instance before the answer to quarn_check_sn has arrived).
    const auto info = controller ? controller->quarn_get_sn_info() : std::nullopt;
    return info ? info->sn : std::string();
}

void DeviceSession::resume_after_flash() {
    start_acquisition();
    emit flash_ended();
}

void DeviceSession::add_sample(const Sample& sample) {
    const SampleSinks sinks{_data, _fps_counter, _continuous_energy_counter, _record, OPEN_R};
    // All the sinks go to the ingest together. Listeners get the sample it returns, not the raw
    // one.
    const Sample stored = _sample_ingest.add(sinks, setting, sample);
    // Drops counted by the worker before this frame add up over the connection until the next
    // adoption.
    _dropped_frames += sample.dropped_before;
    _change_output([&](OutputTracker& output) {
        // True when the reported output still differs from the last command after the confirmation
        // window.
        if (output.report(sample.output_on, sample.time))
            LOG_WARNING("The tester still reports its output {} more than {} s after it was told otherwise",
                        sample.output_on ? "on" : "off", OutputTracker::CONFIRM_WITHIN_S);
    });
    emit sample_added(stored);
}

void DeviceSession::set_output(bool on) {
    // With no controller (disconnected or in the bootloader), the request is ignored.
    if (!_api.pimlo()) return;
    LOG_INFO("Switching the output {}", on ? "on" : "off");
    _vesk_thread->set_output(on);
    // The command time lets the tracker judge later samples against CONFIRM_WITHIN_S.
    _change_output([&](OutputTracker& output) { output.command(on, monotonic_seconds()); });
}

template <class Change>
void DeviceSession::_change_output(Change change) {
    const OutputTracker::Shown before = _output.shown();
    change(_output);
    // output_changed fires only when the shown state differs, so repeated identical reports stay
    // silent.
    if (_output.shown() != before) emit output_changed();
}

void DeviceSession::_on_data_flow(bool receiving) {
    // A repeated report of the same flow state changes nothing and emits nothing.
    if (_receiving == receiving) return;
    _receiving = receiving;
    if (!receiving) {
        // When data stops, the integral is broken so the gap is not integrated across, and the
        // rate counter starts afresh.
        _data.break_integral();
        _fps_counter.clear();
    }
    emit data_flow_changed(receiving);
}

DeviceSession::PacketStreamStart DeviceSession::start_packet_stream() {
    if (!_api) return PacketStreamStart::NoTester;
    const auto controller = _api.pimlo();
    // NoTester when there is no handle at all; NoPacketStream for a bootloader handle or a
    // controller without a codec.
    if (!controller || !controller->codec()) return PacketStreamStart::NoPacketStream;
    // Receivers and flag before the command, so that the first packets after it are kept.
    _set_packet_stream(true);
    try {
        controller->quarn_start_protocol();
    } catch (...) {
        _set_packet_stream(false);
        throw;
    }
    return PacketStreamStart::Started;
}

void DeviceSession::stop_packet_stream() { _set_packet_stream(false); }

void DeviceSession::_set_packet_stream(bool on) {
    // Setting the same value again neither touches the controller nor emits.
    if (_packet_stream_on == on) return;
    _packet_stream_on = on;
    _apply_packet_stream();
    emit packet_stream_changed(on);
}

void DeviceSession::_apply_packet_stream() {
    const auto controller = _api.pimlo();
    // With no controller, only the flag changes; the callbacks are installed when a controller is
    // adopted later through this same path.
    if (!controller) return;
    if (!_packet_stream_on) {
        controller->quarn_set_updating(false);
        controller->quarn_set_output_callback(nullptr);
        controller->quarn_set_packet_callback(nullptr);
        return;
    }
    // The controller may outlive the session (the worker holds it at process end).
    controller->quarn_set_output_callback([session = QPointer<DeviceSession>(this)](const std::string& line) {
        if (session) emit session->packet_line(line);
    });
    controller->quarn_set_packet_callback([session = QPointer<DeviceSession>(this)](const qi::CapturedPacket& packet) {
        if (session) session->_on_packet(packet);
    });
    // Updating is switched on only after both callbacks are in place, so the first packets find
    // them.
    controller->quarn_set_updating(true);
}

void DeviceSession::_on_packet(const qi::CapturedPacket& packet) {
    // The packet store is aligned with the current data history before each add and each read.
    _follow_history();
    _packets.add(packet);
    emit packet_captured(packet);
}

PacketSpan DeviceSession::packets() {
    _follow_history();
    return _packets.view();
}

void DeviceSession::_follow_history() { _packets.follow(_data.read()); }

void DeviceSession::_set_handle(DeviceHandle handle) {
    _api = std::move(handle);
    // Another tester (or none) says nothing of the last one's output.
    _change_output([](OutputTracker& output) { output.clear(); });
    emit handle_changed();
}

void DeviceSession::_set_state(State state) {
    // A state set again is ignored, so nothing below runs twice.
    if (_state == state) return;
    _state = state;
    // A new connection, a loss or a disconnection ends any "no data" spell; the worker reports
    // the next one afresh.
    _receiving = true;
    // Only a lost connection breaks the integral; a plain disconnect leaves it.
    if (state == State::Lost) _data.break_integral();
    // The packets and the output state of a lost or closed tester end with it; the next
    // connection starts without.
    if (state != State::Connected) {
        _set_packet_stream(false);
        _change_output([](OutputTracker& output) { output.clear(); });
    }
    emit connection_state_changed(state);
}

void DeviceSession::_on_worker_handle(const std::shared_ptr<Pimlo>& controller) {
    // The worker dropped the lost controller (it closes it itself) or took a new one.
    if (!controller) {
        if (_api) {
            // The handle is cleared without closing, since the worker closes the lost controller
            // itself.
            _api = DeviceHandle();
            emit handle_changed();
        }
        return;
    }
    _set_handle(DeviceHandle(controller));
}

void DeviceSession::_on_worker_connection(bool connected) {
    LOG_INFO("Connection status changed: {}", connected ? "connected" : "disconnected");
    if (!connected) {
        _lost_serial = serial_number();  // read before the handle goes
        if (_api) {
            _api = DeviceHandle();
            emit handle_changed();
        }
        // The state changes after the handle has been cleared, so listeners of connection_lost see
        // no handle.
        _set_state(State::Lost);
        emit connection_lost();
        return;
    }
    const std::string now_at = port();
    // A reconnection on the same port needs no check. On another port, for example lost on one and
    // back on another, the serial number decides.
    if (now_at != _connected_port) {
        _connected_port = now_at;
        // The same tester re-enumerated at another port (its serial number says so) carries its
        // energy on; another tester's energy is not the lost one's.
        if (_lost_serial.empty() || serial_number() != _lost_serial) {
            // An empty lost serial (never read) counts as another tester, so its energy is reset.
            _data.reset_energy();
            emit tester_replaced(QString::fromStdString(now_at));
        }
    }
    _set_state(State::Connected);
}
