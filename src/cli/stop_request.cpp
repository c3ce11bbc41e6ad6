/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP. The handler only sets an atomic flag, which
 * command loops poll through raised().
 */
#include "cli/stop_request.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> g_raised{false};

void on_signal(int) { g_raised.store(true); }

}  // namespace

void StopRequest::install() {
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

bool StopRequest::raised() { return g_raised.load(); }
