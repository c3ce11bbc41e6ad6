#include "vesk_gui/core/record_data.h"

#include "vesk_gui/core/record_csv.h"

#include <iterator>
#include <system_error>

RecordData::RecordData(const std::filesystem::path& file) : _out(file) {
    fmt::memory_buffer header;
    fmt::format_to(std::back_inserter(header), "{}{}", RECORD_CSV_HEADER, TEXT_EOL);
    try {
        _out.append(std::string_view(header.data(), header.size()));
    } catch (...) {
        // A recording that could not start leaves no empty record file behind (a full disk).
        _out.close();
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        throw;
    }
}

void RecordData::add_sample(const Sample& sample) {
    if (start_time == 0) {
        start_time = sample.time;
        last_time = sample.time;
        return;
    }
    last_time = sample.time;
    _dropped_frames += sample.dropped_before;
    add_values(sample.voltage, sample.current, sample.time - start_time);
}

void RecordData::add_values(double voltage, double current, double time) {
    voltages.push_back(voltage);
    currents.push_back(current);
    times.push_back(time);
}

void RecordData::save() {
    if (times.empty()) return;
    fmt::memory_buffer rows;
    for (std::size_t i = 0; i < times.size(); ++i) append_record_row(rows, times[i], voltages[i], currents[i]);
    _out.append(std::string_view(rows.data(), rows.size()));
    _rows_written += times.size();
    // clear() keeps the capacity: the next interval's rows reuse it instead of growing anew.
    voltages.clear();
    currents.clear();
    times.clear();
}

void RecordData::finish() {
    save();
    _out.close();
}
