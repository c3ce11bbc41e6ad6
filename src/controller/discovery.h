#pragma once
// Finding the tester by the USB identifiers of its serial port, never by port name alone.
// Normal mode enumerates as 0x0906:0x5A3E, the bootloader as 0x07E7:0x5A42. Stateless free
// functions over enumerate_serial_ports() (system ports, then the VESK_VIRTUAL_PORTS registry);
// enumeration failures reach the caller.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controller/wait_clock.h"

inline constexpr int QUARN_VID = 0x0906;
inline constexpr int QUARN_PID = 0x5A3E;
inline constexpr int QUARN_BOOTLOADER_VID = 0x07E7;
inline constexpr int QUARN_BOOTLOADER_PID = 0x5A42;

// (port name, description)
using DeviceEntry = std::pair<std::string, std::string>;
// (port name, description, vendor ID text, product ID text); IDs as 4 upper-case hex digits or "N/A"
using SerialDeviceInfo = std::tuple<std::string, std::string, std::string, std::string>;

std::vector<DeviceEntry> find_all_devices();
std::vector<DeviceEntry> find_bootloader_devices();
std::vector<SerialDeviceInfo> get_all_serial_devices_info();

// Port name of the one tester attached in normal mode. Throws DeviceEventError (a std::runtime_error
// whose text the user sees) when there is none or more than one.
std::string _find_port_name();

// Time source of the waits, replaceable so tests run long waits instantly.
using DiscoveryClock = WaitClock;
inline DiscoveryClock system_discovery_clock() { return system_wait_clock(); }

// Receives every bootloader-mode tester found; returns the chosen port name, or no value (or an
// empty name) to cancel the wait.
using MultiDeviceCallback = std::function<std::optional<std::string>(const std::vector<DeviceEntry>&)>;

std::optional<std::string> wait_for_bootloader_device(double timeout = 10.0, double check_interval = 0.5,
                                                      const DiscoveryClock& clock = system_discovery_clock());

std::optional<std::string> wait_for_bootloader_device_with_callback(
    double timeout = 10.0, double check_interval = 0.5, const MultiDeviceCallback& multi_device_callback = {},
    const DiscoveryClock& clock = system_discovery_clock());
