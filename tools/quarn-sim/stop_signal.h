#pragma once
// SIGINT, SIGTERM and SIGHUP end the simulator cleanly: the handler writes to a pipe that every
// poll() loop watches, so a stop interrupts any wait at once and the registry entry is removed.

#include <chrono>

namespace sim {

class StopSignal {
public:
    static void install();
    // Readable once a stop was asked for.
    static int fd();
    static bool requested();
    // Waits `duration` or until a stop; false when stopped.
    static bool sleep(std::chrono::milliseconds duration);
};

}  // namespace sim
