#include "sessions/session_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <sys/mman.h>

namespace {

constexpr std::size_t HUGE_PAGE_BYTES = 2u << 20;

}  // namespace

void* allocate_column(std::size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) return ::operator new(bytes);
    const std::size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    void* memory = std::aligned_alloc(HUGE_PAGE_BYTES, rounded);
    if (!memory) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: where huge pages are not to be had, the column takes ordinary ones.
    ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void free_column(void* memory, std::size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) ::operator delete(memory);
    else std::free(memory);
}

std::pair<std::size_t, std::size_t> SessionRows::rows_between(double from, double to) const {
    const auto first = std::lower_bound(time.begin(), time.end(), from);
    const auto last = std::upper_bound(first, time.end(), to);
    return {static_cast<std::size_t>(first - time.begin()), static_cast<std::size_t>(last - time.begin())};
}

namespace {

// Joins the ranges' rows in file order: each range's rows at the start of its place, then those that
// did not fit in it.
void join_ranges(SessionRows& rows, const std::vector<std::uint64_t>& first_slot, const std::vector<std::uint64_t>& kept,
                 std::vector<SessionRows>& beyond) {
    const auto columns = [](SessionRows& r) { return std::array{&r.time, &r.voltage, &r.current}; };
    const auto parts = kept.size();
    std::size_t total = 0;
    for (std::size_t i = 0; i < parts; ++i) total += kept[i] + beyond[i].size();
    if (std::all_of(beyond.begin(), beyond.end(), [](const SessionRows& r) { return r.empty(); })) {
        // Every range fitted: close the gaps left at the ends of their places, moving rows down only.
        std::size_t end = 0;
        for (std::size_t i = 0; i < parts; ++i) {
            if (end != first_slot[i])
                for (auto* column : columns(rows))
                    std::memmove(column->data() + end, column->data() + first_slot[i], kept[i] * sizeof(double));
            end += kept[i];
        }
        for (auto* column : columns(rows)) column->resize(total);
        return;
    }
    // A range held more rows than its start suggested: rare, so the columns are simply built anew.
    SessionRows joined;
    for (auto* column : columns(joined)) column->reserve(total);
    for (std::size_t i = 0; i < parts; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            SessionColumn& out = *columns(joined)[c];
            const SessionColumn& place = *columns(rows)[c];
            const SessionColumn& more = *columns(beyond[i])[c];
            const auto from = place.begin() + static_cast<std::ptrdiff_t>(first_slot[i]);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(kept[i]));
            out.insert(out.end(), more.begin(), more.end());
        }
    rows = std::move(joined);
}

}  // namespace

LoadedSession load_session_rows(const std::filesystem::path& file, ReadControl* control, std::size_t parts) {
    const SessionCsv csv(file);
    LoadedSession session;
    session.layout = csv.layout();
    if (control) control->bytes_total = csv.size();
    const auto ranges = csv.split(parts);

    std::vector<std::uint64_t> first_slot(ranges.size() + 1, 0);
    for (std::size_t i = 0; i < ranges.size(); ++i) first_slot[i + 1] = first_slot[i] + csv.estimate_lines(ranges[i]);
    SessionRows& rows = session.rows;
    rows.time.resize(first_slot.back());
    rows.voltage.resize(first_slot.back());
    rows.current.resize(first_slot.back());

    std::vector<std::uint64_t> kept(ranges.size(), 0);
    std::vector<SessionRows> beyond(ranges.size());
    std::vector<MalformedRows> malformed(ranges.size());
    std::vector<std::uint64_t> lines(ranges.size(), 0);
    run_per_range(ranges.size(), control, [&](std::size_t index) {
        std::size_t slot = first_slot[index];
        const std::size_t place_end = first_slot[index + 1];
        SessionRows& more = beyond[index];
        lines[index] = csv.for_each_row(
            ranges[index], control,
            [&](std::uint64_t, const SessionRow& row) {
                if (slot < place_end) {
                    rows.time[slot] = row.time;
                    rows.voltage[slot] = row.voltage;
                    rows.current[slot] = row.current;
                    ++slot;
                } else {
                    more.time.push_back(row.time);
                    more.voltage.push_back(row.voltage);
                    more.current.push_back(row.current);
                }
            },
            [&](std::uint64_t line) { malformed[index].add(line); });
        kept[index] = slot - first_slot[index];
    });
    join_ranges(rows, first_slot, kept, beyond);

    std::uint64_t line_offset = 2;  // the header is line 1
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        session.malformed.merge(malformed[i], line_offset);
        line_offset += lines[i];
    }
    if (rows.empty())
        throw SessionFileError(SessionFileProblem::NoRows,
                               session.malformed.count > 0
                                   ? fmt::format("{} holds no readable row ({} malformed)", file.string(),
                                                 session.malformed.count)
                                   : fmt::format("{} holds no rows", file.string()));

    std::jthread current_side([&] { session.current_pyramid = MinMaxPyramid(rows.current); });
    session.voltage_pyramid = MinMaxPyramid(rows.voltage);
    return session;
}

namespace {

// The first row of [begin, end) not `before` (a test true for the rows up to some row and false
// from there on), searched outwards from `guess` in steps that double: rows are evenly spaced in
// most files, so a guess from the mean spacing lands within a row or two of the answer and costs
// a few reads where a plain binary search over a column of 50 000 rows costs sixteen scattered ones.
template <class Before>
std::size_t first_row_from(std::size_t begin, std::size_t end, std::size_t guess, Before&& before) {
    guess = std::clamp(guess, begin, end);
    std::size_t low = begin, high = end;  // the answer lies in [low, high]
    if (guess < end && before(guess)) {
        low = guess + 1;
        for (std::size_t step = 1; low + step - 1 < end; step *= 2) {
            const std::size_t probe = low + step - 1;
            if (!before(probe)) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
    } else {
        high = guess;
        for (std::size_t step = 1; step <= high - begin; step *= 2) {
            const std::size_t probe = high - step;
            if (before(probe)) {
                low = probe + 1;
                break;
            }
            high = probe;
        }
    }
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (before(middle)) low = middle + 1;
        else high = middle;
    }
    return low;
}

}  // namespace

void split_into_columns(const SessionColumn& time, std::size_t first, std::size_t last, double from, double to,
                        std::size_t columns, std::vector<std::size_t>& bounds) {
    bounds.clear();
    last = std::min(last, time.size());
    if (first >= last) return;
    const double width = (to - from) / static_cast<double>(std::max<std::size_t>(columns, 1));
    const double spacing = last - first > 1 ? (time[last - 1] - time[first]) / static_cast<double>(last - 1 - first) : 0;
    if (!(width > 0) || !(spacing > 0)) {
        bounds = {first, last};
        return;
    }
    const auto column_of = [&](std::size_t row) { return std::floor((time[row] - from) / width); };
    for (std::size_t row = first; row < last;) {
        bounds.push_back(row);
        const double column = column_of(row);
        const double ahead = std::clamp((from + (column + 1) * width - time[row]) / spacing, 1.0,
                                        static_cast<double>(last - row));
        row = first_row_from(row + 1, last, row + static_cast<std::size_t>(ahead),
                             [&](std::size_t r) { return column_of(r) <= column; });
    }
    bounds.push_back(last);
}

void trace_points(const SessionRows& rows, std::span<const double> values, const MinMaxPyramid& pyramid,
                  std::span<const std::size_t> bounds, std::vector<double>& times, std::vector<double>& out) {
    times.clear();
    out.clear();
    if (bounds.size() < 2) return;
    constexpr std::size_t POINTS_PER_COLUMN = 2;
    times.reserve(POINTS_PER_COLUMN * (bounds.size() - 1));
    out.reserve(POINTS_PER_COLUMN * (bounds.size() - 1));
    const auto add = [&](double t, double v) {
        times.push_back(t);
        out.push_back(v);
    };
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::size_t begin = bounds[k], end = bounds[k + 1];
        if (end - begin <= POINTS_PER_COLUMN) {
            for (std::size_t row = begin; row < end; ++row) add(rows.time[row], values[row]);
            continue;
        }
        const double before = out.empty() ? values[begin] : out.back();
        const auto [low, high] = pyramid.extremes(values, begin, end);
        const bool low_first = before - low <= high - before;
        // Both at one time, so the stroke is upright on one pixel column: a stroke slanting to the
        // last row's time could be split between two pixel columns and leave a gap beside it.
        add(rows.time[begin], low_first ? low : high);
        add(rows.time[begin], low_first ? high : low);
    }
}
