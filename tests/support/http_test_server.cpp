/*
 * Serves the download tests over loopback. The constructor binds a kernel-chosen port, listens,
 * and starts an acceptor thread that polls both the listening socket and a wake pipe. Each
 * accepted connection gets its own thread running serve, which reads the request head, records the
 * path and User-Agent, looks up the route, and writes the status line, headers and the allowed
 * part of the body. Routes, recorded requests and connection threads share one mutex. The
 * destructor sets the stopping flag, wakes stalled connections through the condition variable and
 * the acceptor through the pipe, then joins every thread before closing the descriptors.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Port 0 lets the kernel pick a free port. A failed socket() is only caught by the fd < 0 test
// after setsockopt, which then just fails on the bad descriptor.
int bound_socket(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("bind failed");
    return fd;
}

// Reads back the port the kernel actually assigned, which is needed after binding port 0.
int port_of(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// send may take only part of the buffer, so this loops until all bytes are out. MSG_NOSIGNAL turns
// a closed peer into an error return instead of SIGPIPE. It returns false on an error or a
// zero-byte send.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The match is case-insensitive because it searches a lowercased copy, so `name` must be passed in
// lowercase. Offsets found in the copy index `head` directly, since lowercasing keeps the length.
// Requiring "\r\n" before the name means the request line never matches. For "\r\nUser-Agent:
// x\r\n", start = at + 10 + 3 skips CRLF, name and colon. A missing header gives an empty string.
std::string header_value(const std::string& head, const std::string& name) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    auto start = at + name.size() + 3;
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace

// The wake pipe must exist before the acceptor thread starts, because the thread polls it from its
// first iteration.
HttpTestServer::HttpTestServer() {
    _listen = bound_socket(0);
    ::listen(_listen, 16);
    _port = port_of(_listen);
    if (::pipe2(_wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    _acceptor = std::thread([this] { accept_loop(); });
}

// The acceptor is joined before the connection list is swapped out, so no new connection thread
// can be added after the swap. `(void)!` discards write's result without a warn-unused-result
// warning.
HttpTestServer::~HttpTestServer() {
    _stopping = true;
    _stop_cv.notify_all();
    (void)!::write(_wake[1], "x", 1);
    _acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(_mutex);
        connections.swap(_connections);
    }
    for (auto& t : connections) t.join();
    ::close(_listen);
    ::close(_wake[0]);
    ::close(_wake[1]);
}

std::string HttpTestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }

void HttpTestServer::route(const std::string& path, Response response) {
    std::lock_guard lock(_mutex);
    _routes[path] = std::make_shared<const Response>(std::move(response));
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

int HttpTestServer::count(const std::string& path) const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(std::count_if(_requests.begin(), _requests.end(), [&](const Request& r) { return r.path == path; }));
}

int HttpTestServer::closed_port() {
    const int fd = bound_socket(0);
    const int port = port_of(fd);
    ::close(fd);
    return port;
}

// poll has no timeout and returns on a new connection or the wake byte. Stopping is checked first,
// so a connection pending at shutdown is never accepted.
void HttpTestServer::accept_loop() {
    for (;;) {
        pollfd fds[2] = {{_listen, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (stopping()) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(_mutex);
        // The thread is added under the mutex so the destructor's swap sees it and joins it.
        _connections.emplace_back([this, fd] { serve(fd); });
    }
}

// Reads until the blank line ending the head, or 64 KiB; any request body is ignored. The path is
// the text between the first two spaces: "GET /fw.bin HTTP/1.1" gives "/fw.bin", and a query
// string stays part of it.
void HttpTestServer::serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
    }
    const auto first_space = head.find(' ');
    const std::string path =
        first_space == std::string::npos ? "" : head.substr(first_space + 1, head.find(' ', first_space + 1) - first_space - 1);
    // Shared, not copied: a benchmark measures the downloader's memory, not the server's.
    auto found = std::make_shared<const Response>(Response{404, "Not Found", "not found"});
    {
        std::lock_guard lock(_mutex);
        _requests.push_back({path, header_value(head, "user-agent")});
        if (auto it = _routes.find(path); it != _routes.end()) found = it->second;
    }
    const Response& response = *found;
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    // Without Content-Length the client can find the end only when the connection closes, which
    // "Connection: close" announces.
    if (response.content_length) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    std::size_t body_bytes = response.body.size();
    // Both options shorten the body. With a 1000-byte body and cut_after 300, 300 bytes go out and
    // the socket closes. With stall_after, the thread then waits for shutdown, keeping the
    // connection open and silent.
    if (response.cut_after) body_bytes = std::min(body_bytes, *response.cut_after);
    if (response.stall_after) body_bytes = std::min(body_bytes, *response.stall_after);
    if (send_all(fd, out.data(), out.size()) && send_all(fd, response.body.data(), body_bytes) && response.stall_after) {
        std::unique_lock lock(_mutex);
        _stop_cv.wait(lock, [this] { return stopping(); });
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
