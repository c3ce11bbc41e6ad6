#pragma once
// The serial port of the tester: one shared, re-openable object over a POSIX file descriptor.
//
// Why our own class: the same port object passes between the GUI thread, a flasher thread and a
// transfer thread, and is closed from another thread to stop a transfer. Every wait is bounded by
// a time-out and watches a wake-up descriptor, so close() from another thread ends a blocked read
// or write at once and never closes a descriptor that another call is still using.
//
// Byte strings: raw bytes travel as std::string (`Bytes`), one char per byte, never as text.
//
// Errors are exceptions: SerialPortError for any failure, and SerialDeviceGone (derived from it)
// when the device is no longer there (I/O error, hang-up, device node vanished): an unplug.
//
// A port has one owner: open() takes the device's lock file (PortLock) and opens it exclusively
// (TIOCEXCL), so that a second program neither steals bytes from the stream nor stops it; that
// program gets SerialPortBusy ("port busy: used by PID N").

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "logging/stack_trace.h"

using Bytes = std::string;

// Remembers where it was thrown: a failed connection is logged with that place.
class SerialPortError : public TracedError {
public:
    using TracedError::TracedError;
};

class SerialDeviceGone : public SerialPortError {
public:
    using SerialPortError::SerialPortError;
};

class PortLock;

class SerialPort {
public:
    static constexpr double DEFAULT_READ_TIMEOUT_S = 1.0;
    static constexpr double DEFAULT_WRITE_TIMEOUT_S = 1.0;

    SerialPort();
    // Opens at once; throws SerialPortError when the port cannot be opened.
    SerialPort(const std::string& port, int baudrate, double read_timeout_s = DEFAULT_READ_TIMEOUT_S,
               double write_timeout_s = DEFAULT_WRITE_TIMEOUT_S);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `port` (a device path such as /dev/ttyACM0 or /dev/pts/3) in raw mode, 8N1, no flow
    // control. An open port is closed first, so the object can be switched to another device.
    // Baud rates the platform has no constant for (e.g. 5 120 000) are set as custom rates where
    // the driver allows; a driver that refuses fails the open. Time-outs are in seconds; 0 means
    // "do not wait"; negative values count as 0.
    void open(const std::string& port, int baudrate, double read_timeout_s = DEFAULT_READ_TIMEOUT_S,
              double write_timeout_s = DEFAULT_WRITE_TIMEOUT_S);

    // Safe from any thread at any time, also while another thread is blocked in read or write:
    // that call ends with SerialPortError("Port closed ...") and the descriptor is released only
    // after it has left. Closing a closed port does nothing.
    void close();
    bool is_open() const;

    std::string port() const;
    int baudrate() const;
    double timeout() const { return _read_timeout.load(); }
    void set_timeout(double seconds);
    double write_timeout() const { return _write_timeout.load(); }
    void set_write_timeout(double seconds);

    // Up to `n` bytes: returns as soon as `n` bytes are there, or with fewer (maybe none) when the
    // read time-out passes.
    Bytes read(std::size_t n);
    // Bytes received and not yet read; never waits.
    std::size_t in_waiting();
    // Writes every byte or throws (SerialPortError "Write timeout" when the device does not take
    // them within the write time-out). Returns the number of bytes written.
    std::size_t write(const Bytes& data);
    // Waits (at most the write time-out) until the driver has sent what was written.
    void flush();
    void reset_input_buffer();
    void reset_output_buffer();

private:
    class Use;
    friend class Use;

    int _wake_fd = -1;  // eventfd: close() signals it to end blocked waits
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    std::mutex _open_mutex;  // serialises open() against open()
    int _fd = -1;
    std::unique_ptr<PortLock> _lock;  // held while _fd is open
    int _users = 0;
    bool _closing = false;
    std::string _port;
    int _baudrate = 0;
    std::atomic<double> _read_timeout{DEFAULT_READ_TIMEOUT_S};
    std::atomic<double> _write_timeout{DEFAULT_WRITE_TIMEOUT_S};
};

namespace serial_detail {
// Sets a baud rate that has no Bxxx constant (Linux termios2 / BOTHER). False when refused.
bool set_custom_baudrate(int fd, int baudrate);
}  // namespace serial_detail
