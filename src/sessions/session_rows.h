#pragma once
// A session's rows in memory, read on all cores, with the min/max pyramids that draw any span of
// them quickly. 24 bytes a row: a day at a 2 ms period (43.2 million rows) holds about 1 GB.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sessions/minmax_pyramid.h"
#include "sessions/parallel_ranges.h"
#include "sessions/session_csv.h"

// Memory for a column of `bytes`, and its release. Large columns sit on huge pages where the system
// offers them: filling a day's gigabyte page by 4 KB page cost more in page faults than the parsing.
void* allocate_column(std::size_t bytes);
void free_column(void* memory, std::size_t bytes);

// A column's allocator leaves new elements unset: a column is sized for the rows its file may hold
// before they are read, and the room never written costs address space, not memory.
template <class T>
struct UnsetAllocator {
    using value_type = T;
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_column(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_column(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const UnsetAllocator<U>&) const noexcept {
        return true;
    }
};
using SessionColumn = std::vector<double, UnsetAllocator<double>>;

struct SessionRows {
    SessionColumn time;
    SessionColumn voltage;
    SessionColumn current;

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

// Reads the rows of `file` on all cores in one pass: the columns are sized once from the lines at
// each range's start (a day's columns are not grown by copying), each range parses into its own
// place, and the few rows a range may hold beyond its place are added after. Progress and
// Cancel go through `control`. Throws SessionFileError for a file that is not a session's CSV or
// holds no readable row, ReadCancelled when cancelled.
// `parts` is the number of ranges read side by side.
LoadedSession load_session_rows(const std::filesystem::path& file, ReadControl* control = nullptr,
                                std::size_t parts = reading_threads());

// Splits rows [first, last) into the pixel columns of a view: `columns` columns of equal time
// spanning [from, to), a row belonging to the column its time falls in (the few rows beyond the
// view's edges that a caller adds make columns of their own outside). Replaces `bounds` with the
// first row of each column that holds rows, and `last` after them: column k holds rows
// [bounds[k], bounds[k + 1]). Each column is found in a few reads, however many rows it holds.
void split_into_columns(const SessionColumn& time, std::size_t first, std::size_t last, double from, double to,
                        std::size_t columns, std::vector<std::size_t>& bounds);

// The points that draw `values` over the columns of `bounds` (see split_into_columns): the rows
// themselves in a column of one or two rows, else the column's lowest and highest value (from the
// pyramid) at the time of its first row, the one nearer the point before it first. A
// column is then one vertical stroke over all its rows' values, joined to the next by a short line:
// the picture all rows would draw, from at most two points a column, each pixel stroked about once.
// Replaces the contents of `times` and `out`.
void trace_points(const SessionRows& rows, std::span<const double> values, const MinMaxPyramid& pyramid,
                  std::span<const std::size_t> bounds, std::vector<double>& times, std::vector<double>& out);
