#pragma once
// The one way a controller is brought up for live data, used by a connection the user makes, by
// the worker's reconnection and by the update centre's restoration after a firmware update.

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Pimlo;
class QObject;

// The tester needs these pauses: after the port is opened, before it takes the start-protocol
// frame; and after the frame, before it takes the streaming interval.
inline constexpr int SETTLE_AFTER_OPEN_MS = 50;
inline constexpr int SETTLE_AFTER_START_MS = 100;

// Opens a controller on `port` (the one attached tester when no port is given) at `baudrate` in
// protocol mode with asynchronous replies, and sends the start-protocol frame, after which the
// tester streams once it is told an interval. Waits the settle times above on the calling thread.
// On failure nothing stays open and the failure reaches the caller.
std::shared_ptr<Pimlo> open_streaming_controller(const std::optional<std::string>& port, int baudrate);

// The same with its waits as timer steps of the calling thread's event loop, which stays free
// meanwhile. Opening fails at once (thrown); afterwards `done` gets the controller, or null and
// the failure's text (nothing stays open then). Nothing is called once `context` is gone.
using StreamingControllerReady = std::function<void(std::shared_ptr<Pimlo> controller, const std::string& error)>;
void open_streaming_controller_stepwise(const std::string& port, int baudrate, QObject* context,
                                        StreamingControllerReady done);
