/*
 * Opens a raw pseudo-terminal pair at construction and closes both ends at destruction; write and
 * read act on the master side.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

PtyPair::PtyPair() {
    char name[256] = {};
    termios raw{};
    // Raw mode passes bytes through unchanged: no echo, line editing or newline translation.
    cfmakeraw(&raw);
    if (openpty(&_master, &_slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    _slave_name = name;
}

PtyPair::~PtyPair() {
    close_master();
    if (_slave >= 0) ::close(_slave);
}

void PtyPair::write(const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(_master, bytes.data() + done, bytes.size() - done);
        // Partial writes are retried until all bytes are out; a zero or failed write throws.
        if (n <= 0) throw std::runtime_error("pty write failed");
        done += static_cast<size_t>(n);
    }
}

std::vector<unsigned char> PtyPair::read(std::chrono::milliseconds timeout) {
    std::vector<unsigned char> out;
    pollfd pfd{_master, POLLIN, 0};
    int wait_ms = static_cast<int>(timeout.count());
    // The first wait uses the full timeout; after data has come, 20 ms of silence, a read error or
    // an event other than POLLIN ends the read.
    while (::poll(&pfd, 1, wait_ms) > 0 && (pfd.revents & POLLIN)) {
        unsigned char buf[4096];
        const ssize_t n = ::read(_master, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        wait_ms = 20;
    }
    return out;
}

void PtyPair::close_master() {
    if (_master >= 0) {
        ::close(_master);
        // Reset to -1 so a second close and the destructor do nothing.
        _master = -1;
    }
}
