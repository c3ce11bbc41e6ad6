/*
 * Writes a session's metadata as indented, ordered JSON that replaces the file whole, and reads it
 * back member by member. Reading gives no metadata for a missing file and a problem for a file
 * that is not a JSON object. Otherwise it gives a SessionMetadata whose unreadable members keep
 * their defaults. local_time_iso8601 makes the start_time text.
 */
#include "sessions/session_metadata.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <sstream>

#include "storage/replace_file.h"

namespace {

constexpr int FORMAT_VERSION = 1;

// Sets `out` from `key` when the key is present and not null; a value of another type leaves `out`
// as it was and adds a problem naming the key, so one bad member never spoils the others.
template <class T>
void read_member(const nlohmann::json& object, const char* key, T& out, std::vector<std::string>& problems) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    try {
        out = it->get<T>();
    } catch (const nlohmann::json::exception&) {
        problems.push_back(fmt::format("\"{}\" has the wrong type", key));
    }
}

}  // namespace

void write_session_metadata(const std::filesystem::path& file, const SessionMetadata& m) {
    // ordered_json keeps the members in the order listed below in the written file.
    nlohmann::ordered_json markers = nlohmann::ordered_json::array();
    for (const auto& marker : m.markers) markers.push_back({{"time", marker.time}, {"label", marker.label}});
    const nlohmann::ordered_json object{
        {"format", FORMAT_VERSION},
        {"tester_serial", m.tester_serial},
        {"tester_software_version", m.tester_software_version},
        {"tester_hardware_version", m.tester_hardware_version},
        {"start_time", m.start_time},
        {"period_ms", m.period_ms},
        {"app_version", m.app_version},
        {"note", m.note},
        {"markers", markers},
    };
    // Texts come from the tester and the user: invalid UTF-8 is replaced rather than refused.
    replace_file_contents(file, object.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

MetadataReading read_session_metadata(const std::filesystem::path& file) {
    MetadataReading reading;
    std::ifstream in(file, std::ios::binary);
    // No file means no metadata and no problem, since a record or export alone is a session too.
    if (!in) return reading;
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object and
    // so is reported below.
    const auto object = nlohmann::json::parse(text.str(), nullptr, false);
    if (!object.is_object()) {
        reading.problems.push_back(fmt::format("{} is not a JSON object", file.filename().string()));
        return reading;
    }
    SessionMetadata m;
    auto& problems = reading.problems;
    read_member(object, "tester_serial", m.tester_serial, problems);
    read_member(object, "tester_software_version", m.tester_software_version, problems);
    read_member(object, "tester_hardware_version", m.tester_hardware_version, problems);
    read_member(object, "start_time", m.start_time, problems);
    read_member(object, "period_ms", m.period_ms, problems);
    read_member(object, "app_version", m.app_version, problems);
    read_member(object, "note", m.note, problems);
    if (const auto it = object.find("markers"); it != object.end() && it->is_array()) {
        for (const auto& item : *it) {
            // A marker needs a numeric time; its label is optional, and a wrong-typed label leaves
            // it empty.
            if (item.is_object() && item.contains("time") && item["time"].is_number()) {
                SessionMarker marker{item["time"].get<double>(), {}};
                read_member(item, "label", marker.label, problems);
                m.markers.push_back(std::move(marker));
            } else {
                problems.push_back("a marker without a time");
            }
        }
    } else if (it != object.end()) {
        problems.push_back("\"markers\" is not a list");
    }
    reading.metadata = std::move(m);
    return reading;
}

std::string local_time_iso8601(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string text = stamp;
    // %z gives +0100; ISO 8601's extended form, which JSON readers expect, is +01:00.
    if (text.size() >= 5) text.insert(text.size() - 2, ":");
    return text;
}
