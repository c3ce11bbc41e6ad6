// The Qi decoder: the length rule, real packets and their decodes (checksum, short and long
// packets, reserved and proprietary headers), the phases of a conversation, control-error
// time-outs, and the JSON and CSV texts made of a decoded packet.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <vector>

#include "qi/qi_decoder.h"
#include "qi/qi_text.h"

namespace {

using qi::ChecksumState;
using qi::Direction;
using qi::Phase;
using Bytes = std::vector<std::uint8_t>;

// Header and message with their XOR checksum appended.
Bytes with_checksum(Bytes bytes) {
    // XOR of every byte. For example, {0x03, 0x14} gets 0x17 appended, and decoding the result
    // reports a good checksum.
    std::uint8_t sum = 0;
    for (const auto b : bytes) sum ^= b;
    bytes.push_back(sum);
    return bytes;
}

// The table pins each edge of the header ranges. 0x00–0x1F give 1; 0x20–0x7F step by one every 16
// headers (0x20→2, 0x30→3, 0x7F→7); 0x80–0xDF step every 8 (0x80→8, 0x88→9, 0xDF→19); 0xE0–0xFF
// step every 4 (0xE3→20, 0xE4→21, 0xFF→27).
TEST(QiLengthRule, EveryRangeBoundary) {
    const std::pair<std::uint8_t, int> cases[] = {
        {0x00, 1},  {0x1F, 1},  {0x20, 2},  {0x2F, 2},  {0x30, 3},  {0x7F, 7},  {0x80, 8},
        {0x87, 8},  {0x88, 9},  {0xDF, 19}, {0xE0, 20}, {0xE3, 20}, {0xE4, 21}, {0xFF, 27},
    };
    for (const auto& [header, length] : cases) EXPECT_EQ(qi::message_length(header), length) << int(header);
}

// One expected decode: the input direction and bytes, the packet name, the text from qi::summary,
// and the checksum state.
struct DecodeCase {
    Direction direction;
    Bytes bytes;
    std::string name;
    std::string summary;
    ChecksumState checksum;
};

TEST(QiDecode, RealPacketsReadAsTheirFields) {
    // Most rows build their last byte with with_checksum. The literal rows are real captures whose
    // last byte is already the checksum, and Bad, Short or over-long rows deliberately break that.
    const DecodeCase cases[] = {
        {Direction::Ask, {0x03, 0xF7, 0xF4}, "Control Error", "CE -9", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x03, 0x14}), "Control Error", "CE 20", ChecksumState::Good},
        {Direction::Ask, {0x02, 0x01, 0x03}, "End Power Transfer", "EPT Charge Complete (0x01)", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x02, 0x0C}), "End Power Transfer", "EPT Re-ping (0x0C)", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x02, 0x09}), "End Power Transfer", "EPT reserved (0x09)", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x01, 0x80}), "Signal Strength", "SIG 128", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x04, 0x40}), "Received Power 8-bit", "RP8 64", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x05, 0x50}), "Charge Status", "CHS 80 %", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x05, 0xFF}), "Charge Status", "CHS unknown", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x06, 0x05}), "Power Control Hold-off", "PCH 5 ms", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x07, 0x31}), "General Request", "GRQ Transmitter Capability (0x31)",
         ChecksumState::Good},
        {Direction::Ask, with_checksum({0x09, 0x00}), "Renegotiate", "RENEG", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x20, 0x01, 0x0A}), "Specific Request", "SRQ Guaranteed Power (0x01) 5.0 W",
         ChecksumState::Good},
        {Direction::Ask, with_checksum({0x20, 0x00, 0x03}), "Specific Request",
         "SRQ End Negotiation (0x00), parameter 3", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x22, 0x00, 0x5A}), "FOD Status", "FOD mode 0, reference 90", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x31, 0x01, 0x00, 0x64}), "Received Power 24-bit",
         "RP light-load calibration 100", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x31, 0x04, 0x12, 0x34}), "Received Power 24-bit", "RP normal, no response 4660",
         ChecksumState::Good},
        {Direction::Ask, {0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98}, "Configuration",
         "CFG 5.0 W, window 8 × 4 ms, offset 3 × 4 ms, Neg", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x71, 0x12, 0x00, 0x42, 0x80, 0x01, 0x23, 0x45}), "Identification",
         "ID 1.2, manufacturer 0x0042, device 0x00012345, Ext", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x81, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}),
         "Extended Identification", "XID 0x0123456789ABCDEF", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x18, 0xAA}), "Proprietary", "PROP 0x18", ChecksumState::Good},
        {Direction::Ask, with_checksum({0x0A, 0x00}), "Reserved", "RSV 0x0A", ChecksumState::Good},
        {Direction::Fsk, {0xFF}, "ACK", "ACK", ChecksumState::None},
        {Direction::Fsk, {0x00}, "NAK", "NAK", ChecksumState::None},
        {Direction::Fsk, {0x55}, "ND", "ND", ChecksumState::None},
        {Direction::Fsk, {0x33}, "ATN", "ATN", ChecksumState::None},
        {Direction::Fsk, with_checksum({0x31, 0x0A, 0x14, 0x00}), "Transmitter Capability",
         "CAP 5.0 W guaranteed, 10.0 W potential", ChecksumState::Good},
        {Direction::Fsk, with_checksum({0x30, 0x13, 0x00, 0x5A}), "Transmitter Identification",
         "TXID 1.3, manufacturer 0x005A", ChecksumState::Good},
        {Direction::Fsk, with_checksum({0x03, 0x10}), "Reserved", "RSV 0x03", ChecksumState::Good},
        // A damaged packet is still decoded, and marked.
        {Direction::Ask, {0x03, 0xF7, 0x00}, "Control Error", "CE -9", ChecksumState::Bad},
        // Short: the last byte would be read as the value (here the checksum); nothing is decoded.
        {Direction::Ask, {0x03, 0xF7}, "Control Error", "CE short: 2 of 3 bytes", ChecksumState::Short},
        {Direction::Ask, {0x51, 0x0A, 0x00}, "Configuration", "CFG short: 3 of 7 bytes", ChecksumState::Short},
        // Longer than announced: the declared length is decoded, the rest flagged.
        {Direction::Ask, {0x03, 0xF7, 0xF4, 0x99}, "Control Error", "CE -9, 1 extra bytes", ChecksumState::Good},
    };
    // Every case is checked for name, summary and checksum state. A Short packet must also carry
    // no fields, so no value is ever read out of its checksum byte.
    for (const auto& c : cases) {
        // Labels each failure with the packet bytes, since several cases share a name.
        SCOPED_TRACE(qi::hex_bytes(c.bytes));
        const qi::DecodedPacket p = qi::decode(c.direction, c.bytes);
        EXPECT_EQ(p.name(), c.name);
        EXPECT_EQ(qi::summary(p), c.summary);
        EXPECT_EQ(p.checksum, c.checksum);
        if (c.checksum == ChecksumState::Short) {
            EXPECT_TRUE(p.fields().empty());
        }
    }
}

// Received Power 8-bit is reported in watts only when a reference power is passed to decode. With
// 5.0 W, the raw 0x40 = 64 gives 64 / 128 × 5.0 = 2.5 W, which the summary prints with two
// decimals.
TEST(QiDecode, ReceivedPowerIsAFractionOfTheConfiguredReferencePower) {
    const Bytes rp = with_checksum({0x04, 0x40});
    EXPECT_EQ(qi::decode(Direction::Ask, rp).field("received_power_w"), nullptr);
    const qi::DecodedPacket p = qi::decode(Direction::Ask, rp, {5.0});
    ASSERT_NE(p.field("received_power_w"), nullptr);
    EXPECT_DOUBLE_EQ(p.field("received_power_w")->real, 2.5);
    EXPECT_EQ(qi::summary(p), "RP8 64 (2.50 W)");
}

// 20000 random packets of 0 to 40 bytes, with a fixed seed so any failure repeats. Every one must
// decode, summarise, and give JSON that nlohmann accepts, whatever its length or checksum.
TEST(QiDecode, AnyBytesDecodeIntoTextAndValidJson) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        Bytes bytes(std::uniform_int_distribution<std::size_t>(0, 40)(rng));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        // Odd i decodes as ASK, even i as FSK, so both tables are exercised.
        const auto direction = i % 2 ? Direction::Ask : Direction::Fsk;
        const qi::DecodedPacket p = qi::decode(direction, bytes);
        qi::summary(p);
        // `bytes` is passed as the raw bytes of the line, and {0.0, 0} as its time.
        EXPECT_TRUE(nlohmann::json::accept(qi::json_line(p, bytes, {0.0, 0}))) << qi::hex_bytes(bytes);
    }
}

// One packet fed to the Decoder and the phase it must report after reading it.
struct Step {
    Direction direction;
    Bytes bytes;
    Phase phase;
};

// The Decoder carries the phase across packets. Each row gives the phase expected after that
// packet, from an FSK reply with no context through to a fresh Ping that starts over.
TEST(QiDecoder, PhasesFollowTheConversation) {
    const auto A = Direction::Ask, F = Direction::Fsk;
    const Bytes ack{0xFF};
    const std::vector<Step> steps{
        {F, ack, Phase::Unknown},  // captured mid-conversation: nothing tells yet
        {A, with_checksum({0x01, 0x80}), Phase::Ping},
        {A, with_checksum({0x71, 0x12, 0x00, 0x42, 0x00, 0x01, 0x23, 0x45}), Phase::IdentificationConfiguration},
        {A, {0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98}, Phase::IdentificationConfiguration},
        {F, ack, Phase::IdentificationConfiguration},
        {A, with_checksum({0x20, 0x01, 0x0A}), Phase::Negotiation},
        {F, ack, Phase::Negotiation},
        {A, with_checksum({0x07, 0x31}), Phase::Negotiation},
        {F, with_checksum({0x31, 0x0A, 0x14, 0x00}), Phase::Negotiation},
        {A, with_checksum({0x20, 0x00, 0x01}), Phase::Negotiation},
        {F, ack, Phase::Negotiation},
        {A, with_checksum({0x31, 0x01, 0x00, 0x64}), Phase::Calibration},
        {F, ack, Phase::Calibration},
        {A, with_checksum({0x31, 0x02, 0x0C, 0x80}), Phase::Calibration},
        {A, {0x03, 0xF7, 0xF4}, Phase::PowerTransfer},
        {A, with_checksum({0x31, 0x00, 0x0F, 0x40}), Phase::PowerTransfer},
        {A, with_checksum({0x09, 0x00}), Phase::Renegotiation},
        {F, ack, Phase::Renegotiation},
        {A, with_checksum({0x20, 0x01, 0x0C}), Phase::Renegotiation},
        {A, with_checksum({0x20, 0x00, 0x01}), Phase::Renegotiation},
        {A, with_checksum({0x03, 0x00}), Phase::PowerTransfer},
        {A, {0x02, 0x01, 0x00}, Phase::PowerTransfer},  // a damaged End Power Transfer ends nothing
        {A, with_checksum({0x05, 0x64}), Phase::PowerTransfer},
        {A, {0x02, 0x01, 0x03}, Phase::Ended},
        {F, ack, Phase::Ended},
        {A, with_checksum({0x01, 0x80}), Phase::Ping},
    };
    // Each packet is read 0.1 s after the previous one, well under the 1.8 s control-error limit,
    // so no row may carry a time-out gap.
    qi::Decoder decoder;
    double t = 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const qi::DecodedPacket p = decoder.read(steps[i].direction, steps[i].bytes, t += 0.1);
        EXPECT_EQ(p.phase, steps[i].phase) << qi::phase_name(p.phase);
        EXPECT_FALSE(p.timeout_gap_s);
    }
}

// The count runs from the last Control Error, not from the last packet. After the CE at 10.0,
// overdue_s is empty at 11.7 (1.7 s) but reports 2.0 at 12.0. The RP read at 12.5 carries a gap of
// 2.5.
TEST(QiDecoder, PowerTransferWithoutControlErrorForOverOnePointEightSecondsIsATimeout) {
    qi::Decoder decoder;
    const Bytes ce{0x03, 0xF7, 0xF4}, rp = with_checksum({0x04, 0x40});
    EXPECT_FALSE(decoder.read(Direction::Ask, ce, 10.0).timeout_gap_s);
    EXPECT_FALSE(decoder.read(Direction::Ask, rp, 11.0).timeout_gap_s);
    EXPECT_FALSE(decoder.overdue_s(11.7));
    EXPECT_NEAR(decoder.overdue_s(12.0).value_or(0), 2.0, 1e-9);
    const auto late = decoder.read(Direction::Ask, rp, 12.5);
    ASSERT_TRUE(late.timeout_gap_s);
    EXPECT_NEAR(*late.timeout_gap_s, 2.5, 1e-9);
    // One gap, one flag; a control error starts the count again.
    EXPECT_FALSE(decoder.read(Direction::Ask, ce, 12.6).timeout_gap_s);
    EXPECT_FALSE(decoder.read(Direction::Ask, ce, 14.3).timeout_gap_s);
    EXPECT_TRUE(decoder.read(Direction::Ask, ce, 16.2).timeout_gap_s);
    // Outside power transfer there is no time-out.
    decoder.read(Direction::Ask, Bytes{0x02, 0x01, 0x03}, 16.3);
    EXPECT_FALSE(decoder.overdue_s(30.0));
    EXPECT_FALSE(decoder.read(Direction::Ask, with_checksum({0x01, 0x80}), 30.0).timeout_gap_s);
}

// The JSON time is the one passed to json_line (1.5), not the 2.0 given to the Decoder. The phase
// comes from the Decoder's state after reading the Configuration.
TEST(QiText, JsonLineCarriesTheDecodedFields) {
    qi::Decoder decoder;
    decoder.read(Direction::Ask, Bytes{0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98}, 1.0);
    const Bytes ce{0x03, 0xF7, 0xF4};
    const auto j = nlohmann::json::parse(qi::json_line(decoder.read(Direction::Ask, ce, 2.0), ce, {1.5, 0}));
    EXPECT_EQ(j["t"], 1.5);
    EXPECT_EQ(j["dir"], "ASK");
    EXPECT_EQ(j["bytes"], "03 F7 F4");
    EXPECT_EQ(j["header"], 3);
    EXPECT_EQ(j["name"], "Control Error");
    EXPECT_EQ(j["checksum_ok"], true);
    EXPECT_EQ(j["phase"], "Power Transfer");
    EXPECT_EQ(j["fields"], nlohmann::json({{"control_error", -9}}));

    // Fields from a bare qi::decode, with no Decoder state and a default time.
    const auto field_json = [](Direction d, const Bytes& b) {
        return nlohmann::json::parse(qi::json_line(qi::decode(d, b), b, {}))["fields"];
    };
    EXPECT_EQ(field_json(Direction::Ask, {0x02, 0x01, 0x03}), nlohmann::json({{"reason_code", 1}, {"reason", "Charge Complete"}}));
    // Charge byte 0xFF means unknown, which comes out as JSON null rather than a number.
    EXPECT_TRUE(field_json(Direction::Ask, with_checksum({0x05, 0xFF}))["charge_percent"].is_null());
    const auto id = field_json(Direction::Ask, with_checksum({0x71, 0x12, 0x00, 0x42, 0x80, 0x01, 0x23, 0x45}));
    EXPECT_EQ(id["version"], "1.2");
    EXPECT_EQ(id["manufacturer"], 0x42);
    EXPECT_EQ(id["ext"], true);
    const auto cfg = field_json(Direction::Ask, {0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98});
    EXPECT_EQ(cfg["max_power_w"], 5.0);
    EXPECT_EQ(cfg["power_class"], 0);
    // Window is 8 units of 4 ms, so 32 ms.
    EXPECT_EQ(cfg["window_size_ms"], 32);
    EXPECT_EQ(cfg["neg"], true);
    EXPECT_EQ(field_json(Direction::Fsk, {0xFF}), nlohmann::json({{"response", "ACK"}}));

    // A bad checksum gives both a boolean and a word. This packet comes from qi::decode with no
    // Decoder, and its phase is null.
    const auto bad = nlohmann::json::parse(qi::json_line(qi::decode(Direction::Ask, Bytes{0x03, 0xF7, 0x00}), {}, {}));
    EXPECT_EQ(bad["checksum_ok"], false);
    EXPECT_EQ(bad["checksum"], "bad");
    EXPECT_TRUE(bad["phase"].is_null());
    // An empty packet still makes valid JSON, with header and name null.
    const auto empty = nlohmann::json::parse(qi::json_line(qi::decode(Direction::Ask, Bytes{}), {}, {}));
    EXPECT_TRUE(empty["header"].is_null());
    EXPECT_TRUE(empty["name"].is_null());
}

// Time has six decimals and the header is written as 0x51. The summary is quoted because it
// contains commas. After it come the checksum word, an empty column, and the hex bytes.
TEST(QiText, CsvLineQuotesTheWords) {
    const Bytes cfg{0x51, 0x0A, 0x00, 0x00, 0x43, 0x80, 0x98};
    const std::string line = qi::csv_line(qi::decode(Direction::Ask, cfg), cfg, {0.25, 0});
    EXPECT_NE(line.find("0.250000,"), std::string::npos);
    EXPECT_NE(line.find(",ASK,0x51,Configuration,\"CFG 5.0 W, window 8 × 4 ms, offset 3 × 4 ms, Neg\",good,,"
                        "51 0A 00 00 43 80 98"),
              std::string::npos)
        << line;
}

}  // namespace
