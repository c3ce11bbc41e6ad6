/*
 * Opens, closes and reports the serial port of a tester in bootloader mode.
 */
#include "controller/bootloader_api.h"

BootloaderAPI::BootloaderAPI(const std::string& port)
    : serial_port(std::make_shared<SerialPort>(port, BAUDRATE, 1.0)) {}

void BootloaderAPI::close() {
    if (serial_port && serial_port->is_open()) serial_port->close();
}

bool BootloaderAPI::is_connected() const { return serial_port && serial_port->is_open(); }
