#pragma once
// Every window of the application, created once at start-up in a fixed order and living until the
// process ends (they are shown and hidden, never re-created), and the signal wiring between them.
// Start-up builds one of these; tests build one to reach the windows exactly as a user meets them.

#include <memory>

class VeskMainwindow;
class VeskUpdates;
class QiLogWindow;

class ApplicationWindows {
public:
    ApplicationWindows();
    ~ApplicationWindows();
    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    VeskMainwindow& main_window() { return *_main_window; }
    VeskUpdates& update_centre() { return *_update_centre; }
    QiLogWindow& qi_log_window() { return *_qi_log; }

private:
    void wire();

    std::unique_ptr<VeskMainwindow> _main_window;
    std::unique_ptr<VeskUpdates> _update_centre;
    std::unique_ptr<QiLogWindow> _qi_log;
};
