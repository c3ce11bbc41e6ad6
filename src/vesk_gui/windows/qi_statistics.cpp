/*
 * Updates every running figure from one packet at a time. Phase times and control-error gaps are
 * differences from the previous call, so packets are expected in time order. Only Control Error
 * packets with a good checksum feed the control-error figures. The queries return nullopt until
 * enough control errors exist to give a value.
 */
#include "vesk_gui/windows/qi_statistics.h"

#include <algorithm>

void QiStatistics::add(const qi::DecodedPacket& p, double t) {
    ++_total;
    // Indexed by the packet type's enum value, in an array of PACKET_TYPE_COUNT entries.
    ++_counts[static_cast<std::size_t>(p.type)];
    if (p.checksum == qi::ChecksumState::Bad || p.checksum == qi::ChecksumState::Short) ++_checksum_errors;
    if (p.timeout_gap_s) ++_timeouts;
    _recent.push_back(t);
    packets_per_second(t);  // keeps the window at one second while nobody asks

    // The time since the previous packet is credited to the phase that packet was in, not to the
    // new one, and a backward step counts as 0. A packet at 2.0 s in phase A followed by one at
    // 2.5 s adds 0.5 s to A.
    if (_last_packet_s) _phase_time[static_cast<std::size_t>(_phase)] += std::max(0.0, t - *_last_packet_s);
    _last_packet_s = t;
    _phase = p.phase;

    if (p.type != qi::PacketType::ControlError || p.checksum != qi::ChecksumState::Good) return;
    const int value = static_cast<int>(p.field("control_error")->integer);
    // The first value sets both extremes; each later value can only widen them.
    _ce_min = _ce_count ? std::min(_ce_min, value) : value;
    _ce_max = _ce_count ? std::max(_ce_max, value) : value;
    _ce_sum += value;
    ++_ce_count;
    // A gap needs a previous control error, so n values give n-1 gaps, which is the divisor in
    // control_error_mean_gap_s.
    if (_last_ce_s) {
        const double gap = t - *_last_ce_s;
        _ce_gap_sum += gap;
        _ce_worst_gap = std::max(_ce_worst_gap, gap);
    }
    _last_ce_s = t;
}

// Drops times at least one second old before counting: with now = 10.0, a packet at 9.0 is dropped
// and one at 9.1 is kept.
int QiStatistics::packets_per_second(double now) {
    while (!_recent.empty() && _recent.front() <= now - 1.0) _recent.pop_front();
    return static_cast<int>(_recent.size());
}

std::optional<QiStatistics::Range> QiStatistics::control_error() const {
    if (_ce_count == 0) return std::nullopt;
    return Range{_ce_min, _ce_max, static_cast<double>(_ce_sum) / static_cast<double>(_ce_count)};
}

std::optional<double> QiStatistics::control_error_mean_gap_s() const {
    if (_ce_count < 2) return std::nullopt;
    return _ce_gap_sum / static_cast<double>(_ce_count - 1);
}

std::optional<double> QiStatistics::control_error_worst_gap_s() const {
    if (_ce_count < 2) return std::nullopt;
    return _ce_worst_gap;
}

double QiStatistics::time_in(qi::Phase phase) const { return _phase_time[static_cast<std::size_t>(phase)]; }
