/*
 * Formats the application's two CSV texts and the record file's name. Record rows are appended to
 * a buffer the caller owns, so it can gather many rows before one write. A dump is built whole in
 * memory, header first, and handed to replace_file_contents.
 */
#include "vesk_gui/core/record_csv.h"

#include "storage/replace_file.h"

#include <algorithm>
#include <iterator>

// fmt's "f" is printf's "%f" without the locale: the decimal separator is always a point.

void append_record_row(fmt::memory_buffer& out, double time, double voltage, double current) {
    fmt::format_to(std::back_inserter(out), "{:f},{:f},{:f}{}", time, voltage, current, TEXT_EOL);
}

std::string dump_csv_text(const DumpColumns& c) {
    fmt::memory_buffer out;
    fmt::format_to(std::back_inserter(out), "{}{}", DUMP_CSV_HEADER, TEXT_EOL);
    // The row count is the shortest column's length, so no span is read past its end: 5 times with
    // 4 powers gives 4 rows.
    const std::size_t n = std::min({c.times.size(), c.voltages.size(), c.currents.size(), c.powers.size(),
                                    c.resistances.size()});
    for (std::size_t i = 0; i < n; ++i)
        fmt::format_to(std::back_inserter(out), "{:f},{:f},{:f},{:f},{:f}{}", c.times[i], c.voltages[i],
                       c.currents[i], c.powers[i], c.resistances[i], TEXT_EOL);
    return fmt::to_string(out);
}

void write_dump_csv(const std::filesystem::path& file, const DumpColumns& columns) {
    replace_file_contents(file, dump_csv_text(columns));
}

std::string record_file_name(std::time_t start) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &start);
#else
    localtime_r(&start, &local);
#endif
    char stamp[32];
    // The stamp is 19 characters for a four-digit year, which leaves room in 32 bytes.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return std::string("record_") + stamp + ".csv";
}
