/*
 * Edits the shared port registry file. Every edit goes through update(): create the folder, take
 * an exclusive lock on a side ".lock" file, read the array, apply the edit, and write it back
 * through replace_file_contents. The lock is held until after the write. add and remove both
 * rebuild the array without the entries for the given port, and add then appends the new entry.
 */
#include "port_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "logging/log.h"
#include "storage/replace_file.h"

namespace sim {
namespace {

using nlohmann::ordered_json;

// Holds an exclusive lock on a side file (the registry itself is replaced by rename, so a lock
// on it would not survive the first update).
class RegistryLock {
public:
    explicit RegistryLock(const std::filesystem::path& registry) {
        const std::string lock_path = registry.string() + ".lock";
        _fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (_fd < 0) throw std::runtime_error("cannot open " + lock_path + ": " + std::strerror(errno));
        // Blocks until no other process holds the lock; a signal that interrupts the wait makes it
        // try again.
        while (::flock(_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
    ~RegistryLock() { ::close(_fd); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    int _fd = -1;
};

ordered_json read_entries(const std::filesystem::path& path) {
    std::ifstream in(path);
    // A missing or unreadable registry counts as empty, so the first add creates the file.
    if (!in) return ordered_json::array();
    std::stringstream text;
    text << in.rdbuf();
    // An empty or whitespace-only file also counts as empty rather than as invalid JSON.
    if (text.str().find_first_not_of(" \t\r\n") == std::string::npos) return ordered_json::array();
    // With exceptions turned off, bad JSON gives a discarded value, which is not an array, so it
    // takes the move-aside path below.
    ordered_json doc = ordered_json::parse(text.str(), nullptr, false);
    if (!doc.is_array()) {
        // Someone else's file, or a hand edit gone wrong: keep it aside rather than overwrite it.
        const auto aside = path.string() + ".invalid";
        std::error_code ec;
        std::filesystem::rename(path, aside, ec);
        LOG_WARNING("Port registry {} is not a JSON array; moved it to {}", path.string(), aside);
        return ordered_json::array();
    }
    return doc;
}

void write_entries(const std::filesystem::path& path, const ordered_json& entries) {
    // Indents by four spaces and ends with a newline, so the file stays easy to read and edit by
    // hand.
    replace_file_contents(path, entries.dump(4) + "\n");
}

bool same_port(const ordered_json& entry, const std::string& port) {
    // Entries that are not objects or have no string "port" never match, so both add and remove
    // keep them untouched.
    return entry.is_object() && entry.contains("port") && entry["port"].is_string() && entry["port"] == port;
}

}  // namespace

template <typename Edit>
void PortRegistry::update(Edit edit) {
    // The lock file lives next to the registry, so the folder must exist before the lock is taken.
    if (_path.has_parent_path()) std::filesystem::create_directories(_path.parent_path());
    RegistryLock lock(_path);
    ordered_json entries = read_entries(_path);
    edit(entries);
    write_entries(_path, entries);
}

void PortRegistry::add(const PortEntry& entry) {
    update([&](ordered_json& entries) {
        ordered_json kept = ordered_json::array();
        for (auto& e : entries)
            if (!same_port(e, entry.port)) kept.push_back(e);
        // The new entry always goes last. For example, [A, B] plus a new B becomes [A, B'].
        kept.push_back({{"port", entry.port}, {"description", entry.description}, {"vid", entry.vid}, {"pid", entry.pid}});
        entries = std::move(kept);
    });
}

void PortRegistry::remove(const std::string& port) noexcept {
    try {
        update([&](ordered_json& entries) {
            ordered_json kept = ordered_json::array();
            for (auto& e : entries)
                if (!same_port(e, port)) kept.push_back(e);
            entries = std::move(kept);
        });
    } catch (const std::exception& e) {
        LOG_ERROR("Cannot remove {} from the port registry: {}", port, e.what());
    }
}

}  // namespace sim
