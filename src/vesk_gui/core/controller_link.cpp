#include "vesk_gui/core/controller_link.h"

#include <QThread>

#include "controller/pimlo.h"
#include "logging/log.h"

std::shared_ptr<Pimlo> open_streaming_controller(const std::optional<std::string>& port, int baudrate) {
    auto controller = std::make_shared<Pimlo>(port, baudrate, true);
    try {
        QThread::msleep(50);
        controller->async_mode = true;
        LOG_INFO("Starting Quarn protocol communication");
        controller->quarn_start_protocol();
        QThread::msleep(100);
    } catch (...) {
        controller->close();
        throw;
    }
    return controller;
}
