#include "vesk_gui/core/vesk_thread.h"

#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "controller/tester_identity.h"
#include "vesk_gui/core/controller_link.h"
#include "logging/log.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/setting.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// While no frame comes the port is polled this often at most: a quiet tester then costs next to
// nothing, and frames that come again wait no longer than this in the port's buffer (they are
// stamped one streaming interval apart, as after any stall).
constexpr int SILENT_POLL_MS = 100;
// How long a tester found after a loss has to tell its serial number. It answers within
// milliseconds; the margin is for a loaded machine, as a tester that is not taken stays lost.
constexpr double SERIAL_ANSWER_S = 1.0;

std::string describe(const std::shared_ptr<Pimlo>& api) {
    if (!api) return "None";
    const std::string port = api->port_name();
    return fmt::format("Pimlo({}) at {}", port, fmt::ptr(api.get()));
}

}  // namespace

VeskThread::VeskThread(QObject* parent) : QThread(parent), data_timer(new QTimer(this)) {
    // Periods of a few milliseconds must be held; the coarse default would drift by 5 %.
    data_timer->setTimerType(Qt::PreciseTimer);
    connect(data_timer, &QTimer::timeout, this, &VeskThread::data_callback);
}

VeskThread::~VeskThread() {
    data_timer->stop();
    quit();
    wait();
}

void VeskThread::run() { exec(); }

void VeskThread::set_api(std::shared_ptr<Pimlo> handle) {
    LOG_INFO("Setting API to {}", describe(handle));
    if (data_timer->isActive()) data_timer->stop();
    api = std::move(handle);
    // A new handle starts a new connection: its first failure is a new loss to report, and its
    // frames are a new stream.
    _failure_count = 0;
    _stamper.reset();
    _set_receiving(true);
    if (api) api->set_async_mode(true);
}

void VeskThread::set_data_freq(double period_ms) {
    if (!api) return;
    if (!std::isfinite(period_ms) || std::abs(period_ms) > 1e9) {
        LOG_WARNING("Failed to set data frequency (device may be disconnected): invalid period {}", period_ms);
        return;
    }
    // nearbyint rounds halves to even in the default rounding mode: 20.5 -> 20, 21.5 -> 22.
    const auto n = static_cast<long long>(std::nearbyint(period_ms));
    LOG_INFO("Setting data frequency to {}ms (requesting message interval: {})", period_ms, n);
    try {
        api->request_message(n);
    } catch (const std::exception& e) {
        LOG_WARNING("Failed to set data frequency (device may be disconnected): {}", e.what());
        return;
    }
    // Decided on the rounded interval: a period below 0.5 ms asks the tester to stop streaming,
    // and a 0 ms timer would spin the GUI thread.
    if (n > 0) {
        if (data_timer->isActive()) data_timer->stop();
        _interval_ms = static_cast<int>(n);
        data_timer->setInterval(_poll_interval_ms());
        data_timer->start();
        // The silence limit counts from now: the tester is given its time to start streaming.
        _last_frame_at = monotonic_seconds();
        LOG_INFO("Timer started with interval {}ms", n);
    } else {
        data_timer->stop();
        _interval_ms = 0;
        LOG_INFO("Timer stopped (freq=0)");
    }
}

void VeskThread::set_output(bool on) {
    if (!api) return;
    try {
        api->a().set_output(on);
    } catch (const SerialPortError& e) {
        // The tester is gone; the next poll finds out and reports the loss.
        LOG_WARNING("Failed to switch the output {}: {}", on ? "on" : "off", e.what());
    } catch (const std::exception& e) {
        LOG_ERROR("Failed to switch the output {}: {}", on ? "on" : "off", e.what());
    }
}

void VeskThread::get_state() {
    if (!api) return;
    // The replies are waited for by timer steps: the GUI thread polls the port meanwhile, and
    // a connection made during a firmware update must not stall it.
    _ask_set_point(api, Pimlo::SetPoint::Voltage, 0.0);
}

void VeskThread::_ask_set_point(const std::shared_ptr<Pimlo>& controller, Pimlo::SetPoint which, double volts) {
    try {
        controller->ask_set_point(which);
    } catch (const std::exception& e) {
        LOG_WARNING("Error getting state: {}", e.what());
        return;
    }
    const int wait_ms = static_cast<int>(Pimlo::REPLY_TIMEOUT_S * 1000);
    QTimer::singleShot(wait_ms, this, [this, weak = std::weak_ptr<Pimlo>(controller), which, volts] {
        const auto asked = weak.lock();
        // A handle replaced or dropped meanwhile is not asked further.
        if (!asked || asked != api) return;
        double value = 0;
        try {
            value = asked->answered_set_point();
        } catch (const std::exception& e) {
            LOG_WARNING("Error getting state: {}", e.what());
            return;
        }
        if (which == Pimlo::SetPoint::Voltage) return _ask_set_point(asked, Pimlo::SetPoint::Current, value);
        emit state_signal(volts, value);
    });
}

void VeskThread::data_callback() {
    // Held for the whole poll: whatever a signal receiver does to the worker's handle meanwhile,
    // the controller being read stays alive.
    const std::shared_ptr<Pimlo> polled = api;
    if (!polled) return;
    int ret = 0;
    std::optional<std::string> failure;
    try {
        ret = polled->read();
    } catch (const SerialPortError& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        // Only the port failing means the tester is gone; a failing receiver of decoded lines must
        // not close a healthy port. The frames after the failing one wait for the next poll.
        LOG_ERROR("Error while reading the tester's data: {}", e.what());
        return;
    }
    // Frames read before an unplug are the tester's last measurements: they still count.
    const bool frames_read = _emit_frames(*polled);
    if (failure) {
        LOG_DEBUG("Poll failed: {}", *failure);
        if (++_failure_count == 1) {
            LOG_WARNING("Device connection lost!");
            emit connection_changed_signal(false);
            LOG_WARNING("Device connection lost, attempting reconnection... (attempt #{})", 0);
            if (_attempt_auto_reconnect()) {
                LOG_INFO("Device reconnected successfully!");
                _failure_count = 0;
            }
        }
        return;
    }
    _failure_count = 0;
    if (++_poll_count % 100 == 1) LOG_DEBUG("Timer data read #{}: ret={}, data={}", _poll_count, ret, frames_read);
    _track_data_flow(frames_read, monotonic_seconds());
}

bool VeskThread::_emit_frames(Pimlo& polled) {
    std::vector<FrameReading> frames;
    while (auto reading = polled.parse_message()) frames.push_back(*reading);
    if (frames.empty()) return false;
    if (!_first_data_logged) {
        _first_data_logged = true;
        LOG_INFO("First timer data received: V={:.3f}V, I={:.3f}A", frames.front().vout, frames.front().iout);
    }
    // Frames that piled up behind a stall were sent one streaming interval apart.
    const double period_s = (_interval_ms > 0 ? _interval_ms : data_timer->interval()) / 1000.0;
    const std::vector<double> times = _stamper.stamp(frames, period_s);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameReading& f = frames[i];
        emit data_signal(Sample{times[i], f.vout, f.iout, f.state != 0, f.seq, f.missed_before});
    }
    return true;
}

double VeskThread::_silence_limit_s() const { return std::max(3.0 * _interval_ms / 1000.0, 0.5); }

void VeskThread::_track_data_flow(bool frames_read, double now) {
    if (frames_read) {
        _last_frame_at = now;
        if (!_receiving) {
            _set_receiving(true);
            LOG_INFO("Measurement frames are arriving again");
            emit data_flow_signal(true);
        }
        return;
    }
    if (_receiving && now - _last_frame_at > _silence_limit_s()) {
        _set_receiving(false);
        LOG_WARNING("No measurement frame for {:.1f} s", now - _last_frame_at);
        emit data_flow_signal(false);
    }
}

int VeskThread::_poll_interval_ms() const {
    return _receiving ? _interval_ms : std::max(_interval_ms, SILENT_POLL_MS);
}

void VeskThread::_set_receiving(bool receiving) {
    _receiving = receiving;
    // Re-timed only while polling: a stopped poll stays stopped.
    if (data_timer->isActive() && _interval_ms > 0) data_timer->setInterval(_poll_interval_ms());
}

void VeskThread::_replace_api(std::shared_ptr<Pimlo> handle) {
    api = std::move(handle);
    _set_receiving(true);
    _last_frame_at = monotonic_seconds();
    emit api_changed_signal(api);
}

bool VeskThread::_attempt_auto_reconnect() {
    try {
        std::string lost_port, lost_serial;
        if (api) {
            lost_port = api->port_name();
            if (const auto info = api->quarn_get_sn_info()) lost_serial = info->sn;
            try {
                api->close();
            } catch (const std::exception&) {
                // the device is gone; closing what is left of it may fail and does not matter
            }
            _replace_api(nullptr);
        }

        // Only the tester itself, found by its USB identifiers, then the port the user stored for
        // it: opening a stranger's device and calling it the tester would be worse than no device.
        // The lost tester's own port comes first.
        std::vector<std::string> ports;
        const auto add = [&ports](const std::string& port) {
            if (!port.empty() && std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
        };
        const auto testers = find_all_devices();
        for (const auto& [port, description] : testers)
            if (port == lost_port) add(port);
        for (const auto& [port, description] : testers) add(port);
        add(setting.comport);
        if (ports.empty()) {
            LOG_DEBUG("No serial devices found during reconnection attempt");
            return false;
        }
        // Another tester on the bench must never pass for the lost one: it is known by its serial
        // number; one that never told it is taken only when nothing else could be it.
        if (lost_serial.empty() && ports.size() > 1) {
            LOG_WARNING("The lost tester told no serial number and {} ports could hold it: none is taken", ports.size());
            return false;
        }

        for (const auto& port : ports) {
            LOG_INFO("Attempting to reconnect to {}", port);
            std::shared_ptr<Pimlo> handle;
            try {
                handle = open_streaming_controller(port, setting.baudrate);
                LOG_INFO("Pimlo instance created successfully for {}", port);
                if (!lost_serial.empty()) {
                    const auto serial = ask_serial_number(*handle, SERIAL_ANSWER_S);
                    if (serial != lost_serial) {
                        LOG_WARNING("{} holds tester {}, not the lost tester {}: not taken", port,
                                    serial.value_or("(no answer)"), lost_serial);
                        handle->close();
                        continue;
                    }
                }
                // Streaming at the interval the timer polls with, so that samples flow again.
                if (_interval_ms > 0) handle->request_message(_interval_ms);
            } catch (const std::exception& e) {
                LOG_DEBUG("Error connecting to {}: {}", port, e.what());
                if (handle) handle->close();
                continue;
            }
            _replace_api(handle);
            emit connection_changed_signal(true);
            LOG_INFO("Successfully reconnected to device at {}", port);
            return true;
        }
        LOG_DEBUG("Failed to reconnect to any available device");
        return false;
    } catch (const std::exception& e) {
        LOG_ERROR("Auto reconnection error: {}", e.what());
        return false;
    }
}
