#pragma once
// The JSON-lines record of everything the host sent, one object per line, for tests (and curious
// users) to read back. Each line is appended with a single write, so a reader never sees half a
// line and nothing written before a crash is lost.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace sim {

class CommandLog {
public:
    // No path: logging is off.
    explicit CommandLog(const std::optional<std::filesystem::path>& path);
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Adds "t" (Unix time, seconds with milliseconds) and "time" (local ISO 8601) before the
    // given members and appends the line.
    void append(const nlohmann::ordered_json& record);

private:
    int _fd = -1;
};

}  // namespace sim
