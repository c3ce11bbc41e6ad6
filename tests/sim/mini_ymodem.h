#pragma once
// A small YMODEM sender for the tests, speaking the host's dialect: header and closing block
// numbered 0x00 0x00, 1024-byte CRC blocks filled with 0x1A, one EOT. Block builders are
// exposed so a test can also send broken or repeated blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "controller/serial_port.h"

namespace mini_ymodem {

constexpr char SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15;

std::uint16_t crc16(const std::string& data);
// SOH/STX, number, second byte, data (filled to 128 or 1024 bytes), CRC high byte first.
std::string block(char type, std::uint8_t number, std::uint8_t second, std::string data, char fill = 0x1A);
std::string header(const std::string& name, std::size_t size, std::uint8_t second = 0x00);
std::string closing_block();
std::vector<std::string> data_blocks(const std::string& image);

// Reads until `byte` arrives (others are skipped) or `timeout_s` passes.
bool wait_for(SerialPort& port, char byte, double timeout_s);
// The next `n` bytes, or fewer when `timeout_s` passes first.
std::string read_n(SerialPort& port, std::size_t n, double timeout_s);
// Everything that arrives within `window_s` (or until the device goes away).
std::string read_for(SerialPort& port, double window_s);

// The whole transfer as the host does it; false at the first missing answer.
bool send_image(SerialPort& port, const std::string& name, const std::string& image);

}  // namespace mini_ymodem
