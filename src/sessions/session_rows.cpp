#include "sessions/session_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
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

void trace_points(const SessionRows& rows, std::span<const double> values, const MinMaxPyramid& pyramid,
                  std::size_t first, std::size_t last, std::size_t columns, std::vector<double>& times,
                  std::vector<double>& out) {
    times.clear();
    out.clear();
    last = std::min(last, rows.size());
    if (first >= last) return;
    const MinMaxPyramid::Level* level = pyramid.level_for(last - first, columns);
    if (!level) {
        times.assign(rows.time.begin() + static_cast<std::ptrdiff_t>(first),
                     rows.time.begin() + static_cast<std::ptrdiff_t>(last));
        out.assign(values.begin() + static_cast<std::ptrdiff_t>(first), values.begin() + static_cast<std::ptrdiff_t>(last));
        return;
    }
    const std::size_t size = level->bucket_rows;
    const std::size_t first_bucket = first / size, end_bucket = (last - 1) / size + 1;
    times.reserve(2 * (end_bucket - first_bucket));
    out.reserve(2 * (end_bucket - first_bucket));
    for (std::size_t b = first_bucket; b < end_bucket; ++b) {
        const auto& bucket = level->buckets[b];
        times.push_back(rows.time[b * size]);
        out.push_back(bucket.min);
        times.push_back(rows.time[std::min((b + 1) * size, rows.size()) - 1]);
        out.push_back(bucket.max);
    }
}
