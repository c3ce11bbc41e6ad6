/*
 * Keeps a run's figures as running sums. Energy adds each sample's power times the gap since the
 * previous sample, so 10 W after 0.5 s adds 5 J. The first sample adds none.
 */
#include "station/run_statistics.h"

#include <algorithm>

void QuantityStatistics::add(double v) {
    min = std::min(min, v);
    max = std::max(max, v);
    sum += v;
}

void RunStatistics::add_sample(const RunSample& s) {
    const double power = s.voltage * s.current;
    if (_samples == 0) _first_time = s.time;
    else _energy_j += power * (s.time - _last_time);
    _last_time = s.time;
    ++_samples;
    _voltage.add(s.voltage);
    _current.add(s.current);
    _power.add(power);
}

void RunStatistics::add_packet(const qi::DecodedPacket& p) {
    ++_packets;
    if (damaged(p)) ++_bad_packets;
}
