// The flasher's way into the bootloader: use a bootloader port that is already there, or send the
// enter-bootloader frame and wait for the bootloader's USB port; re-open the shared port object on
// it at 115200 and drain what the tester left in it. Also the port re-opening with its retries and
// the reconnection to the tester in normal mode between attempts.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "firmware/auto_firmware_flasher.h"
#include "logging/log.h"

namespace {

// With the 0.3 s interval, listings run at 0, 0.3 … 8.1 s when listing takes no time, because the
// elapsed time is checked after each listing: about 28 in all.
constexpr double DETECTION_TIMEOUT_S = 8.0;
constexpr double DETECTION_INTERVAL_S = 0.3;
// Ten passes half a second apart, then a 1 s final wait: about 6 s of draining per switch.
constexpr int DRAIN_PASSES = 10;

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

std::string lower(std::string text) {
    // Passes through unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Windows reports a port stuck in the driver as a semaphore time-out; a port that another program
// holds as access denied (EACCES/EBUSY here).
bool is_port_timeout(const std::string& e) { return contains(e, "SError(22") || contains(e, "信号灯超时"); }
bool is_port_busy(const std::string& e) {
    return contains(e, "Access is denied") || contains(e, "拒绝访问") || contains(e, "Permission denied") ||
           contains(e, "Device or resource busy");
}

}  // namespace

// The port list is taken once, before the first attempt, so a port that a late command brings up
// during any retry still counts as new.
bool AutoFirmwareFlasher::_enter_bootloader(int max_retries) {
    _note_bootloader_ports();
    // A false attempt goes straight to the next one; only an exception waits 3 s, and an exception
    // on the last attempt gives up with EntryGaveUp.
    for (int attempt = 1; attempt <= max_retries; ++attempt) {
        // After a stop the port stays closed: no re-opening, no command.
        if (_stop_requested()) return false;
        if (attempt > 1) {
            _update_status({EventCode::EntryAttempt, {attempt}});
            // The reconnection's result is only logged; the attempt runs either way.
            const bool reconnected = _reconnect_device_before_retry();
            LOG_INFO("Reconnection before attempt {}: {}", attempt, reconnected ? "done" : "failed");
        }
        try {
            if (_enter_bootloader_attempt()) return true;
        } catch (const std::exception& e) {
            LOG_ERROR("Bootloader entry attempt {} failed: {}", attempt, e.what());
            if (attempt == max_retries) {
                _update_status({EventCode::EntryGaveUp, {max_retries}});
                return false;
            }
            _update_status(EventCode::EntryRetrySoon);
            _sleep(3.0);
        }
        // Two testers in their bootloaders cannot be told apart: no further attempt can help.
        if (_ambiguous_bootloader) return false;
    }
    return false;
}

void AutoFirmwareFlasher::_note_bootloader_ports() {
    // Each entry starts out unambiguous; a failed listing leaves the set empty, so every
    // bootloader port seen later counts as new.
    _ambiguous_bootloader = false;
    _bootloader_ports_before.clear();
    try {
        for (const auto& [port, description] : find_bootloader_devices()) _bootloader_ports_before.insert(port);
    } catch (const std::exception& e) {
        LOG_ERROR("Listing bootloader devices failed: {}", e.what());
    }
}

std::vector<std::string> AutoFirmwareFlasher::_new_bootloader_ports() const {
    std::vector<std::string> ports;
    // No catch here: _own_existing_bootloader and _detect_bootloader_port wrap the call.
    for (const auto& [port, description] : find_bootloader_devices())
        if (!_bootloader_ports_before.contains(port)) ports.push_back(port);
    return ports;
}

std::optional<std::string> AutoFirmwareFlasher::_own_existing_bootloader() {
    _update_status(EventCode::CheckingExistingBootloader);
    // Already in its bootloader: the port the flasher holds is the tester's.
    if (!quarn_protocol) {
        _update_status({EventCode::ExistingBootloaderFound, {serial_port->port()}});
        return serial_port->port();
    }
    // In normal mode only a bootloader port that appeared since the run began can be this tester
    // (an earlier attempt's command took effect late); those listed before belong to others.
    try {
        const auto ports = _new_bootloader_ports();
        // Exactly one new port is taken, several mark the entry ambiguous, and none leaves the
        // caller to send the command.
        if (ports.size() == 1) {
            _update_status({EventCode::ExistingBootloaderFound, {ports[0]}});
            return ports[0];
        }
        if (ports.size() > 1) _report_ambiguous_bootloader();
    } catch (const std::exception& e) {
        LOG_ERROR("Listing bootloader devices failed: {}", e.what());
    }
    return std::nullopt;
}

void AutoFirmwareFlasher::_report_ambiguous_bootloader() {
    // The flag stops the entry paths from trying again.
    _ambiguous_bootloader = true;
    _update_status(EventCode::SeveralNewBootloaders);
}

bool AutoFirmwareFlasher::_enter_bootloader_attempt() {
    const auto codec = quarn_protocol;
    // Normal mode only: three rounds of clearing both buffers 0.1 s apart, then 0.5 s; a failure
    // here is logged and the attempt goes on.
    if (codec) {
        try {
            if (_port_open()) {
                for (int i = 0; i < 3; ++i) {
                    serial_port->reset_input_buffer();
                    serial_port->reset_output_buffer();
                    _sleep(0.1);
                }
            }
            _sleep(0.5);
        } catch (const std::exception& e) {
            LOG_WARNING("Cleaning up the protocol port failed: {}", e.what());
            _reporter->call_debug();
        }
    }

    // A port found here is this tester's; 0.7 s pass before connecting, and the drain's result is
    // not checked.
    if (const auto port = _own_existing_bootloader()) {
        _sleep(0.5);
        _sleep(0.2);
        if (_safe_serial_connect(*port, BOOTLOADER_BAUDRATE, EventCode::DeviceExistingBootloader)) {
            _update_status(EventCode::CleaningAfterConnect);
            _verify_bootloader_stability();
            return true;
        }
    }
    if (_ambiguous_bootloader) return false;

    bool command_sent = false;
    if (codec) {
        _update_status(EventCode::SendingCommand);
        // Two sends at most; the second clears both buffers first, and each send that does not
        // throw is followed by 1.5 s.
        for (int attempt = 1; attempt <= 2 && !command_sent; ++attempt) {
            try {
                if (attempt == 2 && _port_open()) {
                    serial_port->reset_input_buffer();
                    serial_port->reset_output_buffer();
                    _sleep(0.2);
                }
                codec->enter_bootloader_cmd();
                _sleep(1.5);
                command_sent = true;
            } catch (const std::exception& e) {
                LOG_ERROR("Sending the bootloader command failed: {}", e.what());
            }
        }
        // A failed send does not end the attempt: detection still runs and may report
        // BootloaderFoundWithoutCommand.
        if (!command_sent) _update_status(EventCode::CommandFailedDetecting);
    } else {
        _update_status(EventCode::AlreadyInBootloader);
    }

    _update_status(EventCode::WaitingForBootloader);
    for (const auto& [port, description, vid, pid] : get_all_serial_devices_info())
        LOG_INFO("Serial port {} ({}) VID {} PID {}", port, description, vid, pid);
    const auto port = _detect_bootloader_port();
    if (!port) {
        if (!_ambiguous_bootloader)
            _update_status(command_sent ? EventCode::BootloaderTimeout : EventCode::CommandFailedNoBootloader);
        return false;
    }
    _update_status({command_sent ? EventCode::NewBootloaderFound : EventCode::BootloaderFoundWithoutCommand, {*port}});
    return _switch_to_new_bootloader(*port);
}

std::optional<std::string> AutoFirmwareFlasher::_detect_bootloader_port() {
    // A bootloader port does not tell which tester it is: the one that appeared after the command
    // is taken; with several, none is guessed.
    const double start = _clock.now();
    while (!_stop_requested()) {
        try {
            const auto ports = _new_bootloader_ports();
            // Ports listed when the entry began are excluded, so a single remaining one is taken
            // as this tester's.
            if (ports.size() == 1) return ports[0];
            if (ports.size() > 1) {
                _report_ambiguous_bootloader();
                return std::nullopt;
            }
        } catch (const std::exception& e) {
            LOG_ERROR("Bootloader detection failed: {}", e.what());
        }
        // The time is checked after the listing, so the last listing happens just past the
        // time-out.
        if (_clock.now() - start >= DETECTION_TIMEOUT_S) break;
        _sleep(DETECTION_INTERVAL_S);
    }
    LOG_WARNING("No new bootloader device within {} s", DETECTION_TIMEOUT_S);
    return std::nullopt;
}

bool AutoFirmwareFlasher::_switch_to_new_bootloader(const std::string& port) {
    if (!_safe_serial_connect(port, BOOTLOADER_BAUDRATE, EventCode::DeviceBootloader)) {
        _update_status(EventCode::BootloaderConnectFailed);
        return false;
    }
    _update_status(EventCode::VerifyingBootloader);
    // A drain failure is only logged: a connected bootloader port counts as success.
    if (!_verify_bootloader_stability()) LOG_WARNING("Draining the bootloader port failed");
    return true;
}

bool AutoFirmwareFlasher::_reconnect_device_before_retry() {
    // Closes whatever is held, waits 1 s, then re-opens only the normal-mode port the run began
    // on, at 921600.
    try {
        _update_status(EventCode::Reconnecting);
        if (_port_open()) serial_port->close();
        _sleep(1.0);
        // The tester that refused the command is still on the port the run began on; another
        // tester listed in normal mode is never taken in its place.
        if (_normal_port_name.empty()) return false;
        if (!_safe_serial_connect(_normal_port_name, NORMAL_BAUDRATE, EventCode::DeviceNormal)) {
            _update_status(EventCode::ReconnectFailed);
            return false;
        }
        serial_port->reset_input_buffer();
        _update_status({EventCode::Reconnected, {_normal_port_name}});
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR("Reconnecting the tester failed: {}", e.what());
        return false;
    }
}

bool AutoFirmwareFlasher::_safe_serial_connect(const std::string& port, int baudrate, EventCode device_type,
                                               int max_retries) {
    // Any device type whose source text contains "bootloader", in any case, is forced to 115200
    // whatever baud rate was passed.
    if (lower(event_source(device_type)).find("bootloader") != std::string::npos) {
        baudrate = BOOTLOADER_BAUDRATE;
        _update_status({EventCode::BootloaderBaudrate, {baudrate}});
    }
    // Each try closes an open port, opens, waits 0.3 s and checks is_open; a port that reports
    // closed throws PortNotOpened into the same handling.
    for (int attempt = 1; attempt <= max_retries; ++attempt) {
        try {
            if (serial_port->is_open()) {
                serial_port->close();
                _sleep(0.2);
            }
            open_port(*serial_port, port, baudrate);
            _sleep(0.3);
            if (!serial_port->is_open()) throw DeviceEventError(EventCode::PortNotOpened);
            serial_port->reset_input_buffer();
            _update_status({EventCode::ConnectedTo, {DeviceEvent(device_type), port}});
            return true;
        } catch (const std::exception& error) {
            const std::string e = error.what();
            // The wait depends on the error text: a driver time-out closes the port and waits 1 s,
            // a busy port 2 s, anything else 0.5 s, and every try but the last adds 1 s. E.g.
            // three busy tries: 2+1+2+1+2 = 8 s before ConnectGaveUp.
            if (is_port_timeout(e)) {
                _update_status({EventCode::PortTimeoutRetry, {attempt, max_retries}});
                try {
                    serial_port->close();
                } catch (const std::exception&) {
                }
                _sleep(1.0);
            } else if (is_port_busy(e)) {
                _update_status({EventCode::PortBusyRetry, {attempt, max_retries}});
                _sleep(2.0);
            } else {
                // A DeviceEventError passes its event rather than its text.
                const auto* told = dynamic_cast<const DeviceEventError*>(&error);
                _update_status({EventCode::PortConnectFailedTry, {told ? EventArg(told->event()) : EventArg(e), attempt, max_retries}});
                _sleep(0.5);
            }
            if (attempt < max_retries) {
                _update_status({EventCode::RetryConnectSoon, {DeviceEvent(device_type)}});
                _sleep(1.0);
            }
        }
    }
    _update_status({EventCode::ConnectGaveUp, {DeviceEvent(device_type), max_retries}});
    return false;
}

bool AutoFirmwareFlasher::_verify_bootloader_stability() {
    // Needs an open port; each drain reads the count in_waiting() reports and adds it to total.
    if (!_port_open()) return false;
    try {
        std::size_t total = 0;
        const auto drain = [&] {
            const Bytes data = serial_port->read(serial_port->in_waiting());
            total += data.size();
            return data;
        };
        // Each pass reads only when bytes are waiting and sleeps 0.5 s either way; the first 50
        // bytes of a drained pass are logged as hex.
        for (int pass = 1; pass <= DRAIN_PASSES; ++pass) {
            if (serial_port->in_waiting() > 0) {
                const Bytes data = drain();
                _update_status({EventCode::Draining, {pass, DRAIN_PASSES, data.size()}});
                LOG_DEBUG("Drained: {}", to_hex(data.substr(0, 50)));
            }
            _sleep(0.5);
        }
        _update_status({EventCode::DrainDone, {total}});
        _update_status(EventCode::FinalDrain);
        _sleep(1.0);
        // After a 1 s pause, up to two more drains, also added to total; bytes that still arrive
        // afterwards do not fail the check.
        if (serial_port->in_waiting() > 0) _update_status({EventCode::FinalDrainBytes, {drain().size()}});
        if (serial_port->in_waiting() > 0) {
            drain();
            _update_status(EventCode::LastDrain);
        }
        _update_status({EventCode::DrainVerified, {total}});
        return true;
    } catch (const std::exception& e) {
        // An exception while reading reports DrainError and returns false; both callers go on
        // anyway.
        _update_status({EventCode::DrainError, {e.what()}});
        return false;
    }
}
