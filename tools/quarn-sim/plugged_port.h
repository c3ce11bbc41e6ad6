#pragma once
// A simulated device that is plugged in for as long as this object lives: a fresh
// pseudo-terminal with its registry entry. Destruction unplugs it: the port closes first (the
// host sees the device vanish), then the entry goes. With a link folder, the port is registered
// under a link of its own in it, which goes at unplug too.

#include <filesystem>
#include <optional>
#include <string>

#include "command_log.h"
#include "port_registry.h"
#include "pty_device.h"

namespace sim {

class PluggedPort {
public:
    PluggedPort(PortRegistry& registry, CommandLog& log, const PortEntry& identity, const std::string& mode,
                const std::optional<std::filesystem::path>& link_dir);
    ~PluggedPort();
    PluggedPort(const PluggedPort&) = delete;
    PluggedPort& operator=(const PluggedPort&) = delete;

    PtyDevice& device() { return _pty; }
    // The name the port is registered under.
    const std::string& port_name() const { return _name; }

private:
    PortRegistry& _registry;
    CommandLog& _log;
    std::string _mode;
    PtyDevice _pty;
    std::string _name;
    std::optional<std::filesystem::path> _link;
};

}  // namespace sim
