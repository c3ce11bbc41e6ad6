/*
 * Guards a serial port against other programs with a lock file named after the device in /run/lock
 * or /var/lock, holding the owner's PID right-aligned in ten columns. Within the process, locks
 * are counted per file, so several PortLock objects on one port share one file and only the last
 * one destroyed removes it. A lock left by a process that is gone is removed and taken; a live
 * owner's lock raises SerialPortBusy. Without a writable folder, locking is skipped after a single
 * warning.
 */
#include "controller/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "logging/log.h"

namespace fs = std::filesystem;

namespace {

// Locks this process holds, by file, with the number of holders.
std::mutex held_mutex;
std::map<fs::path, int>& held() {
    static std::map<fs::path, int> files;
    return files;
}

// Only the first line is read. Leading spaces of the padded format are skipped and digits are
// parsed up to the first non-digit, so "      1234" yields 1234. An empty, non-numeric or
// non-positive value gives no owner, which the constructor treats as stale.
std::optional<pid_t> read_owner(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    pid_t pid = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + first, end, pid);
    if (ec != std::errc() || pid <= 0) return std::nullopt;
    return pid;
}

// Signal 0 only probes. EPERM means the process exists but belongs to another user, so it still
// counts as alive.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Creates `file` holding our PID only if it does not exist yet: written beside it and linked into
// place, so that another program never reads a half-written lock.
bool create_exclusively(const fs::path& file) {
    // The temp name carries our PID so two processes never share it. held_mutex keeps two threads
    // of this process from writing it at once.
    const fs::path temp = file.parent_path() / fmt::format("LTMP.{}", ::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw SerialPortError(fmt::format("cannot write the lock {}: {}", temp.string(), std::strerror(errno)));
    const std::string content = fmt::format("{:>10}\n", ::getpid());
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    // link fails with EEXIST when the lock already exists, where rename would overwrite it. errno
    // is saved before unlink can change it.
    const bool linked = written && ::link(temp.c_str(), file.c_str()) == 0;
    const int err = errno;
    ::unlink(temp.c_str());
    if (!written) throw SerialPortError(fmt::format("cannot write the lock {}", temp.string()));
    if (!linked && err != EEXIST)
        throw SerialPortError(fmt::format("cannot create the lock {}: {}", file.string(), std::strerror(err)));
    // False only when the lock file already exists; every other failure throws.
    return linked;
}

}  // namespace

std::optional<fs::path> PortLock::lock_folder() {
    for (const char* folder : {"/run/lock", "/var/lock"})
        if (::access(folder, W_OK | X_OK) == 0) return fs::path(folder);
    return std::nullopt;
}

fs::path PortLock::lock_file(const std::string& port, const fs::path& folder) {
    std::error_code ec;
    // Resolving links maps two names of one device to one lock. A path that cannot be resolved
    // falls back to the name as given.
    fs::path device = fs::canonical(port, ec);
    if (ec) device = port;
    // "/dev/ttyUSB0" gives "LCK..ttyUSB0"; a path outside /dev such as "/tmp/vport/a" gives
    // "LCK..tmp_vport_a".
    std::string name = device.lexically_relative("/dev").string();
    if (name.empty() || name.starts_with("..")) name = device.relative_path().string();
    for (char& c : name)
        if (c == '/') c = '_';
    return folder / ("LCK.." + name);
}

PortLock::PortLock(const std::string& port) {
    const auto folder = lock_folder();
    if (!folder) {
        static std::once_flag logged;
        std::call_once(logged, [] { LOG_WARNING("No writable lock folder: serial ports are not locked against other programs"); });
        return;
    }
    const fs::path file = lock_file(port, *folder);
    std::lock_guard lock(held_mutex);
    // A lock this process already holds is shared by count, not created again.
    if (auto it = held().find(file); it != held().end()) {
        ++it->second;
        _file = file;
        return;
    }
    // Two rounds: a stale lock is removed in the first and taken in the second.
    for (int round = 0; round < 2; ++round) {
        if (create_exclusively(file)) {
            held()[file] = 1;
            _file = file;
            return;
        }
        const auto owner = read_owner(file);
        // A lock naming our own PID is treated as stale too, since held() has no entry for it.
        if (owner && *owner != ::getpid() && alive(*owner))
            throw SerialPortBusy(fmt::format("port busy: used by PID {}", *owner));
        LOG_INFO("Removing the stale lock {} (PID {} is gone)", file.string(), owner ? *owner : 0);
        ::unlink(file.c_str());
    }
    // Reached when creation fails in both rounds, for example when another program recreates the
    // file between removal and retry.
    throw SerialPortError(fmt::format("cannot take the lock {}", file.string()));
}

PortLock::~PortLock() {
    if (_file.empty()) return;
    std::lock_guard lock(held_mutex);
    auto it = held().find(_file);
    // Other holders keep the file; only the last holder erases the entry and may remove it.
    if (it == held().end() || --it->second > 0) return;
    held().erase(it);
    // Only our own lock is removed: never one another program took after a stale takeover.
    if (read_owner(_file) == ::getpid()) ::unlink(_file.c_str());
}
