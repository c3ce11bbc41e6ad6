#pragma once
// A JSON line that a fuzz target had written, read back to check it. The reading is a source file
// of its own, built without the fuzzer's coverage: the fuzzer follows the code under test, not the
// JSON parser that checks its output, which would take a third of its time and give most of the
// paths it takes for new.

#include <cstddef>
#include <optional>
#include <string>

struct JsonLine {
    std::string bytes;                   // the "bytes" member; "?" when there is none
    std::string dir;                     // the "dir" member; "?" when there is none
    std::optional<std::size_t> fields;   // the size of the "fields" member, when there is one
};

// The line read as one JSON object; nothing when it is not one.
std::optional<JsonLine> read_json_line(const std::string& line);
