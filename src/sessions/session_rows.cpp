#include "sessions/session_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <thread>


std::pair<std::size_t, std::size_t> SessionRows::rows_between(double from, double to) const {
    const auto first = std::lower_bound(time.begin(), time.end(), from);
    const auto last = std::upper_bound(first, time.end(), to);
    return {static_cast<std::size_t>(first - time.begin()), static_cast<std::size_t>(last - time.begin())};
}

LoadedSession load_session_rows(const std::filesystem::path& file, ReadControl* control, std::size_t parts) {
    const SessionCsv csv(file);
    LoadedSession session;
    session.layout = csv.layout();
    if (control) control->bytes_total = 2 * csv.size();
    const auto ranges = csv.split(parts);

    std::vector<std::uint64_t> lines(ranges.size());
    run_per_range(ranges.size(), control, [&](std::size_t index) { lines[index] = csv.count_lines(ranges[index], control); });
    std::vector<std::uint64_t> first_slot(ranges.size() + 1, 0);
    for (std::size_t i = 0; i < ranges.size(); ++i) first_slot[i + 1] = first_slot[i] + lines[i];

    SessionRows& rows = session.rows;
    rows.time.resize(first_slot.back());
    rows.voltage.resize(first_slot.back());
    rows.current.resize(first_slot.back());
    std::vector<std::uint64_t> kept(ranges.size(), 0);
    std::vector<MalformedRows> malformed(ranges.size());
    run_per_range(ranges.size(), control, [&](std::size_t index) {
        std::size_t slot = first_slot[index];
        csv.for_each_row(
            ranges[index], control,
            [&](std::uint64_t, const SessionRow& row) {
                rows.time[slot] = row.time;
                rows.voltage[slot] = row.voltage;
                rows.current[slot] = row.current;
                ++slot;
            },
            [&](std::uint64_t line) { malformed[index].add(line); });
        kept[index] = slot - first_slot[index];
    });

    // Skipped and blank lines left gaps at the end of each range's place: close them up.
    std::size_t end = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (end != first_slot[i])
            for (auto* column : {&rows.time, &rows.voltage, &rows.current})
                std::memmove(column->data() + end, column->data() + first_slot[i], kept[i] * sizeof(double));
        end += kept[i];
        session.malformed.merge(malformed[i], 2 + first_slot[i]);
    }
    for (auto* column : {&rows.time, &rows.voltage, &rows.current}) column->resize(end);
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

void trace_points(const SessionRows& rows, const std::vector<double>& values, const MinMaxPyramid& pyramid,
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
