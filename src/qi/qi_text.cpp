/*
 * Turns a DecodedPacket into text: a summary for people led by the type abbreviation, a one-line
 * JSON object, and a CSV row. field_words reads each type's fields by key, and summary wraps those
 * words with notes for short packets and extra bytes. json_line and csv_line both stamp the packet
 * with time_of_day and its hex bytes, and csv_line puts summary in its quoted fields column. The
 * key lookups used by field_words dereference without a check, so every key they name must be
 * present in the decoded packet.
 */
#include "qi/qi_text.h"

#include <fmt/format.h>

#include <ctime>
#include <iterator>

namespace qi {
namespace {

// Each helper dereferences the found field unchecked, so the key must exist. Optional fields such
// as received_power_w and power_w are looked up with field() and tested instead.
std::int64_t integer_of(const DecodedPacket& p, std::string_view key) { return p.field(key)->integer; }
double real_of(const DecodedPacket& p, std::string_view key) { return p.field(key)->real; }
std::string_view text_of(const DecodedPacket& p, std::string_view key) { return p.field(key)->text; }

// A version packs the major number in the high nibble and the minor in the low one: 0x12 gives
// "1.2".
std::string version_text(std::int64_t packed) { return fmt::format("{}.{}", packed >> 4, packed & 0x0F); }

// The words after the abbreviation, for a packet whose fields were decoded.
std::string field_words(const DecodedPacket& p) {
    // This is only reached for packets that are not short, because summary returns before calling
    // it. Types with nothing to say, such as Ack, Nak or Renegotiate, fall to default and give an
    // empty string, so the summary is the bare abbreviation.
    switch (p.type) {
        case PacketType::SignalStrength: return fmt::format("{}", integer_of(p, "signal_strength"));
        case PacketType::EndPowerTransfer:
            return fmt::format("{} (0x{:02X})", text_of(p, "reason"), integer_of(p, "reason_code"));
        case PacketType::ControlError: return fmt::format("{}", integer_of(p, "control_error"));
        // Watts are added only when the packet carries a received_power_w field; otherwise the raw
        // value stands alone.
        case PacketType::ReceivedPower8: {
            const Field* watts = p.field("received_power_w");
            return watts ? fmt::format("{} ({:.2f} W)", integer_of(p, "received_power_raw"), watts->real)
                         : fmt::format("{}", integer_of(p, "received_power_raw"));
        }
        case PacketType::ChargeStatus: {
            const Field* percent = p.field("charge_percent");
            // A Null charge_percent means the charge is not known; it reads as a word, not a
            // number.
            return percent->kind == Field::Kind::Null ? "unknown" : fmt::format("{} %", percent->integer);
        }
        case PacketType::PowerControlHoldOff: return fmt::format("{} ms", integer_of(p, "hold_off_ms"));
        case PacketType::GeneralRequest: {
            // The requested header is named by typing it as a one-byte FSK packet, since the
            // request asks for a packet of that header.
            const auto header = static_cast<std::uint8_t>(integer_of(p, "requested_header"));
            return fmt::format("{} (0x{:02X})", type_name(packet_type(Direction::Fsk, std::span(&header, 1))), header);
        }
        case PacketType::SpecificRequest: {
            const std::string request = fmt::format("{} (0x{:02X})", text_of(p, "request_name"), integer_of(p, "request"));
            // A request that carries power_w reads as a power; any other request shows its raw
            // parameter.
            if (const Field* watts = p.field("power_w")) return fmt::format("{} {:.1f} W", request, watts->real);
            return fmt::format("{}, parameter {}", request, integer_of(p, "parameter"));
        }
        case PacketType::FodStatus:
            return fmt::format("mode {}, reference {}", integer_of(p, "mode"), integer_of(p, "reference_value"));
        case PacketType::ReceivedPower24:
            return fmt::format("{} {}", text_of(p, "mode_name"), integer_of(p, "received_power_raw"));
        case PacketType::Configuration:
            // Window size and offset are held in ms but shown in 4 ms units, so 32 ms reads "8 × 4
            // ms". Neg and Prop are appended only when set.
            return fmt::format("{:.1f} W, window {} × 4 ms, offset {} × 4 ms{}{}", real_of(p, "max_power_w"),
                               integer_of(p, "window_size_ms") / 4, integer_of(p, "window_offset_ms") / 4,
                               integer_of(p, "neg") ? ", Neg" : "", integer_of(p, "prop") ? ", Prop" : "");
        case PacketType::Identification:
            return fmt::format("{}, manufacturer 0x{:04X}, device 0x{:08X}{}", version_text(integer_of(p, "version")),
                               integer_of(p, "manufacturer"), integer_of(p, "device_id"),
                               integer_of(p, "ext") ? ", Ext" : "");
        case PacketType::ExtendedIdentification:
            // The cast to unsigned makes an identifier with its top bit set print as 16 hex digits
            // rather than as a negative number.
            return fmt::format("0x{:016X}", static_cast<std::uint64_t>(integer_of(p, "extended_id")));
        case PacketType::TransmitterIdentification:
            return fmt::format("{}, manufacturer 0x{:04X}", version_text(integer_of(p, "version")),
                               integer_of(p, "manufacturer"));
        case PacketType::TransmitterCapability:
            return fmt::format("{:.1f} W guaranteed, {:.1f} W potential", real_of(p, "guaranteed_power_w"),
                               real_of(p, "potential_power_w"));
        case PacketType::Proprietary:
        // These types carry no decoded words, so the header byte is all they show.
        case PacketType::Reserved: return fmt::format("0x{:02X}", *p.header);
        default: return {};
    }
}

void append_json_value(std::string& out, const Field& f) {
    auto o = std::back_inserter(out);
    switch (f.kind) {
        case Field::Kind::Integer: fmt::format_to(o, "{}", f.integer); return;
        // Hex values of 8 digits or fewer go out as plain decimal numbers. Only wider ones become
        // a quoted, zero-padded string, for example 16 digits for an extended identifier.
        case Field::Kind::Hex:
            // 64-bit identifiers go as text: JSON readers keep numbers as doubles.
            if (f.hex_digits > 8) fmt::format_to(o, "\"0x{:0{}X}\"", static_cast<std::uint64_t>(f.integer), f.hex_digits);
            else fmt::format_to(o, "{}", f.integer);
            return;
        case Field::Kind::Real: fmt::format_to(o, "{}", f.real); return;
        case Field::Kind::Text: fmt::format_to(o, "\"{}\"", f.text); return;
        case Field::Kind::Flag: out += f.integer ? "true" : "false"; return;
        case Field::Kind::Version: fmt::format_to(o, "\"{}\"", version_text(f.integer)); return;
        case Field::Kind::Null: out += "null"; return;
    }
}

}  // namespace

// Writes two upper-case digits per byte, high nibble first, with a blank before every byte but the
// first: {0x03, 0xF7} gives "03 F7". An empty span writes nothing.
void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(' ');
        out.push_back(DIGITS[bytes[i] >> 4]);
        out.push_back(DIGITS[bytes[i] & 0x0F]);
    }
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Three characters per byte covers each digit pair and its blank.
    out.reserve(bytes.size() * 3);
    append_hex_bytes(out, bytes);
    return out;
}

std::string summary(const DecodedPacket& p) {
    // An empty packet has no abbreviation, so it has no summary.
    if (p.type == PacketType::Empty) return {};
    const std::string_view abbreviation = type_abbreviation(p.type);
    // A short packet is never passed to field_words, because nothing was decoded. The expected
    // count adds the header and checksum to the message: with 3 announced bytes and 2 captured,
    // this reads "short: 2 of 5 bytes".
    if (p.checksum == ChecksumState::Short)
        return fmt::format("{} short: {} of {} bytes", abbreviation, p.byte_count, p.message_length + 2);
    std::string words = field_words(p);
    std::string text = words.empty() ? std::string(abbreviation) : fmt::format("{} {}", abbreviation, words);
    if (p.extra_bytes > 0) fmt::format_to(std::back_inserter(text), ", {} extra bytes", p.extra_bytes);
    return text;
}

// Converts whole seconds to local time and appends the millisecond remainder: wall_ms 1000123
// gives seconds 1000 and ".123".
std::string time_of_day(std::int64_t wall_ms) {
    const std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, wall_ms % 1000);
}

// Builds the object by hand in a fixed key order. The fields become a nested object keyed by
// Field::key, in the order they were added.
std::string json_line(const DecodedPacket& p, std::span<const std::uint8_t> bytes, PacketTime time) {
    std::string out;
    out.reserve(256);
    auto o = std::back_inserter(out);
    fmt::format_to(o, "{{\"t\":{:.6f},\"time\":\"{}\",\"dir\":\"{}\",\"bytes\":\"", time.t, time_of_day(time.wall_ms),
                   direction_name(p.direction));
    append_hex_bytes(out, bytes);
    out += "\",\"header\":";
    if (p.header) fmt::format_to(o, "{}", *p.header);
    else out += "null";
    if (p.type == PacketType::Empty) out += ",\"name\":null,\"abbreviation\":null";
    else fmt::format_to(o, ",\"name\":\"{}\",\"abbreviation\":\"{}\"", p.name(), type_abbreviation(p.type));
    // A one-byte transmitter response (None) has no checksum to fail, so it counts as ok.
    const bool checksum_ok = p.checksum == ChecksumState::Good || p.checksum == ChecksumState::None;
    fmt::format_to(o, ",\"checksum_ok\":{},\"checksum\":\"{}\",\"phase\":", checksum_ok, checksum_name(p.checksum));
    if (p.phase == Phase::Unknown) out += "null";
    else fmt::format_to(o, "\"{}\"", phase_name(p.phase));
    out += ",\"fields\":{";
    for (const Field& f : p.fields()) {
        // A comma goes before every field but the first; the first is found by comparing its
        // address with the span's start.
        if (&f != p.fields().data()) out += ',';
        fmt::format_to(o, "\"{}\":", f.key);
        append_json_value(out, f);
    }
    out += '}';
    if (p.extra_bytes > 0) fmt::format_to(o, ",\"extra_bytes\":{}", p.extra_bytes);
    if (p.timeout_gap_s) fmt::format_to(o, ",\"timeout_gap_s\":{:.3f}", *p.timeout_gap_s);
    out += '}';
    return out;
}

// The fields column is the quoted summary, and the blank-separated bytes come last. A missing
// header and an unknown phase leave their columns empty.
std::string csv_line(const DecodedPacket& p, std::span<const std::uint8_t> bytes, PacketTime time) {
    std::string out = fmt::format("{:.6f},{},{},{},{},\"{}\",{},{},", time.t, time_of_day(time.wall_ms),
                                  direction_name(p.direction), p.header ? fmt::format("0x{:02X}", *p.header) : "",
                                  p.name(), summary(p), checksum_name(p.checksum), phase_name(p.phase));
    append_hex_bytes(out, bytes);
    return out;
}

}  // namespace qi
