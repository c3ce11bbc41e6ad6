/*
 * Turns SIGINT, SIGTERM and SIGHUP into a stop request by the self-pipe method: the handler sets a
 * flag and writes a byte to a non-blocking pipe whose read end fd() hands to poll() loops, and
 * sleep() waits on that same pipe.
 */
#include "stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace sim {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_stop = 0;

void on_signal(int) {
    // Saved and restored because write() may change errno under the code the signal interrupted.
    const int saved = errno;
    g_stop = 1;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

}  // namespace

void StopSignal::install() {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the stop pipe");
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int StopSignal::fd() { return g_pipe[0]; }

bool StopSignal::requested() { return g_stop != 0; }

bool StopSignal::sleep(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // One extra millisecond, so a wait cut down to whole milliseconds does not wake just short
        // of the end.
        pollfd pfd{fd(), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
    }
    return false;
}

}  // namespace sim
