#pragma once
// The VESK_VIRTUAL_PORTS file: a JSON array of {"port", "description", "vid", "pid"} objects that
// the application lists after the system's serial ports. Several simulators may share one file,
// so every change is a locked read-modify-write, and the file is replaced by rename so that a
// reader never sees half of it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace sim {

struct PortEntry {
    std::string port;
    std::string description;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
};

class PortRegistry {
public:
    explicit PortRegistry(std::filesystem::path path) : _path(std::move(path)) {}

    const std::filesystem::path& path() const { return _path; }

    // Adds the entry, replacing any entry with the same port name. Throws std::runtime_error.
    void add(const PortEntry& entry);
    // Removes every entry with this port name; never throws (it runs on the way out).
    void remove(const std::string& port) noexcept;

private:
    template <typename Edit>
    void update(Edit edit);

    std::filesystem::path _path;
};

}  // namespace sim
