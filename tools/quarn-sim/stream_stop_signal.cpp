/*
 * Latches SIGUSR1 in a flag that take() reads and clears, so each signal is seen by one call;
 * signals arriving between calls merge into one.
 */
#include "stream_stop_signal.h"

#include <signal.h>

namespace sim {
namespace {

volatile sig_atomic_t g_stream_stop = 0;

void on_signal(int) { g_stream_stop = 1; }

}  // namespace

void StreamStopSignal::install() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
}

bool StreamStopSignal::take() {
    if (!g_stream_stop) return false;
    g_stream_stop = 0;
    return true;
}

}  // namespace sim
