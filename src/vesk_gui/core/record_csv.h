#pragma once
// The two CSV formats of the application: the record file of a recording and the dump of the live
// buffers. Plain ASCII, every number as printf's "%f" (six decimals, a point whatever the locale),
// the platform's text line end (TEXT_EOL).

#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "storage/replace_file.h"

inline constexpr std::string_view RECORD_CSV_HEADER = "time/s,voltage/V,current/A";
inline constexpr std::string_view DUMP_CSV_HEADER = "time/s,voltage/V,current/A,power/W,resistance/ohm";

// One line of a record file: seconds since the record's origin, volts, amperes.
void append_record_row(fmt::memory_buffer& out, double time, double voltage, double current);

// The columns of a dump, oldest entry first; all of the same length.
struct DumpColumns {
    std::span<const double> times;
    std::span<const double> voltages;
    std::span<const double> currents;
    std::span<const double> powers;
    std::span<const double> resistances;
};
// The whole dump file: header line, then one line per entry.
std::string dump_csv_text(const DumpColumns& columns);
// Writes the dump through a temporary file renamed over `file`, so a failure leaves an existing
// file as it was. Throws std::runtime_error naming the file and the reason.
void write_dump_csv(const std::filesystem::path& file, const DumpColumns& columns);

// "record_" + local time as "%Y-%m-%d_%H-%M-%S" + ".csv", e.g. record_2025-03-07_14-05-09.csv.
std::string record_file_name(std::time_t start);
// The name the dump's save dialog proposes.
inline constexpr std::string_view DUMP_FILE_NAME = "pimlo_buffer_dump.csv";
