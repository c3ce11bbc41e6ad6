/*
 * Ties a simulated device's presence to its registry entry. The constructor opens the
 * pseudo-terminal, can put a numbered link in front of it, registers that name and logs a
 * "plugged" event. The destructor closes the terminal, drops the link and the entry, and logs
 * "unplugged".
 */
#include "plugged_port.h"

#include "logging/log.h"

namespace sim {

namespace {

// Unique within the process: a port plugged in again gets a new name, as a device that re-enumerates.
std::filesystem::path next_link(const std::filesystem::path& dir) {
    // Shared by every call in the process, so the first link is quarn-port-1, the next
    // quarn-port-2, and so on.
    static int count = 0;
    return dir / ("quarn-port-" + std::to_string(++count));
}

}  // namespace

PluggedPort::PluggedPort(PortRegistry& registry, CommandLog& log, const PortEntry& identity, const std::string& mode,
                         const std::optional<std::filesystem::path>& link_dir)
    : _registry(registry), _log(log), _mode(mode) {
    _pty.open();
    _name = _pty.port_name();
    PortEntry entry = identity;
    try {
        if (link_dir) {
            _link = next_link(*link_dir);
            // Clears a leftover path of the same name, since create_symlink fails when the path
            // already exists.
            std::filesystem::remove(*_link);
            std::filesystem::create_symlink(_pty.port_name(), *_link);
            _name = _link->string();
        }
        entry.port = _name;
        _registry.add(entry);
    } catch (...) {
        // Undoes what was done so far, so a failed registry add leaves no link or open terminal
        // behind, then passes the same exception on to the caller.
        if (_link) std::filesystem::remove(*_link);
        _pty.close();
        throw;
    }
    LOG_INFO("Plugged in on {} in {} mode ({:04X}:{:04X}, \"{}\"), registered in {}", entry.port, mode, entry.vid, entry.pid,
             entry.description, _registry.path().string());
    _log.append({{"mode", _mode}, {"kind", "event"}, {"event", "plugged"}, {"port", entry.port}, {"vid", entry.vid},
                 {"pid", entry.pid}});
}

PluggedPort::~PluggedPort() {
    // Taken before anything is torn down; the same name is then used for the registry removal and
    // both log lines.
    const std::string port = _name;
    _pty.close();
    if (_link) {
        std::error_code ignored;
        // Uses the error_code overload so a missing link cannot make the destructor throw.
        std::filesystem::remove(*_link, ignored);
    }
    _registry.remove(port);
    LOG_INFO("Unplugged {} ({} mode)", port, _mode);
    _log.append({{"mode", _mode}, {"kind", "event"}, {"event", "unplugged"}, {"port", port}});
}

}  // namespace sim
