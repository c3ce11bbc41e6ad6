#pragma once
// One recording: every sample the application takes while it runs, written to a CSV record file
// (header "time/s,voltage/V,current/A", see record_csv.h) as it goes.
//
// The file is created with its header line when the recording starts and grows by appended rows:
// save() writes the rows taken since the last save and flushes them to the disk, so memory holds
// at most one save interval of rows however long the recording runs, and a crash loses at most
// that interval. A save that fails leaves the file as it was before it (whole rows only) and the
// rows pending, so the caller may stop or try again.
//
// No widgets: the main window's recorder and the command-line recorder write the same file.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "storage/append_file.h"
#include "vesk_gui/core/sample.h"

class RecordData {
public:
    // Creates `file` (replacing one of that name) holding the header line. Throws
    // std::runtime_error naming the file and the reason when it cannot be written.
    explicit RecordData(const std::filesystem::path& file);

    // The sample path's entry: the first sample only fixes the record's time origin; every later
    // one becomes a row timed from that origin. Frames lost before a sample count against the
    // recording from its second sample on (before, the recording had not begun).
    void add_sample(const Sample& sample);
    // Appends one row as given (seconds since the origin).
    void add_values(double voltage, double current, double time);

    // Appends the pending rows to the file and flushes them. Throws std::runtime_error on failure,
    // with the file and the pending rows unchanged.
    void save();
    // save(), then closes the file; nothing may be added afterwards.
    void finish();

    const std::filesystem::path& file() const { return _out.path(); }
    std::uint64_t rows_written() const { return _rows_written; }
    std::size_t rows_pending() const { return times.size(); }
    // Frames the tester sent during the recording that never arrived: rows missing from the file.
    std::uint64_t dropped_frames() const { return _dropped_frames; }

    double start_time = 0;  // 0: the recording has not seen its first sample
    double last_time = 0;
    // Rows not yet written, in order.
    std::vector<double> voltages;
    std::vector<double> currents;
    std::vector<double> times;

private:
    AppendFile _out;
    std::uint64_t _rows_written = 0;
    std::uint64_t _dropped_frames = 0;
};
