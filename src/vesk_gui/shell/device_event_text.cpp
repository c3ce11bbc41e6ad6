/*
 * Renders a device event with each table text translated in the device-event context; a failure
 * carrying an event shows that event, any other its what() text.
 */
#include "vesk_gui/shell/device_event_text.h"

#include <QCoreApplication>

QString event_text(const DeviceEvent& event) {
    return QString::fromStdString(render_text(event, [](const char* source) {
        return QCoreApplication::translate(DEVICE_EVENT_CONTEXT, source).toStdString();
    }));
}

QString error_text(const std::exception& error) {
    if (const auto* told = dynamic_cast<const DeviceEventError*>(&error)) return event_text(told->event());
    return QString::fromStdString(error.what());
}
