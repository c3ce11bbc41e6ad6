#pragma once
// The figures of a run for its report: how many samples, the extremes and means of voltage, current
// and power, the energy, and the packets seen. Kept as running sums, whatever the run's length.

#include <cstdint>
#include <limits>
#include <optional>

#include "station/run_inputs.h"

struct QuantityStatistics {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0;
    void add(double v);
};

class RunStatistics {
public:
    void add_sample(const RunSample& s);
    void add_packet(const qi::DecodedPacket& p);

    std::uint64_t samples() const { return _samples; }
    std::uint64_t packets() const { return _packets; }
    std::uint64_t bad_packets() const { return _bad_packets; }
    // Span from the first to the last sample.
    double span_s() const { return _samples ? _last_time - _first_time : 0.0; }
    // Joules: each sample's power over the time since the sample before it, as the live readout counts.
    double energy_j() const { return _energy_j; }
    const QuantityStatistics& voltage() const { return _voltage; }
    const QuantityStatistics& current() const { return _current; }
    const QuantityStatistics& power() const { return _power; }
    std::optional<double> mean(const QuantityStatistics& q) const {
        return _samples ? std::optional<double>(q.sum / static_cast<double>(_samples)) : std::nullopt;
    }

private:
    std::uint64_t _samples = 0;
    std::uint64_t _packets = 0;
    std::uint64_t _bad_packets = 0;
    double _first_time = 0;
    double _last_time = 0;
    double _energy_j = 0;
    QuantityStatistics _voltage;
    QuantityStatistics _current;
    QuantityStatistics _power;
};
