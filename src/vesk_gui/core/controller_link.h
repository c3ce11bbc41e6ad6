#pragma once
// The one way a controller is brought up for live data, used by a connection the user makes, by
// the worker's reconnection and by the update centre's restoration after a firmware update.

#include <memory>
#include <optional>
#include <string>

class Pimlo;

// Opens a controller on `port` (the one attached tester when no port is given) at `baudrate` in
// protocol mode with asynchronous replies, and sends the start-protocol frame, after which the
// tester streams once it is told an interval. Waits 50 ms after opening and 100 ms after the
// frame so that the tester is ready. On failure nothing stays open and the failure reaches the
// caller.
std::shared_ptr<Pimlo> open_streaming_controller(const std::optional<std::string>& port, int baudrate);
