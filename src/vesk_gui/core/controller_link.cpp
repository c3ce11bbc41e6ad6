/*
 * Brings a controller up for streaming in two forms: a blocking one that sleeps on the calling
 * thread between opening, sending the start-protocol frame and returning, and a stepwise one that
 * chains the same pauses as single-shot timers tied to a context object. Both share the opening
 * and the start step, and the start step closes the controller on any failure before rethrowing.
 */
#include "vesk_gui/core/controller_link.h"

#include <QThread>
#include <QTimer>

#include "controller/pimlo.h"
#include "logging/log.h"

namespace {

std::shared_ptr<Pimlo> open_protocol_controller(const std::optional<std::string>& port, int baudrate) {
    return std::make_shared<Pimlo>(port, baudrate, true);
}

// Sends the start-protocol frame; a failure closes the controller before it reaches the caller.
void start_protocol(Pimlo& controller) {
    try {
        controller.set_async_mode(true);
        LOG_INFO("Starting Quarn protocol communication");
        controller.quarn_start_protocol();
    } catch (...) {
        controller.close();
        throw;
    }
}

}  // namespace

std::shared_ptr<Pimlo> open_streaming_controller(const std::optional<std::string>& port, int baudrate) {
    auto controller = open_protocol_controller(port, baudrate);
    QThread::msleep(SETTLE_AFTER_OPEN_MS);
    start_protocol(*controller);
    QThread::msleep(SETTLE_AFTER_START_MS);
    return controller;
}

void open_streaming_controller_stepwise(const std::string& port, int baudrate, QObject* context,
                                        StreamingControllerReady done) {
    auto controller = open_protocol_controller(port, baudrate);
    // The lambda holds the controller's shared pointer, so the controller stays alive through the
    // wait. A context destroyed first drops the timer.
    QTimer::singleShot(SETTLE_AFTER_OPEN_MS, context, [controller, context, done = std::move(done)] {
        try {
            start_protocol(*controller);
        } catch (const std::exception& e) {
            // start_protocol has already closed the controller, so only the failure's text goes
            // back.
            return done(nullptr, e.what());
        }
        QTimer::singleShot(SETTLE_AFTER_START_MS, context, [controller, done] { done(controller, {}); });
    });
}
