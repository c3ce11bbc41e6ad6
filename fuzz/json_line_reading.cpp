/*
 * Reads one text line as JSON and, when it is an object, keeps its "bytes" and "dir" strings and
 * the size of its "fields" member.
 */
#include "json_line_reading.h"

#include <nlohmann/json.hpp>

std::optional<JsonLine> read_json_line(const std::string& line) {
    // With exceptions off, malformed text parses to a discarded value instead of throwing, so the
    // object check below returns nothing for it.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    JsonLine read{json.value("bytes", "?"), json.value("dir", "?"), std::nullopt};
    if (const auto fields = json.find("fields"); fields != json.end()) read.fields = fields->size();
    return read;
}
