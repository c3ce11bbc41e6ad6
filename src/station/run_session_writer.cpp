/*
 * Writes a run's session folder. Samples go into the record data and packets into a pending buffer
 * of JSON lines. Both are flushed once the run's clock is at least a second past the last save,
 * and finish flushes, closes the files and writes the metadata whole.
 */
#include "station/run_session_writer.h"

#include <fmt/format.h>

#include <iterator>
#include <stdexcept>

#include "storage/replace_file.h"

namespace {

// What a crash can cost of the samples.
constexpr double SAVE_INTERVAL_S = 1.0;

const std::filesystem::path& new_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // create_directories returns false both on an error and when the folder already exists; an
    // empty error code tells the two apart.
    if (!std::filesystem::create_directories(folder, error))
        throw std::runtime_error(fmt::format("cannot make the session folder {}: {}", folder.string(),
                                             error ? error.message() : "it exists already"));
    return folder;
}

}  // namespace

RunSessionWriter::RunSessionWriter(const std::filesystem::path& folder)
    : _folder(new_folder(folder)), _record(_folder / "record.csv"), _packets(_folder / "packets.jsonl") {}

void RunSessionWriter::add_sample(double time, double voltage, double current) {
    _record.add_values(voltage, current, time);
    // _last_save starts at 0: samples at 0.4, 0.8 and 1.2 s save at 1.2 s, then at 2.2 s or later.
    if (time - _last_save >= SAVE_INTERVAL_S) {
        save();
        _last_save = time;
    }
}

void RunSessionWriter::add_packet(double time, bool receiver, std::span<const std::uint8_t> bytes) {
    fmt::format_to(std::back_inserter(_pending_packets), "{{\"time\": {:.6f}, \"direction\": \"{}\", \"bytes\": \"",
                   time, receiver ? "ask" : "fsk");
    // Uppercase hex pairs with no separator: bytes 3 and 255 give "03FF".
    for (const std::uint8_t b : bytes) fmt::format_to(std::back_inserter(_pending_packets), "{:02X}", b);
    _pending_packets += "\"}\n";
}

void RunSessionWriter::save() {
    _record.save();
    // Packets go with the samples, once a second: a write to the disk per packet would cost the
    // live window more than the run itself.
    if (!_pending_packets.empty()) {
        _packets.append(_pending_packets);
        _pending_packets.clear();
    }
}

void RunSessionWriter::finish(const std::string& metadata_json) {
    save();
    _record.finish();
    _packets.close();
    replace_file_contents(_folder / "metadata.json", metadata_json);
}

std::string safe_file_part(const std::string& label) {
    std::string part;
    for (const char c : label) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '_' || c == '.';
        part += plain ? c : '_';
    }
    // "A/B 1" becomes "A_B_1". An empty result or one of dots only, such as "..", becomes "unit".
    if (part.empty() || part.find_first_not_of('.') == std::string::npos) part = "unit";  // never "." or ".."
    return part;
}
