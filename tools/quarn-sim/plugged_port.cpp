#include "plugged_port.h"

#include "logging/log.h"

namespace sim {

PluggedPort::PluggedPort(PortRegistry& registry, CommandLog& log, const PortEntry& identity, const std::string& mode)
    : _registry(registry), _log(log), _mode(mode) {
    _pty.open();
    PortEntry entry = identity;
    entry.port = _pty.port_name();
    try {
        _registry.add(entry);
    } catch (...) {
        _pty.close();
        throw;
    }
    LOG_INFO("Plugged in on {} in {} mode ({:04X}:{:04X}, \"{}\"), registered in {}", entry.port, mode, entry.vid, entry.pid,
             entry.description, _registry.path().string());
    _log.append({{"mode", _mode}, {"kind", "event"}, {"event", "plugged"}, {"port", entry.port}, {"vid", entry.vid},
                 {"pid", entry.pid}});
}

PluggedPort::~PluggedPort() {
    const std::string port = _pty.port_name();
    _pty.close();
    _registry.remove(port);
    LOG_INFO("Unplugged {} ({} mode)", port, _mode);
    _log.append({{"mode", _mode}, {"kind", "event"}, {"event", "unplugged"}, {"port", port}});
}

}  // namespace sim
