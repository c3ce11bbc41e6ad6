/*
 * Decoder holds the state carried from packet to packet. read() decodes with the current context,
 * then updates the control-error timer, the reference power and the phase, in that order.
 * overdue_s reads the same timer without changing it.
 */
#include "qi/qi_decoder.h"

namespace qi {

Phase Decoder::_phase_of(const DecodedPacket& packet) const {
    const bool valid = packet.checksum == ChecksumState::Good;
    if (packet.direction == Direction::Fsk || !valid) return _phase;
    switch (packet.type) {
        case PacketType::SignalStrength: return Phase::Ping;
        case PacketType::Identification:
        case PacketType::ExtendedIdentification:
        case PacketType::PowerControlHoldOff:
        case PacketType::Configuration: return Phase::IdentificationConfiguration;
        case PacketType::SpecificRequest:
        case PacketType::GeneralRequest:
        case PacketType::FodStatus: return _phase == Phase::Renegotiation ? Phase::Renegotiation : Phase::Negotiation;
        case PacketType::ReceivedPower24: {
            // A good checksum means decode_ask ran for this type and added mode as its first
            // field, so the lookup finds it.
            const std::int64_t mode = packet.field("mode")->integer;
            return mode == 1 || mode == 2 ? Phase::Calibration : Phase::PowerTransfer;
        }
        case PacketType::ControlError:
        case PacketType::ReceivedPower8:
        case PacketType::ChargeStatus: return Phase::PowerTransfer;
        case PacketType::Renegotiate: return Phase::Renegotiation;
        case PacketType::EndPowerTransfer: return Phase::Ended;
        default: return _phase;
    }
}

DecodedPacket Decoder::read(Direction direction, std::span<const std::uint8_t> bytes, double monotonic_s) {
    DecodedPacket packet = decode(direction, bytes, _context);
    // Checked against the phase and timer from before this packet, so the gap this packet ends is
    // flagged on it. Example: a last control error at 10.0 s and a packet at 12.0 s give a gap of
    // 2.0 s.
    if (_phase == Phase::PowerTransfer && !_timeout_flagged &&
        monotonic_s - _last_control_error_s > CONTROL_ERROR_TIMEOUT_S) {
        packet.timeout_gap_s = monotonic_s - _last_control_error_s;
        _timeout_flagged = true;
    }
    const Phase next = _phase_of(packet);
    // Entering power transfer starts the timer at this packet, so the gap is counted from then.
    if (next == Phase::PowerTransfer && _phase != Phase::PowerTransfer) {
        _last_control_error_s = monotonic_s;
        _timeout_flagged = false;
    }
    if (packet.type == PacketType::ControlError && packet.checksum == ChecksumState::Good) {
        _last_control_error_s = monotonic_s;
        _timeout_flagged = false;
    }
    if (packet.type == PacketType::Configuration && packet.checksum == ChecksumState::Good) {
        const double max_power = packet.field("max_power_w")->real;
        // A zero maximum power clears the reference, and later 8-bit Received Power packets then
        // carry no watts.
        _context.reference_power_w = max_power > 0 ? std::optional(max_power) : std::nullopt;
    }
    _phase = next;
    packet.phase = next;
    return packet;
}

std::optional<double> Decoder::overdue_s(double now) const {
    if (_phase != Phase::PowerTransfer) return std::nullopt;
    const double gap = now - _last_control_error_s;
    return gap > CONTROL_ERROR_TIMEOUT_S ? std::optional(gap) : std::nullopt;
}

}  // namespace qi
