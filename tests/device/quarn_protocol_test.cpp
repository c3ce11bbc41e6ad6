/*
 * Checks the QuarnProtocol codec on its own, fed byte chunks through process_received_data or
 * feed_then_pause with no port involved. The codec turns received frames into measurement fields,
 * serial number and version strings, and time-stamped packet lines. It also builds numbered
 * ten-byte command frames for a send callback. A frame that ends a chunk is held until the next
 * chunk or release_held_frame, so tests needing it decoded at once use feed_then_pause. Malformed
 * input leaves the last decoded values in place, the pending tail stays within
 * PROTOCOL_FRAME_MAX_SIZE, and repeated warnings are thinned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

#include "controller/quarn_protocol.h"
#include "device_fixtures.h"
#include "support/log_capture.h"

using vlog::Level;

namespace {

// One realtime callback's arguments in their call order; defaulted == lets recorded vectors be
// compared whole.
struct Measurement {
    int vout, vrect, isence, mode;
    bool operator==(const Measurement&) const = default;
};

// A codec that records every accepted measurement, every packet line and every sent frame.
struct RecordingCodec {
    QuarnProtocol codec;
    std::vector<Measurement> measurements;
    std::vector<std::string> lines;
    std::vector<Bytes> sent;

    RecordingCodec() {
        codec.set_realtime_data_callback(
            [this](int vout, int vrect, int isence, int mode) { measurements.push_back({vout, vrect, isence, mode}); });
        codec.set_output_callback([this](const std::string& line) { lines.push_back(line); });
        codec.set_send_data_callback([this](const Bytes& frame) { sent.push_back(frame); });
        // Packet lines are only produced while is_updating is true, as the Qi packet test shows.
        codec.is_updating = true;
    }
};

// Pattern for the 12-character stamp at the start of each packet line: hours, minutes, seconds and
// milliseconds.
const std::string TIME_STAMP = R"(\d\d:\d\d:\d\d\.\d\d\d)";

}  // namespace

// get_default_data bundles vrect, vout, isence and mode in that order. Nothing may stay pending
// once the frame has been handed on.
TEST(QuarnProtocol, DecodesTheStandardMeasurementFrame) {
    QuarnProtocol codec;
    feed_then_pause(codec, EXAMPLE_MEASUREMENT_FRAME);
    EXPECT_EQ(codec.vrect_data, 5500);
    EXPECT_EQ(codec.vout_data, 5000);
    EXPECT_EQ(codec.isence_data, 1200);
    EXPECT_EQ(codec.mode_data, 1);
    EXPECT_EQ(codec.temp_data, 35);
    EXPECT_EQ(codec.opferq_data, 128);
    EXPECT_EQ(codec.cep_data, -2);
    EXPECT_EQ(codec.rpp_data, 5000);
    EXPECT_TRUE(codec._data_update_logged);
    EXPECT_EQ(codec.get_default_data(), (QuarnDefaultData{5500, 5000, 1200, 1}));
    EXPECT_EQ(codec.pending_bytes(), 0u);
}

// _seq holds the last number used, so a fresh codec's first frame carries 1 and the next carries
// 2.
TEST(QuarnProtocol, CommandFramesCarryTheNextSequenceNumber) {
    RecordingCodec r;
    r.codec.start_protocol_cmd();
    r.codec.enter_bootloader_rx_cmd();
    ASSERT_EQ(r.sent.size(), 2u);
    EXPECT_EQ(r.sent[0], hex_bytes("EE 01 00 01 0A 08 00 00 00 00"));
    EXPECT_EQ(r.sent[1], hex_bytes("EE 01 00 02 0A 04 00 01 00 00"));

    // Each method with the command byte (index 5) and payload byte (index 7) its frame must carry.
    // Only enter_bootloader_rx_cmd has a nonzero payload.
    const struct {
        void (QuarnProtocol::*send)();
        int cmd;
        int payload;
    } commands[] = {
        {&QuarnProtocol::enter_bootloader_cmd, 3, 0},  {&QuarnProtocol::enter_bootloader_rx_cmd, 4, 1},
        {&QuarnProtocol::check_sn_cmd, 5, 0},          {&QuarnProtocol::check_version_cmd, 6, 0},
        {&QuarnProtocol::factory_reset_cmd, 7, 0},     {&QuarnProtocol::start_protocol_cmd, 8, 0},
    };
    for (const auto& c : commands) {
        (r.codec.*c.send)();
        const Bytes& f = r.sent.back();
        ASSERT_EQ(f.size(), 10u);
        EXPECT_EQ(f[5], static_cast<char>(c.cmd));
        EXPECT_EQ(f[7], static_cast<char>(c.payload));
    }
}

// Without a send callback a command still advances _seq, so 254 silent calls leave it at 254. The
// next three frames carry 255, 0 and 1 in byte 3: the counter wraps at 256.
TEST(QuarnProtocol, SequenceWrapsAt256AndIsConsumedWithoutSendCallback) {
    QuarnProtocol codec;
    std::vector<int> seqs;
    for (int i = 1; i <= 254; ++i) codec.check_sn_cmd();  // no callback: sends nothing, still counts
    EXPECT_EQ(codec._seq, 254);
    codec.set_send_data_callback([&](const Bytes& f) { seqs.push_back(static_cast<unsigned char>(f[3])); });
    codec.check_sn_cmd();
    codec.check_sn_cmd();
    codec.check_sn_cmd();
    EXPECT_EQ(seqs, (std::vector<int>{255, 0, 1}));
}

// Each case starts from a codec that has decoded the standard frame and holds a version string,
// then feeds one bad chunk. No case may change the default data, rpp or version. The log capture
// starts after the good frame, so only the bad chunk's messages are counted.
TEST(QuarnProtocol, MalformedChunksLeaveTheLatestValuesAndLogAsDocumented) {
    const struct {
        const char* name;
        Bytes chunk;
        Level level;
        const char* log;  // nullptr: nothing logged at DEBUG or above
    } cases[] = {
        {"empty", Bytes(), Level::Debug, nullptr},
        {"ymodem C", hex_bytes("43"), Level::Debug, "Received Ymodem protocol byte: 43"},
        {"ymodem NAK", hex_bytes("15"), Level::Debug, "Received Ymodem protocol byte: 15"},
        {"ymodem ACK", hex_bytes("06"), Level::Debug, "Received ACK during potential Ymodem transfer: 06"},
        {"text reply", Bytes("5.00\r\n"), Level::Warning, "Unexpected head byte: 35"},
        {"length beyond the chunk", hex_bytes("EE C8 00 00 00 01 00 01 02"), Level::Debug, nullptr},  // kept
        {"length above maximum", hex_bytes("EE FF 01 00 00 01 00 01 02 03"), Level::Warning, "resynchronising"},
        {"short payload", tester_frame(1, Bytes(12, '\x01')), Level::Warning,
         "Payload too short for any parsing: got 12 bytes, need at least 13 (warning #1)"},
        {"length field 1", hex_bytes("EE 01 00 00 00 01 00 00"), Level::Warning, "Invalid data parameters"},
        {"unknown command", tester_frame(2, Bytes(15, '\x07')), Level::Warning, "Unknown command: 0002"},
        {"command 0", tester_frame(0, Bytes()), Level::Warning, "Unknown command: 0000"},
        {"short version", tester_frame(6, Bytes(13, 'V')), Level::Warning,
         "Insufficient payload length for version data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnProtocol codec;
        feed_then_pause(codec, EXAMPLE_MEASUREMENT_FRAME);
        codec.software_version = "1.0.0";
        const auto before = codec.get_default_data();
        LogCapture log(Level::Debug);
        feed_then_pause(codec, c.chunk);
        EXPECT_EQ(codec.get_default_data(), before);
        EXPECT_EQ(codec.rpp_data, 5000);
        EXPECT_EQ(codec.software_version, "1.0.0");
        // The codec may keep part of a frame for the next chunk, but never more than one maximum
        // frame.
        EXPECT_LE(codec.pending_bytes(), PROTOCOL_FRAME_MAX_SIZE);
        if (c.log) {
            EXPECT_EQ(log.count(c.level, c.log), 1);
        } else {
            EXPECT_TRUE(log.entries().empty());
        }
    }
}

TEST(QuarnProtocol, ShortLengthFieldDispatchesAnEmptyPayload) {
    QuarnProtocol codec;
    codec.sn_data = "OLD";
    // These are the same eight bytes as the "length field 1" case but with command 5. Instead of
    // being refused, the frame dispatches an empty payload that clears the serial number.
    feed_then_pause(codec, hex_bytes("EE 01 00 00 00 05 00 00"));
    EXPECT_EQ(codec.sn_data, "");
    // With command 1, this seven-byte frame counts as one short-payload warning rather than a
    // decoded measurement.
    feed_then_pause(codec, hex_bytes("EE 00 00 00 00 01 00"));
    EXPECT_EQ(codec._payload_warning_count, 1);
}

// All 101 short payloads are counted, but only two warnings are logged, the first and the 101st.
// None counts as a data update.
TEST(QuarnProtocol, ShortMeasurementWarningsAreThinned) {
    QuarnProtocol codec;
    LogCapture log(Level::Warning);
    const Bytes short_frame = tester_frame(1, Bytes(12, '\x01'));
    for (int i = 0; i < 101; ++i) feed_then_pause(codec, short_frame);
    EXPECT_EQ(codec._payload_warning_count, 101);
    EXPECT_EQ(log.count(Level::Warning, "Payload too short"), 2);
    EXPECT_EQ(log.count(Level::Warning, "(warning #101)"), 1);
    EXPECT_FALSE(codec._data_update_logged);
}

TEST(QuarnProtocol, ThirteenBytePayloadIsAcceptedWithoutTheLastField) {
    QuarnProtocol codec;
    LogCapture log(Level::Info);
    // Characters 7 to 21 of a measurement frame are its 15-byte payload. Setting byte 12 to 0xFF
    // makes cep read back as -1.
    Bytes payload = measurement_frame(4000, 900).substr(7, 15);
    payload[12] = '\xFF';
    feed_then_pause(codec, tester_frame(1, payload));  // rpp 5000 first
    // A 13-byte payload is decoded, but rpp drops from 5000 to 0 instead of keeping the last
    // value. The 14-byte payload is treated the same way.
    feed_then_pause(codec, tester_frame(1, payload.substr(0, 13)));
    feed_then_pause(codec, tester_frame(1, payload.substr(0, 14)));
    EXPECT_EQ(codec.vout_data, 4000);
    EXPECT_EQ(codec.isence_data, 900);
    EXPECT_EQ(codec.cep_data, -1);
    EXPECT_EQ(codec.rpp_data, 0);
    // All three payload lengths count as updates. The compatibility notice and the data-updated
    // notice are each logged only once.
    EXPECT_EQ(codec._data_update_count, 3);
    EXPECT_EQ(log.count(Level::Info, "Non-standard payload length detected: 13 bytes (expected 15). Using compatibility mode."), 1);
    EXPECT_EQ(log.count(Level::Info, "Non-standard payload length"), 1);
    EXPECT_EQ(log.count(Level::Info, "Quarn protocol data updated: vout=4000, isence=900"), 1);
}

TEST(QuarnProtocol, ReadsSerialNumberAndVersionReplies) {
    QuarnProtocol codec;
    // The first 12 bytes are "QN2024", 0x80, "00012"; without 0x80 they give the 11 characters
    // expected.
    feed_then_pause(codec, tester_frame(5, Bytes("QN2024\x80" "000123XYZ\0", 17)));
    EXPECT_EQ(codec.get_sn_data().sn, "QN202400012");  // 12 bytes, the non-ASCII one dropped
    // Trailing NUL bytes do not appear in the serial number.
    feed_then_pause(codec, tester_frame(5, Bytes("AB12\0\0", 6)));
    EXPECT_EQ(codec.sn_data, "AB12");
    // Fourteen bytes give software 1.2.3 and hardware HW-2.1; the "xyz" between them goes into
    // neither. The 13-byte case in the malformed table is refused.
    feed_then_pause(codec, tester_frame(6, Bytes("1.2.3xyzHW-2.1", 14)));
    EXPECT_EQ(codec.get_version_data(), (QuarnVersionData{"1.2.3", "HW-2.1"}));
}

// Command 9 gives "-> " lines and command 10 "<- " lines, each byte as two hex digits and a space
// after the stamp. Of the five command-9 bytes only three are shown, while AA BB on command 10 is
// shown whole. An empty command-10 payload gives a notice line; an empty command-9 payload gives
// the bare arrow.
TEST(QuarnProtocol, QiPacketsBecomeTimeStampedLinesOnlyWhileUpdating) {
    RecordingCodec r;
    feed_then_pause(r.codec, tester_frame(9, hex_bytes("01 02 03 04 05")));
    feed_then_pause(r.codec, tester_frame(10, hex_bytes("AA BB")));
    feed_then_pause(r.codec, tester_frame(10, Bytes()));
    feed_then_pause(r.codec, tester_frame(9, Bytes()));
    ASSERT_EQ(r.lines.size(), 4u);
    const std::string expected[] = {"-> 01 02 03 ", "<- AA BB ", "<- 删除末尾 2 个字节后数据过短显示", "-> "};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::regex_match(r.lines[i].substr(0, 12), std::regex(TIME_STAMP))) << r.lines[i];
        EXPECT_EQ(r.lines[i].substr(12), expected[i]);
    }

    // With is_updating false a packet produces neither a line nor a warning.
    r.codec.is_updating = false;
    LogCapture log;
    feed_then_pause(r.codec, tester_frame(9, hex_bytes("01 02 03")));
    EXPECT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(log.count(Level::Warning, ""), 0);
}

// A frame that ends a read is held for the byte after it. Handed on later, by the next read or
// after a pause, it keeps the time it was read: a packet lines up with the samples read with it.
TEST(QuarnProtocol, HeldFramesKeepTheTimeOfTheirRead) {
    using namespace std::chrono_literals;
    // Monotonic seconds from ReadTime, so the codec's stamps can be bracketed by readings taken
    // around each call.
    const auto now = [] { return ReadTime::now().monotonic_s(); };
    for (const bool by_next_read : {true, false}) {
        SCOPED_TRACE(by_next_read ? "handed on by the next read" : "handed on after a pause");
        QuarnProtocol codec;
        codec.is_updating = true;
        std::vector<double> packets;
        codec.set_packet_callback([&](const qi::CapturedPacket& p) { packets.push_back(p.monotonic_s); });

        const double first_from = now();
        // This read ends with the packet frame, so the packet is held while the measurement before
        // it goes on at once.
        codec.process_received_data(measurement_frame(5000, 1000, 5500, 1) + tester_frame(9, hex_bytes("01 02 03"), 2));
        const double first_to = now();
        std::this_thread::sleep_for(30ms);
        const double second_from = now();
        // This read hands on the held packet, stamped with the first read's time, then holds its
        // own measurement.
        codec.process_received_data(measurement_frame(5100, 1000, 5500, 3));
        const double second_to = now();
        std::this_thread::sleep_for(30ms);
        if (by_next_read)
            codec.process_received_data(measurement_frame(5200, 1000, 5500, 4));
        else
            codec.release_held_frame();

        ASSERT_EQ(packets.size(), 1u);
        EXPECT_THAT(packets[0], testing::AllOf(testing::Ge(first_from), testing::Le(first_to)));
        // Measurements are taken oldest first.
        const auto first = codec.take_measurement();
        const auto second = codec.take_measurement();
        ASSERT_TRUE(first && second);
        EXPECT_THAT(first->read_at_s, testing::AllOf(testing::Ge(first_from), testing::Le(first_to)));
        EXPECT_THAT(second->read_at_s, testing::AllOf(testing::Ge(second_from), testing::Le(second_to)));
    }
}

// A throwing realtime callback is caught per frame: both errors are logged, and the second frame's
// values are still stored.
TEST(QuarnProtocol, RealtimeCallbackFailureIsLoggedAndDecodingGoesOn) {
    QuarnProtocol codec;
    codec.set_realtime_data_callback([](int, int, int, int) { throw std::runtime_error("boom"); });
    LogCapture log(Level::Error);
    feed_then_pause(codec, measurement_frame(5000, 1000) + measurement_frame(6000, 1100));
    EXPECT_EQ(log.count(Level::Error, "Realtime data callback error: boom"), 2);
    EXPECT_EQ(codec.vout_data, 6000);
}

// A throwing output callback propagates out of the call and stops the chunk at the packet, so vout
// stays 0. An update count of 2 at the end shows that the cut-off measurement was kept and decoded
// later rather than lost.
TEST(QuarnProtocol, OutputCallbackFailureReachesTheCallerAndKeepsLaterFrames) {
    QuarnProtocol codec;
    codec.is_updating = true;
    codec.set_output_callback([](const std::string&) { throw std::runtime_error("window gone"); });
    const Bytes chunk = tester_frame(9, hex_bytes("01 02 03")) + measurement_frame(7000, 700);
    EXPECT_THROW(feed_then_pause(codec, chunk), std::runtime_error);
    EXPECT_EQ(codec.vout_data, 0);
    codec.set_output_callback({});
    feed_then_pause(codec, Bytes());  // an empty chunk decodes nothing
    feed_then_pause(codec, measurement_frame(7100, 710));
    EXPECT_EQ(codec._data_update_count, 2);
    EXPECT_EQ(codec.vout_data, 7100);
}

// The stream: two measurements, an ASK packet, a reply with a payload full of 0xEE, and junk in
// between; every way of cutting it into two chunks, and byte by byte, decodes the same frames.
TEST(QuarnProtocol, FramesSplitAtEveryOffsetAreReassembled) {
    // Numbered in sequence as the tester numbers them: a gap would be a lost frame, and warned of.
    const Bytes stream = measurement_frame(5000, 1200, 5500, 1) + tester_frame(9, hex_bytes("EE 11 22 33 44"), 2) +
                         measurement_frame(5100, 1300, 5600, 3) + tester_frame(5, Bytes(12, '\xEE'), 4) +
                         measurement_frame(5200, 1400, 5700, 5);
    RecordingCodec whole;
    feed_then_pause(whole.codec, stream);
    // The fourth argument of measurement_frame is the sequence number, which is why all three
    // measurements report mode 1.
    const std::vector<Measurement> expected{{5000, 5500, 1200, 1}, {5100, 5600, 1300, 1}, {5200, 5700, 1400, 1}};
    ASSERT_EQ(whole.measurements, expected);
    ASSERT_EQ(whole.lines.size(), 1u);
    // The five-byte ASK packet shows only its first three bytes.
    EXPECT_THAT(whole.lines[0], testing::EndsWith("-> EE 11 22 "));

    // cut runs from 0 to the full length, so both an empty first chunk and an empty second chunk
    // are covered.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        RecordingCodec r;
        LogCapture log(Level::Warning);
        r.codec.process_received_data(stream.substr(0, cut));
        feed_then_pause(r.codec, stream.substr(cut));
        EXPECT_EQ(r.measurements, expected);
        EXPECT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.codec.pending_bytes(), 0u);
        // No warning at any cut: neither a split header nor 0xEE bytes inside a payload may
        // trigger a resynchronisation.
        EXPECT_TRUE(log.entries().empty());
    }
    RecordingCodec bytewise;
    for (char c : stream) bytewise.codec.process_received_data(Bytes(1, c));
    // The final byte completes the last frame, which stays held until it is released.
    bytewise.codec.release_held_frame();
    EXPECT_EQ(bytewise.measurements, expected);
    EXPECT_EQ(bytewise.codec.sn_data, "");  // 0xEE is not ASCII: dropped
    EXPECT_EQ(bytewise.codec.vout_data, 5200);
}

TEST(QuarnProtocol, TwoFramesInOneChunkLeaveTheSecondFramesValues) {
    RecordingCodec r;
    feed_then_pause(r.codec, measurement_frame(5000, 1000) + measurement_frame(5100, 1100));
    EXPECT_EQ(r.measurements.size(), 2u);
    EXPECT_EQ(r.codec.vout_data, 5100);
    EXPECT_EQ(r.codec.isence_data, 1100);
}

// Random bytes in chunks of 1 to 700 must never leave more than one maximum frame pending.
// Afterwards, real frames must decode.
TEST(QuarnProtocol, RandomBytesNeverGrowTheTailAndTheStreamRecovers) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255), size(1, 700);
    Bytes noise(64 * 1024, '\0');
    for (auto& c : noise) c = static_cast<char>(byte(rng));
    QuarnProtocol codec;
    vlog::Listener quiet(Level::Off, [](Level, const std::string&) {});
    for (std::size_t pos = 0; pos < noise.size();) {
        const std::size_t n = std::min<std::size_t>(size(rng), noise.size() - pos);
        codec.process_received_data(std::string_view(noise).substr(pos, n));
        ASSERT_LE(codec.pending_bytes(), PROTOCOL_FRAME_MAX_SIZE);
        pos += n;
    }
    // A damaged frame can swallow at most one maximum frame; after that real frames decode.
    Bytes good;
    for (int i = 0; i < 15; ++i) good += measurement_frame(4321, 987);
    feed_then_pause(codec, good);
    EXPECT_EQ(codec.vout_data, 4321);
    EXPECT_EQ(codec.isence_data, 987);
    EXPECT_EQ(codec.pending_bytes(), 0u);
}

// One second of line noise at 921 600 Bd, in the chunks the reader hands over: the resynchronisation
// warnings are thinned (the 1st and every 1000th), not one per stray byte.
TEST(QuarnProtocol, LineNoiseWarningsAreThinned) {
    QuarnProtocol codec;
    std::mt19937 random(7);
    LogCapture log(Level::Warning);
    // 92160 bytes, one second at 921600 Bd with ten bits per byte, sent as 1440 chunks of 64.
    for (int chunk = 0; chunk < 92160 / 64; ++chunk) {
        Bytes noise(64, '\0');
        for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
        codec.process_received_data(noise);
    }
    // More than 1000 resynchronisations, but at most six log entries, one of them the first
    // warning.
    EXPECT_GT(codec._resync_warning_count, 1000);
    EXPECT_LE(log.entries().size(), 6u);
    EXPECT_EQ(log.count(Level::Warning, "(warning #1)"), 1);
}
