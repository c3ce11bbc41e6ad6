#pragma once
// The figures of a session without drawing it: rows, duration, mean/min/max of voltage, current and
// power, energy and charge, malformed rows; over all rows or those within a time window.
//
// Energy integrates as the live energy display does: each row adds voltage × current × the time
// since the previous row, and the first row adds nothing; charge adds current × the same interval.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "sessions/parallel_ranges.h"
#include "sessions/session_csv.h"

struct ValueStats {
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    void add(double x) {
        sum += x;
        if (x < min) min = x;
        if (x > max) max = x;
    }
    void merge(const ValueStats& other);
};

// Sums rows in order; two summaries of consecutive parts merge into the summary of both.
class SummaryAccumulator {
public:
    void add(const SessionRow& row) {
        if (rows > 0) {
            const double dt = row.time - last.time;
            energy_j += row.voltage * row.current * dt;
            charge_as += row.current * dt;
        } else {
            first = row;
        }
        last = row;
        ++rows;
        voltage.add(row.voltage);
        current.add(row.current);
        power.add(row.voltage * row.current);
    }
    // Appends the summary of the rows that follow these.
    void merge(const SummaryAccumulator& later);

    std::uint64_t rows = 0;
    SessionRow first{};
    SessionRow last{};
    ValueStats voltage, current, power;
    double energy_j = 0;
    double charge_as = 0;
};

struct TimeWindow {
    std::optional<double> from;
    std::optional<double> to;
    bool contains(double t) const { return (!from || t >= *from) && (!to || t <= *to); }
};

struct SessionSummary {
    SummaryAccumulator sums;
    MalformedRows malformed;

    double duration_s() const { return sums.rows > 0 ? sums.last.time - sums.first.time : 0; }
    double energy_wh() const { return sums.energy_j / 3600; }
    double charge_mah() const { return sums.charge_as / 3.6; }
    // One JSON object: rows, duration_s, voltage/current/power as {"mean","min","max"} (null
    // without rows), energy_j, energy_wh, charge_mah, malformed_rows.
    std::string json() const;
    // The same as "name: value" lines for a person.
    std::string text() const;
};

// Reads `file` on all cores. Throws SessionFileError for a file that is not a session CSV; a file
// with a header and no rows has a summary of no rows.
// `parts` is the number of ranges read side by side.
SessionSummary summarize_session(const std::filesystem::path& file, const TimeWindow& window = {},
                                 ReadControl* control = nullptr, std::size_t parts = reading_threads());
