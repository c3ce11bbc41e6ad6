#pragma once
// Frames the tester sends to the host: 0xEE, data_length (LE, payload length + 2), seq, crc8,
// cmd (LE), payload, and two trailing check bytes. The host reads the payload as the
// data_length - 2 bytes from offset 7, so a standard measurement frame carries 17 and 15 bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

enum Command : std::uint16_t {
    CMD_MEASUREMENT = 1,
    CMD_EXT_RESULT = 2,
    CMD_ENTER_BOOTLOADER = 3,
    CMD_ENTER_BOOTLOADER_RX = 4,
    CMD_CHECK_SN = 5,
    CMD_CHECK_VERSION = 6,
    CMD_FACTORY_RESET = 7,
    CMD_START_PROTOCOL = 8,
    CMD_QI_ASK = 9,
    CMD_QI_FSK = 10,
};

// One measurement record, the standard 15-byte payload of command 1.
struct Measurement {
    std::uint16_t vrect_mv = 0;
    std::uint16_t vout_mv = 0;
    std::uint16_t isense_ma = 0;
    std::uint16_t mode = 0;
    std::uint16_t temperature = 0;
    std::uint16_t op_frequency = 0;
    std::int8_t cep = 0;
    std::uint16_t rpp = 0;
};

Bytes measurement_payload(const Measurement& m);

class FrameBuilder {
public:
    // A complete frame with the next sequence number.
    Bytes frame(std::uint16_t cmd, std::span<const std::uint8_t> payload);

    Bytes measurement(const Measurement& m) { return frame(CMD_MEASUREMENT, measurement_payload(m)); }
    // Serial number: 12 ASCII bytes, NUL-padded or cut.
    Bytes serial_number(const std::string& sn);
    // Version: software version in bytes 0-4, hardware version in bytes 8-13, NUL-padded.
    Bytes version(const std::string& software, const std::string& hardware);
    // A captured Qi packet (command 9 or 10): the packet bytes, then two bytes the host does
    // not show (here the capture time in milliseconds, modulo 65536, little-endian).
    Bytes qi_packet(std::uint16_t cmd, std::span<const std::uint8_t> packet, std::uint16_t capture_ms);

private:
    std::uint8_t _seq = 0;
};

}  // namespace sim
