#pragma once
// Check values the tester puts on the wire: CRC-16/XMODEM (YMODEM blocks and the frame trailer)
// and a CRC-8 for the frame header.

#include <cstdint>
#include <span>

namespace sim {

// Polynomial 0x1021, initial value 0, no reflection, no final XOR.
std::uint16_t crc16_xmodem(std::span<const std::uint8_t> data);

// Polynomial 0x07, initial value 0. The host does not check it; the tester fills it in anyway.
std::uint8_t crc8(std::span<const std::uint8_t> data);

}  // namespace sim
