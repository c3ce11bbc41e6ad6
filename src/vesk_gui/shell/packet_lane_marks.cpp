/*
 * Groups packet types into lane kinds and turns the packets in view into thinned marks and phase
 * bands. It does so in one pass that starts at the first packet at the left edge.
 */
#include "vesk_gui/shell/packet_lane_marks.h"

#include <algorithm>
#include <array>


// Any type not listed here is drawn as Other.
LaneKind lane_kind(qi::PacketType type) {
    using T = qi::PacketType;
    switch (type) {
        case T::ControlError: return LaneKind::ControlError;
        case T::ReceivedPower8:
        case T::ReceivedPower24: return LaneKind::ReceivedPower;
        case T::SignalStrength:
        case T::Identification:
        case T::ExtendedIdentification:
        case T::Configuration:
        case T::PowerControlHoldOff: return LaneKind::Configuration;
        case T::GeneralRequest:
        case T::SpecificRequest:
        case T::Renegotiate:
        case T::FodStatus: return LaneKind::Negotiation;
        case T::EndPowerTransfer: return LaneKind::EndPowerTransfer;
        default: return LaneKind::Other;
    }
}

// Each kind remembers the last column it marked, starting one left of the lane so that the first
// packet of each kind always gets a mark. Example: with the view starting at 0 s, 100 px a second
// and x 50, packets at 0.101 s and 0.105 s both fall in column 60, so the second gets no mark
// unless it is End Power Transfer.
void lay_out_lane(PacketSpan packets, const LaneGeometry& view, LaneLayout& layout) {
    auto& [marks, bands] = layout;
    marks.clear();
    bands.clear();
    if (view.width_px <= 0 || view.to <= view.from) return;
    std::array<int, LANE_KIND_COUNT> last_column;
    last_column.fill(view.left_px - 1);
    const double scale = view.pixels_per_second();
    std::size_t i = packets.first_at(view.from);
    // The phase running at the left edge is that of the last packet before it.
    if (i > 0) bands.push_back({view.from, view.from, packets[i - 1].phase});
    for (; i < packets.size(); ++i) {
        const TimelinePacket& p = packets[i];
        // Every packet, including the first one past the right edge, closes the open band at its
        // own time, clamped to the right edge.
        if (!bands.empty()) bands.back().to = std::min(p.time, view.to);
        if (p.time > view.to) break;
        if (bands.empty() || bands.back().phase != p.phase) bands.push_back({p.time, p.time, p.phase});

        const LaneKind kind = lane_kind(p.type);
        const int column = view.left_px + static_cast<int>((p.time - view.from) * scale);
        int& last = last_column[static_cast<std::size_t>(kind)];
        if (column == last && kind != LaneKind::EndPowerTransfer) continue;
        last = column;
        marks.push_back({column, kind, i});
    }
    // The band opened by the newest packet has zero length and is dropped here along with the
    // Unknown ones.
    std::erase_if(bands, [](const LaneBand& b) { return b.phase == qi::Phase::Unknown || b.to <= b.from; });
}
