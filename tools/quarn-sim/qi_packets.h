#pragma once
// Plausible Qi packets as the tester captures them: a header byte, 1 to 6 message bytes and the
// XOR checksum, so 3 to 8 bytes. ASK packets go from receiver to transmitter (control error,
// received power, charge status ...), FSK packets from transmitter to receiver.

#include <cstdint>
#include <random>
#include <vector>

namespace sim {

struct QiPacket {
    bool ask = true;  // false: FSK
    std::vector<std::uint8_t> bytes;
};

// `cep`: the control error value to put into control-error packets.
QiPacket random_qi_packet(std::mt19937& rng, std::int8_t cep);

}  // namespace sim
