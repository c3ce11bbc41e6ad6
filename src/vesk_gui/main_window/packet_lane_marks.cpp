/*
 * Maps packet types to lane kinds, turns the stored packets in a time window into thinned marks
 * per pixel column, and merges runs of packets of one phase into bands. Both walks start from
 * first_at on the packet store and go forward in time. lane_marks uses lane_kind and the
 * geometry's column mapping to thin the marks.
 */
#include "vesk_gui/main_window/packet_lane_marks.h"

#include <algorithm>
#include <array>

#include "vesk_gui/core/live_packets.h"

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
        // Every packet type not listed falls into Other.
        default: return LaneKind::Other;
    }
}

std::vector<LaneMark> lane_marks(const LivePackets& packets, const LaneGeometry& view) {
    std::vector<LaneMark> marks;
    // A zero width or an empty or inverted window gives no marks, and it also keeps column() from
    // dividing by zero.
    if (view.width_px <= 0 || view.to <= view.from) return marks;
    std::array<int, LANE_KIND_COUNT> last_column;
    // Starting left of the lane makes the first packet of each kind always leave a mark.
    last_column.fill(view.left_px - 1);
    for (std::size_t i = packets.first_at(view.from); i < packets.size() && packets[i].time <= view.to; ++i) {
        const LaneKind kind = lane_kind(packets[i].type);
        const int column = view.column(packets[i].time);
        int& last = last_column[static_cast<std::size_t>(kind)];
        // Three ControlError packets in column 150 leave one mark, at the first of them; End Power
        // Transfer packets each keep their mark, even within one column.
        if (column == last && kind != LaneKind::EndPowerTransfer) continue;
        last = column;
        marks.push_back({column, kind, i});
    }
    return marks;
}

std::vector<LaneBand> lane_bands(const LivePackets& packets, double from, double to) {
    std::vector<LaneBand> bands;
    std::size_t i = packets.first_at(from);
    // The phase running at the left edge is that of the last packet before it.
    if (i > 0) --i;
    for (; i < packets.size(); ++i) {
        const auto& p = packets[i];
        // Clipping to `from` makes the phase already running at the left edge start its band
        // there.
        const double start = std::max(p.time, from);
        // A packet of the same phase stretches the current band to its time, clipped to `to`.
        if (!bands.empty() && bands.back().phase == p.phase) {
            bands.back().to = std::min(p.time, to);
        } else {
            // A packet of another phase closes the previous band at its time; if it lies past
            // `to`, the walk ends without opening a new band.
            if (!bands.empty()) bands.back().to = std::min(p.time, to);
            if (p.time > to) break;
            bands.push_back({start, start, p.phase});
        }
        if (p.time > to) break;
    }
    // A phase seen only in the newest packet has a band of zero length and is dropped here, as are
    // the bands of the Unknown phase.
    std::erase_if(bands, [](const LaneBand& b) { return b.phase == qi::Phase::Unknown || b.to <= b.from; });
    return bands;
}
