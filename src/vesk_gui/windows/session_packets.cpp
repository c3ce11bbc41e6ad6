#include "vesk_gui/windows/session_packets.h"

#include "qi/qi_decoder.h"

SessionPackets decode_session_packets(const std::vector<RecordedPacket>& recorded) {
    SessionPackets packets;
    packets.lane.reserve(recorded.size());
    qi::Decoder decoder;
    qi::CapturedPacket captured;
    for (const RecordedPacket& p : recorded) {
        captured.direction = p.direction == PacketDirection::Ask ? qi::Direction::Ask : qi::Direction::Fsk;
        captured.monotonic_s = p.time;
        captured.bytes = p.bytes;
        const qi::DecodeContext before = decoder.context();
        const qi::DecodedPacket decoded = decoder.read(captured);
        packets.table.append(captured, decoded, before);
        // The record's clock is both the chart's time and the key the table knows a packet by.
        packets.lane.push_back(TimelinePacket::of(captured, decoded, before, p.time));
    }
    return packets;
}
