/*
 * Hands a flash's status events and overall percentages from working threads to user callbacks.
 * post_status and post_progress push into two blocking queues, and a daemon thread started by the
 * constructor pops them and runs the status and progress callbacks. Completion, direct status and
 * debug callbacks run on the caller's thread. Each callback is copied out under _mutex before it
 * runs, so detach() may clear them at any moment.
 */
#include "firmware/flash_reporter.h"

#include <exception>

#include "logging/log.h"

namespace {

constexpr double DAEMON_WAIT_S = 0.1;

template <typename F>
void guarded(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        LOG_ERROR("{} callback failed: {}", what, e.what());
    }
}

}  // namespace

// The thread starts during member initialisation. ui_daemon is declared after the queues, mutex
// and callbacks, so all of them exist before _daemon_loop first touches them.
FlashReporter::FlashReporter() : ui_daemon([this] { _daemon_loop(); }) {}

FlashReporter::~FlashReporter() {
    // Callbacks are cleared before the daemon is stopped, so whatever it still drains from the
    // queues is popped without reaching a user callback.
    detach();
    stop_ui_daemon();
}

void FlashReporter::set_progress_callback(ProgressCallback callback) { _put(_progress, std::move(callback)); }

void FlashReporter::set_status_callback(StatusCallback callback) { _put(_status, std::move(callback)); }

void FlashReporter::set_complete_callback(CompleteCallback callback) { _put(_complete, std::move(callback)); }


void FlashReporter::set_debug_callback(DebugCallback callback) { _put(_debug, std::move(callback)); }

void FlashReporter::post_status(const DeviceEvent& status) {
    LOG_INFO("Status update: {}", source_text(status));
    ui_status_queue.push(status);
}

void FlashReporter::post_progress(int percent) {
    {
        std::lock_guard lock(_mutex);
        // Example: after 40, a 30 is refused with a debug message, another 40 is dropped, and 100
        // followed by 100 queues both.
        if (percent < _last_overall_progress) {
            LOG_DEBUG("Progress roll-back prevented: {} after {}", percent, _last_overall_progress);
            return;
        }
        if (percent == _last_overall_progress && percent != 100) return;
        _last_overall_progress = percent;
    }
    // Pushed after the lock is released, so the queue is never entered while _mutex is held.
    ui_progress_queue.push(percent);
}

void FlashReporter::reset_progress() {
    std::lock_guard lock(_mutex);
    _last_overall_progress = -1;
}

void FlashReporter::call_complete(bool success) {
    if (auto callback = _get(_complete)) guarded("Complete", [&] { callback(success); });
}

void FlashReporter::call_status_directly(const DeviceEvent& status) {
    if (auto callback = _get(_status)) guarded("Status", [&] { callback(status); });
}


bool FlashReporter::has_debug_callback() { return static_cast<bool>(_get(_debug)); }

void FlashReporter::call_debug() {
    if (auto callback = _get(_debug)) guarded("Debug", [&] { callback(); });
}

void FlashReporter::stop_ui_daemon() {
    // call_once makes the explicit call and the destructor's later call stop the thread only once.
    std::call_once(_daemon_stopped, [this] {
        ui_status_queue.push(std::nullopt);
        ui_progress_queue.push(std::nullopt);
        // A call from the daemon thread itself, for example from a callback it is running, cannot
        // join its own thread, so the thread is detached instead.
        if (std::this_thread::get_id() == ui_daemon.get_id()) ui_daemon.detach();
        else ui_daemon.join();
    });
}

void FlashReporter::detach() {
    std::lock_guard lock(_mutex);
    _progress = {};
    _status = {};
    _complete = {};
    _debug = {};
}

void FlashReporter::_daemon_loop() {
    // Each queue ends with its own marker; the loop ends when both have, so that every text and
    // percentage queued before the stop is delivered even when the other marker comes first.
    bool texts_ended = false;
    bool percents_ended = false;
    while (!texts_ended || !percents_ended) {
        // At most one text and one percentage per pass; an empty queue never holds up the other.
        std::optional<std::optional<DeviceEvent>> text;
        // An empty outer optional means nothing was popped; an empty inner value is the end
        // marker.
        std::optional<std::optional<int>> percent;
        if (!texts_ended) text = ui_status_queue.try_pop();
        if (!percents_ended) percent = ui_progress_queue.try_pop();
        if (!text && !percent) {
            // With both queues live, each blocking pop waits half the period, so one idle pass
            // waits at most 0.1 s either way.
            const double wait = texts_ended || percents_ended ? DAEMON_WAIT_S : DAEMON_WAIT_S / 2;
            if (!texts_ended) text = ui_status_queue.pop(wait);
            if (!text && !percents_ended) percent = ui_progress_queue.pop(wait);
        }
        if (text) {
            if (!*text) texts_ended = true;
            else if (auto callback = _get(_status)) guarded("Status", [&] { callback(**text); });
        }
        if (percent) {
            if (!*percent) percents_ended = true;
            else if (auto callback = _get(_progress)) guarded("Progress", [&] { callback(**percent); });
        }
    }
}

// Wraps the sender's line as a TransferLine event and posts it, so it reaches the status callback
// through the queue and the daemon.
void FlashTextView::append(const DeviceEvent& line) { _reporter->post_status({EventCode::TransferLine, {line}}); }
