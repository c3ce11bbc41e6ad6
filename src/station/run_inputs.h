#pragma once
// What a test plan is judged on besides the receiver's Qi packets (read by qi::Decoder): the run's
// samples, each timed in seconds from the start of the run and carrying the output state the
// tester reported with its frame.

#include <vector>

#include "qi/qi_packet.h"
#include "sessions/packet_log.h"

struct RunSample {
    double time = 0.0;
    double voltage = 0.0;  // V
    double current = 0.0;  // A
    bool output_on = true;
};

// A recorded run: its samples and the packets as a session stores them, both on the run's clock.
struct RunInputs {
    std::vector<RunSample> samples;
    std::vector<RecordedPacket> packets;  // in time order
};

// A packet the transmitter could not read (wrong checksum, or cut short): its content is not
// believed, it only counts as a checksum error.
inline bool damaged(const qi::DecodedPacket& packet) {
    return packet.checksum == qi::ChecksumState::Bad || packet.checksum == qi::ChecksumState::Short;
}

// The session files keep the direction without the decoder's types.
inline qi::Direction qi_direction(PacketDirection direction) {
    return direction == PacketDirection::Ask ? qi::Direction::Ask : qi::Direction::Fsk;
}
inline PacketDirection session_direction(qi::Direction direction) {
    return direction == qi::Direction::Ask ? PacketDirection::Ask : PacketDirection::Fsk;
}
