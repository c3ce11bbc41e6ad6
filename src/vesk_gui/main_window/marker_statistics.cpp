/*
 * Works out statistics between two marker times over a view of the history. It places each marker
 * against the history, finds the samples between them by binary search, takes mean, minimum and
 * maximum over those samples, and integrates current and power over each sample's hold, clipped to
 * the span.
 */
#include "vesk_gui/main_window/marker_statistics.h"

#include <algorithm>
#include <limits>

namespace {

// An empty history counts every time as LeftHistory.
MarkerPlace place_of(double t, const HistoryView& h) {
    if (h.times.empty() || t < h.times.front()) return MarkerPlace::LeftHistory;
    if (t > h.newest_arrival) return MarkerPlace::AfterNewest;
    return MarkerPlace::Inside;
}

class Accumulator {
public:
    void add(double v) {
        _sum += v;
        _min = std::min(_min, v);
        _max = std::max(_max, v);
    }
    // Divides by n, so it is called only after the caller has checked that there is at least one
    // sample.
    SeriesStatistics result(std::size_t n) const { return {_sum / static_cast<double>(n), _min, _max}; }

private:
    double _sum = 0;
    // The infinite starting values make the first added sample both the minimum and the maximum.
    double _min = std::numeric_limits<double>::infinity();
    double _max = -std::numeric_limits<double>::infinity();
};

}  // namespace

std::pair<std::size_t, std::size_t> samples_between(std::span<const double> t, double a, double b) {
    const auto first = std::lower_bound(t.begin(), t.end(), std::min(a, b));
    // Searching up from `first` with upper_bound keeps both ends: for times {1, 2, 3} and a = 2, b
    // = 3 the result is {1, 3}.
    const auto last = std::upper_bound(first, t.end(), std::max(a, b));
    return {static_cast<std::size_t>(first - t.begin()), static_cast<std::size_t>(last - t.begin())};
}

MarkerStatistics marker_statistics(const HistoryView& h, double a, double b) {
    MarkerStatistics s{};
    s.from = std::min(a, b);
    s.to = std::max(a, b);
    s.delta_t = s.to - s.from;
    s.from_place = place_of(s.from, h);
    s.to_place = place_of(s.to, h);

    const auto t = h.times;
    const auto [first, last] = samples_between(t, s.from, s.to);
    s.samples = last - first;

    Accumulator v, i, p;
    for (std::size_t k = first; k < last; ++k) {
        v.add(h.voltages[k]);
        i.add(h.currents[k]);
        p.add(h.powers[k]);
    }
    if (s.samples > 0) {
        s.voltage = v.result(s.samples);
        s.current = i.result(s.samples);
        s.power = p.result(s.samples);
    }

    // The hold of the sample just before the span reaches into it.
    for (std::size_t k = first > 0 ? first - 1 : first; k < last; ++k) {
        const double hold_end = k + 1 < t.size() ? t[k + 1] : h.newest_arrival;
        const double overlap = std::min(hold_end, s.to) - std::max(t[k], s.from);
        // Skips a hold that ends before the span starts.
        if (overlap <= 0) continue;
        s.charge_as += h.currents[k] * overlap;
        s.energy_j += h.powers[k] * overlap;
    }
    return s;
}
