#pragma once
// The files of a test run's session folder: the samples as a record CSV (the recorder's format),
// the tester's packets as JSON lines and the run's metadata. Everything reaches the disk as the
// run goes (once a second), so a crash keeps what was measured but the last second.
//
// Stands in for the session writers of the recording; the station writes through them once they
// are part of the build.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "storage/append_file.h"
#include "vesk_gui/core/record_data.h"

class RunSessionWriter {
public:
    // Makes `folder` (it must not exist yet) with its record and packet files.
    explicit RunSessionWriter(const std::filesystem::path& folder);

    // Seconds from the start of the run.
    void add_sample(double time, double voltage, double current);
    void add_packet(double time, bool receiver, std::span<const std::uint8_t> bytes);
    // Writes the pending samples and the metadata (a JSON object's text) and closes the files.
    void finish(const std::string& metadata_json);

    const std::filesystem::path& folder() const { return _folder; }

private:
    void save();

    std::filesystem::path _folder;
    RecordData _record;
    AppendFile _packets;
    std::string _pending_packets;
    double _last_save = 0;
};

// A folder name part made of the label's letters, digits, '-', '_' and '.' only (others become
// '_'), so that a scanned label can never lead outside the results folder.
std::string safe_file_part(const std::string& label);
