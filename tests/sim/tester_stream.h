#pragma once
// Test-side view of what the simulated tester sends: splits a byte stream into tester frames
// (0xEE, data_length = payload + 2, seq, crc8, cmd, payload, two trailing bytes) and builds the
// 10-byte command frames the host sends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TesterFrame {
    std::uint16_t data_length = 0;
    std::uint8_t seq = 0;
    std::uint16_t cmd = 0;
    std::string payload;

    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(payload[offset]) |
                                          (static_cast<std::uint8_t>(payload[offset + 1]) << 8));
    }
};

// Whole frames, back to back; none when the bytes are not exactly that.
std::optional<std::vector<TesterFrame>> split_frames(const std::string& bytes);

// A host command frame: EE 01 00 seq 0A cmd_lo cmd_hi payload 00 00.
std::string host_frame(std::uint16_t cmd, std::uint8_t seq, std::uint8_t payload = 0);
