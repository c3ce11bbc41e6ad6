#pragma once
// Running figures of a Qi conversation for the analyzer's statistics pane: packets per type and
// per second, checksum errors, control errors (smallest, mean, largest, and the gaps between
// them), control-error time-outs, the phase now and the time spent in each phase. Times are the
// packets' monotonic time stamps; the time in a phase runs from its first packet to the next
// packet of another phase (or the newest packet).

#include <array>
#include <deque>
#include <optional>

#include "qi/qi_packet.h"

class QiStatistics {
public:
    void add(const qi::DecodedPacket& packet, double monotonic_s);
    void clear() { *this = QiStatistics(); }

    long long total() const { return _total; }
    long long count(qi::PacketType type) const { return _counts[static_cast<std::size_t>(type)]; }
    long long checksum_errors() const { return _checksum_errors; }
    long long timeouts() const { return _timeouts; }
    // Packets that came in the second before `now`.
    int packets_per_second(double now);

    struct Range {
        int min = 0, max = 0;
        double mean = 0.0;
    };
    long long control_errors() const { return _ce_count; }
    std::optional<Range> control_error() const;
    // Mean and longest time between two control errors, once there are two.
    std::optional<double> control_error_mean_gap_s() const;
    std::optional<double> control_error_worst_gap_s() const;

    qi::Phase phase() const { return _phase; }
    double time_in(qi::Phase phase) const;

private:
    long long _total = 0;
    std::array<long long, qi::PACKET_TYPE_COUNT> _counts{};
    long long _checksum_errors = 0;
    long long _timeouts = 0;
    std::deque<double> _recent;  // times of the packets of the last second

    long long _ce_count = 0;
    long long _ce_sum = 0;
    int _ce_min = 0, _ce_max = 0;
    std::optional<double> _last_ce_s;
    double _ce_gap_sum = 0.0;
    double _ce_worst_gap = 0.0;

    qi::Phase _phase = qi::Phase::Unknown;
    std::optional<double> _last_packet_s;
    std::array<double, qi::PHASE_COUNT> _phase_time{};
};
