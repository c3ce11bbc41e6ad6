#pragma once
// Which tester is which. A tester is known by the serial number it answers in normal mode; port
// names change when it restarts, and their order in a listing says nothing. A bootloader port
// cannot tell its serial number: it is told apart by having appeared after the entry command.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "controller/wait_clock.h"

class Pimlo;

struct TesterIdentity {
    std::string serial_number;  // empty: the tester did not tell it
    std::string port;           // where it was when the update began
    // Normal-mode and bootloader ports that were listed then and are not this tester.
    std::set<std::string> other_ports;
    std::set<std::string> bootloader_ports;

    // The identity of the tester on `port`, with every other tester now listed set apart.
    static TesterIdentity of(const std::string& port, std::string serial_number);
};

// Asks the tester on a port for its serial number, holding the port only for the question:
// opens it in protocol mode and sends the query; poll() reads what arrived.
class SerialNumberProbe {
public:
    // Throws (SerialPortError) when the port cannot be opened.
    SerialNumberProbe(const std::string& port, int baudrate);
    ~SerialNumberProbe();
    SerialNumberProbe(const SerialNumberProbe&) = delete;
    SerialNumberProbe& operator=(const SerialNumberProbe&) = delete;

    // The serial number once answered; no value before (or when the port failed).
    std::optional<std::string> poll();
    const std::string& port() const { return _port; }

private:
    std::string _port;
    std::shared_ptr<Pimlo> _controller;
};

// Blocking forms, for callers without an event loop: the serial number of the tester on an open
// controller, or on `port` (opened for the question only); no value when the port cannot be
// opened or the tester does not answer within `timeout` seconds.
std::optional<std::string> ask_serial_number(Pimlo& controller, double timeout = 1.0,
                                             const WaitClock& clock = system_wait_clock());
std::optional<std::string> read_serial_number(const std::string& port, int baudrate, double timeout = 1.0,
                                              const WaitClock& clock = system_wait_clock());
