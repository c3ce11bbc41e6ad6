/*
 * Summarizes a session file by reading its ranges side by side, each into its own accumulator and
 * malformed-row list, then merging the parts in file order. The order matters: a later part's
 * first row takes its energy and charge interval from the earlier part's last row, and each part's
 * malformed lines are placed in the file by the count of lines read before it. The merged summary
 * is then written as one JSON object or as text lines.
 */
#include "sessions/session_summary.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>


// An empty side keeps its infinite min and max, so merging it leaves the other side's extremes
// unchanged; sums simply add.
void ValueStats::merge(const ValueStats& other) {
    sum += other.sum;
    min = std::min(min, other.min);
    max = std::max(max, other.max);
}

void SummaryAccumulator::merge(const SummaryAccumulator& later) {
    // Merging an empty part changes nothing, and merging into an empty one copies the later part
    // whole, its first row included, so duration_s() still measures from the earliest row.
    if (later.rows == 0) return;
    if (rows == 0) {
        *this = later;
        return;
    }
    // The later part's first row had no previous row of its own: ours is its previous row.
    const double dt = later.first.time - last.time;
    // For example, our last row at 10.000 s and the later first row at 10.002 s with 5 V and 1 A
    // add 5 × 1 × 0.002 = 0.01 J, the term add() skipped when that row began its own part.
    energy_j += later.energy_j + later.first.voltage * later.first.current * dt;
    charge_as += later.charge_as + later.first.current * dt;
    rows += later.rows;
    last = later.last;
    voltage.merge(later.voltage);
    current.merge(later.current);
    power.merge(later.power);
}

namespace {

nlohmann::ordered_json stats_json(const ValueStats& s, std::uint64_t rows) {
    // Without rows the mean would divide by zero and min/max would still be the infinities, so all
    // three are written as null.
    if (rows == 0) return {{"mean", nullptr}, {"min", nullptr}, {"max", nullptr}};
    return {{"mean", s.sum / static_cast<double>(rows)}, {"min", s.min}, {"max", s.max}};
}

std::string stats_text(const char* name, const ValueStats& s, std::uint64_t rows, const char* unit) {
    // A person sees "-" for a quantity with no rows.
    if (rows == 0) return fmt::format("{}: -\n", name);
    return fmt::format("{}: mean {:.6f} {}, min {:.6f} {}, max {:.6f} {}\n", name, s.sum / static_cast<double>(rows),
                       unit, s.min, unit, s.max, unit);
}

}  // namespace

std::string SessionSummary::json() const {
    const nlohmann::ordered_json object{
        {"rows", sums.rows},
        {"duration_s", duration_s()},
        {"voltage", stats_json(sums.voltage, sums.rows)},
        {"current", stats_json(sums.current, sums.rows)},
        {"power", stats_json(sums.power, sums.rows)},
        {"energy_j", sums.energy_j},
        {"energy_wh", energy_wh()},
        {"charge_mah", charge_mah()},
        {"malformed_rows", malformed.count},
    };
    return object.dump();
}

std::string SessionSummary::text() const {
    std::string out = fmt::format("rows: {}\nduration: {:.6f} s\n", sums.rows, duration_s());
    out += stats_text("voltage", sums.voltage, sums.rows, "V");
    out += stats_text("current", sums.current, sums.rows, "A");
    out += stats_text("power", sums.power, sums.rows, "W");
    out += fmt::format("energy: {:.6f} J ({:.6f} Wh)\ncharge: {:.6f} mAh\nmalformed rows: {}", sums.energy_j,
                       energy_wh(), charge_mah(), malformed.count);
    if (!malformed.lines.empty()) {
        out += " (lines";
        for (const auto line : malformed.lines) out += fmt::format(" {}", line);
        // More malformed rows were counted than line numbers kept, so the list ends with an
        // ellipsis.
        if (malformed.count > malformed.lines.size()) out += " ...";
        out += ")";
    }
    return out + "\n";
}

SessionSummary summarize_session(const std::filesystem::path& file, const TimeWindow& window, ReadControl* control,
                                 std::size_t parts) {
    const SessionCsv csv(file);
    const auto ranges = csv.split(parts);
    struct Part {
        SummaryAccumulator sums;
        MalformedRows malformed;
        std::uint64_t lines = 0;
    };
    // One slot per range: each task writes only its own Part, so the tasks share nothing while
    // they run.
    std::vector<Part> results(ranges.size());
    run_per_range(ranges.size(), control, [&](std::size_t index) {
        Part& part = results[index];
        part.lines = csv.for_each_row(
            ranges[index], control,
            [&](std::uint64_t, const SessionRow& row) {
                // Rows outside the window are skipped before add(), so a kept row's interval runs
                // from the previous kept row, not from the previous row in the file.
                if (window.contains(row.time)) part.sums.add(row);
            },
            [&](std::uint64_t line) { part.malformed.add(line); });
    });
    SessionSummary summary;
    // The line where each part's range begins in the file, advanced by the lines each part read,
    // passed so its malformed lines can be placed in the file.
    std::uint64_t first_line = 2;  // the header is line 1
    for (const Part& part : results) {
        summary.sums.merge(part.sums);
        summary.malformed.merge(part.malformed, first_line);
        first_line += part.lines;
    }
    return summary;
}
