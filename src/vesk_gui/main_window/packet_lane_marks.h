#pragma once
// What the packet lane draws, widget-free: the kind (and colour) of each packet type, the marks of
// the packets in view thinned to one per pixel column per kind, and the bands of the phases.

#include <cstddef>
#include <vector>

#include "qi/qi_packet.h"

class LivePackets;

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
    int column(double time) const { return left_px + static_cast<int>((time - from) / (to - from) * width_px); }
};

struct LaneMark {
    int column;
    LaneKind kind;
    std::size_t index;  // of the packet in the store
};

// One mark per pixel column and kind for the packets in view, in time order of their first packet;
// with fewer packets than columns every packet has its mark. End Power Transfer packets always keep
// theirs: the reason a charge ended is never thinned away.
std::vector<LaneMark> lane_marks(const LivePackets& packets, const LaneGeometry& view);

struct LaneBand {
    double from;
    double to;
    qi::Phase phase;
};

// The phases in view as bands: each runs from its first packet to the next packet of another
// phase (the last to the newest packet); the phase already running at the left edge starts there.
std::vector<LaneBand> lane_bands(const LivePackets& packets, double from, double to);
