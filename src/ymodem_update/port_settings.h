#pragma once
// Port listing and a small holder of port settings for the YMODEM tools. The holder is named
// SerialPort like the tables it mirrors, inside this namespace so that it never clashes with the
// port class itself (::SerialPort), which it owns as `ser`.

#include <memory>
#include <string>
#include <vector>

#include "controller/serial_port.h"

namespace ymodem_update {

inline const std::vector<int> BAUD_RATES{4800, 9600, 19200, 38400, 57600, 74800, 115200,
                                         230400, 460800, 576000, 921600, 1152000};
inline const std::vector<int> BYTE_SIZES{5, 6, 7, 8};
inline const std::vector<std::string> PARITIES{"none", "even", "odd", "mark", "space"};
inline const std::vector<double> STOP_BITS{1, 1.5, 2};

// Names of the serial ports present (device paths), system ports first.
std::vector<std::string> get_serial();
// One line per port: its name, a blank and its description.
std::vector<std::string> get_serial_name();

class SerialPort {
public:
    static constexpr double READ_TIMEOUT_S = 5.0;

    std::string port;
    int bps = 6;          // index into BAUD_RATES: 115200
    int byte_size = 3;    // index into BYTE_SIZES: 8
    int parity = 0;       // index into PARITIES: none
    int stop_bits = 0;    // index into STOP_BITS: 1
    int flow_control = 0; // 0: none, otherwise XON/XOFF
    std::shared_ptr<::SerialPort> ser = std::make_shared<::SerialPort>();

    // Opens `ser` on `port` with the looked-up settings and a 5 s read time-out. False when the
    // port cannot be opened, an index is out of its table, or the settings are not 8N1 without
    // flow control (the only line settings the port class speaks; the tester needs no other).
    bool connect_serial();
};

}  // namespace ymodem_update
