/*
 * Builds the real-time WaitClock: seconds from the steady clock, and a sleep that skips zero or
 * negative durations.
 */
#include "controller/wait_clock.h"

#include <chrono>
#include <thread>

WaitClock system_wait_clock() {
    return {[] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
            [](double seconds) {
                if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            }};
}
