#pragma once
// What a firmware flasher tells its user, and the hand-over between its threads and the user's
// callbacks: status events and overall percentages go into two queues that the UI daemon thread
// delivers to the progress and status callbacks in order (polling at most every 0.1 s when both
// are empty), so that posting never blocks the working threads.
//
// Shared ownership: the flasher, its flash thread and any transfer or detection thread that
// outlives a time-out hold the reporter. detach() (the flasher's destructor) drops every user
// callback first, so nothing reaches a receiver that is gone; the daemon ends with the flasher.

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "controller/blocking_queue.h"
#include "controller/device_event.h"
#include "controller/discovery.h"
#include "ymodem_update/ymodem.h"

class FlashReporter {
public:
    using ProgressCallback = std::function<void(int percent)>;
    using StatusCallback = std::function<void(const DeviceEvent& status)>;
    using CompleteCallback = std::function<void(bool success)>;
    using DebugCallback = std::function<void()>;

    FlashReporter();
    ~FlashReporter();
    FlashReporter(const FlashReporter&) = delete;
    FlashReporter& operator=(const FlashReporter&) = delete;

    void set_progress_callback(ProgressCallback callback);
    void set_status_callback(StatusCallback callback);
    void set_complete_callback(CompleteCallback callback);
    void set_debug_callback(DebugCallback callback);

    // Logs "Status update: {text}" and queues the event for the daemon.
    void post_status(const DeviceEvent& status);
    // The progress filter: a lower value is refused, a repeat dropped (a repeated 100 passes).
    void post_progress(int percent);
    void reset_progress();

    // Direct calls on the calling thread (the completion's and the entry's); each failure of a
    // callback is logged and swallowed.
    void call_complete(bool success);
    void call_status_directly(const DeviceEvent& status);
    bool has_debug_callback();
    void call_debug();

    // Ends the daemon (end markers in both queues) and waits for it, unless called on it.
    void stop_ui_daemon();
    // Drops every user callback; nothing is delivered or called afterwards.
    void detach();

    BlockingQueue<std::optional<DeviceEvent>> ui_status_queue;
    BlockingQueue<std::optional<int>> ui_progress_queue;

private:
    void _daemon_loop();
    // Callbacks are copied out under the lock and called outside it.
    template <typename F>
    F _get(const F& member) {
        std::lock_guard lock(_mutex);
        return member;
    }
    template <typename F>
    void _put(F& member, F value) {
        std::lock_guard lock(_mutex);
        member = std::move(value);
    }

    std::mutex _mutex;
    ProgressCallback _progress;
    StatusCallback _status;
    CompleteCallback _complete;
    DebugCallback _debug;
    int _last_overall_progress = -1;
    std::once_flag _daemon_stopped;
    std::thread ui_daemon;
};

// The text view the YMODEM sender writes to during a flash: every line becomes a status
// "烧录: {line}".
class FlashTextView : public TextView {
public:
    explicit FlashTextView(std::shared_ptr<FlashReporter> reporter) : _reporter(std::move(reporter)) {}
    void append(const DeviceEvent& line) override;

private:
    std::shared_ptr<FlashReporter> _reporter;
};
