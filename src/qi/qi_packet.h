#pragma once
// Qi packets as the tester captures them and as the decoder reads them.
//
// A captured packet is what the codec shows of an ASK frame (receiver to transmitter) or an FSK
// frame (transmitter to receiver): the header byte, the message and the XOR checksum; or, for the
// transmitter's responses, one bare byte (ACK, NAK, ND, ATN). decode() reads one packet on its
// own; qi::Decoder (qi_decoder.h) reads a conversation in order and adds what needs context: the
// phase, the receiver's reference power, control-error time-outs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qi {

enum class Direction : std::uint8_t { Ask, Fsk };

std::string_view direction_name(Direction direction);  // "ASK", "FSK"

struct CapturedPacket {
    Direction direction = Direction::Ask;
    // Host monotonic clock in seconds (steady clock since its epoch): the clock the measurement
    // samples are stamped with, so packets and power line up on one time axis.
    double monotonic_s = 0.0;
    // Host wall clock, milliseconds since the Unix epoch: the time of the analyzer's log line.
    std::int64_t wall_ms = 0;
    std::vector<std::uint8_t> bytes;
};

enum class ChecksumState : std::uint8_t {
    Good,
    Bad,
    Short,  // fewer bytes than the header announces: nothing is decoded
    None,   // a transmitter response: a single byte without checksum
};

std::string_view checksum_name(ChecksumState state);  // "good", "bad", "short", "none"

enum class Phase : std::uint8_t {
    Unknown,  // nothing yet tells (the capture began mid-packet or with a reserved packet)
    Ping,
    IdentificationConfiguration,
    Negotiation,
    Calibration,
    PowerTransfer,
    Renegotiation,
    Ended,
};
inline constexpr int PHASE_COUNT = 8;

std::string_view phase_name(Phase phase);  // "Power Transfer"; empty for Unknown

enum class PacketType : std::uint8_t {
    Empty,  // no byte at all
    SignalStrength,
    EndPowerTransfer,
    ControlError,
    ReceivedPower8,
    ChargeStatus,
    PowerControlHoldOff,
    GeneralRequest,
    Renegotiate,
    SpecificRequest,
    FodStatus,
    ReceivedPower24,
    Configuration,
    Identification,
    ExtendedIdentification,
    Proprietary,
    Reserved,
    Ack,
    Nak,
    Nd,
    Atn,
    TransmitterIdentification,
    TransmitterCapability,
};
inline constexpr int PACKET_TYPE_COUNT = 23;

std::string_view type_name(PacketType type);          // "Control Error"
std::string_view type_abbreviation(PacketType type);  // "CE"

// Message bytes announced by a header (the bytes between header and checksum).
int message_length(std::uint8_t header);

// The type a packet has by its direction and first byte alone.
PacketType packet_type(Direction direction, std::span<const std::uint8_t> bytes);

struct Field {
    enum class Kind : std::uint8_t {
        Integer,  // `integer`
        Hex,      // `integer`, shown in hexadecimal (JSON: a number, or text for 64 bits)
        Real,     // `real`, in `unit`
        Text,     // `text` (static)
        Flag,     // `integer` 0 or 1 (JSON: a bool)
        Version,  // `integer` = major << 4 | minor (JSON: "major.minor")
        Null,     // no value (JSON: null), e.g. a charge state the receiver does not know
    };
    std::string_view key;  // the JSON key, "control_error"
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view text;
    std::string_view unit;  // "W", "ms", "%"; empty for none
    int hex_digits = 2;
};

// What a packet says. Fields are kept inline: decoding allocates nothing.
struct DecodedPacket {
    static constexpr std::size_t MAX_FIELDS = 10;

    Direction direction = Direction::Ask;
    PacketType type = PacketType::Empty;
    std::optional<std::uint8_t> header;  // none for an empty packet
    int message_length = 0;              // announced by the header; 0 for a response
    int byte_count = 0;                  // bytes captured
    ChecksumState checksum = ChecksumState::Short;
    int extra_bytes = 0;  // bytes after the checksum that the header did not announce
    Phase phase = Phase::Unknown;
    // Set by qi::Decoder on the first packet after more than 1.8 s in power transfer without a
    // control error: the length of that gap.
    std::optional<double> timeout_gap_s;

    std::string_view name() const { return type_name(type); }
    std::span<const Field> fields() const { return {_fields.data(), _field_count}; }
    const Field* field(std::string_view key) const;
    void add(const Field& field);

private:
    std::array<Field, MAX_FIELDS> _fields{};
    std::size_t _field_count = 0;
};

// What earlier packets of the conversation tell about later ones.
struct DecodeContext {
    // The receiver's reference power (the Configuration packet's maximum power), which the 8-bit
    // Received Power packet is a fraction of.
    std::optional<double> reference_power_w;
};

// Decodes one packet on its own; any bytes are accepted (the phase stays Unknown).
DecodedPacket decode(Direction direction, std::span<const std::uint8_t> bytes, const DecodeContext& context = {});

}  // namespace qi
