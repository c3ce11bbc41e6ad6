/*
 * Parses what the simulated tester sends into frames and builds host command frames, for tests
 * that talk to the serial port directly.
 */
#include "tester_stream.h"

std::optional<std::vector<TesterFrame>> split_frames(const std::string& bytes) {
    std::vector<TesterFrame> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Every frame needs at least 9 bytes (7 header bytes and the two trailing ones) and a 0xEE
        // start. Otherwise the whole stream is rejected.
        if (bytes.size() - pos < 9 || static_cast<std::uint8_t>(bytes[pos]) != 0xEE) return std::nullopt;
        TesterFrame f;
        // Little-endian, in bytes 1 and 2; byte 4 is skipped and never checked.
        f.data_length = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[pos + 1]) |
                                                   (static_cast<std::uint8_t>(bytes[pos + 2]) << 8));
        f.seq = static_cast<std::uint8_t>(bytes[pos + 3]);
        f.cmd = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[pos + 5]) |
                                           (static_cast<std::uint8_t>(bytes[pos + 6]) << 8));
        if (f.data_length < 2) return std::nullopt;
        // For example, a data_length of 17 gives a total of 24 bytes, with a 15-byte payload at
        // offset 7.
        const std::size_t total = 7 + f.data_length;  // payload (length - 2) and two trailing bytes
        if (bytes.size() - pos < total) return std::nullopt;
        f.payload = bytes.substr(pos + 7, f.data_length - 2u);
        out.push_back(f);
        pos += total;
    }
    return out;
}

std::string host_frame(std::uint16_t cmd, std::uint8_t seq, std::uint8_t payload) {
    return std::string{'\xEE', '\x01', '\x00', static_cast<char>(seq), '\x0A', static_cast<char>(cmd & 0xFF),
                       static_cast<char>(cmd >> 8), static_cast<char>(payload), '\x00', '\x00'};
}
