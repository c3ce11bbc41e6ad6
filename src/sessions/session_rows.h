#pragma once
// A session's rows in memory, read on all cores, with the min/max pyramids that draw any span of
// them quickly. 24 bytes a row: a day at a 2 ms period (43.2 million rows) holds about 1 GB.

#include <cstddef>
#include <filesystem>
#include <utility>
#include <vector>

#include "sessions/minmax_pyramid.h"
#include "sessions/parallel_ranges.h"
#include "sessions/session_csv.h"

struct SessionRows {
    std::vector<double> time;
    std::vector<double> voltage;
    std::vector<double> current;

    std::size_t size() const { return time.size(); }
    bool empty() const { return time.empty(); }
    SessionRow row(std::size_t i) const { return {time[i], voltage[i], current[i]}; }
    // The rows whose time lies within [from, to], as [first, last).
    std::pair<std::size_t, std::size_t> rows_between(double from, double to) const;
};

struct LoadedSession {
    SessionCsv::Layout layout = SessionCsv::Layout::Record;
    SessionRows rows;
    MalformedRows malformed;
    MinMaxPyramid voltage_pyramid;
    MinMaxPyramid current_pyramid;
};

// Reads the rows of `file` on all cores: a pass counting lines sizes the columns once (a day's
// columns are not grown by copying), a second parses each range into its own place. Progress and
// Cancel go through `control`. Throws SessionFileError for a file that is not a session's CSV or
// holds no readable row, ReadCancelled when cancelled.
// `parts` is the number of ranges read side by side.
LoadedSession load_session_rows(const std::filesystem::path& file, ReadControl* control = nullptr,
                                std::size_t parts = reading_threads());

// The points that draw `values` over rows [first, last) at about `columns` pixels: the rows
// themselves when they are few, else the minimum and maximum of each bucket of the fitting level,
// at the bucket's first and last time. Replaces the contents of `times` and `out`.
void trace_points(const SessionRows& rows, const std::vector<double>& values, const MinMaxPyramid& pyramid,
                  std::size_t first, std::size_t last, std::size_t columns, std::vector<double>& times,
                  std::vector<double>& out);
