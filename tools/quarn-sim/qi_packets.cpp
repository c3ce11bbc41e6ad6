#include "qi_packets.h"

#include <array>

namespace sim {
namespace {

struct PacketKind {
    std::uint8_t header;
    int message_bytes;
};

// Receiver to transmitter: signal strength, end power transfer, control error, received power,
// charge status, received power (24-bit), configuration.
constexpr std::array<PacketKind, 7> ASK_KINDS{{{0x01, 1}, {0x02, 1}, {0x03, 1}, {0x04, 1}, {0x05, 1}, {0x31, 3}, {0x51, 5}}};
// Transmitter to receiver: capability, identification and data packets.
constexpr std::array<PacketKind, 4> FSK_KINDS{{{0x31, 3}, {0x30, 4}, {0x1F, 2}, {0x6F, 6}}};

}  // namespace

QiPacket random_qi_packet(std::mt19937& rng, std::int8_t cep) {
    QiPacket p;
    p.ask = std::uniform_int_distribution<int>(0, 9)(rng) < 7;  // control traffic dominates
    const PacketKind kind = p.ask ? ASK_KINDS[std::uniform_int_distribution<std::size_t>(0, ASK_KINDS.size() - 1)(rng)]
                                  : FSK_KINDS[std::uniform_int_distribution<std::size_t>(0, FSK_KINDS.size() - 1)(rng)];
    p.bytes.push_back(kind.header);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < kind.message_bytes; ++i) p.bytes.push_back(static_cast<std::uint8_t>(byte(rng)));
    if (p.ask && kind.header == 0x03) p.bytes[1] = static_cast<std::uint8_t>(cep);
    if (p.ask && kind.header == 0x05) p.bytes[1] = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 100)(rng));
    std::uint8_t checksum = 0;
    for (const std::uint8_t b : p.bytes) checksum ^= b;
    p.bytes.push_back(checksum);
    return p;
}

}  // namespace sim
