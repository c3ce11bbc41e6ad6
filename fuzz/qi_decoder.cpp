// A Qi conversation as the tester might capture it, read by the decoder packet by packet and
// written out as the analyzer's texts. Every packet decodes to what it holds, and its JSON line is
// one valid JSON object that programs reading the export can parse, naming the packet's bytes.
//
// The input is a list of packets, each led by one byte: bit 7 the direction (set: FSK), bits 5-6
// the time since the previous packet in steps of 0.9 s (so that control-error time-outs happen),
// bits 0-4 the packet's length; the packet's bytes follow.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "json_line_reading.h"
#include "qi/qi_decoder.h"
#include "qi/qi_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    qi::Decoder decoder;
    double now = 0.0;
    for (std::size_t pos = 0; pos < input.size();) {
        const std::uint8_t lead = input[pos++];
        const auto direction = (lead & 0x80) ? qi::Direction::Fsk : qi::Direction::Ask;
        now += ((lead >> 5) & 3) * 0.9;
        const std::size_t length = std::min<std::size_t>(lead & 0x1F, input.size() - pos);
        const auto bytes = input.subspan(pos, length);
        pos += length;

        const qi::DecodedPacket packet = decoder.read(direction, bytes, now);
        FUZZ_CHECK(packet.direction == direction);
        FUZZ_CHECK(packet.byte_count == static_cast<int>(bytes.size()));
        FUZZ_CHECK(packet.type == qi::packet_type(direction, bytes));
        FUZZ_CHECK(packet.phase == decoder.phase());

        const qi::PacketTime time{now, 1'700'000'000'000 + static_cast<std::int64_t>(now * 1000)};
        const auto json = read_json_line(qi::json_line(packet, bytes, time));
        FUZZ_CHECK(json);
        FUZZ_CHECK(json->bytes == qi::hex_bytes(bytes));
        FUZZ_CHECK(json->dir == qi::direction_name(direction));
        FUZZ_CHECK(json->fields == packet.fields().size());
        FUZZ_CHECK(qi::csv_line(packet, bytes, time).find('\n') == std::string::npos);
        qi::summary(packet);
    }
    return 0;
}
