/*
 * Turns one captured Qi packet into a DecodedPacket. packet_type names it from its direction and
 * header, message_length gives the message size the header implies, and the XOR checksum is
 * checked. decode_ask or decode_fsk then adds typed fields (integers, hex, reals with units, text,
 * flags, versions) built by the small field helpers. The name tables and lookup functions give
 * each type, phase, end reason, request and received-power mode its text. DecodeContext supplies
 * the reference power that turns an 8-bit received-power value into watts.
 */
#include "qi/qi_packet.h"

#include <algorithm>
#include <cmath>

namespace qi {
namespace {

using Kind = Field::Kind;

struct TypeText {
    std::string_view name;
    std::string_view abbreviation;
};

// Indexed by PacketType.
constexpr std::array<TypeText, PACKET_TYPE_COUNT> TYPE_TEXTS{{
    {"", ""},
    {"Signal Strength", "SIG"},
    {"End Power Transfer", "EPT"},
    {"Control Error", "CE"},
    {"Received Power 8-bit", "RP8"},
    {"Charge Status", "CHS"},
    {"Power Control Hold-off", "PCH"},
    {"General Request", "GRQ"},
    {"Renegotiate", "RENEG"},
    {"Specific Request", "SRQ"},
    {"FOD Status", "FOD"},
    {"Received Power 24-bit", "RP"},
    {"Configuration", "CFG"},
    {"Identification", "ID"},
    {"Extended Identification", "XID"},
    {"Proprietary", "PROP"},
    {"Reserved", "RSV"},
    {"ACK", "ACK"},
    {"NAK", "NAK"},
    {"ND", "ND"},
    {"ATN", "ATN"},
    {"Transmitter Identification", "TXID"},
    {"Transmitter Capability", "CAP"},
}};

// Indexed by Phase, with position 0 being the empty name; the count must stay PHASE_COUNT.
constexpr std::array<std::string_view, PHASE_COUNT> PHASE_NAMES{
    "", "Ping", "Identification & Configuration", "Negotiation", "Calibration", "Power Transfer", "Renegotiation",
    "Ended"};

// Headers the receiver's maker may use for packets of its own.
constexpr std::array<std::uint8_t, 13> PROPRIETARY_HEADERS{0x18, 0x19, 0x28, 0x29, 0x38, 0x48, 0x58,
                                                           0x68, 0x78, 0x84, 0xA4, 0xC4, 0xE2};

std::string_view end_reason(int code) {
    switch (code) {
        case 0x00: return "Unknown";
        case 0x01: return "Charge Complete";
        case 0x02: return "Internal Fault";
        case 0x03: return "Over Temperature";
        case 0x04: return "Over Voltage";
        case 0x05: return "Over Current";
        case 0x06: return "Battery Failure";
        case 0x07: return "Reconfigure";
        case 0x08: return "No Response";
        case 0x0A: return "Negotiation Failure";
        case 0x0B: return "Restart Power Transfer";
        case 0x0C: return "Re-ping";
        default: return "reserved";
    }
}

std::string_view specific_request(int code) {
    switch (code) {
        case 0x00: return "End Negotiation";
        case 0x01: return "Guaranteed Power";
        case 0x02: return "Received Power Packet Type";
        case 0x03: return "FSK Parameters";
        case 0x04: return "Maximum Power";
        case 0x05: return "Re-ping Delay";
        // Codes 0xF0 and above are named proprietary; every other unlisted code is reserved.
        default: return code >= 0xF0 ? "proprietary" : "reserved";
    }
}

std::string_view received_power_mode(int mode) {
    switch (mode) {
        case 0: return "normal";
        case 1: return "light-load calibration";
        case 2: return "connected-load calibration";
        case 4: return "normal, no response";
        default: return "reserved";
    }
}

// Power in watts from a power class (bits 7:6) and a power value in half watts (bits 5:0), the
// encoding of every power the packets carry.
double class_power_w(std::uint8_t byte) { return (byte & 0x3F) / 2.0 * std::pow(10.0, byte >> 6); }

// Common builder that sets key, kind, integer value and unit; the helpers below fill the
// kind-specific member on top.
Field field_of(std::string_view key, Kind kind, std::int64_t integer = 0, std::string_view unit = {}) {
    Field f;
    f.key = key;
    f.kind = kind;
    f.integer = integer;
    f.unit = unit;
    return f;
}
Field integer(std::string_view key, std::int64_t value, std::string_view unit = {}) {
    return field_of(key, Kind::Integer, value, unit);
}
Field hex(std::string_view key, std::int64_t value, int digits) {
    Field f = field_of(key, Kind::Hex, value);
    // Digits to print, for example 2 for a header, 4 for a manufacturer code, and 8 or 16 for ids.
    f.hex_digits = digits;
    return f;
}
Field real(std::string_view key, double value, std::string_view unit) {
    Field f = field_of(key, Kind::Real, 0, unit);
    f.real = value;
    return f;
}
Field text(std::string_view key, std::string_view value) {
    Field f = field_of(key, Kind::Text);
    f.text = value;
    return f;
}
// A flag stores 1 or 0 in integer, so a masked bit such as 0x80 becomes 1.
Field flag(std::string_view key, bool value) { return field_of(key, Kind::Flag, value ? 1 : 0); }
Field version(std::string_view key, std::uint8_t byte) { return field_of(key, Kind::Version, byte); }

// Big-endian 16 bits from two message bytes; for example, 0x12 then 0x34 give 0x1234.
int u16_be(std::span<const std::uint8_t> m, std::size_t at) { return m[at] << 8 | m[at + 1]; }

// m is the message only, without header and checksum. decode() calls this only when the packet is
// long enough for the message its header implies, so every index used below stays within it.
void decode_ask(DecodedPacket& p, std::span<const std::uint8_t> m, const DecodeContext& context) {
    switch (p.type) {
        case PacketType::SignalStrength: p.add(integer("signal_strength", m[0])); break;
        case PacketType::EndPowerTransfer:
            p.add(integer("reason_code", m[0]));
            p.add(text("reason", end_reason(m[0])));
            break;
        // Signed, so a byte of 0xF6 reads as -10.
        case PacketType::ControlError: p.add(integer("control_error", static_cast<std::int8_t>(m[0]))); break;
        case PacketType::ReceivedPower8:
            p.add(integer("received_power_raw", m[0]));
            // The raw value over 128, times the reference; for example, 64 with a 5 W reference
            // gives 2.5 W. Without a reference, only the raw value is added.
            if (context.reference_power_w) p.add(real("received_power_w", m[0] / 128.0 * *context.reference_power_w, "W"));
            break;
        case PacketType::ChargeStatus:
            // 0xFF means no charge value and is kept as a Null field with its unit.
            if (m[0] == 0xFF) p.add(field_of("charge_percent", Kind::Null, 0, "%"));
            else p.add(integer("charge_percent", m[0], "%"));
            break;
        case PacketType::PowerControlHoldOff: p.add(integer("hold_off_ms", m[0], "ms")); break;
        case PacketType::GeneralRequest: p.add(hex("requested_header", m[0], 2)); break;
        case PacketType::SpecificRequest:
            p.add(integer("request", m[0]));
            p.add(text("request_name", specific_request(m[0])));
            p.add(integer("parameter", m[1]));
            // Only Guaranteed Power and Maximum Power requests carry a power. Example: parameter
            // 0x4A is class 1 with 10 half watts, so 5 × 10 = 50 W.
            if (m[0] == 0x01 || m[0] == 0x04) p.add(real("power_w", class_power_w(m[1]), "W"));
            break;
        case PacketType::FodStatus:
            p.add(integer("mode", m[0] & 0x03));
            p.add(integer("reference_value", m[1]));
            break;
        case PacketType::ReceivedPower24:
            // The low three bits are the mode; 1 and 2 are the calibration modes the Decoder maps
            // to its Calibration phase.
            p.add(integer("mode", m[0] & 0x07));
            p.add(text("mode_name", received_power_mode(m[0] & 0x07)));
            p.add(integer("received_power_raw", u16_be(m, 1)));
            break;
        case PacketType::Configuration:
            p.add(integer("power_class", m[0] >> 6));
            p.add(real("max_power_w", class_power_w(m[0]), "W"));
            p.add(flag("prop", m[2] & 0x80));
            p.add(integer("optional_packets", m[2] & 0x07));
            // Window fields count in 4 ms steps; a byte of 0x2B gives a size of 5 × 4 = 20 ms and
            // an offset of 3 × 4 = 12 ms.
            p.add(integer("window_size_ms", (m[3] >> 3) * 4, "ms"));
            p.add(integer("window_offset_ms", (m[3] & 0x07) * 4, "ms"));
            p.add(flag("neg", m[4] & 0x80));
            p.add(integer("fsk_polarity", (m[4] >> 6) & 0x01));
            p.add(integer("fsk_depth", (m[4] >> 4) & 0x03));
            break;
        case PacketType::Identification:
            p.add(version("version", m[0]));
            p.add(hex("manufacturer", u16_be(m, 1), 4));
            p.add(flag("ext", m[3] & 0x80));
            // The device id is 31 bits: the low seven bits of m[3] above m[4] to m[6]. The top bit
            // of m[3] is the ext flag.
            p.add(hex("device_id", (std::int64_t{m[3] & 0x7F} << 24) | m[4] << 16 | m[5] << 8 | m[6], 8));
            break;
        case PacketType::ExtendedIdentification: {
            std::uint64_t id = 0;
            // Eight bytes, most significant first, into one 64-bit id.
            for (std::size_t i = 0; i < 8; ++i) id = id << 8 | m[i];
            p.add(hex("extended_id", static_cast<std::int64_t>(id), 16));
            break;
        }
        default: break;  // Renegotiate, proprietary and reserved packets carry nothing we read
    }
}

void decode_fsk(DecodedPacket& p, std::span<const std::uint8_t> m) {
    switch (p.type) {
        case PacketType::TransmitterIdentification:
            p.add(version("version", m[0]));
            p.add(hex("manufacturer", u16_be(m, 1), 4));
            break;
        case PacketType::TransmitterCapability:
            p.add(integer("power_class", m[0] >> 6));
            p.add(real("guaranteed_power_w", class_power_w(m[0]), "W"));
            // Potential power takes its half-watt value from m[1] but its power class from m[0].
            p.add(real("potential_power_w", (m[1] & 0x3F) / 2.0 * std::pow(10.0, m[0] >> 6), "W"));
            p.add(flag("wpid", m[2] & 0x02));
            p.add(flag("not_res_sens", m[2] & 0x01));
            break;
        default: break;
    }
}

// Used only for one-byte FSK packets, where the whole packet is a response pattern.
std::optional<PacketType> response_type(std::uint8_t byte) {
    switch (byte) {
        case 0xFF: return PacketType::Ack;
        case 0x00: return PacketType::Nak;
        case 0x55: return PacketType::Nd;
        case 0x33: return PacketType::Atn;
        default: return std::nullopt;
    }
}

}  // namespace

std::string_view direction_name(Direction direction) { return direction == Direction::Ask ? "ASK" : "FSK"; }

std::string_view checksum_name(ChecksumState state) {
    switch (state) {
        case ChecksumState::Good: return "good";
        case ChecksumState::Bad: return "bad";
        case ChecksumState::Short: return "short";
        case ChecksumState::None: return "none";
    }
    // Reached only by a value outside the four listed states.
    return "";
}

std::string_view phase_name(Phase phase) { return PHASE_NAMES[static_cast<std::size_t>(phase)]; }
std::string_view type_name(PacketType type) { return TYPE_TEXTS[static_cast<std::size_t>(type)].name; }
std::string_view type_abbreviation(PacketType type) { return TYPE_TEXTS[static_cast<std::size_t>(type)].abbreviation; }

// Message size in bytes implied by the header's range. Examples: 0x01 gives 1, 0x22 gives 2, 0x51
// gives 2 + 49 / 16 = 5, 0x71 gives 7, and 0x81 gives 8 + 1 / 8 = 8.
int message_length(std::uint8_t header) {
    if (header < 0x20) return 1;
    if (header < 0x80) return 2 + (header - 0x20) / 16;
    if (header < 0xE0) return 8 + (header - 0x80) / 8;
    return 20 + (header - 0xE0) / 4;
}

PacketType packet_type(Direction direction, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return PacketType::Empty;
    const std::uint8_t h = bytes[0];
    if (direction == Direction::Fsk) {
        // A one-byte FSK packet that matches no response pattern falls through to the header
        // checks.
        if (bytes.size() == 1)
            if (const auto response = response_type(h)) return *response;
        if (h == 0x30) return PacketType::TransmitterIdentification;
        if (h == 0x31) return PacketType::TransmitterCapability;
        return PacketType::Reserved;
    }
    switch (h) {
        case 0x01: return PacketType::SignalStrength;
        case 0x02: return PacketType::EndPowerTransfer;
        case 0x03: return PacketType::ControlError;
        case 0x04: return PacketType::ReceivedPower8;
        case 0x05: return PacketType::ChargeStatus;
        case 0x06: return PacketType::PowerControlHoldOff;
        case 0x07: return PacketType::GeneralRequest;
        case 0x09: return PacketType::Renegotiate;
        case 0x20: return PacketType::SpecificRequest;
        case 0x22: return PacketType::FodStatus;
        case 0x31: return PacketType::ReceivedPower24;
        case 0x51: return PacketType::Configuration;
        case 0x71: return PacketType::Identification;
        case 0x81: return PacketType::ExtendedIdentification;
        default: break;
    }
    // Headers not listed above are proprietary if they appear in PROPRIETARY_HEADERS, and reserved
    // otherwise.
    if (std::find(PROPRIETARY_HEADERS.begin(), PROPRIETARY_HEADERS.end(), h) != PROPRIETARY_HEADERS.end())
        return PacketType::Proprietary;
    return PacketType::Reserved;
}

const Field* DecodedPacket::field(std::string_view key) const {
    // Linear search: with duplicate keys the first one added wins, and a missing key gives null.
    for (const Field& f : fields())
        if (f.key == key) return &f;
    return nullptr;
}

void DecodedPacket::add(const Field& field) {
    // Fields beyond MAX_FIELDS are dropped without notice.
    if (_field_count < MAX_FIELDS) _fields[_field_count++] = field;
}

DecodedPacket decode(Direction direction, std::span<const std::uint8_t> bytes, const DecodeContext& context) {
    DecodedPacket p;
    p.direction = direction;
    p.type = packet_type(direction, bytes);
    p.byte_count = static_cast<int>(bytes.size());
    // An empty capture keeps type Empty and a byte count of 0, and returns before header is set.
    if (bytes.empty()) return p;
    p.header = bytes[0];
    switch (p.type) {
        case PacketType::Ack:
        case PacketType::Nak:
        case PacketType::Nd:
        case PacketType::Atn:
            // Responses carry no checksum and are not measured against a message length.
            p.checksum = ChecksumState::None;
            p.add(text("response", type_name(p.type)));
            return p;
        default: break;
    }
    p.message_length = message_length(bytes[0]);
    // The checksum follows the header and the message. Example: header 0x01 has a 1-byte message,
    // so the checksum is byte 2 and the packet needs at least 3 bytes.
    const std::size_t checksum_at = 1 + static_cast<std::size_t>(p.message_length);
    // A short packet is not decoded: its last byte would be read as a value (often the checksum).
    if (bytes.size() <= checksum_at) return p;
    // Bytes after the checksum are counted, not read; the count is 0 for an exact-length packet.
    p.extra_bytes = static_cast<int>(bytes.size() - checksum_at - 1);
    std::uint8_t sum = 0;
    // XOR of the header and every message byte; a match with the checksum byte gives Good, and
    // anything else gives Bad.
    for (std::size_t i = 0; i < checksum_at; ++i) sum ^= bytes[i];
    p.checksum = sum == bytes[checksum_at] ? ChecksumState::Good : ChecksumState::Bad;
    const auto message = bytes.subspan(1, static_cast<std::size_t>(p.message_length));
    if (direction == Direction::Ask) decode_ask(p, message, context);
    else decode_fsk(p, message);
    return p;
}

}  // namespace qi
