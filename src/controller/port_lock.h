#pragma once
// One owner per serial device across programs: a lock file in the system's lock folder
// (/run/lock or /var/lock), named "LCK.." and the device's path below /dev with '/' as '_'
// ("LCK..ttyACM0", "LCK..pts_3"), holding the owner's PID as ten characters and a line end, as
// other serial programs of the system write and honour it.
//
// A lock whose PID is no longer alive was left by a crash and is taken over. The lock is
// released when the PortLock goes. Within one process several objects may lock the same device
// (a flasher reopening the controller's port): the file stays until the last one lets go.
//
// Without a writable lock folder nothing is taken and the lock is a no-op (logged once); the
// port's exclusive open still keeps other programs out then.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "controller/serial_port.h"

// Another program holds the device: "port busy: used by PID N".
class SerialPortBusy : public SerialPortError {
public:
    using SerialPortError::SerialPortError;
};

class PortLock {
public:
    // Locks the device `port` names (a link to it locks the device itself). Throws SerialPortBusy
    // when a live process of another program holds it.
    explicit PortLock(const std::string& port);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // The lock file of `port` in `folder`.
    static std::filesystem::path lock_file(const std::string& port, const std::filesystem::path& folder);
    // The lock folder used, or none when no lock folder can be written.
    static std::optional<std::filesystem::path> lock_folder();

private:
    std::filesystem::path _file;  // empty: nothing was taken
};
