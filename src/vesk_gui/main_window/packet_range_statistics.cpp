/*
 * Sums up the packets whose time lies in [min(a,b), max(a,b)]: counts overall and per type, and
 * the phases in the order they came, with runs collapsed. Control-error and end-reason figures
 * come only from packets with a good checksum. The control-error sum is kept in a long long, and
 * the mean is divided once after the loop.
 */
#include "vesk_gui/main_window/packet_range_statistics.h"

#include <fmt/format.h>

#include <algorithm>

PacketRangeStatistics packet_range_statistics(PacketSpan packets, double a, double b) {
    const double from = std::min(a, b), to = std::max(a, b);
    PacketRangeStatistics s;
    long long ce_sum = 0;
    std::size_t ce_count = 0;
    // The loop stops at the first packet later than `to`, so it relies on the packets being
    // ordered by time.
    for (std::size_t i = packets.first_at(from); i < packets.size() && packets[i].time <= to; ++i) {
        const TimelinePacket& p = packets[i];
        ++s.packets;
        ++s.per_type[static_cast<std::size_t>(p.type)];
        // Unknown is never pushed, so Ping, Unknown, Ping lists Ping once.
        if (p.phase != qi::Phase::Unknown && (s.phases.empty() || s.phases.back() != p.phase)) s.phases.push_back(p.phase);
        // A damaged packet's value is not what the receiver said; the transmitter ignores it too.
        if (p.checksum != qi::ChecksumState::Good) continue;
        if (p.type == qi::PacketType::ControlError) {
            const int ce = p.control_error;
            // The first good control error seeds min and max with its own value; the mean is set
            // after the loop.
            if (!s.control_errors) s.control_errors = PacketRangeStatistics::ControlErrors{ce, 0, ce, 0};
            auto& c = *s.control_errors;
            c.min = std::min(c.min, ce);
            c.max = std::max(c.max, ce);
            // Strictly beyond: exactly 20 or -20 is not counted.
            if (ce > 20 || ce < -20) ++c.beyond_20;
            ce_sum += ce;
            ++ce_count;
        } else if (p.type == qi::PacketType::EndPowerTransfer) {
            // The field lives in the decoded packet: it is kept for as long as the field is read.
            const qi::DecodedPacket decoded = p.decoded();
            const qi::Field* reason = decoded.field("reason");
            // A missing reason field leaves the text before the parentheses empty; the code is
            // shown as two upper-case hex digits.
            std::string text = fmt::format("{} (0x{:02X})", reason ? reason->text : std::string_view(), p.end_reason);
            if (std::find(s.end_reasons.begin(), s.end_reasons.end(), text) == s.end_reasons.end())
                s.end_reasons.push_back(std::move(text));
        }
    }
    // ce_count is at least 1 here, because the packet that created control_errors also counted.
    if (s.control_errors) s.control_errors->mean = static_cast<double>(ce_sum) / static_cast<double>(ce_count);
    return s;
}
