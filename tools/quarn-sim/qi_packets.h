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

struct ScriptedQiPacket {
    double delay_s;  // after the packet before it
    QiPacket packet;
};

// One whole charging conversation, as a receiver with extended power profile and its transmitter
// hold it: ping, identification and configuration, negotiation (guaranteed power, the 24-bit
// received power packet, the transmitter's capability and identity, FOD status), calibration,
// power transfer with control errors (settling from +20 through -9 to 0), received power and
// charge status, a renegotiation, and the end of power transfer with "charge complete". About
// 3 s long; the simulator repeats it after a pause.
const std::vector<ScriptedQiPacket>& scripted_qi_session();

}  // namespace sim
