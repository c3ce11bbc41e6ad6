#pragma once
// What the packet lane draws, widget-free: the kind (and colour) of each packet type, the marks of
// the packets in view thinned to one per pixel column per kind, and the bands of the phases.

#include <cstddef>
#include <vector>

#include "vesk_gui/core/timeline_packets.h"

// The lane's colours group the packet types the way an engineer reads a conversation.
enum class LaneKind { Configuration, Negotiation, ControlError, ReceivedPower, Other, EndPowerTransfer };
inline constexpr int LANE_KIND_COUNT = 6;
LaneKind lane_kind(qi::PacketType type);

// The part of the time axis the lane spans, in pixels.
struct LaneGeometry {
    double from;  // seconds at the left edge
    double to;    // seconds at the right edge
    int left_px;
    int width_px;
    double pixels_per_second() const { return width_px / (to - from); }
};

struct LaneMark {
    int column;
    LaneKind kind;
    std::size_t index;  // of the packet in the span
};

struct LaneBand {
    double from;
    double to;
    qi::Phase phase;
};

struct LaneLayout {
    // One mark per pixel column and kind for the packets in view, in time order of their first
    // packet; with fewer packets than columns every packet has its mark. End Power Transfer packets
    // always keep theirs: the reason a charge ended is never thinned away.
    std::vector<LaneMark> marks;
    // The phases in view: each runs from its first packet to the next packet of another phase (the
    // last to the newest packet); the phase already running at the left edge starts there.
    std::vector<LaneBand> bands;
};

// Lays out the packets in view in one pass over them. `layout` is filled anew, its memory reused:
// the lane redraws at the chart's pace with up to a buffer's worth of packets in view.
void lay_out_lane(PacketSpan packets, const LaneGeometry& view, LaneLayout& layout);
