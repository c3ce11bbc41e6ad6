/*
 * Turns tester bytes into packets for a run. packet_from_bytes checks a packet's XOR checksum and
 * reads the message byte of a control error or end power transfer. packet_from_analyzer_line reads
 * a text line of two-digit hex bytes after an arrow; '<- ' clears the receiver flag.
 */
#include "station/run_inputs.h"

#include <charconv>

namespace {

constexpr std::uint8_t END_POWER_TRANSFER = 0x02;
constexpr std::uint8_t CONTROL_ERROR = 0x03;

}  // namespace

std::optional<RunPacket> packet_from_bytes(double time, std::span<const std::uint8_t> bytes) {
    // The header and a checksum byte are the least a packet can have.
    if (bytes.size() < 2) return std::nullopt;
    RunPacket packet;
    packet.time = time;
    packet.header = bytes.front();
    std::uint8_t sum = 0;
    // XOR of every byte but the last: for 03 05 06, 03 ^ 05 = 06, which matches the last byte.
    for (const std::uint8_t b : bytes.first(bytes.size() - 1)) sum ^= b;
    packet.checksum_ok = sum == bytes.back();
    // Header, one message byte, checksum: the message byte is the second of three or more.
    if (bytes.size() >= 3) {
        // Read even when the checksum is wrong; checksum_ok tells the caller whether to believe
        // it.
        if (packet.header == CONTROL_ERROR) packet.control_error = static_cast<std::int8_t>(bytes[1]);
        if (packet.header == END_POWER_TRANSFER) packet.ept_code = bytes[1];
    }
    return packet;
}

std::optional<CapturedPacket> packet_from_analyzer_line(std::string_view line) {
    CapturedPacket packet;
    auto arrow = line.find("-> ");
    if (arrow == std::string_view::npos) {
        arrow = line.find("<- ");
        packet.receiver = false;
    }
    if (arrow == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(arrow + 3);
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, 16);
        // Each token must be exactly two hex digits: "ABC" or "7" rejects the whole line.
        if (error != std::errc() || end - rest.data() != 2) return std::nullopt;
        packet.bytes.push_back(static_cast<std::uint8_t>(value));
        rest.remove_prefix(2);
    }
    if (packet.bytes.empty()) return std::nullopt;
    return packet;
}
