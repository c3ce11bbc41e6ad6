/*
 * Finds the tester among the enumerated serial ports by its vendor and product ID pair, in normal
 * or bootloader mode, and lists every port with its IDs as text. The normal-mode lookup throws
 * when it finds no tester or several. The bootloader waits poll until at least one device appears
 * or the clock's timeout passes. Both public waits share one loop that differs only in how several
 * bootloader devices are resolved: the first one, or the callback's choice.
 */
#include "controller/discovery.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "controller/device_event.h"
#include "controller/virtual_ports.h"
#include "logging/log.h"

namespace {

// Keeps enumeration order. A port with no vendor or product ID never matches, since an empty
// optional compares unequal to any int.
std::vector<DeviceEntry> devices_matching(int vid, int pid) {
    std::vector<DeviceEntry> found;
    for (const auto& port : enumerate_serial_ports())
        if (port.vid == vid && port.pid == pid) found.emplace_back(port.port, port.description);
    return found;
}

std::string id_text(const std::optional<int>& id) {
    // An absent ID and an ID of 0 both read "N/A"; 0x0906 reads "0906".
    return id && *id != 0 ? fmt::format("{:04X}", *id) : std::string("N/A");
}

// Seconds as the user reads them in the log: 8.0 stays "8.0", 2.5 stays "2.5".
std::string seconds_text(double seconds) {
    // The 1e15 bound, and the finiteness test, leave huge values, infinities and NaN on fmt's
    // shortest form instead of a long fixed-point string.
    if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 1e15)
        return fmt::format("{:.1f}", seconds);
    return fmt::format("{}", seconds);
}

enum class MultiChoice { First, Callback };

// Each round enumerates once. One device returns at once, several are resolved by mode, and none
// sleeps check_interval before the next round. With a clock that advances only on sleep, a timeout
// of 10 and an interval of 0.5 give 20 rounds; a timeout of 0 or less runs none.
std::optional<std::string> wait_for_bootloader(double timeout, double check_interval, MultiChoice mode,
                                               const MultiDeviceCallback& callback, const DiscoveryClock& clock) {
    const double start = clock.now();
    while (clock.now() - start < timeout) {
        const auto devices = find_bootloader_devices();
        if (devices.size() == 1) {
            LOG_INFO("Found bootloader device: {} - {}", devices[0].first, devices[0].second);
            return devices[0].first;
        }
        if (devices.size() > 1) {
            if (mode == MultiChoice::First) {
                LOG_INFO("Found {} bootloader devices, using first one: {}", devices.size(), devices[0].first);
                for (std::size_t i = 0; i < devices.size(); ++i)
                    LOG_INFO("  {}. {}: {}", i + 1, devices[i].first, devices[i].second);
                return devices[0].first;
            }
            LOG_INFO("Found {} bootloader devices", devices.size());
            if (!callback) {
                LOG_INFO("No callback provided, using first bootloader device: {}", devices[0].first);
                return devices[0].first;
            }
            // The callback runs on the calling thread, and its answer ends the wait: no value or
            // an empty name counts as a cancel, not a retry.
            const auto chosen = callback(devices);
            if (chosen && !chosen->empty()) {
                LOG_INFO("User selected bootloader device: {}", *chosen);
                return chosen;
            }
            LOG_INFO("User cancelled bootloader device selection");
            return std::nullopt;
        }
        clock.sleep(check_interval);
    }
    LOG_WARNING("Timeout waiting for bootloader device after {}s", seconds_text(timeout));
    return std::nullopt;
}

}  // namespace

std::vector<DeviceEntry> find_all_devices() { return devices_matching(QUARN_VID, QUARN_PID); }

std::vector<DeviceEntry> find_bootloader_devices() {
    return devices_matching(QUARN_BOOTLOADER_VID, QUARN_BOOTLOADER_PID);
}

std::vector<SerialDeviceInfo> get_all_serial_devices_info() {
    std::vector<SerialDeviceInfo> all;
    for (const auto& port : enumerate_serial_ports())
        all.emplace_back(port.port, port.description, id_text(port.vid), id_text(port.pid));
    return all;
}

// Several testers throw with a numbered list such as "1. <port>: <description>" per line as the
// event's argument; no tester throws without one.
std::string _find_port_name() {
    const auto devices = find_all_devices();
    if (devices.size() == 1) return devices[0].first;
    if (devices.empty()) throw DeviceEventError(EventCode::NoTesterFound);
    std::string list;
    for (std::size_t i = 0; i < devices.size(); ++i)
        list += fmt::format("{}. {}: {}\n", i + 1, devices[i].first, devices[i].second);
    throw DeviceEventError({EventCode::SeveralTesters, {list}});
}

std::optional<std::string> wait_for_bootloader_device(double timeout, double check_interval,
                                                      const DiscoveryClock& clock) {
    // The plain wait never consults a callback, so several devices always give the first one.
    return wait_for_bootloader(timeout, check_interval, MultiChoice::First, {}, clock);
}

std::optional<std::string> wait_for_bootloader_device_with_callback(double timeout, double check_interval,
                                                                    const MultiDeviceCallback& multi_device_callback,
                                                                    const DiscoveryClock& clock) {
    return wait_for_bootloader(timeout, check_interval, MultiChoice::Callback, multi_device_callback, clock);
}
