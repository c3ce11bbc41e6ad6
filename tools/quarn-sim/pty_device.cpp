#include "pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sim {

void PtyDevice::open() {
    close();
    // Raw on both sides: frames carry 0x0D, 0x11 and 0x13, which a cooked terminal would change.
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B921600);
    cfsetospeed(&raw, B921600);
    char name[128] = {};
    if (::openpty(&_master, &_slave, name, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    _name = name;
    termios master_mode{};
    if (tcgetattr(_master, &master_mode) == 0) {
        cfmakeraw(&master_mode);
        tcsetattr(_master, TCSANOW, &master_mode);
    }
    const int flags = fcntl(_master, F_GETFL);
    fcntl(_master, F_SETFL, flags | O_NONBLOCK);
    fcntl(_master, F_SETFD, FD_CLOEXEC);
    fcntl(_slave, F_SETFD, FD_CLOEXEC);
}

void PtyDevice::close() {
    if (_master >= 0) ::close(_master);
    if (_slave >= 0) ::close(_slave);
    _master = _slave = -1;
}

PtyDevice::WriteResult PtyDevice::write(std::span<const std::uint8_t> bytes) {
    if (_master < 0) return WriteResult::Failed;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (done == 0) {
                // Nobody reads: discard the backlog too, so a host that opens the port later
                // starts with fresh data instead of minutes-old frames.
                tcflush(_slave, TCIFLUSH);
                return WriteResult::Dropped;
            }
            // Part of the message is out: finish it, or the host would see a broken frame.
            pollfd pfd{_master, POLLOUT, 0};
            if (::poll(&pfd, 1, 200) <= 0) return WriteResult::Failed;
            continue;
        }
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

bool PtyDevice::wait_drained(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int unread = 0;
        // Our own slave descriptor sees the host's input queue.
        if (_slave < 0 || ::ioctl(_slave, FIONREAD, &unread) != 0 || unread == 0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        ::poll(nullptr, 0, 5);
    }
}

std::vector<std::uint8_t> PtyDevice::read_available() {
    std::vector<std::uint8_t> out;
    if (_master < 0) return out;
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(_master, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: drained; EIO cannot happen while our own slave descriptor is open
    }
    return out;
}

}  // namespace sim
