#pragma once
// What the packets between the two time markers say: how many of each type, the control errors'
// minimum, mean and maximum and how many were beyond ±20, the reasons power transfer ended, and
// the phases the conversation went through. Widget-free.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "qi/qi_packet.h"
#include "vesk_gui/core/timeline_packets.h"

struct PacketRangeStatistics {
    std::size_t packets = 0;
    std::array<std::size_t, qi::PACKET_TYPE_COUNT> per_type{};
    // Over the Control Error packets with a good checksum; none without one.
    struct ControlErrors {
        int min;
        double mean;
        int max;
        std::size_t beyond_20;  // |CE| > 20
    };
    std::optional<ControlErrors> control_errors;
    // "Charge Complete (0x01)", each once, in the order they came.
    std::vector<std::string> end_reasons;
    // The phases in the order the conversation went through them (a phase entered again is
    // listed again).
    std::vector<qi::Phase> phases;
};

// The packets whose time lies between `a` and `b` (either order, both included).
PacketRangeStatistics packet_range_statistics(PacketSpan packets, double a, double b);
