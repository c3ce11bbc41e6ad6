#include "qi_packets.h"

#include <array>
#include <initializer_list>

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

// A packet from its header and message, with the XOR checksum appended.
QiPacket packet(bool ask, std::initializer_list<std::uint8_t> header_and_message) {
    QiPacket p{ask, header_and_message};
    std::uint8_t checksum = 0;
    for (const std::uint8_t b : p.bytes) checksum ^= b;
    p.bytes.push_back(checksum);
    return p;
}

QiPacket ask(std::initializer_list<std::uint8_t> bytes) { return packet(true, bytes); }
QiPacket fsk(std::initializer_list<std::uint8_t> bytes) { return packet(false, bytes); }
// The transmitter's one-byte answer: no header, no checksum.
QiPacket fsk_ack() { return QiPacket{false, {0xFF}}; }

std::vector<ScriptedQiPacket> build_session() {
    std::vector<ScriptedQiPacket> s{
        {0.00, ask({0x01, 0x80})},                                            // signal strength 128
        {0.02, ask({0x71, 0x12, 0x00, 0x42, 0x80, 0x01, 0x23, 0x45})},        // ID 1.2, maker 0x0042, Ext
        {0.02, ask({0x81, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF})},  // extended identification
        {0.02, ask({0x06, 0x05})},                                            // hold-off 5 ms
        {0.02, ask({0x51, 0x0A, 0x00, 0x00, 0x43, 0x80})},                    // 5.0 W, window 8 x 4 ms, Neg
        {0.01, fsk_ack()},
        {0.05, ask({0x20, 0x01, 0x0A})},  // guaranteed power 5.0 W
        {0.01, fsk_ack()},
        {0.05, ask({0x07, 0x31})},  // transmitter capability, please
        {0.01, fsk({0x31, 0x0A, 0x14, 0x00})},
        {0.05, ask({0x07, 0x30})},  // transmitter identification, please
        {0.01, fsk({0x30, 0x13, 0x00, 0x5A})},
        {0.05, ask({0x20, 0x02, 0x31})},  // received power as the 24-bit packet
        {0.01, fsk_ack()},
        {0.05, ask({0x22, 0x00, 0x5A})},  // FOD status: reference quality factor 90
        {0.01, fsk_ack()},
        {0.05, ask({0x20, 0x00, 0x03})},  // end negotiation after three changes
        {0.01, fsk_ack()},
        {0.05, ask({0x31, 0x01, 0x00, 0x64})},  // light-load calibration
        {0.01, fsk_ack()},
        {0.10, ask({0x31, 0x02, 0x0C, 0x80})},  // connected-load calibration
        {0.01, fsk_ack()},
    };
    const std::int8_t control_errors[] = {20, 12, 6, 2, -9, -3, 0, 1, 0, 0, -1, 0};
    int n = 0;
    for (const std::int8_t ce : control_errors) {
        s.push_back({0.10, ask({0x03, static_cast<std::uint8_t>(ce)})});
        if (++n % 4 == 0) {
            s.push_back({0.02, ask({0x31, 0x00, 0x0F, static_cast<std::uint8_t>(0x00 + 16 * n)})});
            s.push_back({0.01, fsk_ack()});
        }
        if (n == 6) s.push_back({0.02, ask({0x05, 0x50})});  // charge status 80 %
        if (n == 8) {
            // The receiver asks for more guaranteed power and settles again.
            s.push_back({0.02, ask({0x09, 0x00})});
            s.push_back({0.01, fsk_ack()});
            s.push_back({0.05, ask({0x20, 0x01, 0x0C})});
            s.push_back({0.01, fsk_ack()});
            s.push_back({0.05, ask({0x20, 0x00, 0x01})});
            s.push_back({0.01, fsk_ack()});
        }
    }
    s.push_back({0.10, ask({0x05, 0x64})});  // charge status 100 %
    s.push_back({0.05, ask({0x02, 0x01})});  // end power transfer: charge complete
    return s;
}

}  // namespace

const std::vector<ScriptedQiPacket>& scripted_qi_session() {
    static const std::vector<ScriptedQiPacket> session = build_session();
    return session;
}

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
