/*
 * Writes JSON-lines records to a file opened for appending; each record gets timestamps first.
 * Without a path the descriptor stays -1, and every append returns without doing anything.
 */
#include "command_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <fmt/format.h>

namespace sim {

CommandLog::CommandLog(const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    // O_APPEND puts every write at the current end of the file; O_CLOEXEC keeps the descriptor out
    // of child processes.
    _fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (_fd < 0) throw std::runtime_error("cannot open command log " + path->string() + ": " + std::strerror(errno));
}

CommandLog::~CommandLog() {
    if (_fd >= 0) ::close(_fd);
}

void CommandLog::append(const nlohmann::ordered_json& record) {
    if (_fd < 0) return;
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Milliseconds are taken once, so "t" and "time" describe the same instant. For example, 5123
    // ms gives secs 5 and the fraction ".123".
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    nlohmann::ordered_json line;
    line["t"] = static_cast<double>(ms) / 1000.0;
    line["time"] = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", local.tm_year + 1900, local.tm_mon + 1,
                               local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms % 1000);
    // Record members are copied after the timestamps, so a record that carries its own "t" or
    // "time" replaces them.
    for (const auto& [key, value] : record.items()) line[key] = value;
    // Text from the host may hold any byte: replace what is not UTF-8 instead of failing.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(_fd, text.data() + done, text.size() - done);
        // An interrupted write is retried. Any other error or a zero-length write gives up
        // silently and may leave part of the line written.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace sim
