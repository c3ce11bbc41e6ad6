#pragma once
// The small JSON file beside a recording: the tester, the time the recording started, the sample
// period, the application's version, the user's note and the markers with their labels. Written
// whole through a temporary file (a crash leaves the previous version), read leniently: a missing
// or damaged member is left at its default and named in `problems`, never a failure of the opening.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct SessionMarker {
    double time = 0;  // seconds on the record's clock
    std::string label;
    bool operator==(const SessionMarker&) const = default;
};

struct SessionMetadata {
    std::string tester_serial;            // empty: not known
    std::string tester_software_version;  // empty: not known
    std::string tester_hardware_version;  // empty: not known
    std::string start_time;               // local time with its offset, ISO 8601
    double period_ms = 0;                 // 0: not known
    std::string app_version;
    std::string note;
    std::vector<SessionMarker> markers;

    bool operator==(const SessionMetadata&) const = default;
};

// Throws std::runtime_error naming the file when it cannot be written.
void write_session_metadata(const std::filesystem::path& file, const SessionMetadata& metadata);

struct MetadataReading {
    std::optional<SessionMetadata> metadata;  // none: no such file
    std::vector<std::string> problems;        // what could not be read
};
MetadataReading read_session_metadata(const std::filesystem::path& file);

// The current local time as ISO 8601 with its offset, e.g. 2025-03-07T14:05:09+01:00.
std::string local_time_iso8601(std::time_t when);
