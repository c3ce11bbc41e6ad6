/*
 * Logs exceptions that escape event delivery, keeping them from leaving the event loop. Each log
 * entry gives the event type, the receiving class and a stack trace with demangled C++ names.
 */
#include "vesk_gui/shell/vesk_application.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <QMetaEnum>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "logging/log.h"

namespace {

std::string demangled_frame(const char* symbol) {
    // glibc writes "binary(mangled+0x1f) [0xaddr]"; show the function by its C++ name.
    std::string text(symbol);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // The line is kept as written when it has no "(" or "+", or when nothing lies between them, as
    // in a frame without a symbol name.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                    &std::free);
    // A non-zero status means the name could not be demangled, so the raw line stands.
    if (status != 0 || !name) return text;
    return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

std::string stack_trace() {
    // At most 64 frames are captured; deeper calls are cut off.
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::string out = "Stack (most recent call first):";
    // Frame 0 is stack_trace itself, so it is skipped. When backtrace_symbols fails, only the
    // heading is returned.
    for (int i = 1; symbols && i < count; ++i) out += "\n  " + demangled_frame(symbols.get()[i]);
    return out;
}

}  // namespace

void log_unhandled_exception(const char* what, const char* context) {
    LOG_CRITICAL("Unhandled exception occurred\n{}: {}\n{}", context, what, stack_trace());
}

VeskApplication::VeskApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VeskApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // valueToKey gives null for event types the enum does not name, such as user-defined ones,
        // hence the fallback text.
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        const std::string context = std::string("while delivering ") + (type ? type : "an event") + " to " +
                                    receiver->metaObject()->className();
        log_unhandled_exception(e.what(), context.c_str());
    } catch (...) {
        log_unhandled_exception("unknown failure", "while delivering an event");
    }
    // Reached only after a caught exception; the event is then reported as not handled.
    return false;
}
