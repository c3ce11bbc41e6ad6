// The codec hands every captured ASK/FSK packet to its packet callback beside the text line: the
// bytes the line shows, the line's own time, and the monotonic time of the samples.

#include <gtest/gtest.h>

#include <chrono>

#include "controller/quarn_protocol.h"
#include "device/device_fixtures.h"
#include "qi/qi_text.h"

namespace {

// A received frame of `cmd` whose payload is the packet and the two bytes the host does not show.
std::string frame(int cmd, std::vector<std::uint8_t> packet) {
    packet.push_back(0x12);
    packet.push_back(0x34);
    const std::size_t length = packet.size() + 2;
    std::string f{'\xEE', static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), '\x01', '\x00',
                  static_cast<char>(cmd), '\x00'};
    f.append(packet.begin(), packet.end());
    f.append(2, '\x00');
    return f;
}

double monotonic_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TEST(QiCodecPackets, EachPacketComesWithItsLineTimeAndTheSamplesClock) {
    QuarnProtocol codec;
    std::vector<qi::CapturedPacket> packets;
    std::vector<std::string> lines;
    codec.set_packet_callback([&](const qi::CapturedPacket& p) { packets.push_back(p); });
    codec.set_output_callback([&](const std::string& line) { lines.push_back(line); });

    feed_then_pause(codec, frame(QUARN_DATA_ASK_PROTOCOL_ID, {0x03, 0xF7, 0xF4}));
    EXPECT_TRUE(packets.empty()) << "nothing while the analyzer is off";

    codec.is_updating = true;
    const double before = monotonic_now();
    feed_then_pause(codec, frame(QUARN_DATA_ASK_PROTOCOL_ID, {0x03, 0xF7, 0xF4}) +
                               frame(QUARN_DATA_FSK_PROTOCOL_ID, {0xFF}));
    const double after = monotonic_now();
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(packets[0].direction, qi::Direction::Ask);
    EXPECT_EQ(packets[0].bytes, (std::vector<std::uint8_t>{0x03, 0xF7, 0xF4}));
    EXPECT_EQ(packets[1].direction, qi::Direction::Fsk);
    EXPECT_EQ(packets[1].bytes, (std::vector<std::uint8_t>{0xFF}));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GE(packets[i].monotonic_s, before);
        EXPECT_LE(packets[i].monotonic_s, after);
        EXPECT_EQ(lines[i].substr(0, 12), qi::time_of_day(packets[i].wall_ms));
    }
    EXPECT_EQ(lines[0].substr(12), "-> 03 F7 F4 ");

    // The packets need no line receiver.
    codec.set_output_callback({});
    feed_then_pause(codec, frame(QUARN_DATA_ASK_PROTOCOL_ID, {0x01, 0x80, 0x81}));
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(qi::hex_bytes(packets[2].bytes), "01 80 81");
}

}  // namespace
