#pragma once
// The application object. A failure that escapes an event handler is logged with a stack trace and
// that event is abandoned; the application goes on running.

#include <QApplication>

class VeskApplication : public QApplication {
public:
    VeskApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Logs "Unhandled exception occurred" at CRITICAL with the failure text and the current stack.
void log_unhandled_exception(const char* what, const char* context);
