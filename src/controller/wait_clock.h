#pragma once
// The time source of every long wait in the device library (bootloader entry, draining, retries,
// YMODEM waits): replaceable, so that unit tests run minutes of waiting in a moment while the
// application and the end-to-end tests keep the real timings.

#include <functional>

struct WaitClock {
    std::function<double()> now;        // seconds, monotonic
    std::function<void(double)> sleep;  // seconds
};

// Real time: the steady clock and this_thread::sleep_for.
WaitClock system_wait_clock();
