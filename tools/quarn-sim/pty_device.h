#pragma once
// The simulated USB serial device: a pseudo-terminal whose slave side the host opens as its port.
// The simulator keeps a slave descriptor of its own open, so the master never reports a hang-up
// while the host has the port closed (that would make poll() spin). Closing it is an unplug: the
// host's reads and writes then fail with EIO.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

class PtyDevice {
public:
    PtyDevice() = default;
    ~PtyDevice() { close(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Opens a new pseudo-terminal in raw mode; throws std::runtime_error on failure.
    void open();
    void close();
    bool is_open() const { return _master >= 0; }

    int fd() const { return _master; }
    const std::string& port_name() const { return _name; }

    enum class WriteResult { Written, Dropped, Failed };
    // Writes `bytes` in one write when it fits. When the host does not read and the buffer is
    // full the whole message is dropped, as the device would lose it, rather than splitting it,
    // and the unread backlog is discarded.
    WriteResult write(std::span<const std::uint8_t> bytes);

    // Waits until the host has read everything sent (at most `timeout`). Closing the terminal
    // discards what the host has not read yet, so a last answer needs this before an unplug.
    bool wait_drained(std::chrono::milliseconds timeout);

    // Reads what the host has written, without blocking; empty when nothing is there.
    std::vector<std::uint8_t> read_available();

private:
    int _master = -1;
    int _slave = -1;
    std::string _name;
};

}  // namespace sim
