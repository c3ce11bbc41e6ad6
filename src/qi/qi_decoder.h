#pragma once
// Reads a Qi conversation packet by packet, in the order captured: decodes each packet with what
// the earlier ones told (the receiver's reference power), names the phase it belongs to, and
// flags control-error time-outs in power transfer.
//
// Phases follow the packets seen: Signal Strength is Ping; Identification, Extended
// Identification, Power Control Hold-off and Configuration are Identification & Configuration;
// Specific and General Requests and FOD Status are Negotiation (Renegotiation after a Renegotiate
// packet); Received Power 24-bit in a calibration mode is Calibration; Control Error, Received
// Power and Charge Status are Power Transfer; End Power Transfer is Ended. The transmitter's
// packets, and packets that name no phase, belong to the phase they arrive in. A packet with a bad
// checksum, or a short one, moves no phase: the transmitter ignores it too.

#include "qi/qi_packet.h"

namespace qi {

class Decoder {
public:
    // The transmitter ends power transfer when no control error came for this long.
    static constexpr double CONTROL_ERROR_TIMEOUT_S = 1.8;

    DecodedPacket read(Direction direction, std::span<const std::uint8_t> bytes, double monotonic_s);
    DecodedPacket read(const CapturedPacket& packet) { return read(packet.direction, packet.bytes, packet.monotonic_s); }

    Phase phase() const { return _phase; }
    const DecodeContext& context() const { return _context; }
    // How long power transfer has gone without a control error at `now`, when that is longer than
    // the time-out; none otherwise (also outside power transfer).
    std::optional<double> overdue_s(double now) const;

private:
    Phase _phase_of(const DecodedPacket& packet) const;

    DecodeContext _context;
    Phase _phase = Phase::Unknown;
    double _last_control_error_s = 0.0;  // or the start of power transfer
    bool _timeout_flagged = false;        // the current gap has been flagged once
};

}  // namespace qi
