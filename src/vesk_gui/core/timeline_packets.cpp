/*
 * Builds compact timeline packets from captured Qi packets and looks packets up in a run of them.
 * read and of keep only the fields the lane and statistics use, plus at most MAX_BYTES raw bytes.
 * decoded and text rebuild the full decode from those bytes, using the reference power the decoder
 * had before the packet, so the text matches what was shown live. PacketSpan's two lookups are
 * binary searches, so the run must be ordered both by chart time and by capture time.
 */
#include "vesk_gui/core/timeline_packets.h"

#include <fmt/format.h>

#include <algorithm>

#include "qi/qi_text.h"

TimelinePacket TimelinePacket::read(qi::Decoder& decoder, const qi::CapturedPacket& captured, double time) {
    // The context is taken before decoder.read because reading moves the decoder on, and the
    // packet must keep the context it was decoded in.
    const qi::DecodeContext context = decoder.context();
    return of(captured, decoder.read(captured), context, time);
}

TimelinePacket TimelinePacket::of(const qi::CapturedPacket& captured, const qi::DecodedPacket& decoded,
                                  const qi::DecodeContext& context, double time) {
    TimelinePacket p{};
    p.time = time;
    p.monotonic_s = captured.monotonic_s;
    p.wall_ms = captured.wall_ms;
    // A missing reference power is stored as 0, which decoded() reads back as none known.
    p.reference_power_w = static_cast<float>(context.reference_power_w.value_or(0.0));
    p.type = decoded.type;
    p.direction = decoded.direction;
    p.phase = decoded.phase;
    p.checksum = decoded.checksum;
    // When the decode has no such field, control_error and end_reason keep the zero that the
    // value-initialisation of p gave them.
    if (const qi::Field* f = decoded.field("control_error")) p.control_error = static_cast<std::int8_t>(f->integer);
    if (const qi::Field* f = decoded.field("reason_code")) p.end_reason = static_cast<std::uint8_t>(f->integer);
    // Bytes past MAX_BYTES are dropped. The size always fits the uint8_t because MAX_BYTES is 32.
    p.size = static_cast<std::uint8_t>(std::min(captured.bytes.size(), MAX_BYTES));
    std::copy_n(captured.bytes.begin(), p.size, p.bytes.begin());
    return p;
}

qi::DecodedPacket TimelinePacket::decoded() const {
    qi::DecodeContext context;
    // Only a positive stored power goes back into the context, mirroring the 0 that of() writes
    // for none.
    if (reference_power_w > 0) context.reference_power_w = reference_power_w;
    qi::DecodedPacket p = qi::decode(direction, {bytes.data(), size}, context);
    // The phase recorded at capture replaces whatever decoding the bytes alone yields.
    p.phase = phase;
    return p;
}

std::string TimelinePacket::text() const {
    const std::string_view phase_text = qi::phase_name(phase);
    // The phase is appended in parentheses only when phase_name gives a non-empty name.
    return fmt::format("{:.3f} s  {}  {}{}", time, qi::direction_name(direction), qi::summary(decoded()),
                       phase_text.empty() ? std::string() : fmt::format("  ({})", phase_text));
}

std::size_t PacketSpan::first_at(double time) const {
    const auto it = std::lower_bound(_packets.begin(), _packets.end(), time,
                                     [](const TimelinePacket& p, double t) { return p.time < t; });
    return static_cast<std::size_t>(it - _packets.begin());
}

std::optional<std::size_t> PacketSpan::find(double monotonic_s) const {
    const auto it = std::lower_bound(_packets.begin(), _packets.end(), monotonic_s,
                                     [](const TimelinePacket& p, double t) { return p.monotonic_s < t; });
    // Only an exact capture-time match counts. lower_bound alone would also return the next later
    // packet.
    if (it == _packets.end() || it->monotonic_s != monotonic_s) return std::nullopt;
    return static_cast<std::size_t>(it - _packets.begin());
}
