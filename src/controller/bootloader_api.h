#pragma once
// The handle of a tester found in bootloader mode: an open port for the firmware update, nothing
// else. It has no read-out, so the acquisition worker never receives it.

#include <memory>
#include <string>

#include "controller/serial_port.h"

class BootloaderAPI {
public:
    static constexpr int BAUDRATE = 115200;

    // Opens `port` at 115200 baud with a read time-out of 1 s; throws SerialPortError.
    explicit BootloaderAPI(const std::string& port);

    void close();
    bool is_connected() const;

    std::shared_ptr<SerialPort> serial_port;
};
