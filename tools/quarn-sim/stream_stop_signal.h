#pragma once
// SIGUSR1 stops the measurement stream as "getmsg 0" from the host does: a tester that is connected
// and silent, which benches of the host need without the host itself stopping the stream. The
// stream loop wakes at least once a streaming interval, so it sees the signal within one.

namespace sim {

class StreamStopSignal {
public:
    static void install();
    // True once after each SIGUSR1.
    static bool take();
};

}  // namespace sim
