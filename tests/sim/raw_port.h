/*
 * Wraps a POSIX tty file descriptor opened non-blocking in raw mode. Reads wait with poll against
 * one deadline for the whole call and return what arrived when it passes. A hangup, a poll error
 * or a failed read throws std::runtime_error, and so does a short write.
 */
#pragma once
// Minimal raw serial port for the tests (stand-in until the project's SerialPort is available).

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

class RawPort {
public:
    RawPort(const std::string& port, int /*baudrate*/, double read_timeout_s = 1.0) : _timeout(read_timeout_s) {
        // O_NONBLOCK keeps open from blocking, and O_NOCTTY keeps the port from becoming the
        // controlling terminal.
        _fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (_fd < 0) throw std::runtime_error("cannot open " + port);
        termios t{};
        tcgetattr(_fd, &t);
        // cfmakeraw turns off echo and line processing, so every byte, including 0x1A and NUL,
        // passes through unchanged.
        cfmakeraw(&t);
        tcsetattr(_fd, TCSANOW, &t);
    }
    ~RawPort() { ::close(_fd); }
    void set_timeout(double s) { _timeout = s; }
    std::size_t write(const std::string& data) {
        if (::write(_fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) throw std::runtime_error("write");
        return data.size();
    }
    std::size_t in_waiting() {
        int n = 0;
        // FIONREAD reports how many bytes the driver holds. A failure is treated like a device
        // that has gone.
        if (::ioctl(_fd, FIONREAD, &n) != 0) throw std::runtime_error("gone");
        return static_cast<std::size_t>(n);
    }
    // Returns up to n bytes. When the timeout set by set_timeout passes first, it returns the
    // bytes collected so far, which may be none.
    std::string read(std::size_t n) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(_timeout);
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0) break;
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            if (p.revents & (POLLHUP | POLLERR)) throw std::runtime_error("gone");
            char buf[4096];
            // Each read asks for no more than the bytes still missing, up to the 4096-byte buffer.
            const ssize_t r = ::read(_fd, buf, std::min(sizeof buf, n - out.size()));
            if (r <= 0) throw std::runtime_error("gone");
            out.append(buf, static_cast<std::size_t>(r));
        }
        return out;
    }

private:
    int _fd = -1;
    double _timeout;
};
