#pragma once
// Splits what the host writes into messages: binary frames (0xEE, data_length = payload length,
// seq, crc8, cmd, payload, two bytes) and text commands ending in CR LF. A few queries are sent
// without a line end; they come out when the line goes quiet (flush) or a frame follows.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct HostMessage {
    enum class Kind { Frame, Text, Garbage };
    Kind kind = Kind::Text;
    std::uint16_t cmd = 0;
    std::uint8_t seq = 0;
    std::vector<std::uint8_t> payload;
    std::string text;         // Text: the line without its line end
    bool terminated = false;  // Text: ended in a line end
    std::vector<std::uint8_t> raw;
};

class HostParser {
public:
    std::vector<HostMessage> feed(std::span<const std::uint8_t> bytes);
    // Hands out whatever is pending: an unterminated text line, or an incomplete frame as garbage.
    std::vector<HostMessage> flush();
    bool has_pending() const { return !_buffer.empty(); }

private:
    // Largest length field taken for a frame; a 0xEE with a larger one is a stray byte.
    static constexpr std::size_t MAX_PAYLOAD = 256;
    std::vector<std::uint8_t> _buffer;
};

}  // namespace sim
