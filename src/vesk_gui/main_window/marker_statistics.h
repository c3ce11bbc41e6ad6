#pragma once
// What a bench engineer reads between two time markers on the live chart: the span, the mean,
// minimum and maximum of voltage, current and power over the samples between them, and the charge
// and energy over the span. Widget-free; the caller holds the live buffers' lock.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

// The part of the live history the statistics read. Entry k carries the arrival time of the
// sample before it, so its value holds from times[k] until times[k + 1], and the newest one until
// `newest_arrival`: the energy display integrates exactly these holds.
struct HistoryView {
    std::span<const double> times;
    std::span<const double> voltages;
    std::span<const double> currents;
    std::span<const double> powers;
    double newest_arrival = 0;  // on the same time axis as `times`
};

struct SeriesStatistics {
    double mean;
    double min;
    double max;
};

// Where a marker's time lies against the history.
enum class MarkerPlace { Inside, LeftHistory, AfterNewest };

struct MarkerStatistics {
    double from;     // the earlier marker's time
    double to;       // the later marker's time
    double delta_t;  // seconds, never negative
    std::size_t samples;
    // No value without a sample between the markers.
    std::optional<SeriesStatistics> voltage;
    std::optional<SeriesStatistics> current;
    std::optional<SeriesStatistics> power;
    double charge_as;  // ampere-seconds over the span
    double energy_j;
    MarkerPlace from_place;
    MarkerPlace to_place;

    double charge_mah() const { return charge_as / 3.6; }
    double energy_mwh() const { return energy_j / 3.6; }
};

// Indices [first, last) of the entries of the ascending `times` between `a` and `b` (either order,
// both included), by binary search.
std::pair<std::size_t, std::size_t> samples_between(std::span<const double> times, double a, double b);

// Statistics between the markers at `a` and `b` seconds, in either order. Time grows with the
// number of samples between them (two binary searches, then one pass), not with the history.
// Whatever of the span lies outside the history counts nothing; its marker says so.
MarkerStatistics marker_statistics(const HistoryView& history, double a, double b);
