/*
 * Identifies testers by the serial number they answer and sets apart the ports of the other
 * testers. TesterIdentity::of records every listed normal-mode and bootloader port except the
 * given one. SerialNumberProbe opens a Pimlo, sends quarn_check_sn once when constructed and lets
 * poll() pick up the answer later. ask_serial_number and read_serial_number instead loop until an
 * answer arrives or the time-out passes. Failures are logged and give no value; only a probe that
 * cannot be constructed throws.
 */
#include "controller/tester_identity.h"

#include "controller/discovery.h"
#include "controller/pimlo.h"
#include "logging/log.h"

TesterIdentity TesterIdentity::of(const std::string& port, std::string serial_number) {
    TesterIdentity identity{std::move(serial_number), port, {}, {}};
    // A failed listing is logged and leaves the sets as filled so far; the identity is still
    // returned.
    try {
        for (const auto& [name, description] : find_all_devices())
            if (name != port) identity.other_ports.insert(name);
        for (const auto& [name, description] : find_bootloader_devices())
            if (name != port) identity.bootloader_ports.insert(name);
    } catch (const std::exception& e) {
        LOG_WARNING("Listing the other testers failed: {}", e.what());
    }
    LOG_INFO("Tester {} on {}; {} other tester port(s) set apart", identity.serial_number.empty() ? "(no serial number)" : identity.serial_number,
             port, identity.other_ports.size() + identity.bootloader_ports.size());
    return identity;
}

SerialNumberProbe::SerialNumberProbe(const std::string& port, int baudrate)
    : _port(port), _controller(std::make_shared<Pimlo>(port, baudrate, true)) {
    _controller->quarn_check_sn();
}

// Exceptions are caught because one leaving a destructor would terminate the program.
SerialNumberProbe::~SerialNumberProbe() {
    try {
        _controller->close();
    } catch (const std::exception& e) {
        LOG_WARNING("Closing {} after its serial number query failed: {}", _port, e.what());
    }
}

namespace {

// What the tester answered so far; a failed port answers nothing.
std::optional<std::string> answered_serial(Pimlo& controller) {
    controller.read();
    const auto info = controller.quarn_get_sn_info();
    // An empty serial number counts as no answer yet.
    if (!info || info->sn.empty()) return std::nullopt;
    return info->sn;
}

}  // namespace

std::optional<std::string> SerialNumberProbe::poll() {
    try {
        return answered_serial(*_controller);
    } catch (const std::exception& e) {
        LOG_WARNING("Serial number query on {} failed: {}", _port, e.what());
        return std::nullopt;
    }
}

std::optional<std::string> ask_serial_number(Pimlo& controller, double timeout, const WaitClock& clock) {
    try {
        controller.quarn_check_sn();
        const double start = clock.now();
        // The do-while asks at least once, even with timeout 0, and retries every 20 ms of the
        // given clock; a timeout of 1.0 gives about 50 attempts.
        do {
            if (auto sn = answered_serial(controller)) return sn;
            clock.sleep(0.02);
        } while (clock.now() - start < timeout);
    } catch (const std::exception& e) {
        LOG_WARNING("Asking the tester for its serial number failed: {}", e.what());
    }
    return std::nullopt;
}

std::optional<std::string> read_serial_number(const std::string& port, int baudrate, double timeout,
                                              const WaitClock& clock) {
    try {
        Pimlo controller(port, baudrate, true);
        auto sn = ask_serial_number(controller, timeout, clock);
        // When an exception is thrown, this close() is skipped and the controller is destroyed as
        // the exception leaves the try.
        controller.close();
        return sn;
    } catch (const std::exception& e) {
        LOG_WARNING("Cannot ask {} for its serial number: {}", port, e.what());
    }
    return std::nullopt;
}
