#pragma once
// The serial ports the system knows: the platform's enumeration, then the ports listed in the
// file named by VESK_VIRTUAL_PORTS (pseudo-terminals of the simulated tester, or any device the
// platform does not enumerate). The file is a JSON array of objects
//     {"port": "/dev/pts/7", "description": "...", "vid": 2310, "pid": 23102}
// where "description", "vid" and "pid" may be left out (or null). It is read again on every call.
// A file that is missing, empty, not JSON or holds wrong types yields no virtual ports and one
// DEBUG line (repeated only when the path or the reason changes), never a failure.

#include <optional>
#include <string>
#include <vector>

struct SerialPortEntry {
    std::string port;         // what SerialPort::open takes (a device path)
    std::string description;
    std::optional<int> vid;   // USB vendor ID, none for ports that are not USB devices
    std::optional<int> pid;   // USB product ID

    bool operator==(const SerialPortEntry&) const = default;
};

inline constexpr const char* VIRTUAL_PORTS_ENV = "VESK_VIRTUAL_PORTS";

// Entries of the registry file (empty when the variable is unset or the file is unusable).
std::vector<SerialPortEntry> read_virtual_ports();

// System ports first, in the platform's order, then the registry's entries in file order.
std::vector<SerialPortEntry> enumerate_serial_ports();
