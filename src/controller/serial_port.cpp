/*
 * Wraps a POSIX serial descriptor so that one object can be opened, used and closed from different
 * threads. Each I/O method first builds a Use guard under _mutex. The guard copies the descriptor
 * and counts the caller in _users, and every wait goes through Use::wait, which polls both the
 * device and the eventfd _wake_fd. close() sets _closing and signals the eventfd so that blocked
 * polls throw. It then waits on _idle until _users reaches zero, and only then closes the
 * descriptor and drops the PortLock. open() takes the lock file, opens non-blocking and exclusive,
 * and sets raw 8N1 through configure(), using the termios2 helper for rates without a constant.
 */
#include "controller/serial_port.h"

#include "controller/port_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// EIO, ENXIO and ENODEV are the errno values treated as an unplug; every other errno becomes a
// plain SerialPortError.
bool means_device_gone(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

// For example, fail("/dev/ttyACM0", "read", EIO) throws SerialDeviceGone, and the same call with
// EAGAIN throws SerialPortError.
[[noreturn]] void fail(const std::string& port, const char* what, int err) {
    const std::string text = fmt::format("{} failed on {}: [Errno {}] {}", what, port, err, std::strerror(err));
    if (means_device_gone(err)) throw SerialDeviceGone(text);
    throw SerialPortError(text);
}

[[noreturn]] void gone(const std::string& port) {
    throw SerialDeviceGone(fmt::format("device {} disconnected (hang-up)", port));
}

// Negative time-outs clamp to 0, so the deadline is now and ms_until() returns 0 at once.
Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

// Rounds up, so 0.3 ms left still waits 1 ms instead of 0. It is capped at 60 000 ms, and callers
// call it again on each loop, so a longer time-out is served in slices.
int ms_until(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const double ms = std::chrono::duration<double, std::milli>(left).count();
    return static_cast<int>(std::min(std::ceil(ms), 60'000.0));
}

// B0 doubles as "no constant for this rate", and configure() then takes the custom-rate path. Only
// the exact values listed map here: 9600 gives B9600, while 5 120 000 gives B0.
speed_t standard_speed(int baudrate) {
    switch (baudrate) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 500000: return B500000;
        case 576000: return B576000;
        case 921600: return B921600;
        case 1000000: return B1000000;
        case 1152000: return B1152000;
        case 1500000: return B1500000;
        case 2000000: return B2000000;
        case 2500000: return B2500000;
        case 3000000: return B3000000;
        case 3500000: return B3500000;
        case 4000000: return B4000000;
        default: return B0;
    }
}

// Raw 8N1 without any flow control or character translation: frames carry 0x0D, 0x11 and 0x13.
void configure(int fd, const std::string& port, int baudrate) {
    // Starts from the current settings, so flags not cleared below keep the driver's values.
    termios t{};
    if (::tcgetattr(fd, &t) != 0) fail(port, "tcgetattr", errno);
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IUCLC);
    t.c_oflag &= ~(OPOST | ONLCR | OCRNL);
    t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN | ECHOCTL | ECHOKE);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // VMIN=0 and VTIME=0 make read() return at once with whatever is there, so all waiting is done
    // by poll() against a deadline.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = standard_speed(baudrate);
    if (speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    // A custom rate is set only after tcsetattr, which would otherwise rewrite the speed bits that
    // set_custom_baudrate changes.
    if (::tcsetattr(fd, TCSANOW, &t) != 0) fail(port, "tcsetattr", errno);
    // A refused rate, or one the driver reads back more than 3 % off, fails here; open() then
    // closes the descriptor.
    if (speed == B0 && !serial_detail::set_custom_baudrate(fd, baudrate))
        throw SerialPortError(fmt::format("Invalid baud rate: {} (not supported by {})", baudrate, port));
    // USB CDC devices send only with DTR raised; a pseudo-terminal has no modem lines (ENOTTY).
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIS, &lines);
}

}  // namespace

// Registers one call that uses the descriptor, so that close() waits for it to leave.
class SerialPort::Use {
public:
    // No new call can register once close() has set _closing. `name` stays valid because close()
    // cannot finish while _users is nonzero, and open() assigns _port only after that close().
    explicit Use(SerialPort& port) : _port(port) {
        std::lock_guard lock(port._mutex);
        if (port._fd < 0 || port._closing) throw SerialPortError("Attempting to use a port that is not open");
        fd = port._fd;
        name = &port._port;
        ++port._users;
    }
    ~Use() {
        std::lock_guard lock(_port._mutex);
        // The last caller to leave wakes close(), which waits on _idle for _users == 0.
        if (--_port._users == 0) _port._idle.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    // Waits for `events` on the descriptor or for close(); returns the descriptor's revents
    // (0 on time-out).
    short wait(short events, int timeout_ms) const {
        // The eventfd stays readable from close()'s write until close() drains it, so every call
        // waiting in that window wakes, not just one.
        pollfd fds[2] = {{fd, events, 0}, {_port._wake_fd, POLLIN, 0}};
        for (;;) {
            const int r = ::poll(fds, 2, timeout_ms);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) fail(*name, "poll", errno);
            break;
        }
        // A close signal wins over device events reported by the same poll.
        if (fds[1].revents & POLLIN) throw SerialPortError(fmt::format("Port {} closed during the operation", *name));
        return fds[0].revents;
    }

    int fd = -1;
    const std::string* name = nullptr;  // stable while this call is registered

private:
    SerialPort& _port;
};

SerialPort::SerialPort() {
    _wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wake_fd < 0) throw SerialPortError(fmt::format("eventfd failed: {}", std::strerror(errno)));
}

SerialPort::SerialPort(const std::string& port, int baudrate, double read_timeout_s, double write_timeout_s)
    : SerialPort() {
    // The delegated constructor has finished, so a failure here still runs the destructor.
    open(port, baudrate, read_timeout_s, write_timeout_s);
}

SerialPort::~SerialPort() {
    close();
    if (_wake_fd >= 0) ::close(_wake_fd);
}

void SerialPort::open(const std::string& port, int baudrate, double read_timeout_s, double write_timeout_s) {
    // Two open() calls cannot interleave; close() takes only _mutex, so it can still run and end
    // calls in flight.
    std::lock_guard open_lock(_open_mutex);
    // The old device is fully released before the new lock is taken, so reopening the same path
    // does not meet its own lock.
    close();
    // Taken before the device is touched: another program's port keeps its settings.
    auto lock = std::make_unique<PortLock>(port);
    // O_NONBLOCK keeps read and write from blocking, so every wait goes through Use::wait;
    // O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY) throw SerialPortBusy(fmt::format("port busy: {} is opened exclusively by another program", port));
        throw SerialPortError(fmt::format("could not open port {}: [Errno {}] {}", port, err, std::strerror(err)));
    }
    try {
        if (!::isatty(fd)) throw SerialPortError(fmt::format("could not open port {}: not a serial device", port));
        // Further opens fail with EBUSY (for programs without CAP_SYS_ADMIN) until we close.
        (void)::ioctl(fd, TIOCEXCL);
        configure(fd, port, baudrate);
    } catch (...) {
        ::close(fd);
        // The descriptor is closed here, and the PortLock in `lock` is freed by its unique_ptr as
        // the exception leaves.
        throw;
    }
    set_timeout(read_timeout_s);
    set_write_timeout(write_timeout_s);
    std::lock_guard guard(_mutex);
    // Descriptor, lock, name and rate are published together under _mutex, so a Use never pairs
    // the new descriptor with the old name.
    _fd = fd;
    _lock = std::move(lock);
    _port = port;
    _baudrate = baudrate;
}

void SerialPort::close() {
    std::unique_lock lock(_mutex);
    // A port that is already closed returns at once, since the predicate already holds.
    if (_fd < 0 || _closing) {
        // A concurrent close() is already at work: wait for it so that callers see a closed port.
        _idle.wait(lock, [this] { return !_closing; });
        return;
    }
    // From here on, new Use guards throw.
    _closing = true;
    const uint64_t one = 1;
    (void)!::write(_wake_fd, &one, sizeof one);
    // The mutex is released while waiting, so leaving calls can decrement _users.
    _idle.wait(lock, [this] { return _users == 0; });
    ::close(_fd);
    _fd = -1;
    _lock.reset();
    // Resets the eventfd counter so that waits after the next open() do not see a stale wake-up;
    // the eventfd is non-blocking, so this read cannot hang.
    uint64_t drained = 0;
    (void)!::read(_wake_fd, &drained, sizeof drained);
    _closing = false;
    // Wakes other close() callers that are waiting for _closing to clear.
    _idle.notify_all();
}

bool SerialPort::is_open() const {
    std::lock_guard lock(_mutex);
    return _fd >= 0 && !_closing;
}

std::string SerialPort::port() const {
    std::lock_guard lock(_mutex);
    return _port;
}

int SerialPort::baudrate() const {
    std::lock_guard lock(_mutex);
    return _baudrate;
}

// Each call reads the time-out once at its start, so a change applies from the next call.
void SerialPort::set_timeout(double seconds) { _read_timeout.store(std::max(0.0, seconds)); }

void SerialPort::set_write_timeout(double seconds) { _write_timeout.store(std::max(0.0, seconds)); }

Bytes SerialPort::read(std::size_t n) {
    Use use(*this);
    // Bytes already taken are returned before a failure is raised: the failure (a hang-up, an I/O
    // error) repeats on the next call, the bytes would be lost for good.
    Bytes out;
    if (n == 0) return out;
    // The reserve is capped, so a huge n does not allocate up front.
    out.reserve(std::min<std::size_t>(n, 65536));
    // The deadline is fixed once per call, so time spent receiving counts against it. With 1 s and
    // one byte every 0.4 s, about 3 bytes come back.
    const auto deadline = deadline_after(_read_timeout.load());
    char buf[4096];
    while (out.size() < n) {
        const ssize_t r = ::read(use.fd, buf, std::min(sizeof buf, n - out.size()));
        if (r > 0) {
            out.append(buf, static_cast<std::size_t>(r));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) {
            // Bytes already read are returned, and the error comes again on the next call.
            if (!out.empty()) break;
            fail(*use.name, "read", errno);
        }
        // Nothing there now (raw mode reads 0 bytes then): wait for data, a hang-up or close().
        const int wait_ms = ms_until(deadline);
        const short revents = use.wait(POLLIN, wait_ms);
        if (revents & POLLIN) {
            // Reading right after POLLIN tells data apart from the readable-but-empty state of a
            // hang-up.
            const ssize_t again = ::read(use.fd, buf, std::min(sizeof buf, n - out.size()));
            if (again > 0) {
                out.append(buf, static_cast<std::size_t>(again));
                continue;
            }
            if (again < 0 && errno != EAGAIN && errno != EINTR) {
                if (!out.empty()) break;
                fail(*use.name, "read", errno);
            }
            // Readable but empty: the other side has hung up.
            if (revents & (POLLHUP | POLLERR)) {
                if (!out.empty()) break;
                gone(*use.name);
            }
            continue;
        }
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            if (!out.empty()) break;
            gone(*use.name);
        }
        // Only a wait that had no time left ends the loop; a 60 s slice that ran out loops again.
        if (wait_ms == 0) break;
    }
    return out;
}

std::size_t SerialPort::in_waiting() {
    Use use(*this);
    int n = 0;
    if (::ioctl(use.fd, FIONREAD, &n) != 0) fail(*use.name, "in_waiting", errno);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t SerialPort::write(const Bytes& data) {
    Use use(*this);
    const auto deadline = deadline_after(_write_timeout.load());
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t r = ::write(use.fd, data.data() + done, data.size() - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) fail(*use.name, "write", errno);
        const int wait_ms = ms_until(deadline);
        // A zero write time-out fails as soon as the driver stops taking bytes, after writing what
        // fit.
        if (wait_ms == 0) throw SerialPortError(fmt::format("Write timeout on {}", *use.name));
        const short revents = use.wait(POLLOUT, wait_ms);
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) gone(*use.name);
    }
    return done;
}

void SerialPort::flush() {
    Use use(*this);
    const auto deadline = deadline_after(_write_timeout.load());
    for (;;) {
        int pending = 0;
        // Drivers without an output-queue count (ENOTTY, EINVAL) have nothing we can wait for.
        if (::ioctl(use.fd, TIOCOUTQ, &pending) != 0) {
            if (means_device_gone(errno)) fail(*use.name, "flush", errno);
            return;
        }
        // When the time-out runs out with bytes still queued, flush returns without an error.
        if (pending <= 0 || ms_until(deadline) == 0) return;
        // Polling with no events returns only on hang-up, error, close() or after at most 1 ms, so
        // the queue count is rechecked about every millisecond.
        const short revents = use.wait(0, std::min(1, ms_until(deadline)));
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) gone(*use.name);
    }
}

void SerialPort::reset_input_buffer() {
    Use use(*this);
    // TCIFLUSH discards bytes received but not read; TCOFLUSH discards bytes written but not yet
    // sent.
    if (::tcflush(use.fd, TCIFLUSH) != 0) fail(*use.name, "reset_input_buffer", errno);
}

void SerialPort::reset_output_buffer() {
    Use use(*this);
    if (::tcflush(use.fd, TCOFLUSH) != 0) fail(*use.name, "reset_output_buffer", errno);
}
