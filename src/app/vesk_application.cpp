/*
 * Keeps the application running when an event handler throws. notify catches the exception and
 * logs it with the event type and the receiver's class, then reports the event as not handled.
 */
#include "app/vesk_application.h"

#include <QMetaEnum>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "logging/log.h"
#include "logging/stack_trace.h"

void log_unhandled_exception(const char* what, const char* context) {
    LOG_CRITICAL("Unhandled exception occurred\n{}: {}\n{}", context, what, StackTrace(1).text());
}

VeskApplication::VeskApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VeskApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // valueToKey returns null for a type with no name in QEvent::Type, so "an event" stands in
        // for it.
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        const std::string context = std::string("while delivering ") + (type ? type : "an event") + " to " +
                                    receiver->metaObject()->className();
        log_unhandled_exception(e.what(), context.c_str());
    } catch (...) {
        log_unhandled_exception("unknown failure", "while delivering an event");
    }
    // This is only reached after a caught failure; false tells Qt that the event was not handled.
    return false;
}
